#include "BatchSession.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "DebugDatabase.h"
#include "Expression.h"
#include "ProfileFile.h"
#include "TraceLog.h"
#include "Analyser.h"
#include "RegisterTable.h"
#include "SourceLookup.h"
#include "ValueFormat.h"

namespace {

BatchSession* gActive = nullptr;

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits "verb rest" at the first blank.
void SplitVerb(const std::string& line, std::string& verb, std::string& rest)
{
    const size_t blank = line.find_first_of(" \t");
    verb = line.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : Trim(line.substr(blank));
}

bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0;
}

}  // namespace

BatchSession* ActiveBatchSession()
{
    return gActive;
}

const char* BatchUsage()
{
    return "usage: zemo --batch FILE [-c CMD]... [-x SCRIPT] [--processor LIB] [--serial] [--save-workspace]\n"
           "\n"
           "Opens FILE (.omf/.abs absolute file, .hex/.ihx/.s19/.srec/.mot program image, or .wsp\n"
           "workspace) as the debugger does and interprets each command line in order: the -c\n"
           "commands and the lines of the -x scripts, as they appear. Every command of the command\n"
           "language is accepted (b.s, b.a, w.w, s., m., stm, $m ...), and these batch verbs:\n"
           "\n"
           "  run [MAX]            run until the program stops, or until MAX instructions ran\n"
           "  into | over | out    Step Into, Step Over, Step Out in the current view mode\n"
           "  mode asm|mix|hll     view mode of the current location\n"
           "  reset                reset the processor\n"
           "  print[/d|/x|/b] EXPR the watch value of a C expression\n"
           "  regs                 the register table\n"
           "  mem SPACE ADDR [N]   hex dump of N bytes (16) of space C, X, D, I or P\n"
           "  where                program counter, module, procedure and source line\n"
           "  cycles               cycle counter and time at the Analyser's clock\n"
           "  trace watch|asm|off  the Analyser's trace into temptrace.log: a watch record of the\n"
           "                       tracepoint's expressions (t.s, t.a) each time it is reached, or\n"
           "                       every instruction; off closes the file\n"
           "  quit [STATUS]        end with that exit status\n"
           "\n"
           "Output on stdout, one line each:\n"
           "  print:  EXPR = TEXT\n"
           "  regs:   NAME=TEXT            (one per register, e.g. AKKU=0x00)\n"
           "  mem:    ADDR: XX XX ...      (ADDR %04X for 64 KB spaces, %02X for 256-byte spaces)\n"
           "  where:  PC=0x%04X module=M procedure=P line=N   ('-' when unknown)\n"
           "  run, into, over, out:  stopped at 0x%04X: REASON\n"
           "          REASON: breakpoint (a breakpoint or temporary stop at the PC), halt (any other\n"
           "          stop of the processor: A5H, stack overflow, an access question answered Stop),\n"
           "          stop, limit, line, return, step (one instruction in an assembler view)\n"
           "  cycles: cycles=N time=TEXT   (N: the processor's 32-bit clock-period counter)\n"
           "ADDR is hexadecimal (\"0x\" optional); COUNT is decimal or 0x hexadecimal.\n"
           "Messages (\"***\" texts and message boxes) go to stderr. With --serial the program's\n"
           "bytes are written to stdout as they are sent, between the result lines.\n"
           "\n"
           "  --processor LIB   bind this processor library (default: the workspace's PROCDLL when\n"
           "                    the processor list names it, else the first library of the list)\n"
           "  --serial          stands in for the terminal: transmitted bytes go to stdout, bytes\n"
           "                    read from stdin are received\n"
           "  --save-workspace  store the workspace when the session closes (not by default)\n"
           "\n"
           "Exit status: 0, or the status of quit; 1 when the file cannot be opened or no processor\n"
           "can be bound; 2 for bad usage.\n";
}

int ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = std::string(a) + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "-c") {
            const std::string* v = value("a command");
            if (!v)
                return 2;
            options.commands.push_back(*v);
        } else if (a == "-x") {
            const std::string* v = value("a script file");
            if (!v)
                return 2;
            std::ifstream script(*v);
            if (!script) {
                error = "cannot read the script " + *v;
                return 2;
            }
            for (std::string line; std::getline(script, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string t = Trim(line);
                if (!t.empty() && t[0] != '#')
                    options.commands.push_back(line);
            }
        } else if (a == "--processor") {
            const std::string* v = value("a library");
            if (!v)
                return 2;
            options.processor = *v;
        } else if (a == "--serial") {
            options.serial = true;
        } else if (a == "--save-workspace") {
            options.saveWorkspace = true;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return 2;
        } else if (options.file.empty()) {
            options.file = a;
        } else {
            error = "only one file can be opened";
            return 2;
        }
    }
    if (options.file.empty()) {
        error = "no file to open";
        return 2;
    }
    return 0;
}

BatchSession::BatchSession(FILE* out, FILE* err)
    : out_(out), err_(err), session_(*this, SessionUi{*this, *this, *this, *this, *this})
{
    gActive = this;
    session_.Events().Subscribe(this);
}

BatchSession::~BatchSession()
{
    session_.Close();
    session_.Events().Unsubscribe(this);
    if (gActive == this)
        gActive = nullptr;
}

BoxAnswer BatchSession::ShowMessage(const std::string& text, const std::string& caption, BoxIcon,
                                    BoxButtons buttons)
{
    std::fprintf(err_, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    std::fflush(err_);
    switch (buttons) {
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return BoxAnswer::No;
    default: return BoxAnswer::Ok;
    }
}

void BatchSession::ShowMessage(const std::string& text, const std::string& caption, MessageIcon)
{
    ShowMessage(text, caption, BoxIcon::Exclamation, BoxButtons::Ok);
}

// The batch mode never writes the settings file, so the plug-in installed
// with the program is used without being entered in the processor list.
bool BatchSession::SelectProcessor(const std::string& unlisted)
{
    const std::string installed = InstalledPluginPath(ExecutableDirectory());
    if (!unlisted.empty()) {
        if (unlisted == installed)
            return session_.Binding().LoadProcessorLibrary(installed);
        std::fprintf(err_, "zemo: the workspace names the processor library %s, which the processor list does "
                           "not name; give it with --processor\n",
                     unlisted.c_str());
        return false;
    }
    const std::vector<std::string> list = ReadProcessorList();
    const std::string library = list.empty() ? installed : list.front();
    if (library.empty()) {
        std::fprintf(err_, "zemo: no processor library is listed; give one with --processor\n");
        return false;
    }
    return session_.Binding().LoadProcessorLibrary(library);
}

void BatchSession::AddWatch(const std::string& expression, int format)
{
    watches_.emplace_back(expression, format);
}

std::vector<WorkspaceWatchRow> BatchSession::WatchRows()
{
    std::vector<WorkspaceWatchRow> rows;
    for (const auto& [expression, format] : watches_)
        rows.push_back({expression, format});
    return rows;
}

std::vector<int> BatchSession::MemoryWindowIds()
{
    std::vector<int> ids;
    for (const WorkspaceWindow& w : windows_)
        if (w.kind == WorkspaceWindowKind::Memory)
            ids.push_back(w.id);
    return ids;
}

void BatchSession::CreateMemoryWindow(int id, int format, const std::string& addressText,
                                      const WindowPlacement* placement)
{
    WorkspaceWindow& window = Keep(WorkspaceWindowKind::Memory, id, placement);
    window.memoryFormat = format;
    window.addressText = addressText;
}

bool BatchSession::Has(WorkspaceWindowKind kind, int id) const
{
    for (const WorkspaceWindow& w : windows_)
        if (w.kind == kind && w.id == id)
            return true;
    return false;
}

// Records a window as the GUI would have it: shown, with the sizes of its
// placement record when the workspace gave one.
WorkspaceWindow& BatchSession::Keep(WorkspaceWindowKind kind, int id, const WindowPlacement* placement)
{
    WorkspaceWindow* window = nullptr;
    for (WorkspaceWindow& w : windows_)
        if (w.kind == kind && w.id == id)
            window = &w;
    if (!window) {
        windows_.push_back({});
        window = &windows_.back();
        window->kind = kind;
        window->id = id;
        window->pluginKind = kind == WorkspaceWindowKind::Plugin ? 2 : 0;
    }
    window->visible = true;
    if (placement)
        window->bar = placement->Sizes();
    return *window;
}

bool BatchSession::BindWithoutDialog(const BatchOptions& options)
{
    if (options.processor.empty())
        return true;  // the session binds from the workspace or the list
    if (!session_.Binding().LoadProcessorLibrary(options.processor))
        return false;
    return true;
}

int BatchSession::Run(const BatchOptions& options)
{
    if (!BindWithoutDialog(options))
        return 1;
    if (!session_.Open(options.file))
        return 1;
    if (options.serial &&
        !session_.Serial().Start(session_.Binding().LibraryPath(), STDIN_FILENO))
        std::fprintf(err_, "zemo: the processor library has no serial line for --serial\n");
    for (const std::string& line : options.commands)
        if (!Execute(line))
            break;
    session_.Runs().EndRunForClose();
    session_.Serial().Drain();
    session_.Serial().Stop();
    if (!options.saveWorkspace)
        session_.KeepWorkspaceUnchanged();
    session_.Close();
    return exitStatus_;
}

void BatchSession::OnSessionEvent(const SessionEvent& event)
{
    switch (event.kind) {
    case SessionEventKind::RunEnded:
        runEnded_ = true;
        std::fprintf(out_, "stopped at 0x%04X: %s\n", unsigned(event.stop.address), StopReasonName(event.stop.reason));
        std::fflush(out_);
        break;
    case SessionEventKind::SerialOutput:
        std::fwrite(event.text.data(), 1, event.text.size(), out_);
        std::fflush(out_);
        break;
    case SessionEventKind::Message:
        std::fprintf(err_, "%s\n", event.text.c_str());
        std::fflush(err_);
        break;
    default: break;
    }
}

void BatchSession::FinishRun(int fallback)
{
    if (!session_.Runs().EndOfRunHandled())
        session_.WaitForRun();
    if (!runEnded_) {
        session_.Serial().Drain();
        OnSessionEvent(SessionEvent{SessionEventKind::RunEnded, {}, session_.MakeStopReport(fallback)});
    }
}

bool BatchSession::Execute(const std::string& rawLine)
{
    const std::string line = Trim(rawLine);
    if (line.empty())
        return true;
    std::string verb, rest;
    SplitVerb(line, verb, rest);
    const std::string v = Lower(verb);
    runEnded_ = false;

    if (v == "run") {
        uint64_t limit = 0;
        if (!rest.empty() && !ParseUnsigned(rest, limit)) {
            std::fprintf(err_, "***run takes an instruction count\n");
            return true;
        }
        session_.Runs().SetNextRunLimit(limit);
        session_.Runs().Run();
        FinishRun(RR_STOPPED);
    } else if (v == "into" || v == "over") {
        const int mode = ActiveViewMode();
        ModuleInfo* module = ActiveViewModule();
        if (v == "into")
            session_.Runs().StepInto(mode);
        else
            session_.Runs().StepOver(mode, module ? module->index : -1);
        FinishRun(mode == VM_HLL ? RR_LINE_REACHED : RR_STEPPED);
    } else if (v == "out") {
        session_.Runs().StepOut();
        FinishRun(RR_STOPPED);
    } else if (v == "mode") {
        const std::string m = Lower(rest);
        const int mode = m == "asm" ? VM_ASM : m == "mix" ? VM_MIX : m == "hll" ? VM_HLL : 0;
        if (!mode)
            std::fprintf(err_, "***mode is asm, mix or hll\n");
        else
            session_.Document().SetViewMode(mode);
    } else if (v == "reset") {
        session_.Runs().Reset();
    } else if (v == "print" || v.rfind("print/", 0) == 0) {
        int format = WF_HEX;
        if (v.size() > 5) {
            const std::string f = v.substr(6);
            format = f == "d" ? WF_DECIMAL : f == "b" ? WF_BINARY : f == "x" ? WF_HEX : 0;
            if (!format) {
                std::fprintf(err_, "***print takes /d, /x or /b\n");
                return true;
            }
        }
        if (rest.empty())
            std::fprintf(err_, "***print takes an expression\n");
        else
            Print(rest, format);
    } else if (v == "regs") {
        Registers();
    } else if (v == "mem") {
        Memory(rest);
    } else if (v == "where") {
        Where();
    } else if (v == "trace") {
        Trace(Lower(rest));
    } else if (v == "cycles") {
        Cycles();
    } else if (v == "quit") {
        uint64_t status = 0;
        if (!rest.empty() && (!ParseUnsigned(rest, status) || status > 255)) {
            std::fprintf(err_, "***quit takes a status from 0 to 255\n");
            return true;
        }
        exitStatus_ = int(status);
        return false;
    } else {
        session_.InterpretCommand(rawLine, nullptr);
    }
    return true;
}

void BatchSession::Print(const std::string& expression, int format)
{
    ExpressionContext context(expression, session_.Database(), session_.Document().Processor());
    std::string text;
    if (EvaluateExpression(context) == 0) {
        // A char is shown as its number, never as a string read from memory.
        FormatValue(text, context, 200, format);
    } else {
        text = "illegal expression";
    }
    std::fprintf(out_, "%s = %s\n", expression.c_str(), text.c_str());
    std::fflush(out_);
}

void BatchSession::Registers()
{
    for (const RegisterRow& row : ReadRegisterTable(*session_.Document().Processor()))
        std::fprintf(out_, "%s=%s\n", row.name.c_str(), row.text.c_str());
    std::fflush(out_);
}

void BatchSession::Memory(const std::string& arguments)
{
    // SPACE ADDR [COUNT]: the address is hex as in the command language
    // ("0x" optional), the count decimal or "0x" hex; anything else is refused
    // rather than dumping some other range.
    std::istringstream words(arguments);
    std::string spaceText, addressText, countText, extra;
    words >> spaceText >> addressText >> countText >> extra;
    CProcessor* p = session_.Document().Processor();
    const char space = spaceText.size() == 1 ? spaceText[0] : 0;
    const int32_t limit = space ? p->GetSpaceLimit(space) : -1;
    size_t addressEnd = 0;
    const uint32_t address = ReadCommandHex(addressText, &addressEnd);
    uint64_t count = 16;
    if (limit < 0 || std::strchr("CXDIPcxdip", space) == nullptr || addressEnd == 0 ||
        addressEnd != addressText.size() || (!countText.empty() && !ParseUnsigned(countText, count)) ||
        !extra.empty()) {
        std::fprintf(err_, "***mem SPACE ADDR [COUNT]: SPACE is C, X, D, I or P, ADDR hex, COUNT a number\n");
        return;
    }
    const bool wide = limit > 0xFF;
    for (uint32_t line = 0; line < count; line += 16) {
        const uint32_t at = address + line;
        if (at > uint32_t(limit))
            break;
        std::fprintf(out_, wide ? "%04X:" : "%02X:", unsigned(at));
        for (uint32_t i = 0; i < 16 && line + i < count && at + i <= uint32_t(limit); ++i) {
            uint32_t byte = 0;
            p->Read(at + i, &byte, space);
            std::fprintf(out_, " %02X", unsigned(byte & 0xFF));
        }
        std::fputc('\n', out_);
    }
    std::fflush(out_);
}

void BatchSession::Where()
{
    const uint32_t pc = session_.Document().Processor()->GetPC();
    const SourcePosition position = FindSourcePosition(session_.Document().Database(), pc);
    std::fprintf(out_, "PC=0x%04X module=%s procedure=%s line=%s\n", unsigned(pc),
                 position.module ? position.module->name.c_str() : "-",
                 position.procedure ? position.procedure->name.c_str() : "-",
                 position.line ? std::to_string(position.line).c_str() : "-");
    std::fflush(out_);
}

void BatchSession::Trace(const std::string& mode)
{
    Analyser& analyser = session_.TheAnalyser();
    if (mode == "watch" || mode == "asm") {
        if (!analyser.Exists())
            analyser.Create();
        analyser.ChooseTraceMode(mode == "watch");
        analyser.SetTraceEnabled(true);
    } else if (mode == "off") {
        if (analyser.Exists())
            analyser.SetTraceEnabled(false);
    } else {
        std::fprintf(err_, "***trace is watch, asm or off\n");
    }
}

void BatchSession::Cycles()
{
    const uint32_t cycles = session_.Document().Processor()->GetCycles(0);
    std::fprintf(out_, "cycles=%u time=%s\n", cycles, CyclesToTimeText(cycles, session_.TheAnalyser().Clock()).c_str());
    std::fflush(out_);
}

int RunBatchMode(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    BatchOptions options;
    std::string error;
    if (ParseBatchArguments(args, options, error) != 0) {
        std::fprintf(stderr, "zemo: %s\n%s", error.c_str(), BatchUsage());
        return 2;
    }
    SetSettingsFileReadOnly(true);
    BatchSession session(stdout, stderr);
    return session.Run(options);
}
