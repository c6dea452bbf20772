// The port pins: each reads as its latch ANDed with the outside signal the
// user drives. The pins that act on the peripherals (INT0, INT1, T0, T1 of
// P3; T2, T2EX of P1) are sampled once per machine cycle on the chip; here a
// pin changes only between two steps (a latch written by an instruction, an
// outside signal handed over), so the sample is taken at the first step
// boundary after a change, and its effects belong to the step that follows
// (StepBoundary polls a flag it sets in the machine cycle after the sample).
#include "core/ControllerCore.h"

namespace {

constexpr uint8_t IT0 = 0x01, IE0 = 0x02, IT1 = 0x04, IE1 = 0x08;
constexpr uint8_t INT0 = 0x04, INT1 = 0x08, T0 = 0x10, T1 = 0x20;  // P3
constexpr uint8_t T2 = 0x01, T2EX = 0x02;                          // P1

}  // namespace

void CControllerCore::DriveOutside(unsigned port, uint8_t mask, uint8_t level)
{
    const unsigned shift = 8 * (port & 3);
    const uint32_t bits = uint32_t(mask) << shift;
    const uint32_t value = (uint32_t(level) << shift) & bits;
    uint32_t now = portOutside.load(std::memory_order_relaxed);
    while (!portOutside.compare_exchange_weak(now, (now & ~bits) | value, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    interruptRequests.fetch_or(RQ_PINS, std::memory_order_release);
}

uint8_t CControllerCore::PortOperand(uint8_t address) const
{
    return uint8_t(__atomic_load_n(&direct[address], __ATOMIC_ACQUIRE) &
                   (portOutside.load(std::memory_order_relaxed) >> ((address >> 1) & 0x18)));
}

void CControllerCore::PortLatchWritten(uint8_t address)
{
    const unsigned at = address == sfr::P1 ? 0 : 1;
    if (PortPins(address) != pinsSampled[at])
        interruptRequests.fetch_or(RQ_PINS, std::memory_order_relaxed);
}

void CControllerCore::SamplePins()
{
    // Cleared before looking, so that a change handed over meanwhile is
    // sampled at the next boundary.
    interruptRequests.fetch_and(~RQ_PINS, std::memory_order_acquire);
    const uint8_t p1 = PortPins(sfr::P1);
    const uint8_t p3 = PortPins(sfr::P3);
    const uint8_t fell1 = uint8_t(pinsSampled[0] & ~p1);
    const uint8_t fell3 = uint8_t(pinsSampled[1] & ~p3);
    const uint8_t rose3 = uint8_t(~pinsSampled[1] & p3);
    pinsSampled[0] = p1;
    pinsSampled[1] = p3;

    // External interrupts: a falling edge sets the flag when IT is set; with
    // IT clear the flag follows the level of the pin.
    uint8_t& tcon = direct[sfr::TCON];
    struct External {
        uint8_t pin, it, ie;
    };
    for (const External e : {External{INT0, IT0, IE0}, External{INT1, IT1, IE1}}) {
        if (tcon & e.it) {
            if (fell3 & e.pin)
                tcon |= e.ie;
        } else if (!(p3 & e.pin)) {
            tcon |= e.ie;
        } else if (rose3 & e.pin) {
            tcon &= uint8_t(~e.ie);
        }
    }

    // Counters count a falling edge: a high sample followed by a low one, so
    // at most one count per two machine cycles.
    const uint8_t tmod = direct[sfr::TMOD];
    if ((fell3 & T0) && (tmod & 0x04) && Timer0Runs())
        CountTimer0(1);
    if ((fell3 & T1) && (tmod & 0x40) && Timer1Runs())
        CountTimer1(1);

    uint8_t& t2 = direct[sfr::T2CON];
    if ((t2 & t2con::TR2) && (fell1 & (T2 | T2EX))) {
        if ((fell1 & T2) && (t2 & t2con::C_T2))
            CountTimer2(1);
        if ((fell1 & T2EX) && (t2 & t2con::EXEN2)) {
            t2 |= t2con::EXF2;
            // As the baud-rate generator T2EX is an extra external interrupt.
            if (!(t2 & (t2con::RCLK | t2con::TCLK))) {
                if (t2 & t2con::CP_RL2) {
                    direct[sfr::RCAP2L] = direct[sfr::TL2];
                    direct[sfr::RCAP2H] = direct[sfr::TH2];
                } else {
                    direct[sfr::TL2] = direct[sfr::RCAP2L];
                    direct[sfr::TH2] = direct[sfr::RCAP2H];
                }
            }
        }
    }
    SyncFlagRequests();
}

void CControllerCore::LevelInputsNeedSample()
{
    const uint8_t tcon = direct[sfr::TCON];
    const uint8_t low = uint8_t(~pinsSampled[1]);
    if ((!(tcon & IT0) && (low & INT0) && !(tcon & IE0)) || (!(tcon & IT1) && (low & INT1) && !(tcon & IE1)))
        interruptRequests.fetch_or(RQ_PINS, std::memory_order_relaxed);
}
