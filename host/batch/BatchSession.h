// The headless batch mode: the debugger's own session code driven by command
// lines instead of a window.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DebugInfoEvents.h"
#include "Session.h"

struct BatchOptions {
    std::string file;
    std::vector<std::string> commands;  // -c lines and -x script lines, in command-line order
    std::string processor;
    bool serial = false;
    bool saveWorkspace = false;
};

// Parses the arguments after "--batch". Returns 0, or 2 with a message in error.
int ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error);
const char* BatchUsage();

class BatchSession : public SessionFrame,
                     public AppMessages,
                     public LoaderMessages,
                     public RunControlHost,
                     public CommandWindows,
                     public AnalyserHost,
                     public WorkspaceWindows {
public:
    BatchSession(FILE* out, FILE* err);
    ~BatchSession() override;

    // Opens the file and interprets every line; returns the exit status.
    int Run(const BatchOptions& options);
    // One line: a batch verb or a command of the language. Returns false
    // when the script ends (quit).
    bool Execute(const std::string& line);
    int ExitStatus() const { return exitStatus_; }

    CVARNODoc& Document() { return session_.Document(); }
    RunControl& Runs() { return session_.Runs(); }
    Session& TheSession() { return session_; }

    // --- SessionFrame ---
    AppMessages& Messages() override { return *this; }
    LoaderMessages* LoaderMessageSink() override { return this; }
    ProgressSink* Progress() override { return nullptr; }
    ProjectAnnouncer* Project() override { return nullptr; }
    intptr_t OwnerHandle() override { return reinterpret_cast<intptr_t>(this); }
    bool SelectProcessor(const std::string& unlisted) override;
    void SetProjectName(const std::string&) override {}
    void ListModules() override {}
    void HideProject() override {}
    void ClearProject() override {}
    void LoadSessionMenu() override {}
    void SessionStarted() override {}
    void SessionEnded() override {}
    void SetProgressBar(int) override {}
    void SetProcessorPane(const std::string&) override {}
    void SetPcPane(const std::string&) override {}
    void AddRecentFile(const std::string&) override {}
    void SetCommandBoxText(const std::string& text) override;
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark) override;
    bool ShowInUnknownView(uint32_t address, bool select, bool mark) override;
    int ActiveViewMode() override;
    ModuleInfo* ActiveViewModule() override { return activeModule_; }
    void SetActiveViewMode(int mode) override;
    void UpdateAll() override {}

    // --- AppMessages, LoaderMessages: printed, answered with the default ---
    BoxAnswer ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon,
                          BoxButtons buttons) override;
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;

    // --- RunControlHost: the notices the session passes on ---
    bool ShowLocation(uint32_t) override { return true; }

    // --- CommandWindows: the batch mode has no windows; it keeps their
    // records, so a stored workspace gives back what it restored ---
    void ShowAnalyser(const WindowPlacement* placement) override
    {
        Analyser& analyser = session_.TheAnalyser();
        if (!analyser.Exists())
            analyser.Create();
        analyser.SetVisible(true);
        Keep(WorkspaceWindowKind::Analyser, 185, placement);
    }
    void ShowProject(const WindowPlacement* placement) override { Keep(WorkspaceWindowKind::Project, 0, placement); }
    void ShowLocals(const WindowPlacement* placement) override { Keep(WorkspaceWindowKind::Locals, 0, placement); }
    void ShowRegisters(const WindowPlacement* placement) override
    {
        Keep(WorkspaceWindowKind::Registers, 171, placement);
    }
    void ShowCallStack(const WindowPlacement* placement) override
    {
        Keep(WorkspaceWindowKind::CallStack, 0, placement);
    }
    void ShowTrace(const WindowPlacement* placement) override { Keep(WorkspaceWindowKind::Trace, 186, placement); }
    bool ShowWatch(const WindowPlacement* placement) override
    {
        const bool created = !Has(WorkspaceWindowKind::Watch, 0);
        Keep(WorkspaceWindowKind::Watch, 0, placement);
        return created;
    }
    void AddWatch(const std::string& expression, int format) override;
    std::vector<int> MemoryWindowIds() override;
    void CreateMemoryWindow(int id, int format, const std::string& addressText,
                            const WindowPlacement* placement) override;
    void ShowPluginWindow(int id, const WindowPlacement* placement) override
    {
        Keep(WorkspaceWindowKind::Plugin, id, placement);
    }
    void OpenPluginWindowByMenu(int id) override { Keep(WorkspaceWindowKind::Plugin, id, nullptr); }
    std::string CommandBoxText() override { return {}; }

    // --- WorkspaceWindows ---
    void RecalcLayout() override {}
    bool MainWindowMaximized() override { return mainMaximized_; }
    ScreenRect MainWindowRect() override { return mainRect_; }
    void ShowMainWindowMaximized() override { mainMaximized_ = true; }
    void PlaceMainWindow(const ScreenRect& rect) override
    {
        mainRect_ = rect;
        mainMaximized_ = false;
    }
    std::vector<WorkspaceWindow> Windows() override { return windows_; }
    void CloseHiddenWindow(const WorkspaceWindow&) override {}
    std::vector<WorkspaceWatchRow> WatchRows() override;
    std::string AnalyserClockText() override { return session_.TheAnalyser().Controls().clockText; }
    std::string AnalyserStimulationFile() override { return session_.TheAnalyser().Controls().stimulationPath; }
    void SetAnalyserClockText(const std::string& text) override
    {
        session_.TheAnalyser().SetClockText(text);
        session_.TheAnalyser().UpdateTimeDisplay();
    }
    void SetAnalyserStimulationFile(const std::string& path) override
    {
        session_.TheAnalyser().SetStimulationPath(path);
    }
    DockState SaveDockState() override { return dockState_; }
    void ApplyDockState(const DockState& state) override { dockState_ = state; }

    // --- AnalyserHost: no dialogs in the batch mode ---
    std::optional<std::string> ChooseStimulationFile() override { return std::nullopt; }
    void EditTracepoint() override {}
    void ReloadTraceViewer() override {}


private:
    bool BindWithoutDialog(const BatchOptions& options);
    void Report(int result);
    void StartSerial();
    void StopSerial();
    void DrainSerial();
    bool TransmitOne();
    void Print(const std::string& argument, int format);
    void Registers();
    void Memory(const std::string& arguments);
    void Where();
    void Cycles();
    WorkspaceWindow& Keep(WorkspaceWindowKind kind, int id, const WindowPlacement* placement);
    bool Has(WorkspaceWindowKind kind, int id) const;

    FILE* out_;
    FILE* err_;
    Session session_;
    ModuleInfo* activeModule_ = nullptr;
    bool unknownViewActive_ = true;
    std::map<ModuleInfo*, int> viewModes_;
    int unknownViewMode_ = VM_ASM;
    std::vector<std::pair<std::string, int>> watches_;
    int exitStatus_ = 0;
    std::vector<WorkspaceWindow> windows_;
    ScreenRect mainRect_{0, 0, 800, 600};
    bool mainMaximized_ = false;
    DockState dockState_;

    // --serial: the terminal's part, on a thread of its own.
    int (*transmit_)(unsigned char*) = nullptr;
    int (*receive_)(unsigned char) = nullptr;
    std::atomic<bool> serialRunning_{false};
    std::mutex serialMutex_;
    std::thread serialOut_;
    std::thread serialIn_;
};

// The session of the running batch mode, for the host functions the plug-in
// calls (null outside the batch mode).
BatchSession* ActiveBatchSession();

int RunBatchMode(int argc, char** argv);
