// Interrupt acceptance and entry, as the controller does it: the flags are the
// requests, a routine in progress blocks its own level and the ones below it
// until its RETI, and the instruction after RETI or after a write to IE or IP
// always runs before the next interrupt is taken.
#include "common/HostExports.h"
#include "core/Bus.h"
#include "core/ControllerCore.h"
#include "core/OpcodeTable.h"
#include "core/StepEnd.h"

bool CControllerCore::StepBoundary(int32_t& result, bool guarded, bool& holding)
{
    uint32_t requests = interruptRequests.load(std::memory_order_acquire);
    if (requests & (RQ_FLAGS | RQ_RECEIVE)) {
        TakeHandOvers();
        requests = interruptRequests.load(std::memory_order_relaxed);
    }
    // A flag the pins' sample set last time, before a one-cycle step, is
    // polled from this boundary's next step on.
    const uint32_t unpolled = cycleCounter == unpolledUntil ? unpolledRequests : 0;
    unpolledRequests = 0;
    // The sample is the first machine cycle of what follows and a flag it
    // sets is polled in the cycle after: at the end of the next instruction
    // when that takes two cycles or more, one instruction later otherwise.
    // The requests polled here are the ones from before the sample.
    if (requests & RQ_PINS) {
        SamplePins();
        const uint32_t fresh = interruptRequests.load(std::memory_order_relaxed) & ~requests & RQ_SOURCES;
        if (fresh && ((requests & RQ_IDLE) || kOpcodes[uint8_t(code[pc])].cycles == 1)) {
            unpolledRequests = fresh;
            unpolledUntil = cycleCounter + 12;
        }
    }
    holding = (requests & RQ_HOLD) != 0;
    const uint32_t acceptable = holding ? 0 : AcceptableRequests(requests & ~unpolled);
    if (acceptable != 0)
        unpolledRequests = 0;  // the entry takes two cycles: polled after it
    if (requests & RQ_IDLE) {
        if (acceptable == 0 || (direct[sfr::PCON] & pcon::PD)) {
            boundaryCycles = 1;
            result = IdleStep(guarded);
            return true;
        }
        // The interrupt taken ends idle; its RETI comes back to the
        // instruction after the one that set IDL, where pc already is.
        direct[sfr::PCON] &= uint8_t(~pcon::IDL);
        interruptRequests.fetch_and(~RQ_IDLE, std::memory_order_relaxed);
    }
    if (acceptable == 0)
        return false;
    // Within a level the lowest source number comes first, as in the
    // manual's polling sequence.
    boundaryCycles = 3;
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
    case 1: tcon &= uint8_t(~0x20); break;
    case 2:
        if (tcon & 0x04)
            tcon &= uint8_t(~0x08);
        break;
    case 3: tcon &= uint8_t(~0x80); break;
    default: break;
    }
    AddToCallStackWnd(interrupted, interrupted);
    if (stepEvents & SE_RECORD)
        RecordInterruptEntry(interrupted);
    if (source < 6)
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
    ClockPeripherals(*this, stepEvents, 3);
    result = overflow ? -1 : 0;
}

void CControllerCore::SyncFlagRequests()
{
    const uint8_t tcon = direct[sfr::TCON], scon = direct[sfr::SCON];
    const uint32_t want = RequestsOfTcon(tcon) | ((scon & 0x03) ? 0x10u : 0u) |
                          ((direct[sfr::T2CON] & (t2con::TF2 | t2con::EXF2)) ? 0x20u : 0u) |
                          ((scon & 0x01) ? RQ_RI : 0u) | ((scon & 0x02) ? RQ_TI : 0u);
    constexpr uint32_t kMirrored = 0x3F | RQ_RI | RQ_TI;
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
    LevelInputsNeedSample();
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
    } else if (address == sfr::T2CON) {
        PostTimer2Flags(mask, on);
        return;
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
    if (const uint16_t m = timer2Mailbox.exchange(0, std::memory_order_acq_rel))
        direct[sfr::T2CON] = uint8_t((direct[sfr::T2CON] | uint8_t(m)) & ~uint8_t(m >> 8));
    ApplySfrPosts();
    SerialFlagsWritten(false);
    // A timer display hook set or removed changes the path.
    RecomputeTimerPath();
}

bool CControllerCore::PostSfrBits(uint8_t address, uint8_t set, uint8_t clear)
{
    const int i = PostedIndex(address);
    if (i < 0)
        return false;
    clear &= uint8_t(~set);
    std::atomic<uint16_t>& post = sfrPosts[i];
    uint16_t m = post.load(std::memory_order_relaxed);
    uint16_t next;
    do {
        // A later change of a bit replaces an earlier one not yet applied.
        const uint8_t setBits = uint8_t((uint8_t(m) & ~clear) | set);
        const uint8_t clearBits = uint8_t((uint8_t(m >> 8) & ~set) | clear);
        next = uint16_t(clearBits << 8 | setBits);
    } while (!post.compare_exchange_weak(m, next, std::memory_order_release, std::memory_order_relaxed));
    interruptRequests.fetch_or(RQ_FLAGS, std::memory_order_release);
    return true;
}

void CControllerCore::ApplySfrPosts(uint8_t address)
{
    // IE and IP as the host writes them: no hold for the next instruction,
    // which is about the program's writes. The counts have no effect of
    // their own.
    for (int i = 0; i < 8; ++i) {
        if (address != 0 && kPostedSfrs[i] != address)
            continue;
        if (const uint16_t m = sfrPosts[i].exchange(0, std::memory_order_acq_rel)) {
            uint8_t& byte = direct[kPostedSfrs[i]];
            byte = uint8_t((byte | uint8_t(m)) & ~uint8_t(m >> 8));
        }
    }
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
    if (const uint16_t t2 = timer2Mailbox.load(std::memory_order_acquire)) {
        const uint8_t now = __atomic_load_n(&direct[sfr::T2CON], __ATOMIC_RELAXED);
        const uint8_t flags = uint8_t((now | uint8_t(t2)) & ~uint8_t(t2 >> 8) & (t2con::TF2 | t2con::EXF2));
        sources = (sources & ~0x20u) | (flags ? 0x20u : 0u);
    }
    return sources;
}

void CControllerCore::PostTimer2Flags(uint8_t mask, bool on)
{
    mask &= t2con::TF2 | t2con::EXF2;
    if (mask == 0)
        return;
    const uint16_t setBits = mask, clearBits = uint16_t(mask << 8);
    uint16_t m = timer2Mailbox.load(std::memory_order_relaxed);
    uint16_t next;
    do {
        next = on ? uint16_t((m & ~clearBits) | setBits) : uint16_t((m & ~setBits) | clearBits);
    } while (!timer2Mailbox.compare_exchange_weak(m, next, std::memory_order_release, std::memory_order_relaxed));
    interruptRequests.fetch_or(RQ_FLAGS, std::memory_order_release);
}
