// The host function the processor plug-in calls, on the thread that executes
// instructions, when it reaches the stimulation point: the step is carried
// out on the thread that owns the session while this one waits.
#include "app/SessionState.h"
#include "common/HostExports.h"

extern "C" void DoNextStimulation()
{
    ExportedState().stimulation.Request();
}
