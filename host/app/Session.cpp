#include "app/Session.h"

#include <chrono>

#include "app/LineTable.h"
#include "app/TraceLog.h"
#include "debuginfo/DebugDatabase.h"

Session::Session(AppMessages& bindingMessages, SessionUi ui)
    : ui_(ui),
      binding_(bindingMessages),
      document_(paths_, binding_, state_.database, ui.frame),
      run_(*this),
      interpreter_(document_, ui.windows, *this),
      analyser_(document_, state_.traceLog, ui.analyserHost, *this),
      workspaceSink_(interpreter_),
      workspace_(document_, ui.workspaceWindows, workspaceSink_)
{
    ExportState(&state_);
    analyser_.SetSimulatedClock(&run_.Clock());
    document_.SetWorkspaceStore(&workspace_);
    analyser_.UseHandOff(&state_.stimulation);
    document_.SetRunStopper([](void* self) { static_cast<Session*>(self)->run_.EndRunForClose(); }, this);
    run_.SetBreakpointRules(&document_.breakRules);
    document_.SetRunGuard([this](CProcessor& p, const ProcessorEdit& edit) { return run_.Edit(p, edit); },
                          [this] { return !run_.ProcessorIsThisThreads(); });
}

Session::~Session()
{
    Close();
    WithdrawState(&state_);
}

bool Session::Open(const std::string& path)
{
    // The plug-in's calls into the host reach the session that opened last.
    ExportState(&state_);
    if (!document_.Open(path))
        return false;
    run_.SetProcessor(binding_.Processor());
    run_.SetDatabase(&state_.database);
    state_.stimulation.StartServing([this] { analyser_.StimulationStep(); },
                                    [this] {
                                        run_.Wake();
                                        ui_.runNotices.StimulationRequested();
                                    },
                                    stimulationServer_, stimulationGate_, [this] { return !run_.RunningFlag(); });
    state_.traceLog.SetValueSource(&watchTraceValues_);
    Events().Publish(SessionEventKind::Opened, document_.DocumentPath());
    return true;
}

void Session::Close()
{
    const bool wasOpen = document_.IsOpen();
    run_.EndRunForClose();
    serial_.Stop();
    state_.stimulation.StopServing();
    run_.Stops().Forget();
    document_.Close();
    state_.traceLog.SetValueSource(nullptr);
    if (wasOpen)
        Events().Publish(SessionEventKind::Closed);
}

std::optional<StopReason> StopReasonOfCause(int cause)
{
    switch (cause) {
    case PSC_NONE:
    case PSC_CODE_POINT: return std::nullopt;  // the host tells a code point itself
    case PSC_HALT: return StopReason::Halt;
    case PSC_STACK_OVERFLOW: return StopReason::StackOverflow;
    case PSC_READ: return StopReason::Read;
    case PSC_WRITE: return StopReason::Write;
    case PSC_MEMORY_RANGE: return StopReason::MemoryRange;
    default: return StopReason::PluginError;  // PSC_ERROR, and causes of a newer plug-in
    }
}

CallStackModel::ProcedureNamer Session::CallStackNamer()
{
    return [this] {
        CProcessor* p = run_.ExecutingProcessor();
        const ProcedureInfo* procedure = p ? state_.database.ProcedureForAddress(p->GetPC()) : nullptr;
        return procedure ? procedure->name : std::string();
    };
}

StopReport Session::MakeStopReport(int result)
{
    return MakeStopReport(result, {}, {});
}

StopReport Session::MakeStopReport(int result, std::optional<StopReason> cause, std::string causeText)
{
    const std::optional<StoppedProcessor> p = document_.WhenStopped();
    StopReport report;
    if (!p)
        return report;
    report.address = (*p)->GetPC();
    report.cause = cause;
    if (cause)
        report.causeText = std::move(causeText);
    switch (result) {
    case RR_STOPPED: {
        // What the processor names wins: a stack overflow just before a
        // breakpoint stopped there, not at the breakpoint.
        if (cause) {
            report.reason = *cause;
            break;
        }
        // Step Out stops before a return that carries a breakpoint without
        // noting it in the run's record, so the PC's own flags decide too.
        const int32_t flags = (*p)->GetRawFlags(report.address, MS_CODE);
        const bool atBreakpoint = (flags & CPF_BREAK) && !(flags & CPF_DISABLED);
        report.reason = run_.LastStopAtCodePoint() || atBreakpoint ? StopReason::Breakpoint : StopReason::Halt;
        if (report.reason == StopReason::Breakpoint)
            report.conditionFault = run_.LastConditionFault();
        break;
    }
    case RR_STOP_REQUESTED: report.reason = StopReason::Stop; break;
    case RR_LINE_REACHED:
    case RR_LINE_IN_RANGE: report.reason = StopReason::Line; break;
    case RR_RETURN_EXECUTED: report.reason = StopReason::Return; break;
    case RR_LIMIT: report.reason = StopReason::Limit; break;
    case RR_STEPPED: report.reason = StopReason::Step; break;
    default: report.reason = cause.value_or(StopReason::Halt); break;
    }
    const SourcePosition position = FindSourcePosition(document_.Database(), report.address);
    if (position.module)
        report.module = position.module->name;
    if (position.procedure)
        report.procedure = position.procedure->name;
    report.line = position.line;
    return report;
}

std::optional<StopReason> Session::TakeStopCause(std::string& text)
{
    text.clear();
    TakeStopCauseFn take = binding_.TakeStopCause();
    if (!take)
        return std::nullopt;
    char buffer[256] = {};
    const std::optional<StopReason> cause = StopReasonOfCause(take(buffer, int(sizeof buffer)));
    buffer[sizeof buffer - 1] = 0;
    text = buffer;
    return cause;
}

void Session::RunBegan()
{
    // What an earlier command left behind is no cause of this one's stop.
    std::string text;
    TakeStopCause(text);
    Events().Publish(SessionEventKind::RunStarted);
}

void Session::RunFinished(int result)
{
    // A byte sent just before the stop comes before the stop's report.
    serial_.Drain();
    std::string text;
    const std::optional<StopReason> cause = TakeStopCause(text);
    SessionEvent event{SessionEventKind::RunEnded, {}, MakeStopReport(result, cause, std::move(text))};
    Events().Publish(event);
}

void Session::RunStartHook()
{
    if (analyser_.Exists())
        analyser_.RunStartHook();
    ui_.runNotices.RunStartHook();
}

void Session::AnswerWaitingQuestionsWithStop()
{
    state_.stimulation.StopServing();
    ui_.runNotices.AnswerWaitingQuestionsWithStop();
}

bool Session::RunThreadExecuting()
{
    return run_.IsRunInProgress() && !state_.stimulation.RequestPending();
}

bool Session::ServeStimulation()
{
    return state_.stimulation.Serve();
}

int Session::WaitForRun()
{
    // Woken by each stimulation request and by the worker's end.
    do
        ServeStimulation();
    while (run_.WaitForWakeOrEnd());
    const int result = run_.WaitForRunEnd();
    run_.UpdateStopCommand();
    return result;
}
