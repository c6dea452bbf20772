/*
 * Keeps the rules attached to code breakpoints and decides at each hit whether the run goes on.
 * Set trims and checks a rule, then stores one shared Entry under every address given. On the run
 * thread GoesOn takes the entry, tests the condition, counts the hit, applies the hit rule and
 * finally publishes a log message. CheckBreakRule and the run-time path split messages and scope
 * names with the same helpers, so what is checked is read the same way at a hit. The mutex guards
 * the map and the hit counts, and is never held while an expression is evaluated.
 */
#include "app/BreakpointRules.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "app/SessionEvents.h"
#include "common/PlainText.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"

namespace {

// The texts an expression is tried as at a code address: first qualified
// with the function there, so that a name means that function's own, then as
// written.
std::vector<std::string> ScopedTexts(const std::string& expression, DebugDatabase& database, uint32_t address)
{
    // The order is the priority: callers stop at the first text that works. Outside any known
    // module or procedure only the plain text is tried.
    std::vector<std::string> texts;
    const ModuleInfo* module = database.ModuleForAddress(address);
    const ProcedureInfo* procedure =
        module ? database.ProcedureForAddress(address, const_cast<ModuleInfo*>(module)) : nullptr;
    if (module && procedure)
        texts.push_back(module->name + ":" + procedure->name + ":" + expression);
    texts.push_back(expression);
    return texts;
}

// "" when the expression may be evaluated at the address, else why not.
std::string CheckExpression(const std::string& expression, DebugDatabase& database, uint32_t address)
{
    std::string reason;
    for (const std::string& text : ScopedTexts(expression, database, address)) {
        // Without a processor the check cannot read the program's state, which is what lets it run
        // beside a running program.
        ExpressionContext context(text, database, nullptr);
        context.checkOnly = true;
        context.scopeAddress = address;
        // Only a syntax error or an unknown name refuses the text. Other errors pass here, because
        // the expression is evaluated again at each hit and a failure is reported then.
        if (EvaluateExpression(context) == EXPR_OK ||
            (context.error != ExprError::Syntax && context.error != ExprError::UnknownName))
            return {};
        reason = context.reason;  // the text as written says it last
    }
    return reason.empty() ? std::string(kIllegalExpressionText) : reason;
}

// The "{...}" parts of a log message; "\{" and "\}" stand for the braces
// themselves. False, with the reason, when a brace is left open.
struct MessagePart {
    bool expression = false;
    std::string text;
};

// Cuts the message into alternating text and expression parts, beginning and ending with text that
// may be empty. "a={x}!" gives text "a=", expression "x", text "!". A '{' inside an expression and
// a '}' outside one are ordinary characters, and a backslash before anything but a brace is kept.
bool SplitMessage(const std::string& message, std::vector<MessagePart>& parts, std::string* reason)
{
    parts.clear();
    std::string current;
    bool inside = false;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\\' && i + 1 < message.size() && (message[i + 1] == '{' || message[i + 1] == '}')) {
            // The pre-increment skips the backslash, so the brace is added without opening or
            // closing a part.
            current += message[++i];
        } else if (c == '{' && !inside) {
            parts.push_back({false, current});
            current.clear();
            inside = true;
        } else if (c == '}' && inside) {
            parts.push_back({true, current});
            current.clear();
            inside = false;
        } else {
            current += c;
        }
    }
    if (inside) {
        if (reason)
            *reason = "the log message has a '{' without its '}'";
        return false;
    }
    parts.push_back({false, current});
    return true;
}

}  // namespace

// Splits the trimmed text into leading operator characters and a number, so ">= 0x10" gives
// AtLeast with 16. The whole run of operator characters must match, so "=>5" is refused rather
// than read as "=".
std::optional<HitRule> HitRule::Parse(const std::string& text, std::string* reason)
{
    const std::string t = Trim(text);
    size_t i = 0;
    while (i < t.size() && (t[i] == '<' || t[i] == '>' || t[i] == '=' || t[i] == '%'))
        ++i;
    const std::string op = t.substr(0, i);
    const std::string number = Trim(t.substr(i));
    HitRule rule;
    if (op.empty() || op == ">=")
        rule.op = AtLeast;
    else if (op == "=" || op == "==")
        rule.op = Equal;
    else if (op == ">")
        rule.op = Greater;
    else if (op == "<")
        rule.op = Less;
    else if (op == "<=")
        rule.op = AtMost;
    else if (op == "%")
        rule.op = Every;
    else {
        if (reason)
            *reason = "the hit count \"" + t + "\" has no operator this debugger knows (N, =N, >N, >=N, <N, <=N, %N)";
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    // The first character must be a digit because strtoull would also accept a sign and turn "-1"
    // into a huge number.
    const bool digits = !number.empty() && std::isdigit(static_cast<unsigned char>(number[0]));
    const unsigned long long n = digits ? std::strtoull(number.c_str(), &end, 0) : 0;
    // A rest after the number, as in "5x", is refused, as is a value that would be cut when
    // narrowed to 32 bits.
    if (!digits || end == nullptr || *end != 0 || errno == ERANGE || n > 0xFFFFFFFFull) {
        if (reason)
            *reason = "the hit count \"" + t + "\" is not a number of hits (N, =N, >N, >=N, <N, <=N, %N)";
        return std::nullopt;
    }
    rule.count = uint32_t(n);
    // Holds divides by the count for this operator, so zero must not get through.
    if (rule.op == Every && rule.count == 0) {
        if (reason)
            *reason = "the hit count \"" + t + "\" asks for every 0th hit";
        return std::nullopt;
    }
    return rule;
}

// Expects the count with the current hit included, so the first hit is 1. "%3" holds at 3, 6 and
// 9; "<3" holds at 1 and 2.
bool HitRule::Holds(uint32_t hits) const
{
    switch (op) {
    case AtLeast: return hits >= count;
    case Equal: return hits == count;
    case Greater: return hits > count;
    case Less: return hits < count;
    case AtMost: return hits <= count;
    case Every: return hits % count == 0;
    }
    return true;
}

// Empty fields are skipped, and the first fault found is the one returned.
std::string CheckBreakRule(const BreakRule& rule, DebugDatabase& database, uint32_t address)
{
    if (!rule.condition.empty()) {
        if (std::string reason = CheckExpression(rule.condition, database, address); !reason.empty())
            return "the condition \"" + rule.condition + "\" is faulty: " + reason;
    }
    if (!rule.hitRule.empty()) {
        std::string reason;
        if (!HitRule::Parse(rule.hitRule, &reason))
            return reason;
    }
    if (!rule.logMessage.empty()) {
        std::vector<MessagePart> parts;
        std::string reason;
        if (!SplitMessage(rule.logMessage, parts, &reason))
            return reason;
        for (const MessagePart& part : parts) {
            if (!part.expression)
                continue;
            if (Trim(part.text).empty())
                return "the log message has an empty '{}'";
            if (std::string why = CheckExpression(part.text, database, address); !why.empty())
                return "the log message's \"{" + part.text + "}\" is faulty: " + why;
        }
    }
    return {};
}

// Tries the scoped texts in order and takes the first that evaluates. If none does, value receives
// the reason from the last one, the text as written.
bool EvaluateAtBreakpoint(const std::string& expression, DebugDatabase& database, CProcessor& processor, uint32_t pc,
                          bool truth, std::string& value)
{
    std::string reason;
    for (const std::string& text : ScopedTexts(expression, database, pc)) {
        ExpressionContext context(text, database, &processor);
        if (EvaluateExpression(context) == EXPR_OK) {
            // Both halves are tested, so a value with only high bits set still counts as true. The
            // result is exactly "1" or "0", which GoesOn compares against.
            if (truth)
                value.assign(1, context.value.value != 0 || context.value.valueHigh != 0 ? '1' : '0');
            else
                FormatValue(value, context, 80, 0);
            return true;
        }
        reason = context.reason;
    }
    value = reason.empty() ? std::string(kIllegalExpressionText) : reason;
    return false;
}

bool BreakpointRules::Set(const std::vector<uint32_t>& addresses, const BreakRule& given, std::string* reason)
{
    // Condition and hit rule are trimmed, so one of blanks only counts as absent. The log message
    // keeps its spaces, since they are part of what is printed.
    BreakRule rule{Trim(given.condition), Trim(given.hitRule), given.logMessage};
    if (addresses.empty())
        return true;
    if (!rule.Empty()) {
        // Only the first address is checked; names are resolved in the scope there on behalf of
        // the whole group.
        if (std::string why = CheckBreakRule(rule, database_, addresses.front()); !why.empty()) {
            if (reason)
                *reason = why;
            return false;
        }
    }
    // A fresh entry is what restarts the count at 0. It is complete before the lock is taken, and
    // its rule is not changed afterwards, so GoesOn can read it without the lock.
    std::shared_ptr<Entry> entry;
    if (!rule.Empty()) {
        entry = std::make_shared<Entry>();
        entry->rule = rule;
        if (!rule.hitRule.empty())
            entry->hits = HitRule::Parse(rule.hitRule);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t address : addresses) {
        // All addresses point to the same entry, so a hit at one of them advances the count for
        // the others.
        if (entry)
            entries_[address] = entry;
        else
            entries_.erase(address);
    }
    return true;
}

// Drops this address's reference only; other addresses of the same line keep the entry and its
// count.
void BreakpointRules::Clear(uint32_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(address);
}

void BreakpointRules::ClearAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

void BreakpointRules::Prune(CProcessor& processor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A temporary stop over the breakpoint keeps its rule for later.
        if (processor.GetRawFlags(it->first, MS_CODE) & (CPF_BREAK | CPF_TEMP))
            ++it;
        else
            it = entries_.erase(it);
    }
}

std::optional<BreakRule> BreakpointRules::At(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(address);
    if (it == entries_.end())
        return std::nullopt;
    return it->second->rule;
}

uint32_t BreakpointRules::HitsAt(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(address);
    return it == entries_.end() ? 0 : it->second->count;
}

std::vector<std::pair<uint32_t, BreakRule>> BreakpointRules::List() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<uint32_t, BreakRule>> list;
    for (const auto& [address, entry] : entries_)
        list.emplace_back(address, entry->rule);
    return list;
}

bool BreakpointRules::Any() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !entries_.empty();
}

// An expression that fails does not stop the message: its reason appears in angle brackets in its
// place.
std::string BreakpointRules::Interpolate(const std::string& message, CProcessor& processor, uint32_t pc) const
{
    std::vector<MessagePart> parts;
    if (!SplitMessage(message, parts, nullptr))
        return message;  // refused when set; kept as typed all the same
    std::string out;
    for (const MessagePart& part : parts) {
        if (!part.expression) {
            out += part.text;
            continue;
        }
        std::string value;
        if (EvaluateAtBreakpoint(part.text, database_, processor, pc, false, value))
            out += value;
        else
            out.append(1, '<').append(value).append(1, '>');
    }
    return out;
}

// The steps must keep this order: a hit whose condition is false is not counted, and one refused
// by the hit rule logs nothing. With "%3" and a message, hits 1 and 2 go on silently, and hit 3
// publishes the message and goes on too.
bool BreakpointRules::GoesOn(CProcessor& processor, uint32_t pc, std::string& why)
{
    why.clear();
    // The entry is held while it is used, so a front end that changes the
    // rule meanwhile neither waits for the evaluation nor pulls it away.
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(pc);
        if (it == entries_.end())
            return false;
        entry = it->second;
    }
    const BreakRule& rule = entry->rule;
    if (!rule.condition.empty()) {
        std::string value;
        if (!EvaluateAtBreakpoint(rule.condition, database_, processor, pc, true, value)) {
            why = "the breakpoint's condition \"" + rule.condition + "\" cannot be evaluated: " + value;
            return false;
        }
        if (value == "0")
            return true;
    }
    uint32_t hits;
    {
        // The count is the one field of an entry that changes after Set, and HitsAt may read it
        // from another thread, so it is locked. The local copy is what the rule is tested on.
        std::lock_guard<std::mutex> lock(mutex_);
        hits = ++entry->count;
    }
    if (entry->hits && !entry->hits->Holds(hits))
        return true;
    if (rule.logMessage.empty())
        return false;
    events_.Publish(SessionEventKind::LogOutput, Interpolate(rule.logMessage, processor, pc));
    return true;
}
