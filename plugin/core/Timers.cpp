// Timer 0 and timer 1 in modes 0-3 and the 8052's timer 2, as timers of
// machine cycles. As counters they count falling edges of their pins, which
// the pin sample (Ports.cpp) hands to the same counting functions.
#include "core/ControllerCore.h"

namespace {

constexpr uint8_t TF0 = 0x20, TR0 = 0x10, TF1 = 0x80, TR1 = 0x40;

// Adds `count` increments to a timer in mode 0, 1 or 2 and returns how many
// times it overflowed: in closed form, since the step must stay cheap while a
// timer runs, and exact for any count (the timer 1 overflows clock the serial
// port, every one of them).
uint32_t Count(uint8_t& tl, uint8_t& th, unsigned mode, uint32_t count)
{
    if (count == 0)
        return 0;
    if (mode == 1) {
        const uint32_t after = (uint32_t(th) << 8 | tl) + count;
        tl = uint8_t(after);
        th = uint8_t(after >> 8);
        return after >> 16;
    }
    if (mode == 2) {
        const uint32_t after = uint32_t(tl) + count;
        if (after <= 0xFF) {
            tl = uint8_t(after);
            return 0;
        }
        // The first overflow reloads TH; each further one takes 256 - TH.
        const uint32_t rest = after - 0x100;
        const uint32_t period = 0x100u - th;
        tl = uint8_t(th + rest % period);
        return 1 + rest / period;
    }
    // Mode 0: TH and the five low bits of TL as one 13-bit count. A TL with
    // any of its three high bits set carries into TH with its next increment.
    uint32_t overflows = 0;
    if (tl > 0x1F) {
        tl = 0;
        th = uint8_t(th + 1);
        overflows = th == 0 ? 1 : 0;
        --count;
    }
    const uint32_t after = (uint32_t(th) << 5 | tl) + count;
    tl = uint8_t(after & 0x1F);
    th = uint8_t(after >> 5);
    return overflows + (after >> 13);
}

}  // namespace

bool CControllerCore::Timer0Runs() const
{
    const uint8_t tmod = direct[sfr::TMOD];
    return (direct[sfr::TCON] & TR0) && (!(tmod & 0x08) || (pinsSampled[1] & 0x04));
}

bool CControllerCore::Timer1Runs() const
{
    // While timer 0 is split, timer 1 has lost TR1 to TH0: it runs unless it
    // is in mode 3 itself. GATE with INT1 stays its own.
    const uint8_t tmod = direct[sfr::TMOD];
    const bool split = (tmod & 0x03) == 0x03;
    if ((tmod & 0x30) == 0x30 || (!split && !(direct[sfr::TCON] & TR1)))
        return false;
    return !(tmod & 0x80) || (pinsSampled[1] & 0x08);
}

void CControllerCore::CountTimer0(uint32_t count)
{
    const uint8_t tmod = direct[sfr::TMOD];
    uint8_t& tl = direct[sfr::TL0];
    uint32_t overflows;
    if ((tmod & 0x03) == 0x03) {
        // Split: TL0 alone keeps timer 0's control bits and flag.
        const uint32_t after = uint32_t(tl) + count;
        tl = uint8_t(after);
        overflows = after >> 8;
    } else {
        overflows = Count(tl, direct[sfr::TH0], tmod & 3, count);
    }
    if (overflows) {
        direct[sfr::TCON] |= TF0;
        RaiseRequest(0x02);
    }
}

uint32_t CControllerCore::CountTimer1(uint32_t count)
{
    const uint8_t tmod = direct[sfr::TMOD];
    const uint32_t overflows = Count(direct[sfr::TL1], direct[sfr::TH1], (tmod >> 4) & 3, count);
    if (overflows == 0)
        return 0;
    // Split timer 0 owns TF1: timer 1 then interrupts nobody, but each of
    // its overflows still clocks the serial port.
    if ((tmod & 0x03) != 0x03) {
        direct[sfr::TCON] |= TF1;
        RaiseRequest(0x08);
    }
    SerialBaudOverflows(1, overflows);
    return overflows;
}

void CControllerCore::AdvanceTimers(uint32_t count)
{
    const uint8_t tmod = direct[sfr::TMOD];
    uint32_t timer1Overflows = 0;
    if (!(tmod & 0x04) && Timer0Runs())
        CountTimer0(count);
    // TH0 of the split timer 0: a timer of machine cycles run by TR1 alone,
    // whose overflow is the timer 1 interrupt.
    if ((tmod & 0x03) == 0x03 && (direct[sfr::TCON] & TR1)) {
        uint8_t& th = direct[sfr::TH0];
        const uint32_t after = uint32_t(th) + count;
        th = uint8_t(after);
        if (after > 0xFF) {
            direct[sfr::TCON] |= TF1;
            RaiseRequest(0x08);
        }
    }
    if (!(tmod & 0x40) && Timer1Runs())
        timer1Overflows = CountTimer1(count);
    if (direct[sfr::T2CON] & t2con::TR2)
        AdvanceTimer2(count);

    if (!timer1Overflows)
        if (auto hook = timerDisplayHook.load(std::memory_order_relaxed))
            hook();
}

void CControllerCore::AdvanceTimer2(uint32_t machineCycles)
{
    const uint8_t t2 = direct[sfr::T2CON];
    if (t2 & t2con::C_T2)
        return;  // a counter of T2's falling edges
    // As the baud-rate generator the timer counts states, six per machine cycle.
    const bool baud = t2 & (t2con::RCLK | t2con::TCLK);
    CountTimer2(baud ? machineCycles * 6 : machineCycles);
}

void CControllerCore::CountTimer2(uint32_t count)
{
    uint8_t& tl = direct[sfr::TL2];
    uint8_t& th = direct[sfr::TH2];
    const uint32_t after = (uint32_t(th) << 8 | tl) + count;
    if (after <= 0xFFFF) {
        tl = uint8_t(after);
        th = uint8_t(after >> 8);
        return;
    }
    uint8_t& t2 = direct[sfr::T2CON];
    const bool baud = t2 & (t2con::RCLK | t2con::TCLK);
    uint32_t overflows;
    uint32_t value;
    if (!baud && (t2 & t2con::CP_RL2)) {
        // Capture mode: a plain 16-bit timer.
        overflows = after >> 16;
        value = after & 0xFFFF;
    } else {
        const uint32_t reload = uint32_t(direct[sfr::RCAP2H]) << 8 | direct[sfr::RCAP2L];
        const uint32_t rest = after - 0x10000;
        const uint32_t period = 0x10000 - reload;
        overflows = 1 + rest / period;
        value = reload + rest % period;
    }
    tl = uint8_t(value);
    th = uint8_t(value >> 8);
    if (baud) {
        // The rollover clocks the serial port and sets no flag.
        SerialBaudOverflows(2, overflows);
        return;
    }
    t2 |= t2con::TF2;
    RaiseRequest(0x20);
}

void CControllerCore::Timer2ControlWritten()
{
    RecomputeTimerPath();
    SyncFlagRequests();
}
