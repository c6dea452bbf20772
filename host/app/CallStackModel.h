// The calls open in the simulated program, newest first under the fixed line
// "Program Counter", as the plug-in reports them. The run thread changes the
// list through the host exports while the GUI may read it, so every access
// takes the model's lock; the window reads a snapshot when the run has
// stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/LineTable.h"

class DebugDatabase;

inline constexpr const char* kProgramCounterLine = "Program Counter";
inline constexpr const char* kCalledFromText = "  called from:  ";
inline constexpr const char* kCallStackNotAvailableText = "(call stack not available while running)";

struct CallStackLine {
    std::string text;
    uint32_t callSite = 0;       // for a pushed frame: the address after its second PUSH
    uint32_t returnAddress = 0;  // item value of a call line
    // Two PUSHes in a row, not a call: no return matches it.
    bool pushedFrame = false;

    // An interrupt entry is reported with the interrupted address as both
    // its call site and its return address.
    bool IsInterruptEntry() const { return !pushedFrame && callSite == returnAddress; }
};

class CallStackModel {
public:
    // Name of the procedure that holds the program counter at the moment of a
    // report, "" when it lies in none. Called on the thread that reports.
    using ProcedureNamer = std::function<std::string()>;

    // Lines beyond this are dropped from the oldest end: a program that calls
    // without ever returning must not grow the list without bound.
    static constexpr size_t kMaxCallLines = 4096;

    // The window exists: reports are recorded from now on. The code space
    // limit chooses 2, 4 or 8 address digits.
    void Open(int32_t codeSpaceLimit, ProcedureNamer namer);
    void Close();
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }

    // A call or an interrupt entry (whose call site is its return address).
    void AddCall(uint32_t callSite, uint32_t returnAddress);
    // Two PUSHes in a row: shown like a call, closed by the POPs or the
    // return that end it.
    void AddPushedFrame(uint32_t callSite, uint32_t value);
    // A return, or two POPs in a row.
    void RemoveCall(uint32_t returnAddress);
    // CPU reset: only "Program Counter" stays.
    void Reset();

    void SetAvailable(bool available) { available_.store(available, std::memory_order_release); }
    bool IsAvailable() const { return available_.load(std::memory_order_acquire); }

    std::vector<CallStackLine> Lines() const;
    // Grows with every change, so a view can tell whether to redraw.
    uint64_t Revision() const { return revision_.load(std::memory_order_acquire); }
    // True once after a return or a reset asked for the call-stack mark in
    // the marked listing view to be cleared; the GUI acts on it.
    bool TakeMarkClearRequest() { return markClear_.exchange(false, std::memory_order_acq_rel); }

    std::string FormatAddress(uint32_t address) const;

private:
    void Insert(uint32_t callSite, uint32_t returnAddress, bool pushedFrame);
    void ResetLocked();

    mutable std::mutex mutex_;
    std::vector<CallStackLine> lines_;  // lines_[0] is "Program Counter"
    int digits_ = 4;
    ProcedureNamer namer_;
    std::atomic<bool> open_{false};
    std::atomic<bool> available_{true};
    std::atomic<bool> markClear_{false};
    std::atomic<uint64_t> revision_{0};
};

// One frame of the call stack as every front end shows it.
enum class FrameKind { ProgramCounter, Call, Interrupt, PushedData };

struct StackFrame {
    FrameKind kind = FrameKind::ProgramCounter;
    // The program counter; a call's site; the address an interrupt will
    // return to; the address after a pushed pair's second PUSH.
    uint32_t address = 0;
    uint32_t value = 0;  // a call's return address; the pushed pair
    SourcePosition at;   // where the address lies
    // The procedure the call or interrupt entered: where the newer frame is.
    const ProcedureInfo* entered = nullptr;
};

// The frames newest first: the program counter, then the calls and interrupt
// entries the model holds. SDCC pushes registers in pairs around calls and
// in every interrupt routine, so a pushed pair is no frame; the pushed-data
// lines come only when asked for (the window, for a program without an SDCC
// debug file). Only while the program is stopped.
std::vector<StackFrame> StackFrames(const CallStackModel& model, const DebugDatabase& database, uint32_t pc,
                                    bool withPushedData);

// Whether the window shows pushed-data lines for the loaded program: not for
// one with an SDCC debug file.
bool ShowsPushedData(const DebugDatabase& database);

// The window's text of a frame other than the program counter's: the
// procedure entered, the address, and the procedure and file:line there.
std::string FrameText(const StackFrame& frame, const CallStackModel& model);
