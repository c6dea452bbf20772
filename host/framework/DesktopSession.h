// The desktop program's side of a session: the main frame's windows behind
// the interfaces the session logic asks for (frame, messages, run notices,
// window commands, workspace windows), and the frame's commands carried out
// on the session. The one place where widgets meet the session's logic.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Analyser.h"
#include "app/CodePointCommands.h"
#include "app/CommandInterpreter.h"
#include "app/PluginFrontEnd.h"
#include "app/ProjectModel.h"
#include "app/RunControl.h"
#include "app/Session.h"
#include "app/SessionEvents.h"
#include "app/SessionFrame.h"
#include "app/WindowRecording.h"
#include "app/Workspace.h"
#include "debuginfo/DebugInfoEvents.h"
#include "framework/MainFrame.h"
#include "views/CallStackWindow.h"
#include "views/DataSource.h"
#include "views/DataWindowSet.h"
#include "views/ListingView.h"
#include "views/ProfileWindow.h"

// A single object stands behind every interface the session logic calls, so the session and the
// widgets reach each other only through it. Calls from the session that concern data windows are
// mostly passed on to the DataWindows object, while the project window, call stack, listing views
// and plug-in records are held here. In the other direction, frame commands arrive through
// HandleCommand and StateOf, listing views call the ListingHost functions, and session reports
// come in through OnSessionEvent. The shared state is the Session, the frame reference and the
// window pointers, several of which can be null at any time.
class CViewUnknown;
class QDockWidget;
class ProjectWindow;
class QMdiSubWindow;
class QTimer;
class QToolBar;

// The modal boxes of the desktop program; a test puts its own answer in.
using MessageBoxHook = std::function<BoxAnswer(const std::string& text, const std::string& caption)>;
// Takes no session argument, so the hook is set for the program and not for one DesktopSession.
void SetMessageBoxHook(MessageBoxHook hook);

// One record of the processor plug-in's menu items (InsertProcMenuItem).
struct PluginRecord {
    unsigned id = 0;
    std::string name;
    unsigned bitmap = 210;
    std::string tooltip;
    std::string prompt;
    int kind = 0;               // 1 plain bar, 2 sizeable bar (View menu), 4 command (Edit menu)
    QPointer<QWidget> window;   // the dock that holds the plug-in's window
    QPointer<QWidget> content;  // the plug-in's window in it, which takes the window messages
    QAction* menuItem = nullptr;
    QAction* button = nullptr;
};
// Fixed capacity of the record array: valid indexes are 0 to 9, and an eleventh record has no
// slot.
inline constexpr int kPluginRecords = 10;

class DesktopSession : public QObject,
                       public SessionFrame,
                       public AppMessages,
                       public LoaderMessages,
                       public ProgressSink,
                       public RunNotices,
                       public CommandWindows,
                       public AnalyserHost,
                       public WorkspaceWindows,
                       public CommandHandler,
                       public ListingHost,
                       public CallStackHost,
                       public PluginFrontEnd,
                       public SessionEventSink {
    Q_OBJECT

public:
    // The frame is kept by reference and not owned, so it has to outlive this object.
    explicit DesktopSession(CMainFrame& frame);
    ~DesktopSession() override;

    // The application's open operation: closes the open session, redirects
    // a workspace that names only a hex file, opens. False when no session
    // came of it (the open session is gone then, as the user asked).
    bool OpenDocument(const QString& path);
    // The folder the listings look in for sources not found where the debug
    // information or the program's folder puts them; listings without their
    // source are read again. Kept in the workspace.
    void SetSourceFolder(const QString& folder);
    void CloseDocument();
    bool SessionOpen() { return session_.Document().IsOpen(); }

    Session& TheSession() { return session_; }
    CMainFrame& Frame() { return frame_; }
    CallStackWindow* CallStack() const { return callStack_; }
    ProjectWindow* ProjectView() const { return projectWindow_; }
    ProjectModel& ProjectTree() { return project_; }
    CViewUnknown* UnknownView() const;
    std::vector<CVARNOView*> Views() const;
    CVARNOView* ActiveView() const;
    // The data windows (Watch, Locals, Registers, Memory, Trace Viewer,
    // Analyser): they exist while a session is open.
    DataWindowSet& DataWindows() { return *windows_; }
    const std::array<PluginRecord, kPluginRecords>& PluginRecords() const { return records_; }
    int PluginRecordCount() const { return recordCount_; }

    // --- PluginFrontEnd ---
    // The windows are refreshed on the GUI thread, whoever asks.
    void UpdateAllWatches() override;
    // The kind arrives as unsigned long while PluginRecord holds an int; the codes listed there,
    // 1, 2 and 4, fit both.
    void InsertProcMenuItem(unsigned id, const char* name, unsigned bitmap, const char* tooltip, const char* prompt,
                            unsigned long kind) override;
    // The status-bar prompt of a command (plug-in records, then the
    // plug-in's windows).
    QString PromptOf(int id) const;

    // --- SessionFrame ---
    AppMessages& Messages() override { return *this; }
    // The pointer results here and in the next two functions are never null: they point to this
    // object or to a member, and stay valid as long as the session object lives.
    LoaderMessages* LoaderMessageSink() override { return this; }
    ::ProgressSink* Progress() override { return this; }
    ProjectAnnouncer* Project() override { return &project_; }
    // The value is the address of the CMainFrame object, not a native window handle. A receiver
    // may only cast it back to CMainFrame*; handing it to a system call that expects a window
    // would fail.
    intptr_t OwnerHandle() override { return reinterpret_cast<intptr_t>(&frame_); }
    bool SelectProcessor(const std::string& unlisted) override;
    void SetProjectName(const std::string& name) override;
    void ListModules() override;
    void HideProject() override;
    void ClearProject() override;
    void LoadSessionMenu() override;
    void SessionStarted() override;
    void SessionEnded() override;
    void SetProgressBar(int percent) override;
    void SetProcessorPane(const std::string& text) override;
    void SetPcPane(const std::string& text) override;
    void AddRecentFile(const std::string& path) override;
    // Only the document calls it, with the same message for the event
    // stream; the desktop's own messages go through the document too.
    void SetCommandBoxText(const std::string& text) override;
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark) override;
    bool ShowInUnknownView(uint32_t address, bool select, bool mark) override;
    int ActiveViewMode() override;
    ModuleInfo* ActiveViewModule() override;
    void SetActiveViewMode(int mode) override;
    void UpdateAll() override;

    // --- AppMessages, LoaderMessages ---
    BoxAnswer ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon,
                          BoxButtons buttons = BoxButtons::Ok) override;
    // This overload is told apart from the one above only by the icon type: a BoxIcon selects the
    // version that returns an answer, a MessageIcon this one, which returns nothing.
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;

    // --- ProgressSink ---
    void SetProgressRange(uint64_t last) override { progressLast_ = last ? last : 1; }
    // The position counts in the units given to SetProgressRange, not in percent as SetProgressBar
    // takes, so the range should be set first. Until then the range is 1.
    void SetProgressPosition(uint64_t position) override;

    // --- RunNotices ---
    void RunStartHook() override;
    void SetCallStackAvailable(bool available) override;
    void ResetCallStack() override;
    void PostRunEnded(uint32_t pc) override;
    void AnswerWaitingQuestionsWithStop() override;
    void StimulationRequested() override;

    // --- CommandWindows ---
    void ShowAnalyser(const WindowPlacement* placement) override { windows_->ShowAnalyser(placement); }
    void ShowProject(const WindowPlacement* placement) override;
    void ShowLocals(const WindowPlacement* placement) override { windows_->ShowLocals(placement); }
    void ShowRegisters(const WindowPlacement* placement) override { windows_->ShowRegisters(placement); }
    void ShowCallStack(const WindowPlacement* placement) override;
    void ShowTrace(const WindowPlacement* placement) override { windows_->ShowTrace(placement); }
    bool ShowWatch(const WindowPlacement* placement) override { return windows_->ShowWatch(placement); }
    void AddWatch(const std::string& expression, int format) override { windows_->AddWatch(expression, format); }
    std::vector<int> MemoryWindowIds() override { return windows_->MemoryWindowIds(); }
    void CreateMemoryWindow(int id, int format, const std::string& addressText,
                            const WindowPlacement* placement) override
    {
        windows_->CreateMemoryWindow(id, format, addressText, placement);
    }
    void ShowPluginWindow(int id, const WindowPlacement* placement) override;
    void OpenPluginWindowByMenu(int id) override;
    std::string CommandBoxText() override;

    // --- AnalyserHost ---
    std::optional<std::string> ChooseStimulationFile() override;
    void EditTracepoint() override;
    void ReloadTraceViewer() override { windows_->ReloadTraceViewer(); }

    // --- WorkspaceWindows ---
    void RecalcLayout() override {}
    bool MainWindowMaximized() override;
    ScreenRect MainWindowRect() override;
    void ShowMainWindowMaximized() override;
    void PlaceMainWindow(const ScreenRect& rect) override;
    std::vector<WorkspaceWindow> Windows() override;
    void CloseHiddenWindow(const WorkspaceWindow& window) override;
    std::vector<WorkspaceWatchRow> WatchRows() override { return windows_->WatchRows(); }
    std::string AnalyserClockText() override { return windows_->AnalyserClockText(); }
    std::string AnalyserStimulationFile() override { return windows_->AnalyserStimulationFile(); }
    void SetAnalyserClockText(const std::string& text) override { windows_->SetAnalyserClockText(text); }
    void SetAnalyserStimulationFile(const std::string& path) override { windows_->SetAnalyserStimulationFile(path); }
    DockState SaveDockState() override;
    void ApplyDockState(const DockState& state) override;

    // --- CommandHandler ---
    bool HandleCommand(int id) override;
    std::optional<CommandState> StateOf(int id) override;
    void BeforeCommandUpdate() override;
    // The result of OpenDocument is dropped, so a caller that must know whether a session came of
    // it has to ask SessionOpen afterwards.
    void OpenFile(const QString& path) override { OpenDocument(path); }

    // The coverage and profile the window shows; none until the user asks.
    WindowRecording* Recording() const { return recording_.get(); }
    ProfileWindow* ProfileView() const { return profileWindow_; }

    // --- ListingHost ---
    const WindowRecording* Coverage() const override { return recording_.get(); }
    CVARNODoc* Document() override;
    DebugDatabase& Database() override;
    std::optional<StoppedProcessor> WhenStopped() override { return session_.Document().WhenStopped(); }
    bool RunInProgress() override { return session_.Runs().IsRunInProgress(); }
    CodePointCommands* CodePoints() override { return &codePoints_; }
    void Command(int id) override { frame_.RunCommand(id); }
    void Message(const QString& text) override { session_.Document().SetCommandBoxText(text.toStdString()); }
    void QuickWatch(const QString& expression) override;
    void CodePointsChanged() override;
    void ViewActivated(CVARNOView* view) override;
    void ViewDestroyed(CVARNOView* view) override;

    // --- CallStackHost ---
    CVARNOView* ViewOfModule(const ModuleInfo* module) override;

    // --- SessionEventSink: what the session reports, on the GUI thread ---
    void OnSessionEvent(const SessionEvent& event) override;

private:
    void RunEndedOnGuiThread(uint32_t pc);
    std::optional<CursorRow> CurrentCursorRow() const;
    std::optional<CodeRow> CurrentCodeRow() const;
    void ToggleWindow(int id, const char* command);
    // The frame's commands of the data windows and their dialogs (View
    // toggles, Breakpoints, Tracepoint, Memory configuration); the session is
    // open. True when taken.
    bool DataWindowCommand(int id);
    // Coverage Marks and Profile: switches the recording, while stopped.
    void RecordingCommand(int id);
    void ShowProfileWindow();
    bool ProfileWindowShown() const;
    std::optional<CommandState> DataWindowCommandState(int id);
    void ShowAbout();
    void ChooseProcessor();
    void SaveWorkspaceAs();
    void ChooseSourceFolder();
    void OpenWithDialog();
    void CloseDebugWindows();
    void EnsureCallStackWindow();
    void PluginWindowCommand(int index);
    void ResetPluginRecords();
    void AddBarMenu(QDockWidget* dock, int kind);
    QMdiSubWindow* ChildOf(QWidget* view) const;
    void Activate(CVARNOView* view);
    void ServeStimulation();

    CMainFrame& frame_;
    Session session_;
    // What the data windows read: the session's database, and its processor
    // while the session is open.
    DataSource source_;
    bool sessionOpen_ = false;
    std::unique_ptr<DataWindowSet> windows_;
    CodePointCommands codePoints_;
    ProjectModel project_;
    ProjectWindow* projectWindow_ = nullptr;
    CallStackWindow* callStack_ = nullptr;
    QPointer<CViewUnknown> unknown_;
    std::vector<QPointer<CVARNOView>> views_;
    QPointer<CVARNOView> active_;
    std::array<PluginRecord, kPluginRecords> records_;
    int recordCount_ = 0;
    uint64_t progressLast_ = 1;
    bool closing_ = false;
    std::unique_ptr<WindowRecording> recording_;
    QPointer<ProfileWindow> profileWindow_;
};
