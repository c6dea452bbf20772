// Interrupt acceptance and entry, as the controller does it: the flags are the
// requests, a routine in progress blocks its own level and the ones below it
// until its RETI, and the instruction after RETI or after a write to IE or IP
// always runs before the next interrupt is taken.
#include "Bus.h"
#include "ControllerCore.h"
#include "common/HostExports.h"

bool CControllerCore::StepBoundary(int32_t& result, bool guarded, bool& holding)
{
    uint32_t requests = interruptRequests.load(std::memory_order_acquire);
    if (requests & (RQ_FLAGS | RQ_RECEIVE)) {
        TakeHandOvers();
        requests = interruptRequests.load(std::memory_order_relaxed);
    }
    holding = (requests & RQ_HOLD) != 0;
    if (holding)
        return false;
    const uint32_t acceptable = AcceptableRequests(requests);
    if (acceptable == 0)
        return false;
    // Within a level the lowest source number comes first, as in the
    // manual's polling sequence.
    EnterInterrupt(unsigned(__builtin_ctz(acceptable)), result, guarded);
    return true;
}

void CControllerCore::EnterInterrupt(unsigned source, int32_t& result, bool guarded)
{
    levelsInService |= (direct[sfr::IP] & (1u << source)) ? LEVEL_HIGH : LEVEL_LOW;
    cycleCounter += 36;
    const uint16_t interrupted = pc;
    const uint32_t before = stepEvents;
    stepEvents &= ~SE_STACK_OVERFLOW;
    if (guarded) {
        GuardedPushReturn(interrupted);
    } else {
        Push<PlainBus>(*this, uint8_t(interrupted));
        Push<PlainBus>(*this, uint8_t(interrupted >> 8));
    }
    pc = uint16_t(0x0003 + 8 * source);

    // The entry clears the edge-triggered external flags and the timer
    // flags; a level-triggered external flag and RI/TI stay, and so does
    // their request.
    uint8_t& tcon = direct[sfr::TCON];
    switch (source) {
    case 0:
        if (tcon & 0x01)
            tcon &= uint8_t(~0x02);
        break;
    case 1:
        tcon &= uint8_t(~0x20);
        break;
    case 2:
        if (tcon & 0x04)
            tcon &= uint8_t(~0x08);
        break;
    case 3:
        tcon &= uint8_t(~0x80);
        break;
    default:
        break;
    }
    AddToCallStackWnd(interrupted, interrupted);
    if (source < 5)
        SyncFlagRequests();
    else
        interruptRequests.fetch_and(~(1u << source), std::memory_order_relaxed);

    const bool overflow = stepEvents & SE_STACK_OVERFLOW;
    if (guarded) {
        // The guarded step reports the overflow with its own result.
        result = overflow ? -1 : 0;
        return;
    }
    stepEvents = before & ~SE_TRANSIENT;
    if (stepEvents & SE_SERIAL_CLOCK)
        SerialOscillatorClocks(36);
    AdvanceTimers(3);
    result = overflow ? -1 : 0;
}

void CControllerCore::SyncFlagRequests()
{
    const uint8_t tcon = direct[sfr::TCON], scon = direct[sfr::SCON];
    const uint32_t want = RequestsOfTcon(tcon) | ((scon & 0x03) ? 0x10u : 0u) | ((scon & 0x01) ? RQ_RI : 0u) |
                          ((scon & 0x02) ? RQ_TI : 0u);
    constexpr uint32_t kMirrored = 0x1F | RQ_RI | RQ_TI;
    const uint32_t now = interruptRequests.load(std::memory_order_relaxed) & kMirrored;
    if (now == want)
        return;
    // Only the run thread changes these bits; the others' hand-over bits in
    // the same word survive because both changes are atomic.
    if (const uint32_t raise = want & ~now)
        interruptRequests.fetch_or(raise, std::memory_order_relaxed);
    if (const uint32_t drop = now & ~want)
        interruptRequests.fetch_and(~drop, std::memory_order_relaxed);
}

void CControllerCore::TimerControlWritten()
{
    RecomputeTimerPath();
    SyncFlagRequests();
}

void CControllerCore::PostFlags(uint8_t address, uint8_t mask, bool on)
{
    unsigned base;
    if (address == sfr::TCON) {
        mask &= kTconFlags;
        base = 0;
    } else if (address == sfr::SCON) {
        mask &= kSconFlags;
        base = 16;
    } else {
        return;
    }
    if (mask == 0)
        return;
    const uint32_t setBits = uint32_t(mask) << base;
    const uint32_t clearBits = uint32_t(mask) << (base + 8);
    uint32_t m = flagMailbox.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = on ? ((m & ~clearBits) | setBits) : ((m & ~setBits) | clearBits);
    } while (!flagMailbox.compare_exchange_weak(m, next, std::memory_order_release, std::memory_order_relaxed));
    interruptRequests.fetch_or(RQ_FLAGS, std::memory_order_release);
}

void CControllerCore::TakeHandOvers()
{
    // Cleared before looking, so a hand-over that comes meanwhile raises the
    // bit again for the next step.
    interruptRequests.fetch_and(~(RQ_FLAGS | RQ_RECEIVE), std::memory_order_acquire);
    if (const uint32_t m = flagMailbox.exchange(0, std::memory_order_acq_rel)) {
        direct[sfr::TCON] = uint8_t((direct[sfr::TCON] | uint8_t(m)) & ~uint8_t(m >> 8));
        direct[sfr::SCON] = uint8_t((direct[sfr::SCON] | uint8_t(m >> 16)) & ~uint8_t(m >> 24));
    }
    SerialFlagsWritten(false);
}

uint8_t CControllerCore::PendingSerialFlags() const
{
    const uint32_t m = flagMailbox.load(std::memory_order_acquire);
    const uint32_t requests = interruptRequests.load(std::memory_order_acquire);
    uint8_t flags = uint8_t(((requests & RQ_RI) ? 0x01 : 0) | ((requests & RQ_TI) ? 0x02 : 0));
    return uint8_t((flags | uint8_t(m >> 16)) & ~uint8_t(m >> 24) & kSconFlags);
}

uint32_t CControllerCore::PendingRequests() const
{
    const uint32_t m = flagMailbox.load(std::memory_order_acquire);
    uint32_t sources = interruptRequests.load(std::memory_order_acquire) & RQ_SOURCES;
    sources = (sources | RequestsOfTcon(uint8_t(m))) & ~RequestsOfTcon(uint8_t(m >> 8));
    sources &= ~0x10u;
    if (PendingSerialFlags())
        sources |= 0x10;
    return sources;
}
