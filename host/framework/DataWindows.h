// The data windows of the main frame (Watch, Locals, Registers, Memory,
// Trace Viewer, Analyser, Quick Watch and the dialogs of the code points and
// the memory configuration) meet the session here.
//
// The main frame makes one DataWindows object with CreateDataWindows when it
// starts and forwards to it what belongs to those windows: the window
// commands of the command language and the workspace, the frame's commands
// (ids of CommandIds.h), the refresh after a stop (Refresh, the UpdateAll
// path), the start of a run and the session's opening and closing. Windows
// are put into docks with context.frame.Docks().Add(id, ...), which names
// the dock "id<N>" and lets the View commands toggle it. Every operation has
// a do-nothing default, so a window is added by overriding its part alone.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandInterpreter.h"
#include "MainFrame.h"
#include "Workspace.h"

class Session;

class AppMessages;
class CodePointDisplay;

struct DesktopContext {
    CMainFrame& frame;
    Session& session;
    AppMessages& messages;
    CodePointDisplay& codePointDisplay;
    // The one refresh of every window (UpdateAll).
    std::function<void()> updateAll;
    // True while the run thread owns the processor; nothing may read or
    // write it from the GUI thread then.
    std::function<bool()> runInProgress;
};

class DataWindows {
public:
    virtual ~DataWindows() = default;

    // Session lifecycle and refresh.
    virtual void SessionOpened() {}
    virtual void SessionClosed() {}  // every data window is closed
    virtual void Refresh() {}        // after a stop and on Update All
    virtual void RunStarted() {}

    // The "w." commands of the command language and the workspace.
    virtual void ShowAnalyser(const WindowPlacement*) {}
    virtual void ShowLocals(const WindowPlacement*) {}
    virtual void ShowRegisters(const WindowPlacement*) {}
    virtual void ShowTrace(const WindowPlacement*) {}
    virtual bool ShowWatch(const WindowPlacement*) { return false; }
    virtual void AddWatch(const std::string&, int) {}
    virtual std::vector<int> MemoryWindowIds() { return {}; }
    virtual void CreateMemoryWindow(int, int, const std::string&, const WindowPlacement*) {}

    // What the workspace stores of them.
    virtual std::vector<WorkspaceWindow> Windows() { return {}; }
    virtual void CloseHiddenWindow(const WorkspaceWindow&) {}
    virtual std::vector<WorkspaceWatchRow> WatchRows() { return {}; }
    virtual std::string AnalyserClockText() { return {}; }
    virtual std::string AnalyserStimulationFile() { return {}; }
    virtual void SetAnalyserClockText(const std::string&) {}
    virtual void SetAnalyserStimulationFile(const std::string&) {}

    // The Analyser's dialogs.
    virtual std::optional<std::string> ChooseStimulationFile() { return std::nullopt; }
    virtual void EditTracepoint() {}
    virtual void ReloadTraceViewer() {}

    // Code-point changes (CodePointDisplay).
    virtual void RefreshMemoryWindows() {}
    virtual bool AnalyserVisible() { return false; }
    virtual void UpdateAnalyserMeasure() {}
    virtual void UpdateAnalyserStimulation() {}

    // Frame commands that belong to these windows (Quick Watch 32785,
    // Breakpoints 184, Tracepoint 204, Memory configuration 214, ...): true
    // when taken. The View commands of windows in the dock registry are
    // toggled by the frame itself once the window exists.
    virtual bool HandleCommand(int) { return false; }
    virtual std::optional<CommandState> StateOf(int) { return std::nullopt; }
    // Quick Watch on a picked text (Shift+F9, 32785).
    virtual void QuickWatch(const QString&) {}
};

// The session's data windows (DataWindowSet) behind this interface.
std::unique_ptr<DataWindows> CreateDataWindows(DesktopContext& context);
