#include "app/CommandInterpreter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/CodePointCommands.h"
#include "app/CommandAddress.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "common/HexDigit.h"
#include "common/MemorySpaces.h"
#include "common/PlainText.h"
#include "debuginfo/DebugDatabase.h"

namespace {

// The watch window's display codes.
constexpr int kWatchDecimal = 1;
constexpr int kWatchHexadecimal = 2;
constexpr int kWatchBinary = 4;

bool IsBlank(char c)
{
    return IsWhiteSpace(c);
}

std::string TrimLeft(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

char Lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// From position, past blanks.
size_t SkipBlanks(const std::string& text, size_t position)
{
    while (position < text.size() && IsBlank(text[position]))
        ++position;
    return position;
}

// "stop" exactly, in any case: the one command read before blanks are
// trimmed, so a line typed with a blank in front is not a stop.
bool IsStopLine(const std::string& original)
{
    return original.size() == 4 && Lower(original[0]) == 's' && Lower(original[1]) == 't' &&
           Lower(original[2]) == 'o' && Lower(original[3]) == 'p';
}

bool IsStimulationLine(const std::string& original)
{
    return original.compare(0, 3, "stm") == 0;
}

// "o.s" followed by a blank or nothing.
bool IsStackOverflowSub(const std::string& sub)
{
    return !sub.empty() && Lower(sub[0]) == 's' && (sub.size() == 1 || IsBlank(sub[1]));
}

// The letter of an "X." line the host interprets itself, in lower case; 0
// for any other trimmed line.
char HostPrefix(const std::string& trimmed)
{
    if (trimmed.size() < 2 || trimmed[1] != '.')
        return 0;
    const char letter = Lower(trimmed[0]);
    if (letter == 'o')
        return IsStackOverflowSub(trimmed.substr(2, 2)) ? letter : 0;
    return std::string_view("cdtbwms").find(letter) != std::string_view::npos ? letter : 0;
}

// The argument of "d.p": "0x" and hexadecimal digits, or decimal digits, each
// with nothing else; false for anything else.
bool ReadStrictNumber(const std::string& text, uint32_t& value)
{
    const std::optional<uint32_t> n = ReadNumber32(text, kNumberHexPrefix | kNumberDecimal);
    if (n)
        value = *n;
    return n.has_value();
}

}  // namespace

uint32_t ReadCommandHex(const std::string& text, size_t* end)
{
    size_t i = SkipBlanks(text, 0);
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        HexDigitValue(text[i + 2]) >= 0)
        i += 2;
    // As far as the digits go; the last eight of them make the value.
    const DigitRun run = ReadDigits(text, i, 16);
    if (end)
        *end = run.count != 0 ? i + run.count : 0;
    return uint32_t(run.value);
}

CommandInterpreter::CommandInterpreter(CVARNODoc& document, CommandWindows& windows, RunStopper& run)
    : document_(document), windows_(windows), run_(run)
{
}

int CommandInterpreter::PassToPlugin(const std::string& original)
{
    HandleCommandLineFn handle = document_.Binding().HandleCommandLine();
    return handle ? handle(original.c_str()) : 0;
}

// The first word of text as a location; the message goes where the
// command's other messages go.
bool CommandInterpreter::Location(const std::string& text, bool code, uint32_t& address, std::string* rest)
{
    std::vector<uint32_t> addresses;
    if (!Locations(text, code, addresses, rest))
        return false;
    address = addresses.front();
    return true;
}

bool CommandInterpreter::Locations(const std::string& text, bool code, std::vector<uint32_t>& addresses,
                                   std::string* rest)
{
    const size_t start = SkipBlanks(text, 0);
    size_t end = start;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    if (rest)
        *rest = text.substr(end);
    std::string error;
    LocationOptions options;
    options.use = code ? LocationUse::Code : LocationUse::Data;
    if (ResolveLocations(document_.Database(), text.substr(start, end - start), options, addresses, error))
        return true;
    document_.SetCommandBoxText(error);
    return false;
}

// A command that did its work tells the front ends what it changed.
CommandOutcome CommandInterpreter::Published(CommandOutcome outcome, SessionEventKind change)
{
    if (outcome == CommandOutcome::Done)
        document_.Events().Publish(change);
    return outcome;
}

CommandOutcome CommandInterpreter::InterpretCommand(const char* text, const WindowPlacement* placement)
{
    const std::string original = text ? std::string(text) : windows_.CommandBoxText();
    if (original.empty())
        return CommandOutcome::Done;
    if (original[0] == '$') {
        // "$m" writes memory, and the registers live in it.
        if (original.size() > 2 && Lower(original[1]) == 'm') {
            document_.EditProcessor([this, original](CProcessor&) { PassToPlugin(original); });
            document_.Events().Publish(SessionEventKind::MemoryChanged);
            document_.Events().Publish(SessionEventKind::RegistersChanged);
            return CommandOutcome::Done;
        }
        PassToPlugin(original);
        return CommandOutcome::Done;
    }
    if (IsStopLine(original)) {
        run_.StopRun();
        return CommandOutcome::Done;
    }
    const std::string trimmed = Trim(original);
    if (IsStimulationLine(original))
        return Published(StimulationCommand(trimmed), SessionEventKind::CodePointsChanged);
    const std::string rest = trimmed.size() > 2 ? trimmed.substr(2) : std::string();
    const std::string sub = rest.substr(0, 2);
    const std::string argument = rest.size() > 2 ? rest.substr(2) : std::string();
    switch (HostPrefix(trimmed)) {
    case 'c': SymbolDisplay(original, rest); return CommandOutcome::Done;
    case 'd': return Display(original, rest);
    case 't': return Published(TracepointCommand(original, sub, argument), SessionEventKind::CodePointsChanged);
    case 'b': return Published(Breakpoints(sub, argument), SessionEventKind::CodePointsChanged);
    case 'w': return Windows(original, sub, argument, placement);
    case 'm': return Published(MeasurePointCommand(rest), SessionEventKind::CodePointsChanged);
    case 's':
        MemoryConfiguration(rest);
        document_.Events().Publish(SessionEventKind::MemoryChanged);
        return CommandOutcome::Done;
    case 'o': return StackOverflowStop(argument);
    default: break;
    }
    PassToPlugin(original);
    return CommandOutcome::NotKnown;
}

bool CommandInterpreter::Recognises(const std::string& line)
{
    if (line.empty())
        return false;
    return line[0] == '$' || IsStopLine(line) || IsStimulationLine(line) || HostPrefix(Trim(line)) != 0;
}

// "stm 0x<hex>": the number starts after "stm 0x", whatever those six
// characters are. A name in place of the number is looked up.
CommandOutcome CommandInterpreter::StimulationCommand(const std::string& trimmed)
{
    if (!document_.HasProcessor())
        return CommandOutcome::Done;
    const std::string argument = TrimLeft(trimmed.substr(3));
    uint32_t address = 0;
    if (argument.empty() || std::isdigit(static_cast<unsigned char>(argument[0])))
        address = ReadCommandHex(trimmed.size() > 6 ? trimmed.substr(6) : std::string());
    else if (!Location(argument, true, address))
        return CommandOutcome::Refused;
    StimulationPoint& sp = document_.stimulationPoint;
    document_.EditProcessor([had = sp.set, old = sp.address, address](CProcessor& p) {
        if (had)
            WriteCodeFlags(p, old, p.GetRawFlags(old, MS_CODE) & ~CPF_STIMULATE);
        WriteCodeFlags(p, address, p.GetRawFlags(address, MS_CODE) | CPF_STIMULATE);
    });
    sp.set = true;
    sp.address = address;
    sp.row = -1;
    return CommandOutcome::Done;
}

// "c.x" and "c.p" switch a symbol of external data between the XDATA and the
// paged space, as the watch window's "Change to " does.
void CommandInterpreter::SymbolDisplay(const std::string& original, const std::string& rest)
{
    const char letter = rest.empty() ? 0 : rest[0];
    SymbolInfo* symbol = document_.Database().LookupQualifiedSymbol(rest.size() > 2 ? TrimLeft(rest.substr(2)) : "");
    if (!symbol)
        return;
    auto change = [symbol, letter] {
        if (symbol->space == MS_XDATA || symbol->space == MS_PDATA) {
            if (letter == 'x' || letter == 'X')
                symbol->space = MS_XDATA;
            else if (letter == 'p' || letter == 'P')
                symbol->space = MS_PDATA;
        }
    };
    // The Watch-Trace evaluates its expressions on the run thread, so during
    // a run the symbol changes with the processor, between two instructions.
    if (!document_.HasProcessor())
        change();
    else
        document_.EditProcessor([change](CProcessor&) { change(); });
    document_.Frame().UpdateAll();
    PassToPlugin(original);
}

// "d.p": numbers are "0x" hexadecimal or decimal here; a name is
// module.name, or any location name of the other commands.
CommandOutcome CommandInterpreter::Display(const std::string& original, const std::string& rest)
{
    const char letter = rest.empty() ? 0 : rest[0];
    if (letter != 'p' && letter != 'P') {
        PassToPlugin(original);
        return CommandOutcome::NotKnown;
    }
    if (!document_.HasProcessor())
        return CommandOutcome::Done;
    const std::string text = rest.size() > 2 ? Trim(rest.substr(2)) : std::string();
    uint32_t address = 0;
    if (!ReadStrictNumber(text, address)) {
        const DebugDatabase& db = document_.Database();
        const size_t dot = text.find('.');
        bool found;
        if (dot == std::string::npos) {
            found = db.AddressOfName(text, address, -1, nullptr);
        } else {
            const int module = db.ModuleIndexByName(text.substr(0, dot));
            found = module != -1 && db.AddressOfName(text.substr(dot + 1), address, module, nullptr);
        }
        if (!found) {
            std::string error;
            LocationOptions options;
            options.numbers = false;
            if (!ResolveLocation(db, text, options, address, error)) {
                document_.SetCommandBoxText(error);
                return CommandOutcome::Refused;
            }
        }
    }
    document_.ShowLocation(address & uint32_t(document_.Binding().CodeSpaceLimit()), true);
    return CommandOutcome::Done;
}

CommandOutcome CommandInterpreter::TracepointCommand(const std::string& original, const std::string& sub,
                                                     const std::string& argument)
{
    Tracepoint& tp = document_.tracepoint;
    if (sub == "s " || sub == "S ") {
        uint32_t address = 0;
        if (!Location(argument, true, address))
            return CommandOutcome::Refused;
        tp.address = address;
        tp.set = true;
        tp.row = -1;
    } else if (sub == "a " || sub == "A ") {
        tp.expressions.push_back(argument);
    } else {
        PassToPlugin(original);
        return CommandOutcome::NotKnown;
    }
    return CommandOutcome::Done;
}

CommandOutcome CommandInterpreter::Breakpoints(const std::string& sub, const std::string& argument)
{
    if (!document_.HasProcessor())
        return CommandOutcome::Done;
    // A source line names each of its address ranges.
    std::vector<uint32_t> addresses;
    // Exactly these flags, whatever the address had.
    if (sub == "a " || sub == "d ") {
        if (!Locations(argument, true, addresses))
            return CommandOutcome::Refused;
        const int32_t flags = sub == "a " ? CPF_BREAK : CPF_BREAK | CPF_DISABLED;
        document_.EditProcessor([addresses, flags](CProcessor& p) {
            for (uint32_t address : addresses)
                p.SetCodePoint(address, flags, MS_CODE);
        });
        return CommandOutcome::Done;
    }
    if (sub == "c " || sub == "C ") {
        if (!Locations(argument, true, addresses))
            return CommandOutcome::Refused;
        for (uint32_t address : addresses)
            document_.breakRules.Clear(address);
        document_.EditProcessor([addresses](CProcessor& p) {
            for (uint32_t address : addresses)
                p.ClearCodePoint(address, MS_CODE);
        });
        return CommandOutcome::Done;
    }
    if (sub.size() == 2 && sub[1] == ' ' && std::strchr("iIhHlL", sub[0]))
        return BreakpointRule(Lower(sub[0]), argument);
    if (sub != "s " && sub != "S ")
        return CommandOutcome::NotKnown;

    // "LOCATION KIND SPACE": address, kind letter, space letter (0 when
    // missing). The kind letter may follow a number without a blank.
    const size_t start = SkipBlanks(argument, 0);
    size_t end = start;
    while (end < argument.size() && !IsBlank(argument[end]))
        ++end;
    std::string word = argument.substr(start, end - start);
    size_t letters = end;
    size_t hexEnd = 0;
    ReadCommandHex(word, &hexEnd);
    if (hexEnd != 0 && hexEnd + 1 == word.size() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        letters = start + hexEnd;
        word.resize(hexEnd);
    }
    char kind = 0, space = 0;
    size_t i = SkipBlanks(argument, letters);
    if (i < argument.size()) {
        kind = argument[i];
        i = SkipBlanks(argument, i + 1);
        if (i < argument.size())
            space = argument[i];
    }
    int32_t flags = CPF_BREAK;
    switch (kind) {
    case 'B':
    case 'b': flags = CPF_READ | CPF_WRITE; break;
    case 'R':
    case 'r': flags = CPF_READ; break;
    case 'W':
    case 'w': flags = CPF_WRITE; break;
    default: break;
    }
    const bool code = flags == CPF_BREAK && IsCodeSpace(space);
    if (!Locations(word, code, addresses))
        return CommandOutcome::Refused;
    document_.EditProcessor([addresses, flags, space](CProcessor& p) {
        for (uint32_t address : addresses)
            p.SetCodePoint(address, flags, space);
    });
    return CommandOutcome::Done;
}

// "b.i LOCATION EXPR", "b.h LOCATION RULE", "b.l LOCATION TEXT": the
// condition, the hit-count rule or the log message of the code breakpoint at
// the location, which is set where there is none; the other parts stay.
// Without a text that part goes.
CommandOutcome CommandInterpreter::BreakpointRule(char part, const std::string& argument)
{
    std::vector<uint32_t> addresses;
    std::string rest;
    if (!Locations(argument, true, addresses, &rest))
        return CommandOutcome::Refused;
    BreakpointRules& rules = document_.breakRules;
    BreakRule rule = rules.At(addresses.front()).value_or(BreakRule{});
    std::string& field = part == 'i' ? rule.condition : part == 'h' ? rule.hitRule : rule.logMessage;
    // A message keeps its own blanks, but for the one that separates it.
    field = part == 'l' ? rest.substr(rest.empty() ? 0 : 1) : Trim(rest);
    std::string reason;
    if (!rules.Set(addresses, rule, &reason)) {
        document_.SetCommandBoxText(std::string("***b.") + part + ": " + reason);
        return CommandOutcome::Refused;
    }
    document_.EditProcessor([addresses](CProcessor& p) {
        for (uint32_t address : addresses) {
            const int32_t raw = p.GetRawFlags(address, MS_CODE);
            if (!(raw & (CPF_BREAK | CPF_TEMP)))
                WriteCodeFlags(p, address, (raw & kSinglePointFlags) | CPF_BREAK);
        }
    });
    return CommandOutcome::Done;
}

CommandOutcome CommandInterpreter::Windows(const std::string& original, const std::string& sub,
                                           const std::string& argument, const WindowPlacement* placement)
{
    const char letter = sub.empty() ? 0 : Lower(sub[0]);
    const char second = sub.size() > 1 ? Lower(sub[1]) : 0;
    const std::string text = TrimLeft(argument);
    switch (letter) {
    case 'a': windows_.ShowAnalyser(placement); return CommandOutcome::Done;
    case 'b': windows_.ShowProject(placement); return CommandOutcome::Done;
    case 'l': windows_.ShowLocals(placement); return CommandOutcome::Done;
    case 'm': MemoryWindow(text, placement); return CommandOutcome::Done;
    case 'r': windows_.ShowRegisters(placement); return CommandOutcome::Done;
    case 's': windows_.ShowCallStack(placement); return CommandOutcome::Done;
    case 't':
        if (second != 'm') {
            windows_.ShowTrace(placement);
            return CommandOutcome::Done;
        }
        break;  // the plug-in's timer window
    case 'w':
        if (windows_.ShowWatch(placement))
            FillWatches();
        return CommandOutcome::Done;
    case 'x': windows_.ShowPluginWindow(int(ReadCommandHex(text)), placement); return CommandOutcome::Done;
    default: break;
    }
    const int id = PassToPlugin(original);
    if (id == 0)
        return CommandOutcome::NotKnown;
    windows_.OpenPluginWindowByMenu(id);
    return CommandOutcome::Done;
}

// "w.m F?ADDRESS": a format letter, one character skipped, the address text.
void CommandInterpreter::MemoryWindow(const std::string& argument, const WindowPlacement* placement)
{
    const std::vector<int> ids = windows_.MemoryWindowIds();
    if (ids.size() >= size_t(kMaxMemoryWindows)) {
        document_.Frame().Messages().ShowMessage(kTooManyMemoryWindowsText, "zemo", BoxIcon::Exclamation);
        return;
    }
    int format = MWF_BYTE;
    switch (argument.empty() ? 0 : argument[0]) {
    case 'a':
    case 'A': format = MWF_ASCII; break;
    case 'l':
    case 'L': format = MWF_LONG; break;
    case 's':
    case 'S': format = MWF_SHORT; break;
    default: break;
    }
    const std::string address = argument.size() > 2 ? argument.substr(2) : std::string();
    auto used = [&](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // A restored window keeps its saved number unless another window has it.
    int id = placement && placement->barId > 0 && !used(placement->barId) ? placement->barId : -1;
    if (id == -1) {
        id = kFirstMemoryWindowId;
        while (used(id))
            ++id;
    }
    windows_.CreateMemoryWindow(id, format, address, placement);
}

// The watch store writes "expression $d" or "expression $b"; hexadecimal is
// the default and adds nothing.
void CommandInterpreter::FillWatches()
{
    const ProfileDocument file = ReadProfileInForce();
    for (int n = 0;; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "expression%d", n);
        const std::string value = ProfileDocumentString(file, "Watches", key, "");
        if (value.empty())
            break;
        const size_t dollar = value.find('$');
        if (dollar == std::string::npos) {
            windows_.AddWatch(value, kWatchHexadecimal);
            continue;
        }
        int format = 0;
        switch (dollar + 1 < value.size() ? value[dollar + 1] : 0) {
        case 'B':
        case 'b': format = kWatchBinary; break;
        case 'D':
        case 'd': format = kWatchDecimal; break;
        case 'X':
        case 'x': format = kWatchHexadecimal; break;
        default: break;
        }
        // The character before the '$' is the blank the store puts there.
        const std::string expression = dollar > 0 ? value.substr(0, dollar - 1) : std::string();
        if (format != 0 && !expression.empty())
            windows_.AddWatch(expression, format);
    }
}

CommandOutcome CommandInterpreter::MeasurePointCommand(const std::string& rest)
{
    // "m.s LOCATION": the measurement's start marker, not the point.
    if (rest.size() > 2 && (rest[0] == 's' || rest[0] == 'S') && IsBlank(rest[1])) {
        uint32_t start = 0;
        if (!document_.HasProcessor() || !Location(TrimLeft(rest.substr(2)), true, start))
            return CommandOutcome::Refused;
        document_.EditProcessor([start](CProcessor& p) { MarkMeasureStart(p, start); });
        return CommandOutcome::Done;
    }
    const std::string text = TrimLeft(rest);
    uint32_t address = 0;
    if (!text.empty() && !Location(text, true, address))
        return CommandOutcome::Refused;
    // The session's fields change at once; the processor's record with the
    // processor, during a run between two instructions.
    MeasurePoint& mp = document_.measurePoint;
    const bool wasSet = mp.set;
    if (wasSet || !text.empty())
        mp.row = -1;
    if (text.empty()) {
        mp.set = false;
        if (wasSet)
            document_.EditProcessor(mp.PlaceInProcessor(false, false));
    } else {
        mp.set = true;
        mp.address = address;
        document_.EditProcessor(mp.PlaceInProcessor(mp.measuringOn, true));
    }
    return CommandOutcome::Done;
}

// "o.s on|off": whether SP wrapping to 00H stops the run.
CommandOutcome CommandInterpreter::StackOverflowStop(const std::string& argument)
{
    std::string word = Trim(argument);
    std::transform(word.begin(), word.end(), word.begin(), [](char c) { return Lower(c); });
    const bool on = word == "on" || word == "1";
    if (!on && word != "off" && word != "0") {
        document_.SetCommandBoxText(kStackOverflowStopUsageText);
        return CommandOutcome::Refused;
    }
    if (!document_.SetStackOverflowStop(on)) {
        document_.SetCommandBoxText(kNoStackOverflowSwitchText);
        return CommandOutcome::Refused;
    }
    return CommandOutcome::Done;
}

// "s. %c %X %X". The range list must not change under a guarded step of the
// run thread; from a stimulation line the run thread waits, so it may.
void CommandInterpreter::MemoryConfiguration(const std::string& rest)
{
    if (!document_.HasProcessor())
        return;
    const std::string text = TrimLeft(rest);
    // Without a space letter the command names no space: a bare "s." would
    // otherwise remove every range of every space.
    if (text.empty())
        return;
    if (run_.RunThreadExecuting()) {
        document_.SetCommandBoxText(kMemoryConfigDuringRunText);
        return;
    }
    // A stimulation line's worker waits, so the processor is this thread's.
    const std::optional<StoppedProcessor> p = document_.WhenStopped();
    if (!p)
        return;
    const char letter = text[0];
    uint32_t low = 0, high = 0;
    std::string numbers = text.substr(1);
    size_t end = 0;
    low = ReadCommandHex(numbers, &end);
    if (end != 0)
        high = ReadCommandHex(numbers.substr(end));
    if (letter == '0')
        (*p)->AddMemoryRange(-1, low, high);
    else if (low != high)
        (*p)->AddMemoryRange(letter, low, high);
    else if (low == 0)
        (*p)->RemoveMemoryRange(-1, letter);
}
