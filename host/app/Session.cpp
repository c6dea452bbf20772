#include "Session.h"

#include <chrono>

#include "DebugDatabase.h"
#include "TraceLog.h"

Session::Session(AppMessages& bindingMessages, SessionUi ui)
    : ui_(ui),
      binding_(bindingMessages),
      document_(paths_, binding_, GlobalDebugDatabase(), ui.frame),
      run_(*this),
      interpreter_(document_, ui.windows, *this),
      analyser_(document_, GlobalTraceLog(), ui.analyserHost, *this),
      workspaceSink_(interpreter_),
      workspace_(document_, ui.workspaceWindows, workspaceSink_)
{
    document_.SetWorkspaceStore(&workspace_);
    document_.SetRunStopper([](void* self) { static_cast<Session*>(self)->run_.EndRunForClose(); }, this);
}

Session::~Session()
{
    Close();
}

bool Session::Open(const std::string& path)
{
    if (!document_.Open(path))
        return false;
    run_.SetProcessor(document_.Processor());
    run_.SetDatabase(&GlobalDebugDatabase());
    GlobalStimulationHandOff().StartServing([this] { analyser_.StimulationStep(); });
    return true;
}

void Session::Close()
{
    run_.EndRunForClose();
    GlobalStimulationHandOff().StopServing();
    run_.Stops().Forget();
    document_.Close();
}

void Session::RunStartHook()
{
    if (analyser_.Exists())
        analyser_.RunStartHook();
    ui_.runNotices.RunStartHook();
}

void Session::AnswerWaitingQuestionsWithStop()
{
    GlobalStimulationHandOff().StopServing();
    ui_.runNotices.AnswerWaitingQuestionsWithStop();
}

bool Session::RunThreadExecuting()
{
    return run_.IsRunInProgress() && !GlobalStimulationHandOff().RequestPending();
}

int Session::WaitForRun()
{
    while (run_.IsRunInProgress())
        GlobalStimulationHandOff().WaitAndServe(std::chrono::milliseconds(5));
    const int result = run_.WaitForRunEnd();
    run_.UpdateStopCommand();
    return result;
}
