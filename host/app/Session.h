// The whole debugging session: the document with its run control, command
// language, Analyser, workspace, serial line and event stream, wired
// together once. The desktop window, the batch mode and the editor adapter
// each supply their windows through the interfaces (SessionFrame,
// CommandWindows, WorkspaceWindows, AnalyserHost; all but the message boxes
// have do-nothing defaults), listen to Events(), and use the same session
// logic.
//
// A front end's shape:
//   Session session(messages, SessionUi{frame, windows, workspaceWindows, analyserHost, runNotices});
//   session.SetFrontEnd(&pluginFrontEnd); // optional: the plug-in's refresh and menu items
//   session.Events().Subscribe(&sink);
//   session.Open(path);                  // Opened
//   session.InterpretCommand("b.s 0x1234 C C", nullptr);   // CodePointsChanged
//   session.Runs().Run();                // RunStarted
//   session.WaitForRun();                // or RunControl::UpdateStopCommand from the GUI's idle update: RunEnded
//   session.Close();                     // Closed
#pragma once

#include <memory>
#include <string>

#include "app/Analyser.h"
#include "app/CommandInterpreter.h"
#include "app/ProcessorBinding.h"
#include "app/RunControl.h"
#include "app/SerialLine.h"
#include "app/SessionDocument.h"
#include "app/SessionEvents.h"
#include "app/SessionState.h"
#include "app/WatchTraceValues.h"
#include "app/Workspace.h"

// The reason a plug-in's stop cause (PluginStopCause) gives its stop; none
// for no cause and for a code point, which the host tells by itself.
std::optional<StopReason> StopReasonOfCause(int cause);

// The windows around a session.
struct SessionUi {
    SessionFrame& frame;
    CommandWindows& windows;
    WorkspaceWindows& workspaceWindows;
    AnalyserHost& analyserHost;
    // Run-control notices the frame handles (run ended, call-stack state,
    // questions to answer with Stop when the session closes during a run).
    RunNotices& runNotices;
};

class Session : private RunControlHost, private RunStopper, private CommandSink {
public:
    Session(AppMessages& bindingMessages, SessionUi ui);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens a file as the debugger does; false when no session came of it.
    bool Open(const std::string& path);
    // Ends a run in progress (answering what it waits for with Stop), stores
    // the workspace and closes the document.
    void Close();

    CommandOutcome InterpretCommand(const std::string& text, const WindowPlacement* placement)
    {
        return interpreter_.InterpretCommand(text, placement);
    }
    // Serves the stimulation requests of the run thread until the run ends;
    // for callers that wait on the thread that owns the session.
    int WaitForRun();
    // Carries out a stimulation step the run thread waits for, if any; for
    // front ends whose thread that owns the session runs an event loop (see
    // RunNotices::StimulationRequested).
    bool ServeStimulation();
    // For a front end without windows: the run thread carries out the
    // stimulation steps itself, without a round trip to the thread that owns
    // the session. That thread either only waits while a run goes on
    // (WaitForRun), or closes the gate around what it does meanwhile. Before
    // Open.
    void ServeStimulationOnRunThread(StimulationGate* gate = nullptr)
    {
        stimulationServer_ = StimulationServer::Requester;
        stimulationGate_ = gate;
    }

    CVARNODoc& Document() { return document_; }
    RunControl& Runs() { return run_; }
    CommandInterpreter& Commands() { return interpreter_; }
    Analyser& TheAnalyser() { return analyser_; }
    Workspace& TheWorkspace() { return workspace_; }
    ProcessorBinding& Binding() { return binding_; }
    SessionPaths& Paths() { return paths_; }
    SessionEvents& Events() { return document_.Events(); }
    // The session's own state (see SessionState.h).
    DebugDatabase& Database() { return state_.database; }
    TraceLog& Trace() { return state_.traceLog; }
    StimulationHandOff& Stimulation() { return state_.stimulation; }
    CallStackModel& CallStack() { return state_.callStack; }
    // The serial port for front ends without a terminal window.
    SerialLine& Serial() { return serial_; }
    // The front end that shows this session answers the plug-in's refresh
    // and menu calls while it is the session they reach; null gives them back
    // to the do-nothing defaults. Hand it over before a run and take it back
    // before the front end goes.
    void SetFrontEnd(PluginFrontEnd* frontEnd) { state_.frontEnd.store(frontEnd, std::memory_order_release); }

    // The name of the procedure the program counter is in, for the call
    // stack's reports: on the thread that executes.
    CallStackModel::ProcedureNamer CallStackNamer();

    // The report of a run that ended with this result (a RunResult or
    // Execute's own), made on the thread that owns the session after the run
    // ended: the program counter, the reason and its source position.
    StopReport MakeStopReport(int result);

    // No workspace is written when the session closes (scripts).
    void KeepWorkspaceUnchanged() { document_.SetWorkspaceStore(nullptr); }

private:
    // RunControlHost: the session's own part, the rest goes to the frame.
    bool ShowLocation(uint32_t address) override { return document_.ShowLocation(address, true); }
    void SetCommandBoxText(const std::string& text) override { document_.SetCommandBoxText(text); }
    void UpdateAll() override { ui_.frame.UpdateAll(); }
    void RunStartHook() override;
    void SetCallStackAvailable(bool available) override { ui_.runNotices.SetCallStackAvailable(available); }
    // The session empties its own call stack, whatever front end shows it.
    void ResetCallStack() override
    {
        state_.callStack.Reset();
        ui_.runNotices.ResetCallStack();
    }
    void ClearMeasureStatistics(const StoppedProcessor&) override { document_.measurePoint.ResetStatistics(); }
    void PostRunEnded(uint32_t pc) override { ui_.runNotices.PostRunEnded(pc); }
    void AnswerWaitingQuestionsWithStop() override;
    void RunBegan() override;
    void RunFinished(int result) override;
    StopReport MakeStopReport(int result, std::optional<StopReason> cause, std::string causeText);
    // The plug-in's cause of the last step that returned -1, taken (so it
    // is told once); none from a library without the export.
    std::optional<StopReason> TakeStopCause(std::string& text);

    // RunStopper: a stimulation line runs while the run thread waits for it.
    void StopRun() override { run_.Stop(); }
    bool RunThreadExecuting() override;

    // CommandSink: the commands of a stimulation line, which the worker waits
    // for: they may touch the processor.
    void InterpretCommand(const std::string& command) override
    {
        RunControl::WorkerWaits waits(run_);
        interpreter_.InterpretCommand(command, nullptr);
    }

    SessionUi ui_;
    SessionState state_;
    SessionPaths paths_;
    ProcessorBinding binding_;
    CVARNODoc document_;
    RunControl run_;
    CommandInterpreter interpreter_;
    Analyser analyser_;
    InterpreterWorkspaceSink workspaceSink_;
    Workspace workspace_;
    SerialLine serial_{document_.Events()};
    WatchTraceValues watchTraceValues_{document_, run_};
    StimulationServer stimulationServer_ = StimulationServer::Owner;
    StimulationGate* stimulationGate_ = nullptr;
};
