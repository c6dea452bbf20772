// The front end of a session without windows, which the batch mode and the
// editor adapter each hold: headless listing views, records of the debug
// windows and of the plug-in's menu items (so a stored workspace gives back
// what it restored), the main window's and the docks' state, binding the
// processor library without a dialog and the view mode a step takes.
//
// It owns the Session. What a window would show goes to the holder: the
// text of every message box (answered with its default) and of the
// loaders' boxes through HeadlessMessages, the session's stream through the
// holder's SessionEventSink, the run notices through the holder's
// RunNotices when it has any.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/Analyser.h"
#include "app/CommandWindows.h"
#include "app/HeadlessViews.h"
#include "app/PluginFrontEnd.h"
#include "app/RunControl.h"
#include "app/Session.h"
#include "app/SessionEvents.h"
#include "app/SessionFrame.h"
#include "app/WindowIds.h"
#include "app/Workspace.h"
#include "common/HostExports.h"
#include "debuginfo/DebugInfoEvents.h"

// Where the headless front end's texts go.
class HeadlessMessages {
public:
    virtual ~HeadlessMessages() = default;
    // A message box, as "CAPTION: TEXT" (TEXT alone without a caption).
    virtual void BoxText(const std::string& line) = 0;
    // The front end's own account of a processor library it could not bind
    // ("zemo: ...").
    virtual void BindingText(const std::string& line) = 0;
};

class HeadlessFrontEnd : public SessionFrame,
                         public AppMessages,
                         public LoaderMessages,
                         public CommandWindows,
                         public AnalyserHost,
                         public WorkspaceWindows,
                         public PluginFrontEnd {
public:
    // runNotices null: the notices do nothing, as a front end that waits for
    // each run on its own thread wants.
    HeadlessFrontEnd(HeadlessMessages& messages, SessionEventSink& events, RunNotices* runNotices = nullptr);
    ~HeadlessFrontEnd() override;
    HeadlessFrontEnd(const HeadlessFrontEnd&) = delete;
    HeadlessFrontEnd& operator=(const HeadlessFrontEnd&) = delete;

    Session& TheSession() { return session_; }
    CVARNODoc& Document() { return session_.Document(); }
    RunControl& Runs() { return session_.Runs(); }

    // Binds the library a user named (--processor, the launch's
    // "processor"); an empty name leaves the choice to the session, which
    // binds the workspace's library or the first of the processor list when
    // it opens. False when the library cannot be bound.
    bool BindProcessor(const std::string& library);

    // The view mode a step takes: the active view's, as the desktop window
    // steps in the view in front ("mode" changes it).
    int StepViewMode() { return views_.ActiveViewMode(); }
    // The same for a front end that shows no view of its own (the editor
    // shows the source wherever there is some): the mode of the view the
    // address is shown in.
    int StepViewModeAt(uint32_t address) { return views_.ModeAt(address); }

    // Creates the Analyser when it does not exist, keeping the clock text.
    void CreateAnalyser();

    // The commands the plug-in offered for the session menu, which a
    // headless session does not have.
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

    // --- AppMessages, LoaderMessages: told the holder, answered with the default ---
    BoxAnswer ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon,
                          BoxButtons buttons) override;
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;

    // --- CommandWindows: no windows; their records are kept, so a stored
    // workspace gives back what it restored ---
    void ShowAnalyser(const WindowPlacement* placement) override
    {
        CreateAnalyser();
        session_.TheAnalyser().SetVisible(true);
        Keep(WorkspaceWindowKind::Analyser, ID_ANALYSER_BAR, placement);
    }
    void ShowProject(const WindowPlacement* placement) override { Keep(WorkspaceWindowKind::Project, 0, placement); }
    void ShowLocals(const WindowPlacement* placement) override { Keep(WorkspaceWindowKind::Locals, 0, placement); }
    void ShowRegisters(const WindowPlacement* placement) override
    {
        Keep(WorkspaceWindowKind::Registers, ID_REGISTER_BAR, placement);
    }
    void ShowCallStack(const WindowPlacement* placement) override
    {
        Keep(WorkspaceWindowKind::CallStack, 0, placement);
    }
    void ShowTrace(const WindowPlacement* placement) override
    {
        Keep(WorkspaceWindowKind::Trace, ID_TRACE_BAR, placement);
    }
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
    WorkspaceWindow& Keep(WorkspaceWindowKind kind, int id, const WindowPlacement* placement);
    bool Has(WorkspaceWindowKind kind, int id) const;

    HeadlessMessages& messages_;
    SessionEventSink& events_;
    RunNotices quietNotices_;
    Session session_;
    HeadlessViews views_{session_.Document()};
    std::vector<std::pair<std::string, int>> watches_;
    std::vector<WorkspaceWindow> windows_;
    ScreenRect mainRect_{0, 0, 800, 600};
    bool mainMaximized_ = false;
    DockState dockState_;
    std::vector<ProcMenuItemRecord> menuRecords_;
};
