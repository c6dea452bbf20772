// The step: one interrupt entry or one instruction, with the code points of
// the address it arrives at, the trace, the measurement and the timers.
#include <array>
#include <cstdio>

#include "common/HostExports.h"
#include "common/PluginStops.h"
#include "core/ControllerCore.h"
#include "core/OpcodeSteps.h"

namespace {

constexpr std::array<StepFunction, 256> kFastSteps = OpcodeSteps<&OpcodeInfo::plain>::Table();

}  // namespace

const StepFunction* PlainStepTable()
{
    return kFastSteps.data();
}

// The common case: no code point at the address, no request to look at and no
// access check. Anything else takes the full step; the trace and the
// measurement are handled at the end of the step.
int32_t CControllerCore::Execute()
{
    // One test for the access checks and the requests. A request that
    // cannot be taken now (interrupts off, source masked, its level blocked)
    // leaves the step on the short path.
    const uint32_t requests = interruptRequests.load(std::memory_order_relaxed);
    if ((requests | uint32_t(accessWatchCount)) != 0) [[unlikely]] {
        // Out of line: the guarded entry in line here gives the plain step a
        // frame and costs it about a fifth of its speed.
        if (accessWatchCount != 0)
            return GuardedExecute();
        if (RequestsNeedTheFullStep(requests))
            return FullStep();
    }
    const uint16_t at = pc;
    const uint16_t w = code[at];
    if (w > 0xFF) [[unlikely]]
        return FullStep();
    instructionAddress = at;
    return stepTable[w](*this, at);
}

int32_t CControllerCore::FullStep()
{
    if (accessWatchCount != 0)
        return GuardedExecute();
    instructionAddress = pc;
    int32_t entryResult;
    bool holding;
    if (StepBoundary(entryResult, false, holding))
        return entryResult;

    const uint16_t w = code[pc];
    if ((w & 0xFF00) && StopsAtCodePoint(w))
        return -1;  // a hold stays for the instruction, which has not run
    const uint8_t op = uint8_t(w);
    const OpcodeInfo& info = kOpcodes[op];
    opcodeAddress = pc;
    pc = uint16_t(pc + info.length);
    info.plain(*this, op);
    cycleCounter += info.cycles * 12u;
    EndHold(holding);
    return FinishStep(info.cycles);
}

bool CControllerCore::StopsAtCodePoint(uint16_t w)
{
    if (traceMode == 1 && (w & CPF_TRACE))
        WriteCurrentTraceRecord(1, instructionAddress);
    if ((stepEvents & SE_MEASURE) && (w & CPF_BREAK)) {
        periodsBeforeCounterReset += cycleCounter;
        cycleCounter = 0;  // a measurement runs from the last breakpoint reached
    }
    if (((w & CPF_BREAK) && !(w & CPF_DISABLED)) || (w & CPF_TEMP)) {
        NoteStopCause(PSC_CODE_POINT, "");
        return true;
    }
    if (w & CPF_STIMULATE)
        DoNextStimulation();
    return false;
}

int32_t CControllerCore::FinishStep(uint32_t machineCycles)
{
    return EndStep(*this, machineCycles, true);
}

void CControllerCore::RecordMeasurement()
{
    RunStatistics* m = measure;
    if (!m)
        return;
    m->total += cycleCounter;
    m->total64 += cycleCounter;
    if (cycleCounter < m->minimum)
        m->minimum = cycleCounter;
    if (cycleCounter > m->maximum)
        m->maximum = cycleCounter;
    ++m->count;
}

void CControllerCore::ReportStackOverflow()
{
    // Turned off, the stack just wraps, as on the chip.
    if (!stackOverflowStop)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Stackoverflow at address : 0x%4.4X", unsigned(pc));
    NoteStopCause(PSC_STACK_OVERFLOW, text);
    stepEvents |= SE_STACK_OVERFLOW;
    PluginMessage(GetName(), text, 1);
}

void CControllerCore::NoteStopCause(int cause, const char* text)
{
    // A step that has asked to stop already keeps the cause it asked for.
    if (stepEvents & (SE_STACK_OVERFLOW | SE_GUARD_STOP))
        return;
    stopCause = cause;
    std::snprintf(stopText, sizeof stopText, "%s", text);
}

// The host shows pushed data frames in its call stack: two PUSHes open a
// frame, two POPs close it. The tag keeps the frame apart from the calls.
void CControllerCore::NotePush()
{
    if (--stackFrameCounter == -2) {
        AddToCallStackWnd(pc, kPushedFrameTag | (unsigned long)(direct[0x7F] << 8 | direct[0x80]));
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
