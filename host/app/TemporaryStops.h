// Run control lifts a code point off an address for one instruction and sets
// temporary stops over addresses the user may have marked. Both must leave the
// user's marks as they found them: the flag word, and the entry in the
// processor's code-point list that the Breakpoints dialog and the workspace
// read.
//
// The processor lists an address only when the word it is given holds none of
// the temporary, trace and measure bits, and ClearCodePoint removes the entry.
// So a word such as breakpoint + tracepoint cannot be put back with one
// SetCodePoint: that would restore the bits and lose the entry.
#pragma once

#include <cstdint>
#include <map>

#include "common/Processor.h"

// What an address of CODE carries before run control touches it.
struct SavedCodePoint {
    int32_t word = 0;         // GetRawFlags
    bool listed = false;      // the processor lists the address
    int32_t listedFlags = 0;  // the flags of its entry
};

SavedCodePoint SaveCodePoint(CProcessor& processor, uint32_t address);

// Makes the address carry saved.word and be listed as before. Never creates
// an entry for a word that had none (a bare ClearCodePoint/SetCodePoint pair
// with an empty word would list a code point with no flags).
void PutBackCodePoint(CProcessor& processor, uint32_t address, const SavedCodePoint& saved);

// Steps the instruction at the program counter as if no breakpoint were
// there: the code point comes off, one Execute, the code point goes back.
// Returns Execute's result.
int32_t ExecuteOverCodePoint(CProcessor& processor);

// The temporary stops that Step Over and Run to Cursor set, with what each
// address carried before. A stop stays until a run stops on it; then the
// user's breakpoint there (enabled or disabled) comes back.
//
// Touched by the user-interface thread while no run is in progress and by the
// run thread when it stops, never by both at once.
class TemporaryStops {
public:
    // Sets a stop at the address unless an enabled breakpoint will stop the
    // run there anyway; the tracepoint, measure and stimulation bits of the
    // address stay. False when no stop was needed.
    bool Set(CProcessor& processor, uint32_t address);

    // A run stopped at the address (or a step used its stop up): takes the
    // temporary bits off and puts the user's breakpoint back. Without a
    // temporary stop at the address nothing changes. True when one was there.
    bool Settle(CProcessor& processor, uint32_t address);

    // After ClearTemporaryBreakpoint has taken the bits off already.
    void Restore(CProcessor& processor, uint32_t address);

    bool Pending(uint32_t address) const { return saved_.count(address) != 0; }
    void Forget() { saved_.clear(); }

private:
    std::map<uint32_t, SavedCodePoint> saved_;
};
