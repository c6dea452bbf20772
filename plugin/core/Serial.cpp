// The serial port on the chip's clocks. A frame takes the time the chip's
// shift registers take: mode 0 one machine cycle a bit, modes 1 and 3 a bit
// per 16 overflows of timer 1 (32 with SMOD clear) or of timer 2 where
// RCLK/TCLK select it, mode 2 64 oscillator periods a bit (32 with SMOD).
// TI comes at the start of the stop bit, RI at the receiver's last shift,
// whatever listens on TXD or types on RXD: those are listeners and sources
// of frames, never the port's clock, so a run gives the same cycles at
// every repetition.
#include <chrono>

#include "core/ControllerCore.h"
#include "core/OpcodeTable.h"

namespace {

constexpr uint8_t RI = 0x01, TI = 0x02, RB8 = 0x04, REN = 0x10, SMOD = 0x80;

// Mode 0: TI and RI come at S1P1 of the 10th machine cycle after the write
// that starts the frame (to SBUF, or to SCON making REN set and RI clear),
// which is nine machine cycles after the writing instruction has ended.
constexpr uint32_t kMode0FrameClocks = 9 * 12;
// Modes 1 to 3: a bit time has 16 states. The transmitter sets TI at the
// 10th (mode 1) or 11th (modes 2 and 3) rollover of its free-running
// divide-by-16 counter after the write, the first rollover starting the
// start bit. The receiver resets its counter at the start bit's edge and
// samples each bit in its 7th to 9th states; the final shift, which loads
// SBUF and RB8 and sets RI, comes with the sample of the 10th bit (the stop
// bit in mode 1, the ninth data bit in modes 2 and 3).
constexpr uint32_t kReceiveStates = 9 * 16 + 9;

unsigned Mode(uint8_t scon)
{
    return scon >> 6;
}

// Which clock times a frame, and how many of its ticks make one of the 16
// states of a bit.
struct BitClock {
    uint8_t clock;
    uint32_t perState;
};

BitClock ClockOf(const uint8_t* direct, bool receive)
{
    const bool doubled = direct[sfr::PCON] & SMOD;
    if (Mode(direct[sfr::SCON]) == 2)
        return {CControllerCore::CLOCK_OSCILLATOR, doubled ? 2u : 4u};
    if (direct[sfr::T2CON] & (receive ? t2con::RCLK : t2con::TCLK))
        return {CControllerCore::CLOCK_TIMER2, 1};
    return {CControllerCore::CLOCK_TIMER1, doubled ? 1u : 2u};
}

// The oscillator periods from now to the end of the instruction that is
// being executed: a frame started by its write begins there.
uint32_t InstructionClocks(const CControllerCore& c)
{
    return kOpcodes[uint8_t(c.code[c.opcodeAddress])].cycles * 12u;
}

}  // namespace

void CControllerCore::Transmit(uint8_t value)
{
    // A write while a frame is on the line starts the new frame; the old one
    // is cut off and never completes, as on the chip.
    const unsigned mode = Mode(direct[sfr::SCON]);
    const uint32_t instruction = InstructionClocks(*this);
    tx.byte = value;
    tx.period = 0;
    if (mode == 0) {
        tx.clock = CLOCK_OSCILLATOR;
        tx.left = instruction + kMode0FrameClocks;
    } else {
        const BitClock bit = ClockOf(direct, false);
        const uint32_t period = 16 * bit.perState;
        const uint32_t bits = mode == 1 ? 9 : 10;  // after the first rollover, to the stop bit
        tx.clock = bit.clock;
        tx.bits = uint8_t(bits);
        tx.period = period;
        if (bit.clock == CLOCK_OSCILLATOR) {
            const uint32_t written = periodsBeforeCounterReset + cycleCounter + instruction;
            tx.left = instruction + (period - written % period) + bits * period;
        } else {
            tx.left = (period - baudOverflows[bit.clock] % period) + bits * period;
        }
    }
    txBusy = true;
    UpdateSerialClocks();
}

void CControllerCore::UpdateSerialClocks()
{
    bool oscillator = false;
    uint8_t timers = 0;
    auto note = [&](const SerialFrame& f) {
        if (f.clock == CLOCK_OSCILLATOR)
            oscillator = true;
        else
            timers |= uint8_t(1u << (f.clock - 1));
    };
    if (txBusy)
        note(tx);
    if (rxState == RX_SHIFTING || rxState == RX_STOP_BIT)
        note(rx);
    framesOnTimers = timers;
    if (oscillator)
        stepEvents |= SE_SERIAL_CLOCK;
    else
        stepEvents &= ~SE_SERIAL_CLOCK;
}

// The frames on one clock go on by `ticks` of it.
void CControllerCore::SerialTicks(uint8_t clock, uint32_t ticks)
{
    if (txBusy && tx.clock == clock) {
        if (ticks >= tx.left)
            TransmissionDone();
        else
            tx.left -= ticks;
    }
    if ((rxState == RX_SHIFTING || rxState == RX_STOP_BIT) && rx.clock == clock)
        ReceiverTicks(ticks);
    UpdateSerialClocks();
}

void CControllerCore::SerialOscillatorClocks(uint32_t clocks)
{
    SerialTicks(CLOCK_OSCILLATOR, clocks);
}

void CControllerCore::SerialBaudOverflows(unsigned source, uint32_t count)
{
    if (source != CLOCK_TIMER1 && source != CLOCK_TIMER2)
        return;
    baudOverflows[source] += count;
    if (framesOnTimers & (1u << (source - 1)))
        SerialTicks(uint8_t(source), count);
}

void CControllerCore::TransmissionDone()
{
    txBusy = false;
    direct[sfr::SCON] |= TI;
    SyncFlagRequests();
    SendToListener(tx.byte);
}

void CControllerCore::ReceiverTicks(uint32_t ticks)
{
    if (ticks < rx.left) {
        rx.left -= ticks;
        return;
    }
    const uint32_t beyond = ticks - rx.left;
    if (rxState == RX_SHIFTING) {
        if (direct[sfr::SCON] & RI) {
            // Set meanwhile by someone else than the receiver: the byte
            // waits for the program to clear it, where the chip would lose it.
            rxState = RX_HELD;
            return;
        }
        LoadReceivedByte();
        if (rxState == RX_STOP_BIT && beyond < rx.left) {
            rx.left -= beyond;
            return;
        }
    }
    rxState = RX_IDLE;
    StartReception();
}

// The receiver's final shift: SBUF, RB8 and RI. From an 8-bit sender the
// bit after the data (the stop bit in mode 1, the ninth bit in modes 2
// and 3) is a 1, so RB8 is set and SM2 lets every byte through.
void CControllerCore::LoadReceivedByte()
{
    const unsigned mode = Mode(direct[sfr::SCON]);
    direct[sfr::SBUF] = rx.byte;
    receiveQueue.head.store(receiveQueue.head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    direct[sfr::SCON] |= uint8_t(RI | (mode != 0 ? RB8 : 0));
    SyncFlagRequests();
    if (mode == 0) {
        rxState = RX_IDLE;
        return;
    }
    // The sender's frame goes on to the end of its stop bit; only then can
    // the next one start.
    rxState = RX_STOP_BIT;
    rx.left = rxStopStates;
}

void CControllerCore::StartReception(uint32_t clocksToStepEnd)
{
    if (rxState != RX_IDLE || (direct[sfr::SCON] & (REN | RI)) != REN)
        return;
    const uint32_t head = receiveQueue.head.load(std::memory_order_relaxed);
    if (head == receiveQueue.tail.load(std::memory_order_acquire))
        return;
    // The byte stays in the queue until its frame has come in, so a reset
    // meanwhile loses nothing.
    rx.byte = receiveQueue.bytes[head % ReceiveQueue::kSize];
    const unsigned mode = Mode(direct[sfr::SCON]);
    if (mode == 0) {
        rx.clock = CLOCK_OSCILLATOR;
        rx.left = clocksToStepEnd + kMode0FrameClocks;
    } else {
        const BitClock bit = ClockOf(direct, true);
        rx.clock = bit.clock;
        rx.left = kReceiveStates * bit.perState + (bit.clock == CLOCK_OSCILLATOR ? clocksToStepEnd : 0);
        rxStopStates = ((mode == 1 ? 10 : 11) * 16 - kReceiveStates) * bit.perState;
    }
    rxState = RX_SHIFTING;
    UpdateSerialClocks();
}

void CControllerCore::SerialFlagsWritten(bool byInstruction)
{
    SyncFlagRequests();
    if (rxState == RX_HELD) {
        if (direct[sfr::SCON] & RI)
            return;
        LoadReceivedByte();
        UpdateSerialClocks();
        return;
    }
    StartReception(byInstruction ? InstructionClocks(*this) : 0);
}

void CControllerCore::ResetSerialPort()
{
    txBusy = false;
    rxState = RX_IDLE;
    baudOverflows[1] = baudOverflows[2] = 0;
    periodsBeforeCounterReset = 0;
    UpdateSerialClocks();
}

bool CControllerCore::ReceiveByte(uint8_t byte)
{
    std::lock_guard<std::mutex> lock(receiveQueue.producers);
    const uint32_t tail = receiveQueue.tail.load(std::memory_order_relaxed);
    if (tail - receiveQueue.head.load(std::memory_order_acquire) >= ReceiveQueue::kSize)
        return false;
    receiveQueue.bytes[tail % ReceiveQueue::kSize] = byte;
    receiveQueue.tail.store(tail + 1, std::memory_order_release);
    interruptRequests.fetch_or(RQ_RECEIVE, std::memory_order_release);
    return true;
}

uint8_t CControllerCore::SfrView(uint8_t address) const
{
    const uint8_t value = __atomic_load_n(&direct[address], __ATOMIC_RELAXED);
    if (!(interruptRequests.load(std::memory_order_acquire) & RQ_FLAGS))
        return value;
    const uint32_t m = flagMailbox.load(std::memory_order_acquire);
    if (address == sfr::TCON)
        return uint8_t((value | uint8_t(m)) & ~uint8_t(m >> 8));
    if (address == sfr::SCON)
        return uint8_t((value | uint8_t(m >> 16)) & ~uint8_t(m >> 24));
    if (const int i = PostedIndex(address); i >= 0) {
        const uint16_t post = sfrPosts[i].load(std::memory_order_acquire);
        return uint8_t((value | uint8_t(post)) & ~uint8_t(post >> 8));
    }
    return value;
}

// --- the line to the listener on TXD ---

void CControllerCore::SendToListener(uint8_t byte)
{
    TransmitLine& line = *transmitLine;
    if (!line.listening.load(std::memory_order_acquire))
        return;
    const uint32_t head = line.head.load(std::memory_order_relaxed);
    for (;;) {
        uint32_t tail = line.tail.load(std::memory_order_acquire);
        if (head - tail < TransmitLine::kSize)
            break;
        // The listener sees writerWaits after it moved the tail, or this
        // thread sees the moved tail: one of them notices the other.
        line.writerWaits.store(true, std::memory_order_seq_cst);
        tail = line.tail.load(std::memory_order_seq_cst);
        if (head - tail >= TransmitLine::kSize && line.listening.load(std::memory_order_seq_cst))
            line.tail.wait(tail, std::memory_order_seq_cst);
        line.writerWaits.store(false, std::memory_order_relaxed);
        if (!line.listening.load(std::memory_order_acquire))
            return;
    }
    line.bytes[head % TransmitLine::kSize] = byte;
    line.head.store(head + 1, std::memory_order_seq_cst);
    if (line.listenerSleeps.load(std::memory_order_seq_cst)) {
        {
            std::lock_guard<std::mutex> lock(line.sleepMutex);
        }
        line.sleepSignal.notify_all();
    }
}

bool CControllerCore::ListenToTransmitter()
{
    TransmitLine& line = *transmitLine;
    bool expected = false;
    if (line.listening.load(std::memory_order_acquire))
        return false;
    // Frames completed before are not this listener's.
    line.tail.store(line.head.load(std::memory_order_acquire), std::memory_order_release);
    return line.listening.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void CControllerCore::StopListening()
{
    TransmitLine& line = *transmitLine;
    line.listening.store(false, std::memory_order_seq_cst);
    // A run thread held by the full line goes on: nobody takes its frames now.
    line.tail.store(line.head.load(std::memory_order_acquire), std::memory_order_seq_cst);
    line.tail.notify_all();
    WakeListener();
}

uint32_t CControllerCore::TakeTransmitted(uint8_t* out, uint32_t room)
{
    TransmitLine& line = *transmitLine;
    const uint32_t tail = line.tail.load(std::memory_order_relaxed);
    const uint32_t head = line.head.load(std::memory_order_acquire);
    uint32_t n = head - tail;
    if (n > room)
        n = room;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = line.bytes[(tail + i) % TransmitLine::kSize];
    if (n == 0)
        return 0;
    line.tail.store(tail + n, std::memory_order_seq_cst);
    if (line.writerWaits.load(std::memory_order_seq_cst))
        line.tail.notify_all();
    return n;
}

void CControllerCore::WaitForTransmitted(int milliseconds)
{
    TransmitLine& line = *transmitLine;
    line.listenerSleeps.store(true, std::memory_order_seq_cst);
    {
        std::unique_lock<std::mutex> lock(line.sleepMutex);
        const uint32_t wakes = line.wakeCount.load(std::memory_order_relaxed);
        line.sleepSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
            return line.head.load(std::memory_order_seq_cst) != line.tail.load(std::memory_order_relaxed) ||
                   line.wakeCount.load(std::memory_order_relaxed) != wakes;
        });
    }
    line.listenerSleeps.store(false, std::memory_order_relaxed);
}

void CControllerCore::WakeListener()
{
    TransmitLine& line = *transmitLine;
    {
        std::lock_guard<std::mutex> lock(line.sleepMutex);
        line.wakeCount.fetch_add(1, std::memory_order_relaxed);
    }
    line.sleepSignal.notify_all();
}
