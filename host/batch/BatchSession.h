// The headless batch mode: the debugger's own session code driven by command
// lines instead of a window.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DebugInfoEvents.h"
#include "BatchVerbs.h"
#include "HeadlessViews.h"
#include "PluginFrontEnd.h"
#include "RecordingSession.h"
#include "SerialEndpoint.h"
#include "Session.h"
#include "common/HostExports.h"

struct BatchOptions {
    std::string file;
    std::vector<std::string> commands;  // -c lines and -x script lines, in command-line order
    std::string processor;
    bool serial = false;
    bool serialPty = false;
    int serialTcpPort = 0;  // 0: none
    bool saveWorkspace = false;
    bool stackOverflowStop = true;  // --no-stack-overflow-stop turns it off
    double clockHz = 0;  // 0: the workspace's clock, else the default
    std::string coverageFile;  // lcov tracefile written at the end, "" none
    std::string profileFile;   // callgrind profile written at the end, "" none
    std::string vcdFile;       // waveform written as the program runs, "" none
    std::vector<std::string> vcdSignals;  // --vcd-signal expressions, in order
};

// Parses the arguments after "--batch". Returns 0, or 2 with a message in error.
int ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error);
const char* BatchUsage();

class BatchSession : public SessionFrame,
                     public AppMessages,
                     public LoaderMessages,
                     public CommandWindows,
                     public AnalyserHost,
                     public WorkspaceWindows,
                     public RunNotices,
                     public PluginFrontEnd,
                     public SessionEventSink {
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
    // The commands the plug-in offered for the session menu, which the batch
    // mode does not have.
    const std::vector<ProcMenuItemRecord>& PluginMenuRecords() const { return menuRecords_; }

    // --- PluginFrontEnd: no windows to refresh; menu items become records ---
    void InsertProcMenuItem(unsigned identifier, const char* menuText, unsigned bitmap, const char* shortText,
                            const char* longText, unsigned long placement) override;

    // --- SessionFrame: no chrome; the views are headless ---
    AppMessages& Messages() override { return *this; }
    LoaderMessages* LoaderMessageSink() override { return this; }
    bool SelectProcessor(const std::string& unlisted) override;
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark) override
    {
        return views_.ShowInModuleView(module, address, select, mark);
    }
    bool ShowInUnknownView(uint32_t address, bool select, bool mark) override
    {
        return views_.ShowInUnknownView(address, select, mark);
    }
    int ActiveViewMode() override { return views_.ActiveViewMode(); }
    ModuleInfo* ActiveViewModule() override { return views_.ActiveViewModule(); }
    void SetActiveViewMode(int mode) override { views_.SetActiveViewMode(mode); }

    // --- SessionEventSink: stops, serial bytes and messages are printed ---
    void OnSessionEvent(const SessionEvent& event) override;

    // --- AppMessages, LoaderMessages: printed, answered with the default ---
    BoxAnswer ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon,
                          BoxButtons buttons) override;
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;


    // --- CommandWindows: the batch mode has no windows; it keeps their
    // records, so a stored workspace gives back what it restored ---
    void ShowAnalyser(const WindowPlacement* placement) override
    {
        CreateAnalyser();
        session_.TheAnalyser().SetVisible(true);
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

    // --- WorkspaceWindows ---
    bool MainWindowMaximized() override { return mainMaximized_; }
    ScreenRect MainWindowRect() override { return mainRect_; }
    void ShowMainWindowMaximized() override { mainMaximized_ = true; }
    void PlaceMainWindow(const ScreenRect& rect) override
    {
        mainRect_ = rect;
        mainMaximized_ = false;
    }
    std::vector<WorkspaceWindow> Windows() override { return windows_; }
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



private:
    bool BindWithoutDialog(const BatchOptions& options);
    // Runs one run command to its end and prints its stop; fallback is the
    // result printed when the command executed nothing.
    void FinishRun(int fallback);
    // Creates the Analyser when it does not exist, keeping the clock text.
    void Stimulate(const std::string& file);
    void CreateAnalyser();
    // A result line starts on a line of its own, also after serial bytes.
    void StartResultLine();
    // Prints a refused line's message; the script goes on (true) and ends
    // with status 1.
    bool Refuse(const std::string& message);
    void Print(const std::string& argument, int format);
    void Registers();
    void Memory(const std::string& arguments);
    void Where();
    void Cycles();
    void Trace(const std::string& mode);
    WorkspaceWindow& Keep(WorkspaceWindowKind kind, int id, const WindowPlacement* placement);
    bool Has(WorkspaceWindowKind kind, int id) const;

    FILE* out_;
    FILE* err_;
    Session session_;
    HeadlessViews views_{session_.Document()};
    bool runEnded_ = false;  // a RunEnded event came for the current command
    BatchVerbs verbs_{session_, out_};
    bool refused_ = false;  // a line of the script was refused
    bool quit_ = false;     // quit ended the script; exitStatus_ holds its status
    // The serial bytes written last did not end a line (the serial thread writes them).
    std::atomic<bool> serialLineOpen_{false};
    bool outputIsTerminal_ = false;
    SerialEndpoint serialEndpoint_;
    std::vector<std::pair<std::string, int>> watches_;
    int exitStatus_ = 0;
    std::vector<WorkspaceWindow> windows_;
    ScreenRect mainRect_{0, 0, 800, 600};
    bool mainMaximized_ = false;
    DockState dockState_;
    std::vector<ProcMenuItemRecord> menuRecords_;
    RecordingSession recording_{session_};
};

int RunBatchMode(int argc, char** argv);
