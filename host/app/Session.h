// The whole debugging session: the document with its run control, command
// language, Analyser and workspace, wired together once. The desktop window
// and the batch mode each supply their windows through the interfaces and
// use the same session logic.
#pragma once

#include <memory>
#include <string>

#include "Analyser.h"
#include "CommandInterpreter.h"
#include "ProcessorBinding.h"
#include "RunControl.h"
#include "SessionDocument.h"
#include "Workspace.h"

// The windows around a session.
struct SessionUi {
    SessionFrame& frame;
    CommandWindows& windows;
    WorkspaceWindows& workspaceWindows;
    AnalyserHost& analyserHost;
    // Run-control notices the frame handles (run ended, call-stack state,
    // questions to answer with Stop when the session closes during a run).
    RunControlHost& runNotices;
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

    CVARNODoc& Document() { return document_; }
    RunControl& Runs() { return run_; }
    CommandInterpreter& Commands() { return interpreter_; }
    Analyser& TheAnalyser() { return analyser_; }
    Workspace& TheWorkspace() { return workspace_; }
    ProcessorBinding& Binding() { return binding_; }
    SessionPaths& Paths() { return paths_; }

    // No workspace is written when the session closes (scripts).
    void KeepWorkspaceUnchanged() { document_.SetWorkspaceStore(nullptr); }

private:
    // RunControlHost: the session's own part, the rest goes to the frame.
    bool ShowLocation(uint32_t address) override { return document_.ShowLocation(address, true); }
    void SetCommandBoxText(const std::string& text) override { ui_.frame.SetCommandBoxText(text); }
    void UpdateAll() override { ui_.frame.UpdateAll(); }
    void RunStartHook() override;
    void SetCallStackAvailable(bool available) override { ui_.runNotices.SetCallStackAvailable(available); }
    void ResetCallStack() override { ui_.runNotices.ResetCallStack(); }
    void ClearMeasureStatistics() override { document_.measurePoint.ResetStatistics(); }
    void PostRunEnded(uint32_t pc) override { ui_.runNotices.PostRunEnded(pc); }
    void AnswerWaitingQuestionsWithStop() override;

    // RunStopper: a stimulation line runs while the run thread waits for it.
    void StopRun() override { run_.Stop(); }
    bool RunThreadExecuting() override;

    // CommandSink: the commands of a stimulation line.
    void InterpretCommand(const std::string& command) override { interpreter_.InterpretCommand(command, nullptr); }

    SessionUi ui_;
    SessionPaths paths_;
    ProcessorBinding binding_;
    CVARNODoc document_;
    RunControl run_;
    CommandInterpreter interpreter_;
    Analyser analyser_;
    InterpreterWorkspaceSink workspaceSink_;
    Workspace workspace_;
};
