// PCON's power modes. In idle the CPU runs no instruction while the timers,
// the serial port and the interrupts go on; an interrupt taken ends it, and
// its RETI returns to the instruction after the one that set IDL. Power-down
// stops the oscillator: nothing runs until Reset. GF0, GF1 and SMOD are
// plain bits here (SMOD is the serial port's). Power-down stops the serial
// port with the rest: a frame on the line stays where it was.
#include "core/ControllerCore.h"
#include "core/StepEnd.h"
#include "core/Strings.h"

void CControllerCore::PowerControlWritten()
{
    if (direct[sfr::PCON] & (pcon::IDL | pcon::PD))
        interruptRequests.fetch_or(RQ_IDLE, std::memory_order_relaxed);
    else
        interruptRequests.fetch_and(~RQ_IDLE, std::memory_order_relaxed);
}

int32_t CControllerCore::IdleStep(bool guarded)
{
    if (direct[sfr::PCON] & pcon::PD) {
        // No clock: no time passes, so a run would never end; it stops here.
        PluginMessage(GetName(), TextsFor(language).powerDown, 0);
        boundaryCycles = 0;
        return -1;
    }
    cycleCounter += 12;
    // The guarded step advances the timers and the serial port's oscillator
    // clock at its own end.
    if (guarded)
        return 0;
    ClockPeripherals(*this, stepEvents, 1);
    return 0;
}
