// The true simulated time. The processor counts oscillator periods in 32 bits
// (about 268 s at 16 MHz) and so does the measure point's total; the host
// keeps 64-bit counts by noting their wraps. The run's worker notes them
// every 65536 steps, so no two wraps fall between two notes; every reader
// notes too.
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

// The measure point's total read into 64 bits. Only the host clears the
// record, and then its pass count goes back too; any other fall of the
// total is a wrap.
class WrappingTotal {
public:
    uint64_t Note(const RunStatistics& s)
    {
        if (s.count < lastCount_)
            high_ = 0;
        else if (s.total < lastTotal_)
            high_ += uint64_t(1) << 32;
        lastCount_ = s.count;
        lastTotal_ = s.total;
        return high_ | s.total;
    }

private:
    uint64_t high_ = 0;
    uint32_t lastTotal_ = 0;
    uint32_t lastCount_ = 0;
};

class SimulatedClock {
public:
    // The measure record the processor adds to, or null.
    void Follow(const RunStatistics* measure)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        measure_ = measure;
        total_ = WrappingTotal{};
        if (measure)
            total_.Note(*measure);
    }
    // The counter and the measure total as they are now: on the run's worker,
    // or on any thread while no run goes on.
    void Note(CProcessor& processor) { Cycles(processor); }
    // The 64-bit count of oscillator periods.
    uint64_t Cycles(CProcessor& processor)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (measure_)
            total_.Note(*measure_);
        return cycles_.Note(processor.GetCycles(0));
    }
    // The 64-bit sum of the measure point's passes.
    uint64_t MeasureTotal()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return measure_ ? total_.Note(*measure_) : 0;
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
    WrappingTotal total_;
    const RunStatistics* measure_ = nullptr;
};
