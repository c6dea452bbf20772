// The serial port as the terminal sees it: no bit timing, a transmission
// completes when the terminal has shown the byte, a reception when the user
// types. The terminal never writes the controller's registers itself: TI goes
// through the flag mailbox and typed bytes wait in the receive queue, both
// taken in by the run thread between two instructions.
#include "ControllerCore.h"

void CControllerCore::SerialFlagsWritten()
{
    const bool riWasSet = interruptRequests.load(std::memory_order_relaxed) & RQ_RI;
    SyncFlagRequests();
    if (direct[sfr::SCON] & 0x01)
        return;
    if (riWasSet) {
        riClearedAt = cycleCounter;
        receiveGapRunning = true;
    }
    if ((direct[sfr::SCON] & 0x10) && !receiveQueue.Empty())
        interruptRequests.fetch_or(RQ_RECEIVE, std::memory_order_release);
}

void CControllerCore::SerialBaudOverflows(unsigned source, uint32_t count)
{
    (void)source;
    (void)count;
}

bool CControllerCore::CompleteTransmission(uint8_t& shown)
{
    // Taken with one exchange, so that of two threads completing (the
    // terminal's hook on the run thread and the terminal's own thread) only
    // one shows the byte. Cleared before TI is handed over: a program that
    // sees TI writes its next byte at once, and clearing the flag after that
    // would drop the byte and leave the program waiting for a TI that never
    // comes. The hand-over is a release, so the run thread sees the cleared
    // flag first.
    if (transmitPending.load(std::memory_order_relaxed) == 0 ||
        transmitPending.exchange(0, std::memory_order_acquire) == 0)
        return false;
    shown = transmitByte.load(std::memory_order_relaxed);
    PostFlags(sfr::SCON, 0x02, true);
    return true;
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

// A byte is delivered only while the receiver is on (REN) and the last byte
// has been taken (RI clear). Bytes typed before the program has set up the
// port wait for it; delivered earlier, the set-up's write of SCON would clear
// their RI and lose them. After RI is cleared the next byte takes a few
// machine cycles to come in, as it takes a character time on the line, so a
// routine that clears RI before it reads SBUF still reads the byte RI
// announced.
void CControllerCore::DeliverReceivedByte()
{
    if ((direct[sfr::SCON] & 0x11) != 0x10)
        return;
    const uint32_t head = receiveQueue.head.load(std::memory_order_relaxed);
    if (head == receiveQueue.tail.load(std::memory_order_acquire))
        return;
    // Unsigned: a cycle counter reset by the host meanwhile ends the gap.
    if (receiveGapRunning && cycleCounter - riClearedAt < kReceiveGapClocks) {
        interruptRequests.fetch_or(RQ_RECEIVE, std::memory_order_relaxed);
        return;
    }
    receiveGapRunning = false;
    direct[sfr::SBUF] = receiveQueue.bytes[head % ReceiveQueue::kSize];
    receiveQueue.head.store(head + 1, std::memory_order_release);
    direct[sfr::SCON] |= 0x01;
}

uint8_t CControllerCore::SfrView(uint8_t address) const
{
    const uint8_t value = direct[address];
    if (!(interruptRequests.load(std::memory_order_acquire) & (RQ_FLAGS | RQ_RECEIVE)))
        return value;
    const uint32_t m = flagMailbox.load(std::memory_order_acquire);
    if (address == sfr::TCON)
        return uint8_t((value | uint8_t(m)) & ~uint8_t(m >> 8));
    if (address != sfr::SCON && address != sfr::SBUF)
        return value;
    const uint8_t scon = uint8_t((direct[sfr::SCON] | uint8_t(m >> 16)) & ~uint8_t(m >> 24));
    const bool delivers = (scon & 0x11) == 0x10 && !receiveQueue.Empty();
    if (address == sfr::SCON)
        return delivers ? uint8_t(scon | 0x01) : scon;
    return delivers ? receiveQueue.bytes[receiveQueue.head.load(std::memory_order_acquire) % ReceiveQueue::kSize]
                    : value;
}
