/*
 * Carries out batch verbs on a stopped processor and writes their results as plain text lines on
 * out_. A verb receives the text after its name, checks the arguments, takes the processor through
 * Stopped(), turns location words into addresses with the debug database and prints what it did or
 * found. When a verb cannot go on it returns false, and error_ then holds the message for the
 * caller. Breakpoints are set through the session's command interpreter but deleted directly on
 * the processor, while their conditions, hit rules and log texts live in the document's
 * breakRules, keyed by code address.
 */
#include "batch/BatchVerbs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/CallStackModel.h"
#include "app/CodePointCommands.h"
#include "app/CommandAddress.h"
#include "app/LineTable.h"
#include "app/Session.h"
#include "app/SessionPaths.h"
#include "common/MemorySpaces.h"
#include "common/PlainText.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/Locals.h"
#include "expr/ValueFormat.h"

namespace {

// Splits at white space, so blank arguments give an empty vector; the verbs test that to see
// whether anything was typed.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A count: decimal, or hexadecimal with "0x"; at least 1.
bool ReadCount(const std::string& text, uint32_t& count)
{
    // On failure count is left untouched, so a caller's default survives. "0x10" gives 16; "0" and
    // "65536" are refused.
    const std::optional<uint32_t> n = ReadNumber32(text, kNumberDecimal | kNumberHexPrefix);
    if (!n || *n == 0 || *n > 0xFFFF)
        return false;
    count = *n;
    return true;
}

// A listed point's space letter; '?' for a space the host has no name for.
char ShownSpace(int32_t space)
{
    // SpaceLetter yields 0 for a space without a letter. Printing that 0 with %c would put a null
    // character into the line.
    const char letter = SpaceLetter(space);
    return letter ? letter : '?';
}

// The order of the tests decides the word when several flags are set: a code breakpoint wins over
// read and write, and stimulation shows when neither of those is set.
const char* KindWord(int32_t flags)
{
    if (flags & CPF_BREAK)
        return "code";
    switch (flags & (CPF_READ | CPF_WRITE)) {
    case CPF_READ | CPF_WRITE: return "access";
    case CPF_READ: return "read";
    case CPF_WRITE: return "write";
    default: return (flags & CPF_STIMULATE) ? "stimulation" : "other";
    }
}

// A text as the listing quotes it: in double quotes, with '"' and '\\' escaped.
std::string QuotedText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Escaping lets a reader of the listing find the closing quote: the text a"b is printed as
        // "a\"b".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// " condition=\"EXPR\" hits=RULE log=\"TEXT\" hit=N" for the parts the rule
// at the address has; "" without one.
std::string RuleText(const BreakpointRules& rules, uint32_t address)
{
    // Once an address has a rule its hit count is printed even if the other parts are empty. The
    // hit rule goes unquoted, as BreakWithRule takes a single word for it.
    const std::optional<BreakRule> rule = rules.At(address);
    if (!rule)
        return {};
    std::string text;
    if (!rule->condition.empty())
        text += " condition=" + QuotedText(rule->condition);
    if (!rule->hitRule.empty())
        text += " hits=" + rule->hitRule;
    if (!rule->logMessage.empty())
        text += " log=" + QuotedText(rule->logMessage);
    return text + " hit=" + std::to_string(rules.HitsAt(address));
}

}  // namespace

// Every run is waited for before the next line is read, so a verb always
// finds the processor stopped; it is taken through the stopped handle all the
// same, so that a verb can never read a processor a run is executing.
std::optional<StoppedProcessor> BatchVerbs::Stopped()
{
    std::optional<StoppedProcessor> stopped = session_.Document().WhenStopped();
    // An empty result is the failure signal, and error_ tells a running program from no program at
    // all. Callers hold the returned handle for as long as they use the processor.
    if (!stopped)
        error_ = session_.Document().IsOpen() ? kProgramRunningText : kNoProgramText;
    return stopped;
}

// The constant false lets a verb store its message and fail in one statement, "return
// Refuse(...)".
bool BatchVerbs::Refuse(std::string message)
{
    error_ = std::move(message);
    return false;
}

// Resolves a word to one address. The code flag chooses whether it is looked up as a place in code
// or as data, and a failed lookup leaves its text in error_.
bool BatchVerbs::Resolve(const std::string& word, bool code, uint32_t& address)
{
    LocationOptions options;
    options.use = code ? LocationUse::Code : LocationUse::Data;
    return ResolveLocation(session_.Document().Database(), word, options, address, error_);
}

// Like Resolve, but for verbs that act on every address a word stands for. Callers take
// addresses.front() after success, so success has to mean at least one address.
bool BatchVerbs::ResolveAll(const std::string& word, bool code, std::vector<uint32_t>& addresses)
{
    LocationOptions options;
    options.use = code ? LocationUse::Code : LocationUse::Data;
    return ResolveLocations(session_.Document().Database(), word, options, addresses, error_);
}

// Missing parts are printed as "-", so the line keeps its three fields whatever the debug
// information knows. A line number of 0 counts as no line.
std::string BatchVerbs::PlaceText(const DebugDatabase& db, uint32_t address)
{
    const SourcePosition at = FindSourcePosition(db, address);
    return std::string("module=") + (at.module ? at.module->name : "-") +
           " procedure=" + (at.procedure ? at.procedure->name : "-") +
           " line=" + (at.line ? std::to_string(at.line) : "-");
}

// Prints one listing line, shared by break and breaks so that both show a point in the same form:
// address, space, kind, state, then its place or name.
void BatchVerbs::PrintBreakpoint(const StoppedProcessor& p, uint32_t address, int32_t flags, int32_t space)
{
    // The disabled bit of a code point is looked up in the raw flags at the address, while the
    // kind word still comes from the flags passed in. Data points have both in flags.
    const int32_t raw = IsCodeSpace(space) ? p->GetRawFlags(address, MS_CODE) : flags;
    const DebugDatabase& db = session_.Document().Database();
    std::string place;
    if (IsCodeSpace(space)) {
        place = PlaceText(db, address);
    } else {
        std::string name;
        const bool external = space == 'x' || space == 'X' || space == 'p' || space == 'P';
        const bool indirect = space == 'i' || space == 'I';
        // The direct, indirect and external spaces reuse the same numbers for different variables,
        // so the label is looked up in the space the point lies in. A result of 1 means a name was
        // found.
        bool named = db.LabelForAddress(address, name, external ? MS_XDATA : indirect ? MS_IDATA : MS_DATA, 3, 0) == 1;
        // The lower half of the indirect space is the direct one: its names hold there too.
        if (!named && indirect && address < 0x80)
            named = db.LabelForAddress(address, name, MS_DATA, 3, 0) == 1;
        place = "name=" + (named ? name : std::string("-"));
    }
    // Rules are looked up by address alone. Without this test a data point at 0x0030 would show
    // the rule of a code breakpoint at 0x0030.
    if (IsCodeSpace(space))
        place += RuleText(session_.Document().breakRules, address);
    std::fprintf(out_, "0x%04X %c %s %s %s\n", unsigned(address), ShownSpace(space), KindWord(flags),
                 (raw & CPF_DISABLED) ? "disabled" : "enabled", place.c_str());
}

// "break LOCATION [hits RULE] [if EXPR | log TEXT]": the parts given replace
// those of the code breakpoint's rule, an empty one takes its part away.
// Checked before anything is set.
bool BatchVerbs::BreakWithRule(const std::string& location, std::string rest)
{
    constexpr const char* kUsage = "***break LOCATION [hits RULE] [if EXPR | log TEXT]";
    std::vector<uint32_t> addresses;
    if (!ResolveAll(location, true, addresses))
        return false;
    BreakpointRules& rules = session_.Document().breakRules;
    // Starting from the present rule is what keeps the parts not given: with a condition already
    // there, "break main hits 5" changes the hit rule and leaves the condition. Where a location
    // has several addresses, the first one's rule is the base for all of them.
    BreakRule rule = rules.At(addresses.front()).value_or(BreakRule{});
    // Takes a keyword off the front of rest, in either case, and reports whether it was there. It
    // must be followed by white space or the end, so "iffy" is not "if". One separator goes with
    // it; further blanks stay in rest.
    auto clause = [&rest](const char* word) {
        const size_t n = std::strlen(word);
        if (Lower(rest.substr(0, n)) != word || (rest.size() > n && !std::isspace(static_cast<unsigned char>(rest[n]))))
            return false;
        rest.erase(0, std::min(rest.size(), n + 1));
        return true;
    };
    if (clause("hits")) {
        // The hit rule is one word and what follows may be another clause. From "5 if i == 3" the
        // rule becomes "5" and rest ends as "if i == 3". With no word left the rule is emptied.
        const std::vector<std::string> words = Words(rest);
        rule.hitRule = words.empty() ? std::string() : words[0];
        const size_t at = words.empty() ? rest.size() : rest.find(words[0]) + words[0].size();
        rest = rest.substr(at);
        // When only blanks are left find_first_not_of returns npos, and the minimum turns that
        // into erasing the whole rest.
        rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
    }
    // Either clause takes everything up to the end of the line, so "if" and "log" cannot both be
    // given in one command. A condition is trimmed, while a log text keeps its blanks as typed.
    if (clause("if"))
        rule.condition = Trim(rest);
    else if (clause("log"))
        rule.logMessage = rest;
    else if (!Trim(rest).empty())
        return Refuse(kUsage);
    std::string reason;
    // The rule is stored before the breakpoints are set because PrintBreakpoint reads it back for
    // the result line. A rule that is refused leaves the breakpoints as they were.
    if (!rules.Set(addresses, rule, &reason))
        return Refuse("***break: " + reason);
    return SetBreakpoints(location, addresses, 'C', 'C', true);
}

// Handles the addresses in order: set or keep the point, find it in the processor's list, print
// it. The first address that fails ends the loop, and points set before it stay.
bool BatchVerbs::SetBreakpoints(const std::string& location, const std::vector<uint32_t>& addresses, char kind,
                                char space, bool keepCodeBreakpoint)
{
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    for (uint32_t address : addresses) {
        // Set as the command language sets it, so both keep one rule. Where
        // only a rule is given, a code breakpoint there stays as it is.
        bool taken = keepCodeBreakpoint && ((*p)->GetRawFlags(address, MS_CODE) & CPF_BREAK);
        if (!taken) {
            // For a read break at 0x1234 in external memory this builds "b.s 0x1234 R X". The
            // longest result, with eight address digits, is far below the 64 characters.
            char command[64];
            std::snprintf(command, sizeof command, "b.s 0x%X %c %c", unsigned(address), kind, space);
            taken = session_.InterpretCommand(command, nullptr) == CommandOutcome::Done;
        }
        if (taken) {
            // A command that reports Done is not enough: the point has to appear in the
            // processor's own list, which also supplies the flags and space to print. Comparing
            // letters brings the requested and the listed space to one form.
            taken = false;
            for (const CodePointEntry& entry : ListedCodePoints(**p))
                if (uint32_t(entry.address) == address && SpaceLetter(entry.space) == SpaceLetter(space)) {
                    PrintBreakpoint(*p, address, entry.flags, entry.space);
                    taken = true;
                    break;
                }
        }
        if (!taken) {
            // Lines printed for earlier addresses are flushed first, so they are out before the
            // caller handles the refusal.
            std::fflush(out_);
            return Refuse("***break: the processor took no breakpoint at " + location);
        }
    }
    std::fflush(out_);
    return true;
}

bool BatchVerbs::Break(const std::string& arguments)
{
    const std::vector<std::string> words = Words(arguments);
    constexpr const char* kUsage =
        "***break LOCATION [KIND] [SPACE]: KIND is code, read, write or access (C, R, W or B), SPACE C, X, D, I or P";
    if (words.size() > 1) {
        // Looked at before the word count is checked, since a condition or a log text may have any
        // number of words.
        const std::string second = Lower(words[1]);
        if (second == "if" || second == "hits" || second == "log") {
            // The clause is cut from the original text instead of being joined from words, which
            // keeps its spacing: "main log a  b" passes on "log a  b". A second word exists here,
            // so the search for its start cannot fail.
            const size_t start = arguments.find(words[0]) + words[0].size();
            const size_t clause = arguments.find_first_not_of(" \t", start);
            return BreakWithRule(words[0], arguments.substr(clause));
        }
    }
    if (words.empty() || words.size() > 3)
        return Refuse(kUsage);
    // The kinds as breaks prints them, or their letters.
    char kind = 'C';
    if (words.size() > 1) {
        const std::string k = Lower(words[1]);
        // An unknown kind becomes 0, which the test below turns into the usage message.
        kind = k == "code" || k == "c"     ? 'C'
               : k == "read" || k == "r"   ? 'R'
               : k == "write" || k == "w"  ? 'W'
               : k == "access" || k == "b" ? 'B'
                                           : 0;
    }
    // The space defaults to C for the data kinds too, so "break count read" is refused further
    // down and a data break needs its space written out, as in "break count read X".
    const char space = words.size() > 2 && words[2].size() == 1 ? words[2][0] : 'C';
    // The bit space has a letter but is not offered for breaks, so it is refused together with
    // unknown letters and longer words.
    if (!kind ||
        (words.size() > 2 && (words[2].size() != 1 || SpaceOfLetter(space) < 0 || SpaceOfLetter(space) == MS_BIT)))
        return Refuse(kUsage);
    const bool code = kind == 'C';
    if (code != IsCodeSpace(space))
        return Refuse(code ? "***break: a code breakpoint lies in space C"
                           : "***break: read and write breaks watch a data space (X, D, I or P)");
    // A source line whose code lies in several ranges gets a breakpoint on each.
    std::vector<uint32_t> addresses;
    if (!ResolveAll(words[0], code, addresses))
        return false;
    return SetBreakpoints(words[0], addresses, kind, space, false);
}

bool BatchVerbs::Delete(const std::string& arguments)
{
    const std::vector<std::string> words = Words(arguments);
    if (words.size() != 1)
        return Refuse("***delete LOCATION|all");
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    // Chooses what counts as a breakpoint: any point in a data space, but in code space just those
    // with the break flag. Other points set on code therefore survive "delete all".
    auto isBreakpoint = [](const CodePointEntry& e) { return !IsCodeSpace(e.space) || (e.flags & CPF_BREAK); };
    std::vector<CodePointEntry> targets;
    // The targets are copied from this snapshot before anything is removed, so the deletions do
    // not disturb the list being searched.
    const std::vector<CodePointEntry> listed = ListedCodePoints(**p);
    if (words[0] == "all") {
        for (const CodePointEntry& e : listed)
            if (isBreakpoint(e))
                targets.push_back(e);
    } else {
        // A code name first; a variable's name deletes its access breaks,
        // and so does a number with no code breakpoint at it.
        std::vector<uint32_t> addresses;
        const bool code = ResolveAll(words[0], true, addresses);
        // The second lookup overwrites error_. Saving the text here makes a word unknown both ways
        // report why it failed as a code location.
        const std::string codeError = error_;
        if (!code && !ResolveAll(words[0], false, addresses))
            return Refuse(codeError);
        const uint32_t address = addresses.front();
        for (const CodePointEntry& e : listed)
            if (std::find(addresses.begin(), addresses.end(), uint32_t(e.address)) != addresses.end() &&
                isBreakpoint(e) && IsCodeSpace(e.space) == code)
                targets.push_back(e);
        // A number resolves as a code address first, so 0x20 gets here when no code breakpoint
        // lies there, and the points at 0x20 in the data spaces are taken instead. A name starts
        // with no digit and gets no such second try.
        if (targets.empty() && code && std::isdigit(static_cast<unsigned char>(words[0][0])))
            for (const CodePointEntry& e : listed)
                if (uint32_t(e.address) == address && !IsCodeSpace(e.space))
                    targets.push_back(e);
        if (targets.empty()) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%04X", unsigned(address));
            return Refuse("***delete: no breakpoint at " + words[0] + " (" + text + ")");
        }
    }
    for (const CodePointEntry& e : targets) {
        const uint32_t at = uint32_t(e.address);
        // A code breakpoint goes; the single points on its address stay.
        if (IsCodeSpace(e.space)) {
            WriteCodeFlags(**p, at, (*p)->GetRawFlags(at, MS_CODE) & kSinglePointFlags);
            // A rule left behind would be picked up again by the next breakpoint at this address,
            // with its old condition and hit rule.
            session_.Document().breakRules.Clear(at);
        } else
            (*p)->ClearCodePoint(at, e.space);
        std::fprintf(out_, "deleted 0x%04X %c\n", unsigned(at), ShownSpace(e.space));
    }
    std::fflush(out_);
    return true;
}

bool BatchVerbs::Breaks(const std::string& arguments)
{
    if (!arguments.empty())
        return Refuse("***breaks takes no arguments");
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    // The same choice as in Delete, so what is listed here is what "delete all" removes.
    for (const CodePointEntry& entry : ListedCodePoints(**p))
        if (!IsCodeSpace(entry.space) || (entry.flags & CPF_BREAK))
            PrintBreakpoint(*p, uint32_t(entry.address), entry.flags, entry.space);
    std::fflush(out_);
    return true;
}

bool BatchVerbs::Backtrace(const std::string& arguments)
{
    if (!arguments.empty())
        return Refuse("***bt takes no arguments");
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    const DebugDatabase& db = session_.Document().Database();
    size_t number = 0;
    // Frames are numbered from #0 in the order StackFrames returns them. A frame outside the known
    // source still gets its line, with dashes for the missing parts.
    for (const StackFrame& frame : StackFrames(session_.CallStack(), db, (*p)->GetPC(), false))
        std::fprintf(out_, "#%zu 0x%04X %s\n", number++, unsigned(frame.address), PlaceText(db, frame.address).c_str());
    std::fflush(out_);
    return true;
}

bool BatchVerbs::Locals(const std::string& arguments)
{
    if (!arguments.empty())
        return Refuse("***locals takes no arguments");
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    // The list is built anew for each call and filled from the stopped processor, so it holds no
    // values from an earlier stop.
    LocalsList locals(session_.Document().Database());
    locals.RefreshLocals(*p);
    const WatchList& list = locals.List();
    for (int row = 0; row < list.RowCount(); ++row) {
        const WatchRow* r = list.Row(row);
        // Level 0 holds the variables themselves; deeper rows and rows without a label are left
        // out, which gives one line to a variable.
        if (r->level == 0 && !r->label.empty())
            std::fprintf(out_, "%s = %s\n", r->label.c_str(), r->valueText.c_str());
    }
    std::fflush(out_);
    return true;
}

bool BatchVerbs::Set(const std::string& arguments)
{
    // The assignment's '=' is the first that is not part of ==, !=, <= or >=.
    size_t equals = std::string::npos;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != '=')
            continue;
        const char before = i > 0 ? arguments[i - 1] : 0;
        const char after = i + 1 < arguments.size() ? arguments[i + 1] : 0;
        // Both characters of "==" are skipped, or the second would pass for the assignment. In
        // "buf[i == 2] = 5" the scan passes over the comparison and splits at the last '=', giving
        // "buf[i == 2]" and "5".
        if (after == '=') {
            ++i;
            continue;
        }
        if (before == '!' || before == '<' || before == '>')
            continue;
        equals = i;
        break;
    }
    auto trim = [](std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.pop_back();
        size_t b = 0;
        while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
            ++b;
        return s.substr(b);
    };
    if (equals == std::string::npos)
        return Refuse("***set EXPR = VALUE");
    const std::string expression = trim(arguments.substr(0, equals));
    const std::string value = trim(arguments.substr(equals + 1));
    if (expression.empty() || value.empty())
        return Refuse("***set EXPR = VALUE");
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    ExpressionContext context(expression, session_.Document().Database(), p->Get());
    // The left side is evaluated first because WriteValueText works on the evaluated context. A
    // nonzero result means failure, with the cause in context.reason.
    if (EvaluateExpression(context) != 0)
        return Refuse("***set: illegal expression " + expression + ": " + context.reason);
    std::string reason;
    if (!WriteValueText(context, value, &reason))
        return Refuse("***set: " + expression + " cannot take the value " + value +
                      (reason.empty() ? std::string() : ": " + reason));
    // ValueLine evaluates the expression again, so the line shows what reads back after the write
    // and not the text that was typed.
    std::fprintf(out_, "%s\n", ValueLine(expression, WF_HEX).c_str());
    std::fflush(out_);
    return true;
}

// Returns a printable line even on failure, with the failure text in place of the value. The
// reason is set on failure alone, so a caller that tests it must start with an empty string.
std::string BatchVerbs::ValueLine(const std::string& expression, int format, std::string* reason)
{
    // Without a program only what needs no memory has a value.
    const std::optional<StoppedProcessor> p = session_.Document().WhenStopped();
    ExpressionContext context(expression, session_.Document().Database(), p ? p->Get() : nullptr);
    std::string text;
    if (EvaluateExpression(context) == 0) {
        FormatValue(text, context, 200, format);
    } else {
        text = FailedValueText(context);
        if (reason != nullptr)
            *reason = context.reason;
    }
    return expression + " = " + text;
}

bool BatchVerbs::Disassemble(const std::string& arguments)
{
    const std::vector<std::string> words = Words(arguments);
    const std::optional<StoppedProcessor> stopped = Stopped();
    if (!stopped)
        return false;
    CProcessor& p = **stopped;
    // Without a location the listing starts at the program counter; Resolve replaces this address
    // when a word is given.
    uint32_t address = p.GetPC();
    uint32_t count = 10;
    if (words.size() > 2 || (words.size() == 2 && !ReadCount(words[1], count)))
        return Refuse("***dis [LOCATION] [COUNT]: COUNT is decimal or 0x hexadecimal, 1 to 65535");
    if (!words.empty() && !Resolve(words[0], true, address))
        return false;
    const DebugDatabase& db = session_.Document().Database();
    const uint32_t limit = uint32_t(p.GetSpaceLimit(MS_CODE));
    for (uint32_t i = 0; i < count; ++i) {
        // The limit serves as a mask, so it has to be one less than a power of two. With 0xFFFF,
        // an address that has run on to 0x10000 wraps to 0x0000.
        address &= limit;
        std::string label;
        if (db.LabelForAddress(address, label, MS_CODE, 3, 0) == 1)
            std::fprintf(out_, "%s:\n", label.c_str());
        char text[256] = {};
        // At least 1 makes the loop advance whatever the disassembler returns. At most 8 keeps the
        // byte column in its buffer: eight bytes take 2 + 7 * 3 = 23 characters and the
        // terminator.
        const int32_t length = std::clamp(p.Disassemble(address, text, 1), 1, 8);
        text[sizeof text - 1] = 0;
        char bytes[32] = {};
        size_t n = 0;
        for (int32_t b = 0; b < length; ++b) {
            uint32_t byte = 0;
            // The bytes of an instruction wrap at the end of the space just as its start address
            // does.
            p.Read((address + uint32_t(b)) & limit, &byte, MS_CODE);
            n += size_t(std::snprintf(bytes + n, sizeof bytes - n, b ? " %02X" : "%02X", unsigned(byte & 0xFF)));
        }
        // The byte column is 8 wide, room for three bytes such as "12 34 56"; shorter instructions
        // are padded so that their texts line up.
        std::fprintf(out_, "%04X: %-8s  %s\n", unsigned(address), bytes, text);
        address += uint32_t(length);
    }
    std::fflush(out_);
    return true;
}

// Finds a module and line from the word or the program counter, then prints a window of the source
// file around that line and marks the line being executed.
bool BatchVerbs::List(const std::string& arguments)
{
    const std::vector<std::string> words = Words(arguments);
    uint32_t count = 10;
    if (words.size() > 2 || (words.size() == 2 && !ReadCount(words[1], count)))
        return Refuse("***list [LOCATION] [COUNT]: COUNT is decimal or 0x hexadecimal, 1 to 65535");
    const std::optional<StoppedProcessor> p = Stopped();
    if (!p)
        return false;
    DebugDatabase& db = session_.Document().Database();
    const uint32_t pc = (*p)->GetPC();
    int module = -1;
    uint32_t line = 0;
    // module:LINE and file.c:LINE name the line itself, code or not.
    if (!words.empty()) {
        const std::string& w = words[0];
        std::string qualifier;
        if (ReadLineWord(w, qualifier, line)) {
            module = ModuleIndexForQualifier(db, qualifier);
            if (module == -1)
                return Refuse("***" + w + ": no module " + qualifier);
        } else {
            uint32_t address = 0;
            if (!Resolve(w, true, address))
                return false;
            // Other words are resolved as code and mapped back to a source line, so an address
            // without line information cannot be listed.
            const SourcePosition at = FindSourcePosition(db, address);
            if (!at.module || !at.line)
                return Refuse("***list: no source line for " + w);
            module = at.module->index;
            line = uint32_t(at.line);
        }
    } else {
        const SourcePosition at = FindSourcePosition(db, pc);
        if (!at.module || !at.line)
            return Refuse("***list: the program counter is on no source line");
        module = at.module->index;
        line = uint32_t(at.line);
    }
    const ModuleInfo* info = db.ModuleAt(module);
    const std::string path = ModuleSourcePath(*info, session_.Document().DocumentPath());
    std::ifstream source(path);
    if (!source)
        return Refuse("***list: cannot read the source file " + path);
    // The line the program counter is on, when it is in this module.
    const SourcePosition pcAt = FindSourcePosition(db, pc);
    // Both module pointers come from the same database, so comparing them tells whether it is the
    // same module. Lines count from 1, so 0 marks none.
    const uint32_t current = pcAt.module == info ? uint32_t(pcAt.line) : 0;
    const uint32_t first = line > count / 2 ? line - count / 2 : 1;
    uint32_t n = 0;
    for (std::string text; std::getline(source, text);) {
        ++n;
        if (n < first)
            continue;
        if (n >= first + count)
            break;
        // getline leaves the '\r' of a file with CR LF line ends, and printing it would send the
        // cursor back on a terminal.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::replace(text.begin(), text.end(), '\t', ' ');
        std::fprintf(out_, "%c%u: %s\n", n == current ? '>' : ' ', n, text.c_str());
    }
    std::fflush(out_);
    if (n < line)
        return Refuse("***list: " + path + " has no line " + std::to_string(line));
    return true;
}
