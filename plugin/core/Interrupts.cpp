// Interrupt acceptance and entry. There is no in-service state: an enabled
// request is taken at any step boundary.
#include "Bus.h"
#include "ControllerCore.h"
#include "common/HostExports.h"

bool CControllerCore::EnterInterrupt(uint32_t requests, int32_t& result, uint32_t spentMachineCycles,
                                     bool guarded)
{
    const uint32_t enable = uint32_t(direct[sfr::IE] & 0x7F) * 0x0101u;
    const uint32_t candidates = requests & enable;
    if (candidates == 0)
        return false;
    // High-priority requests sit in the low byte, so the lowest set bit wins.
    const unsigned bit = unsigned(__builtin_ctz(candidates));
    const unsigned source = bit & 7;

    if (spentMachineCycles != 0 && !guarded)
        AdvanceTimers(spentMachineCycles);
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
    interruptRequests.fetch_and(~(1u << bit), std::memory_order_relaxed);

    const bool overflow = stepEvents & SE_STACK_OVERFLOW;
    if (guarded) {
        // The guarded step reports the overflow with its own result.
        return result = overflow ? -1 : 0, true;
    }
    stepEvents = before & ~SE_TRANSIENT;
    AdvanceTimers(3);
    result = overflow ? -1 : 0;
    return true;
}
