// The true simulated time. The processor counts oscillator periods in 32 bits
// (about 268 s at 16 MHz); the host keeps a 64-bit count by noting its
// wraps. (The measure point's total cannot be followed that way: each pass
// may add up to 2^32 periods, so several wraps fall between two notes. The
// record carries its own 64-bit total.) The run's worker notes the counter
// every 65536 steps, so no two of its wraps fall between two notes; every
// reader notes too.
#pragma once

#include <cstdint>
#include <mutex>

#include "common/Processor.h"

// The cycle counter read into 64 bits. Between two notes it advances by far
// less than kMaxStep (the worker notes every few million periods), so a
// value below the last one is a wrap when it lies less than kMaxStep past
// it modulo 2^32, and otherwise a reset of the counter (Reset, a measurement
// started at a breakpoint).
class WrappingCounter {
public:
    static constexpr uint64_t kMaxStep = uint64_t(1) << 26;
    uint64_t Note(uint32_t value)
    {
        if (value < last_) {
            if (uint64_t(value) + (uint64_t(1) << 32) - last_ < kMaxStep)
                high_ += uint64_t(1) << 32;
            else
                high_ = 0;
        }
        last_ = value;
        return high_ | value;
    }
    void Reset()
    {
        high_ = 0;
        last_ = 0;
    }

private:
    uint64_t high_ = 0;
    uint32_t last_ = 0;
};

class SimulatedClock {
public:
    // The counter as it is now: on the run's worker,
    // or on any thread while no run goes on.
    void Note(CProcessor& processor) { Cycles(processor); }
    // The 64-bit count of oscillator periods.
    uint64_t Cycles(CProcessor& processor)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return cycles_.Note(processor.GetCycles(0));
    }
    // The counter was set to 0 (GetCycles(1), Reset).
    void CounterReset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cycles_.Reset();
    }

private:
    std::mutex mutex_;
    WrappingCounter cycles_;
};
