// Timer 0 and timer 1 in modes 0-3, as timers and as counters of pulses on T0/T1.
#include "ControllerCore.h"

namespace {

constexpr uint8_t TF0 = 0x20, TR0 = 0x10, TF1 = 0x80, TR1 = 0x40;

// Counts a timer in mode 0, 1 or 2 by `count` increments and returns the
// overflows. On an overflow the remaining increments are added to the low
// register in one go; the step sizes of at most four machine cycles keep that
// exact, except in mode 2 with a reload of FDH to FFH, which overflows more
// than once in a step.
uint32_t Count(uint8_t& tl, uint8_t& th, unsigned mode, uint32_t count, uint32_t& remaining)
{
    // Modes 1 and 2 in closed form: the step must stay cheap while a timer runs.
    if (mode == 1) {
        const uint32_t before = uint32_t(th) << 8 | tl;
        const uint32_t after = before + count;
        if (after <= 0xFFFF) {
            tl = uint8_t(after);
            th = uint8_t(after >> 8);
            return false;
        }
        tl = th = 0;
        remaining = after - 0x10000;
        return true;
    }
    if (mode == 2) {
        const uint32_t after = uint32_t(tl) + count;
        if (after <= 0xFF) {
            tl = uint8_t(after);
            return false;
        }
        const uint32_t period = 0x100u - th;
        const uint32_t beyond = after - 0x100;
        tl = th;
        remaining = beyond % period;
        return 1 + beyond / period;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool overflow = false;
        switch (mode) {
        case 0:
            tl = uint8_t(tl + 1);
            if (tl > 0x1F) {
                tl = 0;
                th = uint8_t(th + 1);
            }
            overflow = tl == 0 && th == 0;
            break;
        case 1:
            tl = uint8_t(tl + 1);
            if (tl == 0)
                th = uint8_t(th + 1);
            overflow = tl == 0 && th == 0;
            break;
        default:  // mode 2, auto-reload
            tl = uint8_t(tl + 1);
            if (tl == 0) {
                tl = th;
                overflow = true;
            }
            break;
        }
        if (overflow) {
            remaining = count - i - 1;
            return true;
        }
    }
    return false;
}

}  // namespace

void CControllerCore::AdvanceTimers(uint32_t count)
{
    uint8_t& tcon = direct[sfr::TCON];
    if (!(tcon & (TR0 | TR1)))
        return;
    const uint8_t tmod = direct[sfr::TMOD];
    const uint8_t p3 = direct[sfr::P3];
    bool timer1Overflow = false;
    uint32_t baudOverflows1 = 0;  // timer 1's own, which clock the serial port

    if ((tcon & TR0) && (!(tmod & 0x08) || (p3 & 0x04))) {
        const unsigned mode = tmod & 3;
        const bool counter = tmod & 0x04;
        uint8_t& tl = direct[sfr::TL0];
        uint8_t& th = direct[sfr::TH0];
        uint32_t remaining = 0;
        bool overflow = false;
        if (mode == 3) {
            if (!counter) {
                for (uint32_t i = 0; i < count; ++i) {
                    tl = uint8_t(tl + 1);
                    if (tl == 0) {
                        tcon |= TF0;
                        RaiseRequest(0x02);
                    }
                    if (tcon & TR1) {
                        th = uint8_t(th + 1);
                        if (th == 0) {
                            tcon |= TF1;
                            RaiseRequest(0x08);
                            timer1Overflow = true;
                        }
                    }
                }
            }
        } else if (!counter) {
            overflow = Count(tl, th, mode, count, remaining);
        } else if (counterPulse0.load(std::memory_order_relaxed) && counterPulse0.exchange(0, std::memory_order_relaxed)) {
            overflow = Count(tl, th, mode, 1, remaining);
            remaining = 0;
        }
        if (overflow) {
            RaiseRequest(0x02);
            tcon |= TF0;
            tl = uint8_t(tl + remaining);
        }
    }

    if ((tcon & TR1) && (!(tmod & 0x80) || (p3 & 0x08))) {
        const unsigned mode = (tmod >> 4) & 3;
        const bool counter = tmod & 0x40;
        uint8_t& tl = direct[sfr::TL1];
        uint8_t& th = direct[sfr::TH1];
        uint32_t remaining = 0;
        uint32_t overflow = 0;
        if (mode == 3) {
            // Timer 1 holds its value in mode 3.
        } else if (!counter) {
            overflow = Count(tl, th, mode, count, remaining);
        } else if (counterPulse1.load(std::memory_order_relaxed) && counterPulse1.exchange(0, std::memory_order_relaxed)) {
            overflow = Count(tl, th, mode, 1, remaining);
            remaining = 0;
        }
        if (overflow) {
            RaiseRequest(0x08);
            tcon |= TF1;
            tl = uint8_t(tl + remaining);
            timer1Overflow = true;
            baudOverflows1 = overflow;
        }
    }

    if (baudOverflows1)
        SerialBaudOverflows(1, baudOverflows1);
    if (!timer1Overflow)
        if (auto hook = timerDisplayHook.load(std::memory_order_relaxed))
            hook();
}
