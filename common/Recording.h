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

// A signal of a waveform: a byte (or up to four, least significant first)
// of memory, a port's pins, or one bit of them.
enum WaveSource : uint8_t {
    WS_DIRECT = 0,  // DATA 00H-7FH and the SFRs (a port's latch)
    WS_IDATA = 1,   // IDATA 80H-FFH
    WS_XDATA = 2,
    WS_CODE = 3,
    WS_PINS = 4,  // the pins of the port at address (latch ANDed with what drives it from outside)
    WS_TXD = 5,   // the serial transmitter's line in modes 1-3 (start, data, 9th bit, stop) ANDed with the pin P3.1
};

struct WaveSignal {
    uint8_t source;  // WaveSource
    uint8_t bytes;   // 1 to 4
    int8_t bit;      // 0-7: that bit of the first byte, a 1-bit signal; -1 the whole value
    uint8_t reserved;
    uint16_t address;
    char id[6];  // the VCD identifier, terminated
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

// int CtrlCoreWavesStart(int fd, const WaveSignal* waves, int count,
// uint64_t periods, uint64_t clockHz): from now on, appends to fd (after the
// header the host wrote) the VCD value changes of the signals: the values now
// as $dumpvars, then each change after the instruction that made it, at the
// time in picoseconds of the oscillator periods counted on from `periods` at
// clockHz. Output is buffered in a fixed block. Returns 0 when the signals
// are refused. Called while no run goes on.
inline constexpr const char* kWavesStartExport = "CtrlCoreWavesStart";
using WavesStartFn = int (*)(int fd, const WaveSignal* waves, int count, uint64_t periods, uint64_t clockHz);
// int CtrlCoreWavesStop(): writes the time now and what is buffered, and
// stops; the host closes fd. Returns 0 when a write failed.
inline constexpr const char* kWavesStopExport = "CtrlCoreWavesStop";
using WavesStopFn = int (*)();
