// The end of a step, one for the plain and the guarded step: the clocks of
// the timers and the serial port, the trace and the measurement, the hold
// after RETI or a write of IE or IP, and the step's result.
#pragma once

#include <array>

#include "common/PluginStops.h"
#include "core/ControllerCore.h"

// What a step's machine cycles do to the peripherals; `events` are the step's
// events as they were before its end cleared the transient ones.
[[gnu::always_inline]] inline void ClockPeripherals(CControllerCore& c, uint32_t events, uint32_t machineCycles)
{
    if (events & SE_SERIAL_CLOCK)
        c.SerialOscillatorClocks(machineCycles * 12u);
    if (events & SE_TIMER_PATH)
        c.AdvanceTimers(machineCycles);
}

// The end of a step with events or a timer that is not counted in line.
// `ranInstruction` is false after an interrupt entry or an idle cycle: those
// write no trace record and end no measurement.
[[gnu::always_inline]] inline int32_t EndStep(CControllerCore& c, uint32_t machineCycles, bool ranInstruction)
{
    const uint32_t events = c.stepEvents;
    c.stepEvents &= ~SE_TRANSIENT;
    if (events & SE_HALT) {
        c.NoteStopCause(PSC_HALT, "");
        return -1;
    }
    if (ranInstruction) {
        if (events & SE_RECORD)
            c.RecordStep(machineCycles);
        if (events & SE_TRACE_FILE)
            c.WriteTraceRecord();
        if ((events & SE_MEASURE) && (c.code[c.pc] & CPF_MEASURE))
            c.RecordMeasurement();
    }
    ClockPeripherals(c, events, machineCycles);
    if (events & SE_HOLD)
        c.StartHold();
    return (events & (SE_STACK_OVERFLOW | SE_GUARD_STOP)) ? -1 : 0;
}

// The end of an instruction of `Cycles` machine cycles, in line in the
// opcode's step: one test of the attention word when nothing else is to be
// done, a few more when one 8-bit timer runs and does not overflow.
template <uint32_t Cycles> [[gnu::always_inline]] inline int32_t EndInstruction(CControllerCore& c)
{
    c.cycleCounter += Cycles * 12u;
    const uint32_t events = c.stepEvents;
    if (events == 0) [[likely]]
        return 0;
    if (c.CountTimerInLine(events, Cycles))
        return 0;
    return c.FinishStep(Cycles);
}

// A step of one opcode, entered with the address of its opcode byte.
using StepFunction = int32_t (*)(CControllerCore&, uint16_t at);

// The guarded step of every opcode (GuardedStep.cpp).
extern const std::array<StepFunction, 256> kGuardedSteps;

// The guarded step from its entry, with the request word and the code word
// the entry has loaded: the common case (no code point at the address, which
// includes a code read breakpoint, no memory restricted, no request to look
// at) goes straight to the opcode's guarded step; the instruction's own
// accesses are checked there by the guarded bus.
[[gnu::always_inline]] inline int32_t GuardedStepAt(CControllerCore& c, uint32_t requests, uint16_t at, uint16_t w)
{
    if ((w > 0xFF) | (c.unrestrictedMask != 7) | (requests != 0)) [[unlikely]]
        if (w > 0xFF || c.unrestrictedMask != 7 || c.RequestsNeedTheFullStep(requests))
            return c.GuardedFullStep();
    c.instructionAddress = at;
    return kGuardedSteps[w](c, at);
}
