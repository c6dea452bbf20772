// The batch mode's debugger verbs beyond the command language: breakpoints
// by location, the call stack, locals, writing a value, disassembly and
// source listing. Each prints its fixed format to out and returns false with
// a "***" message in Error() when it refuses its arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/StoppedProcessor.h"

class Session;
class DebugDatabase;

inline constexpr const char* kNoProgramText = "***no program is loaded";
inline constexpr const char* kProgramRunningText = "***the program is running";

class BatchVerbs {
public:
    BatchVerbs(Session& session, FILE* out) : session_(session), out_(out) {}

    bool Break(const std::string& arguments);        // break LOCATION [KIND] [SPACE], break LOCATION RULE
    bool Delete(const std::string& arguments);       // delete LOCATION|all
    bool Breaks(const std::string& arguments);       // breaks
    bool Backtrace(const std::string& arguments);    // bt
    bool Locals(const std::string& arguments);       // locals
    bool Set(const std::string& arguments);          // set EXPR = VALUE
    bool Disassemble(const std::string& arguments);  // dis [LOCATION] [COUNT]
    bool List(const std::string& arguments);         // list [LOCATION] [COUNT]

    const std::string& Error() const { return error_; }

    // "EXPR = TEXT": the watch value of a C expression in a display format;
    // reason gets why it has none.
    std::string ValueLine(const std::string& expression, int format, std::string* reason = nullptr);

    // "module=M procedure=P line=N" of an address, '-' for what is unknown.
    static std::string PlaceText(const DebugDatabase& db, uint32_t address);

    // The processor while no run goes on; none, with the reason in Error(),
    // while one does or no program is loaded.
    std::optional<StoppedProcessor> Stopped();

private:
    bool Refuse(std::string message);
    bool Resolve(const std::string& word, bool code, uint32_t& address);
    bool ResolveAll(const std::string& word, bool code, std::vector<uint32_t>& addresses);
    void PrintBreakpoint(const StoppedProcessor& p, uint32_t address, int32_t flags, int32_t space);
    bool BreakWithRule(const std::string& location, std::string rest);
    bool SetBreakpoints(const std::string& location, const std::vector<uint32_t>& addresses, char kind, char space,
                        bool keepCodeBreakpoint);

    Session& session_;
    FILE* out_;
    std::string error_;
};
