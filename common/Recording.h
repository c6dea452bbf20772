// Optional plug-in exports, looked up by name, that record where the program
// goes while it runs: how often each code address ran, which way each
// conditional branch went, the machine cycles spent at each address, and the
// calls and interrupt entries between functions with their inclusive costs.
// Every array is sized by the code space; nothing grows with the run.
#pragma once

#include <cstdint>

enum RecordingKind : unsigned {
    RK_COVERAGE = 1u << 0,  // executions per address, branch directions
    RK_PROFILE = 1u << 1,   // also cycles per address and the call edges
};

// A call or an interrupt entry from one place to a function, with what the
// callee and everything it called cost while its frames were open.
struct RecordedEdge {
    uint16_t site;       // the call instruction, or the instruction the interrupt came before
    uint16_t target;     // the called address, or the interrupt's vector
    uint32_t interrupt;  // 1 for an interrupt entry, 0 for LCALL/ACALL
    uint64_t calls;
    uint64_t instructions;  // inclusive
    uint64_t cycles;        // inclusive machine cycles
};

struct RecordedData {
    uint32_t size;  // entries in each per-address array (the code space)
    unsigned kinds;
    const uint64_t* executions;  // per address: times an instruction starting there ran
    const uint64_t* taken;       // per address: times the conditional branch there jumped
    const uint64_t* cycles;      // per address: machine cycles (profile only, else null)
    const RecordedEdge* edges;   // frames still open count up to now
    uint32_t edgeCount;
    uint64_t lostEdges;  // calls not recorded because the edge table was full
};

// int CtrlCoreRecordingSet(unsigned kinds): records the kinds given from the
// next instruction on (0 ends recording; what was recorded stays until it is
// cleared). Returns the kinds it records. Called while no run goes on.
inline constexpr const char* kRecordingSetExport = "CtrlCoreRecordingSet";
using RecordingSetFn = unsigned (*)(unsigned kinds);
// void CtrlCoreRecordingClear(): forgets everything recorded; open frames
// start again from now.
inline constexpr const char* kRecordingClearExport = "CtrlCoreRecordingClear";
using RecordingClearFn = void (*)();
// int CtrlCoreRecordingRead(RecordedData* data): fills data with views of the
// plug-in's arrays, valid until the next run or call of these exports.
// Returns 0 when nothing was ever recorded.
inline constexpr const char* kRecordingReadExport = "CtrlCoreRecordingRead";
using RecordingReadFn = int (*)(RecordedData* data);
// int CtrlCoreInstructionShape(unsigned address): the length in bytes of the
// instruction at address, plus 0x100 when it is a conditional branch.
inline constexpr const char* kInstructionShapeExport = "CtrlCoreInstructionShape";
using InstructionShapeFn = int (*)(unsigned address);
inline constexpr int kShapeConditional = 0x100;
