// The serial port as the terminal sees it: no bit timing, a transmission
// completes when the terminal has shown the byte, a reception when the user types.
#include "ControllerCore.h"

bool CControllerCore::CompleteTransmission(uint8_t& shown)
{
    if (transmitPending.load(std::memory_order_acquire) == 0)
        return false;
    shown = transmitByte.load(std::memory_order_relaxed);
    // Cleared before TI is set: a program that sees TI writes its next byte at
    // once, and clearing the flag after that would drop the byte and leave the
    // program waiting for a TI that never comes.
    transmitPending.store(0, std::memory_order_relaxed);
    // TI through a read-modify-write of the byte only, so the run thread's
    // own SCON writes are not undone. Release: the cleared flag is seen first.
    __atomic_fetch_or(&direct[sfr::SCON], uint8_t(0x02), __ATOMIC_RELEASE);
    RaiseRequest(0x0010);
    return true;
}

void CControllerCore::ReceiveByte(uint8_t byte)
{
    Write(sfr::SBUF, &byte, MS_DATA);
    RaiseRequest(0x0010);
    uint32_t scon = 0;
    Read(sfr::SCON, &scon, MS_DATA);
    const uint8_t withRi = uint8_t(scon | 0x01);
    Write(sfr::SCON, &withRi, MS_DATA);
}
