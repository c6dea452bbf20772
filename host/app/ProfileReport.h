// The profile of a recorded run: cycles and instructions per function,
// exclusive and inclusive, and calls, from the plug-in's call edges; written
// in callgrind's format (callgrind_annotate, KCachegrind) with the file,
// line and instruction of each cost from the line table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Recording.h"

class CProcessor;
class DebugDatabase;

struct ProfiledFunction {
    std::string name;
    std::string file;  // "" without a source file
    uint32_t start = 0;
    uint64_t calls = 0;  // calls and interrupt entries that reached it
    uint64_t selfInstructions = 0, selfCycles = 0;
    uint64_t inclusiveInstructions = 0, inclusiveCycles = 0;
};

class Profile {
public:
    // Groups the recording by function: a named procedure of the debug
    // information, else the code from a called address (or the reset
    // address) on, named by its label or its address. A call of an address
    // that only jumps to a procedure (an interrupt vector's LJMP) counts as
    // a call of that procedure.
    Profile(const DebugDatabase& database, CProcessor& processor, const RecordedData& data,
            const std::string& documentPath);

    const std::vector<ProfiledFunction>& Functions() const { return functions_; }
    uint64_t TotalCycles() const { return totalCycles_; }
    uint64_t TotalInstructions() const { return totalInstructions_; }

    // The callgrind profile: events Ir (instructions) and Cycles (machine
    // cycles), positions "instr line".
    std::string Callgrind(const std::string& command) const;

    // The first count functions by exclusive cycles, as a table.
    std::string Table(size_t count) const;

private:
    struct Place {
        int function = -1;
        int file = 0;  // index into files_, 0 none
        int line = 0;
    };

    const DebugDatabase& database_;
    const RecordedData& data_;
    std::vector<std::string> files_{""};
    std::vector<ProfiledFunction> functions_;
    std::vector<int> functionFile_;
    std::vector<uint32_t> unknownStarts_;  // sorted starts of code without a procedure
    std::vector<int> unknownFunctions_;
    std::vector<Place> places_;  // per address that ran
    struct Call {
        int caller, callee;
        uint32_t site, target;
        const RecordedEdge* edge;
    };
    std::vector<Call> calls_;
    uint64_t totalCycles_ = 0;
    uint64_t totalInstructions_ = 0;
};
