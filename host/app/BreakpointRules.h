// What a code breakpoint may add to its stop: a condition in the watch
// language, a rule over its hit count, and a message that makes it a
// logpoint. The session keeps them by code address, beside the processor's
// flags; every front end sets, lists and stores them here, and the run
// thread decides with them whether a hit stops the run.
//
// A hit whose condition holds (or that has none) counts; the hit rule then
// decides whether it stops. A logpoint that would stop prints its message
// instead and the run goes on. A condition that cannot be evaluated stops
// the run and says why.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CProcessor;
class DebugDatabase;
class SessionEvents;

// A hit-count rule as users type it: "N" or ">=N" (from the Nth hit on),
// "=N" or "==N", ">N", "<N", "<=N", "%N" (every Nth hit). N is decimal or
// 0x hexadecimal.
struct HitRule {
    enum Op { AtLeast, Equal, Greater, Less, AtMost, Every };
    Op op = AtLeast;
    uint32_t count = 0;

    // Nothing and a reason when the text is no rule.
    static std::optional<HitRule> Parse(const std::string& text, std::string* reason = nullptr);
    bool Holds(uint32_t hits) const;
};

struct BreakRule {
    std::string condition;   // empty: every hit
    std::string hitRule;     // empty: every hit that passes the condition
    std::string logMessage;  // non-empty: a logpoint; "{expr}" is replaced by its value

    bool Empty() const { return condition.empty() && hitRule.empty() && logMessage.empty(); }
    bool operator==(const BreakRule& other) const
    {
        return condition == other.condition && hitRule == other.hitRule && logMessage == other.logMessage;
    }
};

// Why the rule cannot be set for a breakpoint at the address (its condition
// is no expression or names what the program does not have, its hit rule is
// not understood, an expression of its message is faulty); "" when it can.
// Reads only the debug database, so it may be asked during a run.
std::string CheckBreakRule(const BreakRule& rule, DebugDatabase& database, uint32_t address);

class BreakpointRules {
public:
    BreakpointRules(DebugDatabase& database, SessionEvents& events) : database_(database), events_(events) {}
    BreakpointRules(const BreakpointRules&) = delete;
    BreakpointRules& operator=(const BreakpointRules&) = delete;

    // Gives the breakpoint at these addresses (a source line's ranges: they
    // share one hit count) the rule, after CheckBreakRule; an empty rule
    // takes the rule off. The hit count starts again at 0. False, with the
    // reason, when the rule is refused; nothing changes then.
    bool Set(const std::vector<uint32_t>& addresses, const BreakRule& rule, std::string* reason = nullptr);
    void Clear(uint32_t address);
    void ClearAll();
    // Takes the rules off every address whose code point is no breakpoint
    // any more. Only while the processor is stopped.
    void Prune(CProcessor& processor);

    std::optional<BreakRule> At(uint32_t address) const;
    uint32_t HitsAt(uint32_t address) const;
    // Every address with a rule, in address order.
    std::vector<std::pair<uint32_t, BreakRule>> List() const;
    bool Any() const;

    // On the run thread, the processor stopped at the breakpoint at pc
    // before its instruction: true when the run goes on (the condition or
    // the hit rule says so, or it is a logpoint, whose message has then been
    // published). False: the run stops; why then holds a reason when the
    // condition could not be evaluated, "" for an ordinary stop. A pc
    // without a rule stops.
    bool GoesOn(CProcessor& processor, uint32_t pc, std::string& why);

private:
    struct Entry {
        BreakRule rule;
        std::optional<HitRule> hits;
        uint32_t count = 0;
    };
    std::string Interpolate(const std::string& message, CProcessor& processor, uint32_t pc) const;

    DebugDatabase& database_;
    SessionEvents& events_;
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Entry>> entries_;
};

// The expression a breakpoint's condition or a logpoint's "{...}" is, as
// the code at the address sees it: true when it evaluated, with its value
// text (watch format, or the truth of a condition) in value, else false with
// the reason.
bool EvaluateAtBreakpoint(const std::string& expression, DebugDatabase& database, CProcessor& processor, uint32_t pc,
                          bool truth, std::string& value);
