/*
 * Turns bytes of the controller's memory, its port pins and the serial transmit line into the text
 * of a VCD body. The constructor resolves each signal to a probe and collects the distinct bytes
 * behind them. Sample compares those raw bytes first and evaluates the probes only when something
 * moved, writing one time stamp before the changed values. DumpAll must come before the first
 * Sample, because it sets the values that Sample compares with. Text gathers in the buffer until
 * it is full or Finish is called.
 */
#include "core/Waveforms.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ControllerCore.h"

namespace {

// The oscillator periods since the chip's reset, modulo 2^32: it goes on
// when the host zeroes the cycle counter for a measurement.
uint32_t PeriodSum(const CControllerCore& c)
{
    return c.periodsBeforeCounterReset + c.cycleCounter;
}

// The level the transmitter drives on TXD, from the frame in flight: idle
// high until the first bit time, the start bit low, the data bits from the
// lowest, in modes 2 and 3 TB8, then (from TI on) the stop bit high. Mode
// 0's TXD is its shift clock, left to the pin.
uint8_t TransmitLineLevel(const CControllerCore& c)
{
    if (!c.txBusy || c.tx.period == 0)
        return 1;
    // Rounded up, so a bit that has begun counts as left. With 10 bits, a period of 100 and 250
    // left, 3 bits are left and the index is 7: bit 6 of the byte.
    const uint32_t bitsLeft = (c.tx.left + c.tx.period - 1) / c.tx.period;
    // More time left than the frame is long means its first bit has not begun. Returning here also
    // keeps the subtraction below from wrapping.
    if (bitsLeft > c.tx.bits)
        return 1;
    const uint32_t index = c.tx.bits - bitsLeft;
    if (index == 0)
        return 0;
    if (index <= 8)
        return (c.tx.byte >> (index - 1)) & 1;
    return (c.direct[sfr::SCON] >> 3) & 1;  // TB8
}

}  // namespace

// The probes keep pointers into the core, so the core must outlive the recorder.
WaveRecorder::WaveRecorder(int fd, const WaveSignal* signals, int count, uint64_t periods, uint64_t clockHz,
                           const CControllerCore& core)
    : fd_(fd),
      signals_(signals, signals + count),
      last_(size_t(count)),
      periods_(periods),
      clockHz_(clockHz ? clockHz : 1),
      lastSum_(PeriodSum(core)),
      buffer_(kBuffer)
{
    for (const WaveSignal& s : signals_) {
        // Starts as plain memory: stride 1 and no pins. A negative bit number selects the whole
        // value, with shift 0 and a mask of all ones.
        Probe p{nullptr, 1, s.bytes, 0, 0xFF, uint8_t(s.bit >= 0 ? s.bit : 0), s.bit >= 0 ? 1u : ~0u, false};
        uint16_t a = s.address;
        switch (s.source) {
        // From 0x80 on, indirect RAM is apart from the special function registers in direct: 0x90
        // reads upperIdata[0x10].
        case WS_IDATA: p.first = a >= 0x80 ? &core.upperIdata[(a - 0x80) & 0x7F] : &core.direct[a]; break;
        case WS_XDATA: p.first = &core.xdata[a]; break;
        case WS_CODE:
            // The low byte of each word: the program's byte.
            p.first = reinterpret_cast<const uint8_t*>(&core.code[a]);
            p.stride = 2;
            break;
        case WS_TXD:
            // TXD is P3.1, so it is handled as that pin, with the transmitter's level added.
            p.line = true;
            p.bitShift = 1;
            p.bitMask = 1;
            [[fallthrough]];
        case WS_PINS:
            if (s.source == WS_TXD)
                a = sfr::P3;
            p.first = &core.direct[a & 0xFF];
            // Turns the port addresses 0x80, 0x90, 0xA0 and 0xB0 into the shifts 0, 8, 16 and 24.
            p.pinShift = uint8_t(((a & 0xFF) >> 1) & 0x18);
            p.notPins = 0;
            p.bytes = 1;
            break;
        default: p.first = &core.direct[a & 0xFF]; break;
        }
        // A value may not run past the end of its memory.
        const size_t room = s.source == WS_XDATA || s.source == WS_CODE ? 0x10000u - a : 0x100u - (a & 0xFF);
        // A 2-byte signal at XDATA 0xFFFF has room for 1 byte; WriteValue still writes 16 digits,
        // the upper eight zero.
        if (p.bytes > room)
            p.bytes = uint8_t(room);
        probes_.push_back(p);
        watchesOutside_ = watchesOutside_ || p.notPins == 0;
        watchesLine_ = watchesLine_ || p.line;
        for (unsigned i = 0; i < p.bytes; ++i) {
            const uint8_t* byte = p.first + i * p.stride;
            // A byte shared by several signals is watched once.
            if (std::find(raw_.begin(), raw_.end(), byte) == raw_.end()) {
                raw_.push_back(byte);
                lastRaw_.push_back(*byte);
            }
        }
    }
    lastOutside_ = core.portOutside.load(std::memory_order_relaxed);
    lastLine_ = TransmitLineLevel(core);
}

// Goes through everything without an early exit: each stored copy must be renewed, or the next
// call would report the same change again.
bool WaveRecorder::RawChanged(const CControllerCore& core)
{
    bool changed = false;
    for (size_t i = 0; i < raw_.size(); ++i) {
        const uint8_t b = *raw_[i];
        changed |= b != lastRaw_[i];
        lastRaw_[i] = b;
    }
    if (watchesLine_) {
        const uint8_t line = TransmitLineLevel(core);
        changed |= line != lastLine_;
        lastLine_ = line;
    }
    if (watchesOutside_) {
        const uint32_t outside = core.portOutside.load(std::memory_order_relaxed);
        changed |= outside != lastOutside_;
        lastOutside_ = outside;
    }
    return changed;
}

[[gnu::always_inline]] inline uint32_t WaveRecorder::Value(const CControllerCore& c, const Probe& p) const
{
    uint32_t value = p.first[0] & uint8_t((c.portOutside.load(std::memory_order_relaxed) >> p.pinShift) | p.notPins);
    // A low line clears only the TXD bit and leaves the rest of the byte.
    if (p.line) [[unlikely]]
        value &= TransmitLineLevel(c) ? 0xFFu : ~(1u << p.bitShift);
    // The lowest address is the lowest byte: 0x34, 0x12 gives 0x1234. The 32-bit value holds four
    // bytes at most.
    for (unsigned i = 1; i < p.bytes; ++i)
        [[unlikely]] value |= uint32_t(p.first[i * p.stride]) << (8 * i);
    return (value >> p.bitShift) & p.bitMask;
}

// The unsigned difference stays right when the 32-bit sum wraps: from 0xFFFFFFF0 to 0x20 adds 48
// periods. Fewer than 2^32 periods may pass between two calls.
void WaveRecorder::Advance(const CControllerCore& core)
{
    const uint32_t sum = PeriodSum(core);
    periods_ += uint32_t(sum - lastSum_);
    lastSum_ = sum;
}

// Takes over the new sum without adding the jump to periods_. It has to run after the reset has
// changed the counters.
void WaveRecorder::Rebase(const CControllerCore& core)
{
    lastSum_ = PeriodSum(core);
}

void WaveRecorder::WriteTime()
{
    // The same time is not written twice. writtenPeriods_ starts with all bits set, so time 0 is
    // still written.
    if (periods_ == writtenPeriods_)
        return;
    writtenPeriods_ = periods_;
    // Picoseconds, rounded: whole at every clock that divides 10^12 (12 MHz,
    // 16 MHz, 24 MHz ...).
    const unsigned __int128 ps = ((unsigned __int128)periods_ * 1000000000000u + clockHz_ / 2) / clockHz_;
    // Filled from the end, since the digits come out lowest first; the loop runs at least once, so
    // zero gives "#0". At 12 MHz, 12 periods give "#1000000".
    char text[32];
    size_t n = sizeof text;
    text[--n] = '\n';
    uint64_t rest = uint64_t(ps);
    do {
        text[--n] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    text[--n] = '#';
    Put(text + n, sizeof text - n);
}

void WaveRecorder::WriteValue(const WaveSignal& s, uint32_t value)
{
    // A 4-byte value takes 35 characters with its prefix, space and line end, which leaves 13 for
    // the identifier.
    char text[48];
    size_t n = 0;
    if (s.bit >= 0) {
        text[n++] = value ? '1' : '0';
    } else {
        text[n++] = 'b';
        for (int bit = 8 * s.bytes - 1; bit >= 0; --bit)
            text[n++] = (value >> bit) & 1 ? '1' : '0';
        text[n++] = ' ';
    }
    // The identifier may fill its array without a terminating zero.
    const size_t idLength = strnlen(s.id, sizeof s.id);
    std::memcpy(text + n, s.id, idLength);
    n += idLength;
    text[n++] = '\n';
    Put(text, n);
}

void WaveRecorder::DumpAll(const CControllerCore& core)
{
    Advance(core);
    WriteTime();
    Put("$dumpvars\n", 10);
    for (size_t i = 0; i < signals_.size(); ++i) {
        last_[i] = Value(core, probes_[i]);
        WriteValue(signals_[i], last_[i]);
    }
    Put("$end\n", 5);
}

void WaveRecorder::Sample(const CControllerCore& core)
{
    if (!RawChanged(core)) [[likely]] {
        Advance(core);
        return;
    }
    // A raw change need not change a signal, for example when another bit of its byte moved. The
    // time is therefore written only before the first value that differs.
    bool timed = false;
    for (size_t i = 0; i < signals_.size(); ++i) {
        const uint32_t v = Value(core, probes_[i]);
        if (v == last_[i])
            continue;
        if (!timed) {
            Advance(core);
            WriteTime();
            timed = true;
        }
        last_[i] = v;
        WriteValue(signals_[i], v);
    }
    if (!timed)
        Advance(core);
}

// A single piece must fit into the empty buffer.
void WaveRecorder::Put(const char* text, size_t length)
{
    if (used_ + length > buffer_.size())
        Flush();
    std::memcpy(buffer_.data() + used_, text, length);
    used_ += length;
}

// Continues after a short or interrupted write. After a failure the text is dropped from then on,
// but used_ still returns to 0 so that Put has room and the run can go on.
void WaveRecorder::Flush()
{
    size_t done = 0;
    while (!failed_ && done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed_ = true;
        else
            done += size_t(n);
    }
    used_ = 0;
}

bool WaveRecorder::Finish(const CControllerCore& core)
{
    Sample(core);
    // Marks the end of the recording even if the last values changed earlier.
    WriteTime();
    Flush();
    return !failed_;
}
