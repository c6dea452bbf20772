// The step: one interrupt entry or one instruction, with the code points of
// the address it arrives at, the trace, the measurement and the timers.
#include <cstdio>

#include "ControllerCore.h"
#include "OpcodeTable.h"
#include "common/HostExports.h"

int32_t CControllerCore::Execute()
{
    if (accessWatchCount != 0)
        return GuardedExecute();

    instructionAddress = pc;
    uint32_t machineCycles = 0;
    for (;;) {
        int32_t entryResult;
        if (InterruptCheck(entryResult, machineCycles))
            return entryResult;

        const uint16_t w = code[pc];
        if (w & 0xFF00) {
            if (traceMode == 1 && (w & CPF_TRACE))
                WriteCurrentTraceRecord(1, instructionAddress);
            if ((stepEvents & SE_MEASURE) && (w & CPF_BREAK))
                cycleCounter = 0;  // a measurement runs from the last breakpoint reached
            if (((w & CPF_BREAK) && !(w & CPF_DISABLED)) || (w & CPF_TEMP)) {
                if (machineCycles != 0)  // an RETI earlier in this step
                    AdvanceTimers(machineCycles);
                return -1;
            }
            if (w & CPF_STIMULATE)
                DoNextStimulation();
        }

        pc = uint16_t(pc + 1);
        const uint8_t op = uint8_t(w);
        const OpcodeInfo& info = kOpcodes[op];
        info.plain(*this, op);
        cycleCounter += info.cycles * 12u;
        machineCycles += info.cycles;

        if (stepEvents == 0) [[likely]] {
            if (direct[sfr::TCON] & 0x50)
                AdvanceTimers(machineCycles);
            return 0;
        }
        if (!(stepEvents & SE_RETI))
            break;
        // RETI with a request pending: the same step goes back to the
        // interrupt check and, if nothing is accepted, the next instruction.
        stepEvents &= ~SE_RETI;
    }
    return FinishStep(machineCycles);
}

int32_t CControllerCore::FinishStep(uint32_t machineCycles)
{
    const uint32_t events = stepEvents;
    stepEvents &= ~SE_TRANSIENT;
    if (events & SE_HALT)
        return -1;
    if (events & SE_TRACE_FILE)
        WriteTraceRecord();
    if ((events & SE_MEASURE) && (code[pc] & CPF_MEASURE))
        RecordMeasurement();
    if (direct[sfr::TCON] & 0x50)
        AdvanceTimers(machineCycles);
    return (events & (SE_STACK_OVERFLOW | SE_GUARD_STOP)) ? -1 : 0;
}

void CControllerCore::RecordMeasurement()
{
    RunStatistics* m = measure;
    if (!m)
        return;
    m->total += cycleCounter;
    if (cycleCounter < m->minimum)
        m->minimum = cycleCounter;
    if (cycleCounter > m->maximum)
        m->maximum = cycleCounter;
    ++m->count;
}

void CControllerCore::ReportStackOverflow()
{
    stepEvents |= SE_STACK_OVERFLOW;
    char text[64];
    std::snprintf(text, sizeof text, "Stackoverflow at address : 0x%4.4X", unsigned(pc));
    PluginMessage(GetName(), text, 1);
}

// The host shows pushed data frames in its call stack: two PUSHes open a
// frame, two POPs close it.
void CControllerCore::NotePush()
{
    if (--stackFrameCounter == -2) {
        AddToCallStackWnd(pc, (unsigned long)(direct[0x7F] << 8 | direct[0x80]));
        stackFrameCounter = 0;
    }
}

void CControllerCore::NotePop()
{
    if (++stackFrameCounter == 2) {
        RemoveFromCallStackWnd(pc);
        stackFrameCounter = 0;
    }
}
