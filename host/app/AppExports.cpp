// The host functions the processor plug-in calls on the thread that executes
// instructions. They only hand the report to the plain models; the windows
// read those when the run has stopped. The main window's own (refresh and
// menu items) go to the front end that shows the session.
#include "app/SessionState.h"
#include "common/HostExports.h"

namespace {

// Calls and returns arrive with every CALL and RET of a run; while no
// call-stack window exists they cost the session's address and one look at
// its open flag.
CallStackModel& CallStack()
{
    return ExportedState().callStack;
}

}  // namespace

extern "C" {

void AddToCallStackWnd(unsigned long from, unsigned long returnAddress)
{
    CallStackModel& model = CallStack();
    if (!model.IsOpen())
        return;
    if (returnAddress & kPushedFrameTag)
        model.AddPushedFrame(static_cast<uint32_t>(from), static_cast<uint32_t>(returnAddress & ~kPushedFrameTag));
    else
        model.AddCall(static_cast<uint32_t>(from), static_cast<uint32_t>(returnAddress));
}

void RemoveFromCallStackWnd(unsigned long returnAddress)
{
    CallStackModel& model = CallStack();
    if (model.IsOpen())
        model.RemoveCall(static_cast<uint32_t>(returnAddress));
}

void WriteCurrentTraceRecord(int kind, unsigned long address)
{
    ExportedState().traceLog.WriteCurrentTraceRecord(kind, static_cast<uint32_t>(address));
}

void UpdateAllWatches()
{
    ExportedState().FrontEnd().UpdateAllWatches();
}

void InsertProcMenuItem(unsigned int identifier, const char* menuText, unsigned int bitmap, const char* shortText,
                        const char* longText, unsigned long placement)
{
    ExportedState().FrontEnd().InsertProcMenuItem(identifier, menuText, bitmap, shortText, longText, placement);
}

}  // extern "C"
