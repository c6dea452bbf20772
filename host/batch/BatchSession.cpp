/*
 * Runs the debugger from a command line without a display: the arguments become options and one
 * ordered list of command lines, a session is opened on the file, the lines are interpreted one by
 * one, and the outcome becomes the exit status. Execute tries its own verbs first, then the table
 * of BatchVerbs members, and passes everything else to the session's command language. Results go
 * to the out stream and messages to the err stream. The session reports stops, log lines and
 * serial bytes through OnSessionEvent, partly from the run thread, and a verb that runs the
 * program returns only after FinishRun has seen the stop reported. The signal handler shares two
 * atomics with Run: the signal's number, and the run control to stop while the script executes.
 */
#include "batch/BatchSession.h"

#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/Analyser.h"
#include "app/CallStackModel.h"
#include "app/LineTable.h"
#include "app/ProfileFile.h"
#include "app/RegisterTable.h"
#include "app/TraceLog.h"
#include "common/PlainText.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"

namespace {

// Splits "verb rest" at the first blank.
void SplitVerb(const std::string& line, std::string& verb, std::string& rest)
{
    // Without a blank, find_first_of gives npos and substr(0, npos) takes the whole line as the
    // verb. The callers trim the line first, since a leading blank would leave the verb empty.
    const size_t blank = line.find_first_of(" \t");
    verb = line.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : Trim(line.substr(blank));
}

// A failed reading leaves value as it was, so callers can preset a default: Memory starts with 16
// and Execute with 0. Accepts decimal or "0x" hexadecimal, so "20" is 20 and "0x20" is 32.
bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    const std::optional<TypedNumber> n = ReadTypedNumber(text, kNumberDecimal | kNumberHexPrefix);
    if (n)
        value = n->magnitude;
    return n.has_value();
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed): the signal, and the run
// control a handler stops. A stop is one store to an atomic word, which a
// handler may do. SIGQUIT keeps its default action, the core dump a user
// asks for with Ctrl+\.
std::atomic<int> gStopSignal{0};
// Null except while Run interprets the script. A signal outside that time is only recorded in
// gStopSignal.
std::atomic<RunControl*> gStopTarget{nullptr};
// A handler can interrupt the very thread that holds the lock of a lock-based atomic and would
// then wait for it forever, so the build is refused where these types are not lock-free.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<RunControl*>::is_always_lock_free);

extern "C" void OnStopSignal(int signal)
{
    // The number is stored before the target is looked up, so a signal that finds no target still
    // leaves its trace: Run tests it before each line and FinishRun once more after a start.
    gStopSignal.store(signal);
    if (RunControl* runs = gStopTarget.load())
        runs->Stop();
}

// Called before the session is built, so a signal that arrives while the file is being opened is
// recorded too. The script loop then executes no line and the exit status still names the signal.
void InstallStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // The empty mask leaves the other two stop signals deliverable while the handler runs for one
    // of them.
    sigemptyset(&action.sa_mask);
    // A second signal ends the process at once, as if zemo did not catch it.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // SA_RESETHAND works for each signal number separately: a second SIGINT meets the default
    // action, while a SIGTERM after a SIGINT still reaches the handler and replaces the stored
    // number, which makes the exit status 143 instead of 130.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// The batch verbs that take their argument text and print their own results.
using VerbFunction = bool (BatchVerbs::*)(const std::string&);
// Execute compares these names with the verb in lower case, so an entry has to be written in lower
// case to be found. The table is searched before the command language, so a name added here hides
// a command of the same name. A member that returns false has its text in BatchVerbs::Error, which
// Execute prints as the refusal.
const std::pair<const char*, VerbFunction> kVerbs[] = {
    {"break", &BatchVerbs::Break},     {"delete", &BatchVerbs::Delete}, {"breaks", &BatchVerbs::Breaks},
    {"bt", &BatchVerbs::Backtrace},    {"locals", &BatchVerbs::Locals}, {"set", &BatchVerbs::Set},
    {"dis", &BatchVerbs::Disassemble}, {"list", &BatchVerbs::List},
};

}  // namespace

// Also the output of the help verb. The result formats listed in the text are those the fprintf
// calls below produce, so a change to one of them has to be made in both places. The string is a
// literal, and the pointer stays valid for the whole process.
const char* BatchUsage()
{
    return "usage: zemo --batch FILE [-c CMD]... [-x SCRIPT]... [--processor LIB] [--clock HZ]\n"
           "                  [--serial | --serial-pty | --serial-tcp PORT] [--no-stack-overflow-stop]\n"
           "                  [--save-workspace] [--coverage FILE.info] [--profile FILE]\n"
           "                  [--vcd FILE [--vcd-signal EXPR]...]\n"
           "\n"
           "Opens FILE (.omf/.abs absolute file, .hex/.ihx/.s19/.srec/.mot program image, or .wsp\n"
           "workspace) as the debugger does and interprets each command line in order: the -c\n"
           "commands and the lines of the -x scripts, as they appear. Every command of the command\n"
           "language is accepted (b.s, b.a, w.w, s., m., stm, $m, o.s on|off ...), and these\n"
           "batch verbs:\n"
           "\n"
           "  run [MAX]            run until the program stops, or until MAX instructions ran\n"
           "  into | over | out [MAX]  Step Into, Step Over, Step Out in the current view mode;\n"
           "                       MAX ends a step that has not ended after that many instructions\n"
           "  mode asm|mix|hll     view mode of the current location\n"
           "  reset                reset the processor\n"
           "  print[/d|/x|/b] EXPR the watch value of a C expression\n"
           "  set EXPR = VALUE     write a value as the watch window does, then print it\n"
           "  locals               the local variables of the procedure at the PC\n"
           "  regs                 the register table\n"
           "  mem SPACE ADDR [N]   hex dump of N bytes (16) of space C, X, D, I or P\n"
           "  where                program counter, module, procedure and source line\n"
           "  bt                   the call stack, innermost frame first\n"
           "  break LOC [KIND] [SPACE]  set a breakpoint: KIND code or C (default), read or R,\n"
           "                       write or W, access or B (read and write); SPACE C (default),\n"
           "                       X, D, I or P\n"
           "  break LOC [hits RULE] [if EXPR | log TEXT]  a code breakpoint's hit count (N, =N,\n"
           "                       >N, >=N, <N, <=N, %N), condition or log message\n"
           "  delete LOC|all       clear the breakpoints at LOC, or every breakpoint\n"
           "  breaks               list the breakpoints\n"
           "  dis [LOC] [N]        disassemble N instructions (10) from LOC (the PC)\n"
           "  list [LOC] [N]       N source lines (10) around LOC (the PC's line)\n"
           "  cycles               cycle counter and time at the clock\n"
           "  trace watch|asm|off  the Analyser's trace into temptrace.log: a watch record of the\n"
           "                       tracepoint's expressions (t.s, t.a) each time it is reached, or\n"
           "                       every instruction; off closes the file\n"
           "  stimulate FILE|off   each pass of the stimulation point (stm) interprets the next line\n"
           "                       of FILE, a list of commands separated by ','; from the first\n"
           "                       line again after the last; off closes the file\n"
           "  coverage             line, function and branch coverage so far (with --coverage or\n"
           "                       coverage on)\n"
           "  coverage on|off      start or stop recording coverage\n"
           "  coverage reset       forget the coverage recorded so far\n"
           "  coverage write FILE  write the coverage so far as an lcov tracefile\n"
           "  profile [N]          the N functions (10) with the most cycles of their own: calls,\n"
           "                       cycles with and without the functions they call, instructions\n"
           "  profile on|reset     start recording the profile; forget it (and the coverage)\n"
           "  profile write FILE   write the profile so far in callgrind's format\n"
           "  help                 this text\n"
           "  quit [STATUS]        end with that exit status\n"
           "\n"
           "LOC, and every address the command language takes (b.a, b.d, b.s, b.c, t.s, m., stm,\n"
           "d.p): a hexadecimal number (\"0x\" optional), a function name, a label or symbol\n"
           "(module:name), or a source line as module:LINE or file.c:LINE (the first line at or\n"
           "after LINE with code). A name of the program wins over hexadecimal digits without \"0x\"\n"
           "(\"add\" is the function add when there is one). Text that is neither is refused.\n"
           "\n"
           "Output on stdout, one line each; a result line always starts on a line of its own:\n"
           "  print, set, locals:  EXPR = TEXT\n"
           "  regs:   NAME=TEXT            (one per register, e.g. AKKU=0x00; the bit form of a\n"
           "                               register is NAME_BITS, e.g. PSW_BITS=00000001B)\n"
           "  mem:    ADDR: XX XX ...      (ADDR %04X for 64 KB spaces, %02X for 256-byte spaces)\n"
           "  where:  PC=0x%04X module=M procedure=P line=N   ('-' when unknown)\n"
           "  bt:     #N 0x%04X module=M procedure=P line=L  (#0 the PC, then each call site)\n"
           "  break, breaks:  0x%04X SPACE KIND STATE PLACE\n"
           "          KIND code, read, write or access; STATE enabled or disabled; PLACE for code\n"
           "          module=M procedure=P line=L, for data name=NAME ('-' when unknown)\n"
           "  delete: deleted 0x%04X SPACE   (one per breakpoint cleared)\n"
           "  dis:    LABEL:               (before an instruction that has a label)\n"
           "          %04X: BYTES     TEXT (e.g. \"00A0: AE 82     mov  r6,DPL\")\n"
           "  list:   MARK LINE: TEXT      (MARK '>' on the PC's line, else a blank)\n"
           "  run, into, over, out:  stopped at 0x%04X: REASON\n"
           "          REASON: breakpoint (a breakpoint or temporary stop at the PC), read or write\n"
           "          (a data breakpoint: the access that hit it), stack-overflow (SP wrapped to 00H;\n"
           "          see o.s), memory-range (an access outside the memory configuration, s.),\n"
           "          plugin-error (another error of the processor library), halt (the processor's\n"
           "          own stop, A5H), stop, limit, line, return, step (one instruction in an\n"
           "          assembler view). The processor's message for a stop goes to stderr.\n"
           "  cycles: cycles=N time=TEXT   (N: the processor's 32-bit clock-period counter)\n"
           "ADDR is hexadecimal (\"0x\" optional); COUNT, MAX and N are decimal or 0x hexadecimal.\n"
           "Messages (\"***\" texts and message boxes) go to stderr. With --serial the program's\n"
           "bytes are written to stdout as their frames complete, between the result lines, in\n"
           "blocks: written out at a line end when stdout is a terminal, when the line goes quiet\n"
           "(the program waits for input, say) and at every stop.\n"
           "\n"
           "  --processor LIB   bind this processor library (default: the workspace's PROCDLL when\n"
           "                    the processor list names it, else the first library of the list,\n"
           "                    else the plug-in installed with zemo)\n"
           "  --serial          stands in for the terminal: transmitted bytes go to stdout, bytes\n"
           "                    read from stdin are received\n"
           "  --serial-pty      connects the serial port to a new pseudo-terminal and prints its\n"
           "                    device on stderr (\"zemo: serial line at /dev/pts/N\"), for minicom,\n"
           "                    screen or pyserial\n"
           "  --serial-tcp PORT connects the serial port to TCP port PORT on 127.0.0.1, one client\n"
           "                    at a time (the next is taken once it has gone); the bytes sent\n"
           "                    while no client is there wait for the next\n"
           "  --clock HZ        the CPU clock of the time texts (default: the workspace's clock,\n"
           "                    else 16 MHz); e.g. --clock 11059200\n"
           "  --no-stack-overflow-stop  run on when SP wraps to 00H (the command o.s off); the\n"
           "                    default stops with stack-overflow; o.s on restores it\n"
           "  --save-workspace  store the workspace when the session closes (not by default)\n"
           "  --coverage FILE.info  record which instructions, C lines, functions and branch\n"
           "                    directions ran, and write them as an lcov tracefile (genhtml)\n"
           "                    when the session ends\n"
           "  --profile FILE    record cycles and instructions per instruction, C line and\n"
           "                    function, and the calls and interrupt entries between functions,\n"
           "                    and write them in callgrind's format (callgrind_annotate,\n"
           "                    KCachegrind) when the session ends\n"
           "  --vcd FILE        write a waveform (GTKWave, PulseView) as the program runs: the\n"
           "                    ports' pins and latches, TXD and RXD, the interrupt flags, at the\n"
           "                    simulated time of the clock (--clock), in picoseconds\n"
           "  --vcd-signal EXPR also record a C variable of a basic type, or a byte of memory\n"
           "                    as SPACE:ADDRESS (C, D, I or X, e.g. X:0x1000); repeatable\n"
           "\n"
           "The settings file (processor list) is read from ./zemo.ini when it exists, else from\n"
           "$XDG_CONFIG_HOME/zemo/zemo.ini or ~/.config/zemo/zemo.ini; the batch mode never writes it.\n"
           "SIGINT (Ctrl+C), SIGTERM or SIGHUP (the terminal closed) stops a running command at the\n"
           "next instruction (it reports \"stopped at 0x%04X: stop\"), skips the rest of the script\n"
           "and closes the session as usual (--save-workspace still stores). SIGQUIT (Ctrl+\\) keeps\n"
           "its default meaning: the process ends at once with a core dump, without a report and\n"
           "without storing the workspace.\n"
           "\n"
           "Exit status: 0, or the status of quit; 1 when the file cannot be opened or no processor\n"
           "can be bound, or when a line of the script was refused (an unknown command or verb, an\n"
           "argument that names nothing; the rest of the script still runs, and quit STATUS gives\n"
           "its own status); 2 for bad usage; 130 after SIGINT, 143 after SIGTERM and 129 after SIGHUP.\n";
}

// Returns 0, or 2 with the reason in error; after a failure options holds whatever was read up to
// that point. Needs the arguments without the program name, because the first word that does not
// begin with '-' is taken as the file to open.
int ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument whatever it looks like, so in "-c -x" the text "-x" is the
        // command. Although i moves on, a still refers to the option itself, which is what the
        // message names. The pointer returned points into args and lives as long as args does.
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
            // The script is read completely here, before any processor is bound or file opened, so
            // an unreadable script ends as bad usage with status 2. Its lines join the same list
            // as the -c commands, which keeps the order of the command line across both options.
            std::ifstream script(*v);
            if (!script) {
                error = "cannot read the script " + *v;
                return 2;
            }
            for (std::string line; std::getline(script, line);) {
                // getline removes only the '\n', so a script with CRLF line ends would otherwise
                // leave a '\r' at the end of each command.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // The trimmed copy only decides whether the line is blank or a '#' comment. The
                // untrimmed line is stored, because Execute passes it on to the command language
                // as it was written.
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
        } else if (a == "--serial-pty") {
            options.serialPty = true;
        } else if (a == "--serial-tcp") {
            const std::string* v = value("a port");
            if (!v)
                return 2;
            char* end = nullptr;
            const long port = std::strtol(v->c_str(), &end, 10);
            // The end pointer must reach the terminating zero, so "80x" is refused. An empty text
            // passes that test, hence the separate check. A number too large for long is clamped
            // by strtol and then fails the upper bound.
            if (v->empty() || !end || *end != 0 || port < 1 || port > 65535) {
                error = "--serial-tcp takes a TCP port (1 to 65535), not " + *v;
                return 2;
            }
            options.serialTcpPort = int(port);
        } else if (a == "--clock") {
            const std::string* v = value("a clock in Hz");
            if (!v)
                return 2;
            char* end = nullptr;
            const double hz = std::strtod(v->c_str(), &end);
            // Written as a negated range so that "nan", which strtod accepts, is refused: both
            // comparisons are false for it. "inf" fails the upper bound. A text such as "12e6" is
            // a valid clock.
            if (v->empty() || !end || *end != 0 || !(hz >= 1.0 && hz <= 1e10)) {
                error = "--clock takes a clock in Hz (e.g. 11059200), not " + *v;
                return 2;
            }
            options.clockHz = hz;
        } else if (a == "--coverage") {
            const std::string* v = value("a file name");
            if (!v)
                return 2;
            options.coverageFile = *v;
        } else if (a == "--profile") {
            const std::string* v = value("a file name");
            if (!v)
                return 2;
            options.profileFile = *v;
        } else if (a == "--vcd") {
            const std::string* v = value("a file name");
            if (!v)
                return 2;
            options.vcdFile = *v;
        } else if (a == "--vcd-signal") {
            const std::string* v = value("an expression");
            if (!v)
                return 2;
            options.vcdSignals.push_back(*v);
        } else if (a == "--save-workspace") {
            options.saveWorkspace = true;
        } else if (a == "--no-stack-overflow-stop") {
            options.stackOverflowStop = false;
        } else if (!a.empty() && a[0] == '-') {
            // A lone "-" ends here as well; it does not stand for standard input.
            error = "unknown option " + a;
            return 2;
        } else if (options.file.empty()) {
            // An empty argument also gets here but leaves the name empty, so a later file name is
            // still accepted, and without one the check after the loop reports that there is no
            // file.
            options.file = a;
        } else {
            error = "only one file can be opened, not also " + a;
            return 2;
        }
    }
    if (options.file.empty()) {
        error = "no file to open";
        return 2;
    }
    // Tested only after the loop because the options may come in any order: --vcd-signal may stand
    // before its --vcd.
    if (!options.vcdSignals.empty() && options.vcdFile.empty()) {
        error = "--vcd-signal needs --vcd FILE";
        return 2;
    }
    // Counts the far ends chosen. Port 0 can mean "not given" because the parser accepts nothing
    // below 1. For --serial with --serial-tcp 4000 the sum is 1 + 0 + 1 = 2, which is refused.
    if (int(options.serial) + int(options.serialPty) + int(options.serialTcpPort != 0) > 1) {
        error = "the serial port has one far end: --serial, --serial-pty or --serial-tcp";
        return 2;
    }
    return 0;
}

BatchSession::BatchSession(FILE* out, FILE* err) : out_(out), err_(err) {}

// Closed before the members the session's last events reach go.
BatchSession::~BatchSession()
{
    // After a complete Run this is a second Close, as Run has closed the session itself. It is the
    // only one when Run returned because the binding or the opening failed.
    session_.Close();
}

// Flushed line by line because err_ is whatever stream the constructor was given, and that one may
// be buffered.
void BatchSession::BoxText(const std::string& line)
{
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

void BatchSession::BindingText(const std::string& line)
{
    std::fprintf(err_, "%s\n", line.c_str());
}

// Returns the exit status of the process. The steps depend on their order: processor, file,
// recordings, clock, waveform and serial line are set up before the first command, and after the
// last one the run is ended before the things it feeds are closed.
int BatchSession::Run(const BatchOptions& options)
{
    if (!front_.BindProcessor(options.processor))
        return 1;
    std::string recordingError;
    // The output files are tested before the session is opened, so a path that cannot be written
    // shows up now and not after a long run whose recording would be lost. An option that was not
    // given has an empty name and is skipped.
    for (const std::string* file : {&options.coverageFile, &options.profileFile, &options.vcdFile}) {
        if (!file->empty() && !RecordingSession::CheckWritable(*file, recordingError)) {
            std::fprintf(err_, "zemo: %s\n", recordingError.c_str());
            return 1;
        }
    }
    if (!session_.Open(options.file))
        return 1;
    if (!recording_.Start(options.coverageFile, options.profileFile, recordingError)) {
        std::fprintf(err_, "zemo: %s\n", recordingError.c_str());
        session_.Close();
        return 1;
    }
    // A clockHz of 0 means the option was not given. The clock field takes MHz as text, so
    // 11059200 becomes "11.0592"; nine significant digits keep single hertz at such clocks. This
    // has to follow Open, so that the option overrides the workspace's clock, and precede
    // StartWaves, which is given the field's text.
    if (options.clockHz > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", options.clockHz / 1e6);
        front_.SetAnalyserClockText(text);
    }
    if (!options.vcdFile.empty() &&
        !recording_.StartWaves(options.vcdFile, options.vcdSignals, session_.TheAnalyser().Controls().clockText,
                               recordingError)) {
        std::fprintf(err_, "zemo: %s\n", recordingError.c_str());
        session_.Close();
        return 1;
    }
    // As the command does it, so the refusal reads the same.
    if (!options.stackOverflowStop && session_.InterpretCommand("o.s off", nullptr) != CommandOutcome::Done)
        refused_ = true;
    // Decides in OnSessionEvent whether serial output is flushed at each line end or left in the
    // buffer until the line goes quiet or the run stops.
    outputIsTerminal_ = isatty(fileno(out_)) == 1;
    // A processor library without a serial line costs only a message, here and for the endpoints
    // below, and the script still runs. A pseudo-terminal or port that cannot be opened ends the
    // session with status 1.
    if (options.serial && !session_.Serial().Start(session_.Binding().LibraryPath(), STDIN_FILENO))
        std::fprintf(err_, "zemo: the processor library has no serial line for --serial\n");
    if (options.serialPty || options.serialTcpPort) {
        std::string path, error;
        // At most one of the two options is set, which ParseBatchArguments has ensured. Only
        // OpenPty fills in a path, the device name that is printed below.
        const bool open = options.serialPty ? serialEndpoint_.OpenPty(path, error)
                                            : serialEndpoint_.OpenTcp(options.serialTcpPort, error);
        if (!open) {
            std::fprintf(err_, "zemo: %s\n", error.c_str());
            session_.Close();
            return 1;
        }
        if (!session_.Serial().Start(session_.Binding().LibraryPath(), serialEndpoint_))
            std::fprintf(err_, "zemo: the processor library has no serial line\n");
        else if (options.serialPty)
            std::fprintf(err_, "zemo: serial line at %s\n", path.c_str());
        // Flushed before the script starts, so that whoever reads the device name from a pipe can
        // connect while the commands run.
        std::fflush(err_);
    }
    // The call stack is recorded from the start only for a script that asks
    // for it: each call and return would cost the run a record otherwise.
    const bool backtraces = std::any_of(options.commands.begin(), options.commands.end(), [](const std::string& c) {
        // Takes the line apart exactly as Execute does, so " BT " counts as the verb while a "bt"
        // later in a line does not.
        std::string verb, rest;
        SplitVerb(Trim(c), verb, rest);
        return Lower(verb) == "bt";
    });
    if (backtraces)
        if (const std::optional<StoppedProcessor> p = verbs_.Stopped())
            session_.CallStack().Open((*p)->GetSpaceLimit(MS_CODE), {});
    // Published only when there are commands to stop. A signal that came earlier is caught by the
    // test in front of the first line.
    gStopTarget.store(&session_.Runs());
    // Execute returns false for quit alone. A refused line sets refused_ and the loop goes on with
    // the next one.
    for (const std::string& line : options.commands)
        if (gStopSignal.load() != 0 || !Execute(line))
            break;
    // Withdrawn before the teardown, so the handler no longer reaches into the run control while
    // the session closes. A signal that arrives from here on is still recorded and still
    // determines the exit status.
    gStopTarget.store(nullptr);
    // The run ends first so that it adds no more bytes, Drain then delivers those still waiting,
    // and only after that is the serial line stopped. The endpoint was handed to the serial line
    // and is therefore closed after it.
    session_.Runs().EndRunForClose();
    session_.Serial().Drain();
    session_.Serial().Stop();
    serialEndpoint_.Close();
    if (backtraces)
        session_.CallStack().Close();
    // A recording that could not be written counts like a refused line: the session still closes
    // normally, and the status becomes 1 unless a signal or quit determines it.
    if (!recording_.Finish(recordingError)) {
        std::fprintf(err_, "zemo: %s\n", recordingError.c_str());
        refused_ = true;
    }
    // Has to be said before Close, which is the point at which the workspace would be stored.
    if (!options.saveWorkspace)
        session_.KeepWorkspaceUnchanged();
    session_.Close();
    // The shell's convention for a process ended by a signal: SIGINT is 2 and gives 130, SIGTERM
    // is 15 and gives 143, SIGHUP is 1 and gives 129. It takes precedence over the status of a
    // quit and over refused lines.
    if (const int signal = gStopSignal.load(); signal != 0)
        return 128 + signal;
    // A status given with quit hides refused lines. A quit without one has already turned them
    // into 1 or 0 in Execute.
    return quit_ ? exitStatus_ : refused_ ? 1 : 0;
}

// Receives the session's events, and also the stop report FinishRun makes itself when no event
// brought one, so a stop is printed in one place only. Kinds not listed are ignored.
void BatchSession::OnSessionEvent(const SessionEvent& event)
{
    switch (event.kind) {
    case SessionEventKind::RunEnded:
        // Tells FinishRun that this stop is reported; without it the same stop would be printed a
        // second time.
        runEnded_ = true;
        StartResultLine();
        std::fprintf(out_, "stopped at 0x%04X: %s\n", unsigned(event.stop.address), StopReasonName(event.stop.reason));
        std::fflush(out_);
        // A breakpoint condition that failed is explained on the err stream, so the result line on
        // the out stream keeps its fixed form for programs that parse it.
        if (!event.stop.conditionFault.empty()) {
            std::fprintf(err_, "***%s\n", event.stop.conditionFault.c_str());
            std::fflush(err_);
        }
        break;
    case SessionEventKind::LogOutput:
        // On the run thread; the run goes on.
        StartResultLine();
        std::fprintf(out_, "log: %s\n", event.text.c_str());
        std::fflush(out_);
        break;
    case SessionEventKind::SerialOutput:
        // A block of frames: out at a line end on a terminal, else when the
        // line goes quiet (the empty event) or the run stops.
        if (event.text.empty()) {
            // Leaving here also protects the code below, which reads the last character and must
            // not do so on an empty text.
            std::fflush(out_);
            break;
        }
        // Written by length and not as a C string, since a serial byte may be zero.
        std::fwrite(event.text.data(), 1, event.text.size(), out_);
        if (outputIsTerminal_ && event.text.find('\n') != std::string::npos)
            std::fflush(out_);
        // Remembers whether the output stands in the middle of a line. After "OK" the next result
        // first gets a newline; after "OK\n" it does not.
        serialLineOpen_.store(event.text.back() != '\n');
        break;
    case SessionEventKind::Message:
        std::fprintf(err_, "%s\n", event.text.c_str());
        std::fflush(err_);
        break;
    default: break;
    }
}

void BatchSession::StartResultLine()
{
    // exchange reads and clears the flag in one step, so when the run thread and the command
    // thread get here together only one of them writes the newline.
    if (serialLineOpen_.exchange(false)) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

// Always returns true, which from Execute means "go on with the script", so a verb can refuse with
// a single return statement. The refusal is remembered only in refused_, for the exit status.
bool BatchSession::Refuse(const std::string& message)
{
    std::fprintf(err_, "%s\n", message.c_str());
    std::fflush(err_);
    refused_ = true;
    return true;
}

// Completes each verb that runs the program: it waits for the end of the run and makes sure that
// exactly one stop line is printed. The fallback is the stop reason to assume when no RunEnded
// event came, as after a step that was done on this thread without starting a run.
void BatchSession::FinishRun(int fallback)
{
    // A signal that came while the run was being started found nothing to stop.
    if (gStopSignal.load() != 0)
        session_.Runs().Stop();
    if (!session_.Runs().EndOfRunHandled())
        session_.WaitForRun();
    // The serial bytes are drained first so that the program's output stands before the stop line.
    // The report then takes the same path as a real event, which keeps the text identical.
    if (!runEnded_) {
        session_.Serial().Drain();
        OnSessionEvent(SessionEvent{SessionEventKind::RunEnded, {}, session_.MakeStopReport(fallback)});
    }
}

// Returns false only when quit was accepted; errors return true so that the script continues. The
// order of the tests matters: the verbs here come before the table, and the command language gets
// only what neither of them knows.
bool BatchSession::Execute(const std::string& rawLine)
{
    const std::string line = Trim(rawLine);
    if (line.empty())
        return true;
    std::string verb, rest;
    SplitVerb(line, verb, rest);
    // Only the verb is put into lower case. The rest keeps its case, because C names and file
    // names depend on it.
    const std::string v = Lower(verb);
    // Cleared for each line. Left set by an earlier run, it would make FinishRun believe that the
    // new stop had been reported already.
    runEnded_ = false;
    StartResultLine();

    if (v == "run" || v == "into" || v == "over" || v == "out") {
        uint64_t limit = 0;
        // A missing count leaves the limit at 0, which means no limit, so "run 0" runs as freely
        // as "run". "run 0x100" ends after 256 instructions at the latest.
        if (!rest.empty() && !ParseUnsigned(rest, limit))
            return Refuse("***" + v + " takes an instruction count");
        session_.Runs().SetNextRunLimit(limit);
        if (v == "run") {
            session_.Runs().Run();
            FinishRun(RR_STOPPED);
        } else if (v == "out") {
            session_.Runs().StepOut();
            FinishRun(RR_STOPPED);
        } else {
            // The view mode decides what a step is and also which reason a step without an event
            // reports: a reached line in the HLL view, a single instruction in the other two.
            const int mode = front_.StepViewMode();
            if (v == "into")
                session_.Runs().StepInto(mode);
            else
                session_.Runs().StepOver(mode);
            FinishRun(mode == VM_HLL ? RR_LINE_REACHED : RR_STEPPED);
        }
        // A step done on this thread started no run and took no limit.
        session_.Runs().SetNextRunLimit(0);
    } else if (v == "mode") {
        const std::string m = Lower(rest);
        // The 0 marks a text that is none of the three names, an empty one included, and is
        // refused before the document is touched.
        const int mode = m == "asm" ? VM_ASM : m == "mix" ? VM_MIX : m == "hll" ? VM_HLL : 0;
        if (!mode)
            return Refuse("***mode is asm, mix or hll");
        session_.Document().SetViewMode(mode);
    } else if (v == "reset") {
        session_.Runs().Reset();
    } else if (v == "print" || v.rfind("print/", 0) == 0) {
        int format = WF_HEX;
        if (v.size() > 5) {
            // "print" has five characters and the slash is the sixth, so the format starts at
            // index 6. A bare "print/" yields an empty format and is refused. The verb is already
            // in lower case, so "/X" works like "/x".
            const std::string f = v.substr(6);
            // "/x" asks for the number alone, without a char's character.
            format = f == "d" ? WF_DECIMAL : f == "b" ? WF_BINARY : f == "x" ? WF_HEX | WF_PLAIN : 0;
            if (!format)
                return Refuse("***print takes /d, /x or /b");
        }
        if (rest.empty())
            return Refuse("***print takes an expression");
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
    } else if (v == "stimulate") {
        // Passed on unchanged, unlike the argument of trace, since it may be a file name in which
        // case matters.
        Stimulate(rest);
    } else if (v == "coverage") {
        std::string error;
        // The recording returns its error text without the leading stars, which are added here so
        // that refusals look alike.
        if (!recording_.CoverageVerb(rest, out_, error))
            return Refuse("***" + error);
    } else if (v == "profile") {
        std::string error;
        if (!recording_.ProfileVerb(rest, out_, error))
            return Refuse("***" + error);
    } else if (v == "help") {
        std::fputs(BatchUsage(), out_);
        std::fflush(out_);
    } else if (v == "quit") {
        uint64_t status = 0;
        // An exit status holds one byte, so 256 would reach the shell as 0. A refused quit does
        // not end the script.
        if (!rest.empty() && (!ParseUnsigned(rest, status) || status > 255))
            return Refuse("***quit takes a status from 0 to 255");
        // Without an argument, quit reports whether any line so far was refused. "quit 0" gives 0
        // in spite of refusals.
        exitStatus_ = rest.empty() ? (refused_ ? 1 : 0) : int(status);
        quit_ = true;
        return false;
    } else if (auto found = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                         [&](const auto& entry) { return v == entry.first; });
               found != std::end(kVerbs)) {
        if (!(verbs_.*(found->second))(rest))
            return Refuse(verbs_.Error());
    } else {
        // Gets the line as written, not the trimmed copy. The null placement says that no window
        // position comes with the command.
        switch (session_.InterpretCommand(rawLine, nullptr)) {
        case CommandOutcome::Done: break;
        // Unlike the unknown command below, this must not go through Refuse, which would print a
        // second message.
        case CommandOutcome::Refused: refused_ = true; break;  // the message is out
        case CommandOutcome::NotKnown: return Refuse("***unknown command: " + line);
        }
    }
    return true;
}

// The value line is printed in any case, and a reason, when there is one, follows on the err
// stream. A script therefore always finds one result line for each print.
void BatchSession::Print(const std::string& expression, int format)
{
    std::string reason;
    std::fprintf(out_, "%s\n", verbs_.ValueLine(expression, format, &reason).c_str());
    std::fflush(out_);
    if (!reason.empty()) {
        std::fprintf(err_, "***print %s: %s\n", expression.c_str(), reason.c_str());
        std::fflush(err_);
    }
}

void BatchSession::Registers()
{
    // Empty when there is no stopped processor to read, in which case verbs_ holds the message
    // that explains it. Where, Memory and Cycles begin the same way.
    const std::optional<StoppedProcessor> p = verbs_.Stopped();
    if (!p) {
        Refuse(verbs_.Error());
        return;
    }
    for (const RegisterRow& row : ReadRegisterTable(**p)) {
        // The bit form of a register is listed under its register's name
        // with a leading blank; it gets a name of its own here.
        const bool bits = !row.name.empty() && row.name[0] == ' ';
        // A row named "PSW" is printed as "PSW=..." and the row " PSW" as "PSW_BITS=...", so each
        // name stays unique for a program that reads the output.
        std::fprintf(out_, "%s%s=%s\n", bits ? Trim(row.name).c_str() : row.name.c_str(), bits ? "_BITS" : "",
                     row.text.c_str());
    }
    std::fflush(out_);
}

void BatchSession::Memory(const std::string& arguments)
{
    // SPACE ADDR [COUNT]: the address is hex as in the command language
    // ("0x" optional), the count decimal or "0x" hex; anything else is refused
    // rather than dumping some other range.
    std::istringstream words(arguments);
    std::string spaceText, addressText, countText, extra;
    // Words that are missing leave their strings empty, and a fourth word ends up in extra, where
    // the check below refuses it.
    words >> spaceText >> addressText >> countText >> extra;
    const std::optional<StoppedProcessor> stopped = verbs_.Stopped();
    if (!stopped) {
        Refuse(verbs_.Error());
        return;
    }
    CProcessor* p = stopped->Get();
    const char space = spaceText.size() == 1 ? spaceText[0] : 0;
    // The limit is the last valid address of the space, not its size, and a negative one means
    // that there is no such space. A space text that is not exactly one letter becomes 0 and gets
    // -1 here without asking the processor.
    const int32_t limit = space ? p->GetSpaceLimit(space) : -1;
    size_t addressEnd = 0;
    const uint32_t address = ReadCommandHex(addressText, &addressEnd);
    uint64_t count = 16;
    // The test for a negative limit must come first: strchr would find a space of 0 at the end of
    // its string and accept it. The address must be used up to its last character, so "10G" is
    // refused instead of being read as 10.
    if (limit < 0 || std::strchr("CXDIPcxdip", space) == nullptr || addressEnd == 0 ||
        addressEnd != addressText.size() || (!countText.empty() && !ParseUnsigned(countText, count)) ||
        !extra.empty()) {
        Refuse("***mem SPACE ADDR [COUNT]: SPACE is C, X, D, I or P, ADDR hex, COUNT a number");
        return;
    }
    // An address past the space (or one that does not fit 32 bits, which the
    // hex reading would wrap) dumps nothing: say so rather than succeed.
    const bool prefixed =
        addressText.size() > 2 && addressText[0] == '0' && (addressText[1] == 'x' || addressText[1] == 'X');
    // Reads the digits once more in a wider type. "100000010" would wrap to 10 hexadecimal in 32
    // bits and dump an address nobody asked for; here its full value exceeds the limit and is
    // refused.
    const DigitRun whole = ReadDigits(addressText, prefixed ? 2 : 0, 16);
    if (whole.overflow || whole.value > uint64_t(uint32_t(limit))) {
        char range[64];
        std::snprintf(range, sizeof range, limit > 0xFF ? "0-%04X" : "0-%02X", unsigned(limit));
        Refuse("***mem: the address " + addressText + " is outside space " + std::string(1, char(std::toupper(space))) +
               " (" + range + ")");
        return;
    }
    const bool wide = limit > 0xFF;
    // Rows begin at the address given and are not aligned to 16. With a limit of FFFF, "mem X FFF8
    // 0x20" prints the eight bytes FFF8 to FFFF, and the next row, at 10008, ends the loop. A
    // count beyond the space is thus cut off without a message, and a count of 0 prints nothing.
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
    const std::optional<StoppedProcessor> p = verbs_.Stopped();
    if (!p) {
        Refuse(verbs_.Error());
        return;
    }
    const uint32_t pc = (*p)->GetPC();
    // Module, procedure and line are found independently of each other, so each is printed as '-'
    // on its own when it is unknown; a line of 0 means unknown.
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
        // The Analyser has to exist before it can trace. The mode is chosen before tracing is
        // switched on, so that the trace starts in the requested form.
        front_.CreateAnalyser();
        analyser.ChooseTraceMode(mode == "watch");
        analyser.SetTraceEnabled(true);
    } else if (mode == "off") {
        // Switching off a trace when there is no Analyser is accepted silently, since nothing is
        // being traced.
        if (analyser.Exists())
            analyser.SetTraceEnabled(false);
    } else {
        Refuse("***trace is watch, asm or off");
    }
}

void BatchSession::Stimulate(const std::string& file)
{
    Analyser& analyser = session_.TheAnalyser();
    if (file.empty()) {
        Refuse("***stimulate takes a stimulation file, or off");
        return;
    }
    if (Lower(file) == "off") {
        if (analyser.Exists())
            analyser.SetStimulationOn(false);
        return;
    }
    front_.CreateAnalyser();
    // Switched off first so that a stimulation already in progress ends with its old file.
    // Switching it on after the path is set is what opens the new one.
    analyser.SetStimulationOn(false);
    analyser.SetStimulationPath(file);
    analyser.SetStimulationOn(true);
    // Success can be seen only from the open file. On failure the stimulation is switched off
    // again, and refused_ is set directly because Refuse would add a second message.
    if (!analyser.StimulationFileOpen()) {
        // The Analyser has said that it cannot open the file.
        analyser.SetStimulationOn(false);
        refused_ = true;
    }
}

void BatchSession::Cycles()
{
    const std::optional<StoppedProcessor> p = verbs_.Stopped();
    if (!p) {
        Refuse(verbs_.Error());
        return;
    }
    // The count comes from the run control's clock and not from the processor directly; the clock
    // setting below affects only the time text, never this number.
    const uint64_t cycles = session_.Runs().Clock().Cycles(**p);
    // The clock field's text, which --clock and the workspace set; the
    // Analyser reads it into its clock only while its window exists.
    const float clock = ParseClockText(session_.TheAnalyser().Controls().clockText).value_or(kDefaultClockMHz);
    std::fprintf(out_, "%s\n", CyclesReport(cycles, clock).c_str());
    std::fflush(out_);
}

// argv must start with the first argument after the program name, because every element is parsed
// as an option or as the file.
int RunBatchMode(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    BatchOptions options;
    std::string error;
    if (ParseBatchArguments(args, options, error) != 0) {
        std::fprintf(stderr, "zemo: %s (try zemo --help)\n", error.c_str());
        return 2;
    }
    // Set before the session exists, so that nothing it does while starting or closing can change
    // the user's settings file.
    SetSettingsFileReadOnly(true);
    InstallStopSignals();
    BatchSession session(stdout, stderr);
    return session.Run(options);
}
