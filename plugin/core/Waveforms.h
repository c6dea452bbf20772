// Value changes of chosen signals written as a VCD body while the program
// runs, from a fixed buffer: memory stays the same however long the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Recording.h"

class CControllerCore;

class WaveRecorder {
public:
    WaveRecorder(int fd, const WaveSignal* signals, int count, uint64_t periods, uint64_t clockHz,
                 const CControllerCore& core);
    // After an instruction or an interrupt entry: writes what changed.
    void Sample(const CControllerCore& core);
    // The values now as $dumpvars.
    void DumpAll(const CControllerCore& core);
    // The time now, then everything buffered; false when a write failed.
    bool Finish(const CControllerCore& core);
    // The chip's reset: the counter starts again, the time goes on.
    void Rebase(const CControllerCore& core);

private:
    // Where a signal's bytes are, found once: memory does not move.
    // Read without a branch per kind: a port's pins are its latch ANDed
    // with its byte of the outside drive, memory is ANDed with all ones.
    struct Probe {
        const uint8_t* first;
        uint8_t stride;  // 2 in the code space, whose words hold flags beside the byte
        uint8_t bytes;
        uint8_t pinShift;  // the port's byte in the outside drive
        uint8_t notPins;   // 0xFF for memory, 0 for pins
        uint8_t bitShift;  // a 1-bit signal: its bit; else 0
        uint32_t bitMask;  // 1 for a 1-bit signal, else all ones
        bool line;         // ANDed with the transmitter's line level
    };
    uint32_t Value(const CControllerCore& core, const Probe& p) const;
    void Advance(const CControllerCore& core);
    bool RawChanged(const CControllerCore& core);
    void WriteTime();
    void WriteValue(const WaveSignal& s, uint32_t value);
    void Put(const char* text, size_t length);
    void Flush();

    int fd_;
    std::vector<WaveSignal> signals_;
    std::vector<Probe> probes_;
    // The distinct bytes the signals are made of, and the outside drive of
    // the pins: while none of them changed, no signal did.
    std::vector<const uint8_t*> raw_;
    std::vector<uint8_t> lastRaw_;
    bool watchesOutside_ = false;
    bool watchesLine_ = false;  // a TXD signal: the transmitter's line level
    uint8_t lastLine_ = 1;
    uint32_t lastOutside_ = 0;
    std::vector<uint32_t> last_;
    uint64_t periods_;
    uint64_t clockHz_;
    uint32_t lastSum_ = 0;
    uint64_t writtenPeriods_ = ~uint64_t(0);
    bool failed_ = false;
    static constexpr size_t kBuffer = 1u << 16;
    std::vector<char> buffer_;
    size_t used_ = 0;
};
