// The host functions the processor plug-in calls on the thread that executes
// instructions. They only hand the report to the plain models; the windows
// read those when the run has stopped.
#include "CallStackModel.h"
#include "TraceLog.h"
#include "common/HostExports.h"

extern "C" {

void AddToCallStackWnd(unsigned long from, unsigned long returnAddress)
{
    GlobalCallStack().AddCall(static_cast<uint32_t>(from), static_cast<uint32_t>(returnAddress));
}

void RemoveFromCallStackWnd(unsigned long returnAddress)
{
    GlobalCallStack().RemoveCall(static_cast<uint32_t>(returnAddress));
}

void WriteCurrentTraceRecord(int kind, unsigned long address)
{
    GlobalTraceLog().WriteCurrentTraceRecord(kind, static_cast<uint32_t>(address));
}

}  // extern "C"
