#include "framework/DesktopSession.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

#include <dlfcn.h>

#include "app/CallStackModel.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionPaths.h"
#include "app/TraceLog.h"
#include "common/PluginWindows.h"
#include "debuginfo/DebugDatabase.h"
#include "framework/CommandIds.h"
#include "framework/Dialogs.h"
#include "framework/Icons.h"
#include "framework/ProgramFileCheck.h"
#include "views/AnalyserWindow.h"
#include "views/BreakpointsDialog.h"
#include "views/CommandField.h"
#include "views/DockLayout.h"
#include "views/MemoryConfigDialog.h"
#include "views/ProjectWindow.h"
#include "views/TracepointEditDialog.h"
#include "views/UnknownCodeView.h"

namespace {

MessageBoxHook gHook;

constexpr int kHintAsm = 0x0C000001, kHintHll = 0x0C000002, kHintMix = 0x0C000004;

int HintOfMode(int mode)
{
    return mode == VM_HLL ? kHintHll : mode == VM_MIX ? kHintMix : kHintAsm;
}

QMessageBox::Icon IconOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    default: return QMessageBox::NoIcon;
    }
}

// Whether a file can be a program or a workspace at all: one dropped or
// chosen by mistake is refused before the open session is closed for it.
bool LooksLikeProgram(const std::string& path)
{
    if (IsWorkspacePath(path) || HexMarkerIndex(path) != std::string::npos)
        return true;
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (suffix == QLatin1String("abs") || suffix == QLatin1String("omf"))
        return true;
    QFile file(QString::fromStdString(path));
    char first = 0;
    // An absolute object file starts with its module header record.
    return file.open(QIODevice::ReadOnly) && file.getChar(&first) && first == 0x02;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    gHook = std::move(hook);
}

DesktopSession::DesktopSession(CMainFrame& frame)
    : frame_(frame),
      session_(*this, SessionUi{*this, *this, *this, *this, *this}),
      source_{&session_.Database(), {}, [this] { return RunInProgress(); }},
      windows_(std::make_unique<DataWindowSet>(frame, source_, *this, session_.TheAnalyser(), kTraceFileName,
                                               [&frame](QWidget* content, int id, Qt::DockWidgetAreas sides) {
                                                   // In the frame's registry, so that the View commands and the
                                                   // Float and Dock commands find the bar.
                                                   QDockWidget* dock = MakeBar(frame, content, id, sides);
                                                   frame.Docks().Adopt(id, dock);
                                                   return dock;
                                               })),
      codePoints_(session_.Document(), *windows_)
{
    source_.whenStopped = [this]() -> std::optional<StoppedProcessor> {
        if (!sessionOpen_)
            return std::nullopt;
        return session_.Document().WhenStopped();
    };
    connect(windows_.get(), &DataWindowSet::updateAllRequested, this, [this] { UpdateAll(); });
    connect(windows_.get(), &DataWindowSet::codeAddressChanged, this, [this] { CodePointsChanged(); });
    session_.SetFrontEnd(this);
    session_.Events().Subscribe(this);
    frame_.SetCommandHandler(this);
    frame_.SetPromptSource([this](int id) { return PromptOf(id); });
    ResetPluginRecords();

    projectWindow_ = new ProjectWindow(project_);
    projectWindow_->Items().annotation = [this](const ProjectNode& node) {
        return recording_ ? recording_->AnnotationOf(node) : std::string();
    };
    projectWindow_->SetDocument(
        [this]() -> CVARNODoc* { return SessionOpen() && !RunInProgress() ? &session_.Document() : nullptr; });
    QDockWidget* projectDock =
        frame_.Docks().Add(WID_PROJECT_BAR, QStringLiteral("Project"), projectWindow_,
                           Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, Qt::LeftDockWidgetArea);
    projectDock->setMinimumWidth(160);
    projectWindow_->SetMenuExtender(
        [this, projectDock](QMenu& menu) { frame_.Docks().AddFloatDockActions(menu, projectDock); });
    frame_.resizeDocks({projectDock}, {220}, Qt::Horizontal);

    frame_.CommandBox()->SetExecutor([this](const QString& text) {
        if (!SessionOpen())
            return;
        frame_.SetCommandMessage(QString());
        session_.Commands().InterpretCommand(text.toStdString().c_str());
    });
    connect(frame_.Mdi(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) {
        if (child)
            if (auto* view = qobject_cast<CVARNOView*>(child->widget()))
                active_ = view;
    });
}

DesktopSession::~DesktopSession()
{
    closing_ = true;
    session_.Close();
    session_.Events().Unsubscribe(this);
    // The reports stop with the window; the next window starts empty.
    session_.CallStack().Close();
    session_.CallStack().Reset();
    // The windows that show this session's models go with it.
    SessionEnded();
    frame_.Docks().Remove(WID_CALL_STACK_BAR);
    frame_.Docks().Remove(WID_PROJECT_BAR);
    callStack_ = nullptr;
    projectWindow_ = nullptr;
    frame_.SetCommandHandler(nullptr);
    session_.SetFrontEnd(nullptr);
}

// --- opening and closing ---

bool DesktopSession::OpenDocument(const QString& qpath)
{
    std::string path = qpath.toStdString();
    if (!QFileInfo(qpath).isFile() || !QFileInfo(qpath).isReadable()) {
        ShowMessage("Cannot open the file \"" + path + "\".", "zemo", BoxIcon::Error);
        return false;
    }
    if (IsWorkspacePath(path)) {
        // A workspace that names a hex file and no object file is that hex file.
        ScopedProfileSelection workspace(path);
        if (GetProfileString("Project", "Name", "").empty()) {
            const std::string hex = GetProfileString("Project", "Hexfile", "");
            if (!hex.empty())
                path = hex;
        }
    }
    // Read before the open session is given up, so that a file that is no
    // program leaves it as it was.
    const ProgramFileCheck check = CheckProgramFile(path);
    if (!LooksLikeProgram(path) || !check.program) {
        ShowMessage(kNoObjectInformationText, "zemo", BoxIcon::Exclamation);
        return false;
    }
    CloseDocument();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = session_.Open(path);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        // Nothing of the failed attempt stays on the screen.
        SessionEnded();
        return false;
    }
    frame_.setWindowTitle(QStringLiteral("ZEMO-51 - %1").arg(QFileInfo(QString::fromStdString(path)).fileName()));
    UpdateAll();
    frame_.UpdateCommandStates();
    if (!check.note.empty())
        frame_.SetCommandMessage(QString::fromStdString(check.note));
    return true;
}

void DesktopSession::CloseDocument()
{
    if (!SessionOpen())
        return;
    session_.Close();
    frame_.setWindowTitle(QStringLiteral("ZEMO-51"));
}

bool DesktopSession::SelectProcessor(const std::string& unlisted)
{
    if (!unlisted.empty())
        ShowMessage("The workspace names the processor library " + unlisted +
                        ", which is not in the processor list; choose the processor.",
                    "Select processor", BoxIcon::Information);
    if (gHook) {
        // Tests bind the first listed processor, as choosing it would.
        ListInstalledPluginIfEmpty(ExecutableDirectory());
        const std::vector<std::string> list = ReadProcessorList();
        return !list.empty() && session_.Binding().LoadProcessorLibrary(list.front());
    }
    SelectProcessorDialog dialog(session_.Binding(), *this, true, &frame_);
    dialog.exec();
    return session_.Binding().IsBound();
}

void DesktopSession::ChooseProcessor()
{
    const bool open = SessionOpen();
    SelectProcessorDialog dialog(session_.Binding(), *this, !open, &frame_);
    if (dialog.exec() == QDialog::Accepted && session_.Binding().IsBound())
        SetProcessorPane(session_.Binding().ProcessorName());
}

void DesktopSession::SetProjectName(const std::string& name)
{
    project_.ClearProject();
    project_.AddProjectRoot(name);
    if (QDockWidget* dock = frame_.Docks().Find(WID_PROJECT_BAR))
        dock->show();
}

void DesktopSession::ListModules()
{
    project_.ExpandProjectRoot();
    projectWindow_->expandToDepth(0);
}

void DesktopSession::HideProject()
{
    if (QDockWidget* dock = frame_.Docks().Find(WID_PROJECT_BAR))
        dock->hide();
}

void DesktopSession::ClearProject()
{
    project_.ClearProject();
}

void DesktopSession::LoadSessionMenu()
{
    ResetPluginRecords();
    frame_.ShowSessionBars(true);
}

void DesktopSession::SessionStarted()
{
    frame_.ShowSessionBars(true);
    EnsureCallStackWindow();
    session_.CallStack().Reset();
    callStack_->SetAvailable(true);
    callStack_->Refresh();
    if (QDockWidget* dock = frame_.Docks().Find(WID_CALL_STACK_BAR))
        dock->show();
    sessionOpen_ = true;
}

void DesktopSession::SessionEnded()
{
    // Listings first: they must not outlive the database they show.
    for (QMdiSubWindow* child : frame_.Mdi()->subWindowList()) {
        child->setAttribute(Qt::WA_DeleteOnClose, false);
        delete child;
    }
    views_.clear();
    active_.clear();
    unknown_.clear();
    CloseDebugWindows();
    windows_->CloseAll();
    frame_.Docks().Remove(WID_PROFILE_BAR);
    if (recording_)
        recording_->Stop();
    recording_.reset();
    sessionOpen_ = false;
    ResetPluginRecords();
    frame_.ShowSessionBars(false);
    frame_.SetPcPane({});
}

void DesktopSession::CloseDebugWindows()
{
    if (QDockWidget* dock = frame_.Docks().Find(WID_CALL_STACK_BAR))
        dock->hide();
    for (PluginRecord& record : records_)
        if (record.window) {
            frame_.Docks().Remove(int(record.id));
            record.window.clear();
        }
}

void DesktopSession::EnsureCallStackWindow()
{
    if (callStack_)
        return;
    callStack_ = new CallStackWindow(session_.CallStack(), Database(), *this);
    QDockWidget* dock = frame_.Docks().Add(WID_CALL_STACK_BAR, QStringLiteral("Call Stack"), callStack_,
                                           Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea,
                                           Qt::RightDockWidgetArea);
    frame_.resizeDocks({dock}, {360}, Qt::Horizontal);
    callStack_->SetMenuExtender([this, dock](QMenu& menu) { frame_.Docks().AddFloatDockActions(menu, dock); });
    connect(dock, &QDockWidget::topLevelChanged, callStack_, &CallStackWindow::Layout);
    session_.CallStack().Open(session_.Binding().CodeSpaceLimit(), session_.CallStackNamer());
}

// --- panes, messages ---

void DesktopSession::SetProgressBar(int percent)
{
    frame_.SetProgress(percent);
}

void DesktopSession::SetProgressPosition(uint64_t position)
{
    frame_.SetProgress(int(position * 100 / progressLast_));
}

void DesktopSession::SetProcessorPane(const std::string& text)
{
    frame_.SetProcessorPane(QString::fromStdString(text));
}

void DesktopSession::SetPcPane(const std::string& text)
{
    frame_.SetPcPane(QString::fromStdString(text));
}

void DesktopSession::AddRecentFile(const std::string& path)
{
    frame_.AddRecentFile(QString::fromStdString(path));
}

void DesktopSession::SetCommandBoxText(const std::string& text)
{
    frame_.SetCommandMessage(QString::fromStdString(text));
}

std::string DesktopSession::CommandBoxText()
{
    return frame_.CommandBox()->Text().toStdString();
}

BoxAnswer DesktopSession::ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon,
                                      BoxButtons buttons)
{
    if (gHook)
        return gHook(text, caption);
    QMessageBox box(IconOf(icon), QString::fromStdString(caption.empty() ? "zemo" : caption),
                    QString::fromStdString(text), QMessageBox::NoButton, &frame_);
    switch (buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    default: return BoxAnswer::Ok;
    }
}

void DesktopSession::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon)
{
    ShowMessage(text, caption, icon == MessageIcon::Exclamation ? BoxIcon::Exclamation : BoxIcon::None);
}

// --- listings ---

CVARNODoc* DesktopSession::Document()
{
    // Also while the session opens: its first listing is made then.
    return &session_.Document();
}

DebugDatabase& DesktopSession::Database()
{
    return session_.Database();
}

std::vector<CVARNOView*> DesktopSession::Views() const
{
    std::vector<CVARNOView*> views;
    for (const QPointer<CVARNOView>& v : views_)
        if (v)
            views.push_back(v.data());
    return views;
}

CViewUnknown* DesktopSession::UnknownView() const
{
    return unknown_.data();
}

CVARNOView* DesktopSession::ActiveView() const
{
    return active_.data();
}

CVARNOView* DesktopSession::ViewOfModule(const ModuleInfo* module)
{
    for (CVARNOView* view : Views())
        if (view != unknown_ && view->Module() == module)
            return view;
    return nullptr;
}

QMdiSubWindow* DesktopSession::ChildOf(QWidget* view) const
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* child = qobject_cast<QMdiSubWindow*>(w))
            return child;
    return nullptr;
}

void DesktopSession::Activate(CVARNOView* view)
{
    active_ = view;
    if (QMdiSubWindow* child = ChildOf(view)) {
        if (frame_.ChildrenMaximized() && !child->isMaximized())
            child->showMaximized();
        frame_.Mdi()->setActiveSubWindow(child);
    }
    view->setFocus(Qt::OtherFocusReason);
}

bool DesktopSession::ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark)
{
    CVARNOView* view = ViewOfModule(module);
    if (view) {
        view->SetCurrentRow(-1);
        view->ClearSelection();
    } else {
        view = new CVARNOView(*this);
        view->LoadModule(module);
        QMdiSubWindow* child = frame_.AddChild(view, QString::fromStdString(module->name));
        if (!child) {
            delete view;
            ShowMessage("The window could not be created.", "zemo", BoxIcon::Exclamation);
            return false;
        }
        if (!view->SourceProblem().isEmpty())
            child->setWindowTitle(QStringLiteral("%1 (source not found)").arg(QString::fromStdString(module->name)));
        views_.push_back(view);
    }
    const int row = view->LocateAddress(address);
    if (select)
        view->SelectRow(row);
    else if (mark)
        view->MarkRow(row);
    Activate(view);
    return true;
}

bool DesktopSession::ShowInUnknownView(uint32_t address, bool select, bool mark)
{
    if (!unknown_) {
        auto* view = new CViewUnknown(*this);
        frame_.AddChild(view, QString::fromLatin1(kUnknownCodeTitle));
        unknown_ = view;
        views_.push_back(view);
    }
    unknown_->ShowAddress(address);
    const int row = unknown_->LocateAddress(address);
    if (select)
        unknown_->SelectRow(row);
    else if (mark)
        unknown_->MarkRow(row);
    Activate(unknown_);
    return true;
}

int DesktopSession::ActiveViewMode()
{
    CVARNOView* view = ActiveView();
    return view ? view->Mode() : 0;
}

ModuleInfo* DesktopSession::ActiveViewModule()
{
    CVARNOView* view = ActiveView();
    return view && view != unknown_ ? view->Module() : nullptr;
}

void DesktopSession::SetActiveViewMode(int mode)
{
    if (CVARNOView* view = ActiveView(); view && view != unknown_)
        view->Update(HintOfMode(mode));
}

void DesktopSession::ViewActivated(CVARNOView* view)
{
    active_ = view;
}

void DesktopSession::ViewDestroyed(CVARNOView* view)
{
    if (callStack_)
        callStack_->ForgetView(view);
}

void DesktopSession::CodePointsChanged()
{
    for (CVARNOView* view : Views())
        view->RefreshMarks();
}

std::optional<CursorRow> DesktopSession::CurrentCursorRow() const
{
    const std::optional<CodeRow> row = CurrentCodeRow();
    if (!row)
        return std::nullopt;
    return CursorRow{row->address, row->usable};
}

std::optional<CodeRow> DesktopSession::CurrentCodeRow() const
{
    CVARNOView* view = ActiveView();
    if (!view)
        return std::nullopt;
    const int row = view->ActionRow();
    if (row < 0 || row >= view->Rows().Count())
        return std::nullopt;
    return view->CodeRowAt(row);
}

// --- refresh and the end of a run ---

void DesktopSession::UpdateAll()
{
    if (!SessionOpen() || RunInProgress())
        return;
    if (recording_)
        recording_->Refresh();
    if (recording_ && profileWindow_)
        profileWindow_->Show(*recording_);
    if (recording_)
        projectWindow_->Items().Relabel();
    for (CVARNOView* view : Views())
        view->RefreshMarks();
    if (callStack_)
        callStack_->Refresh();
    if (const std::optional<StoppedProcessor> stopped = session_.Runs().WhenStopped()) {
        CProcessor& processor = **stopped;
        const uint32_t limit = uint32_t(processor.GetSpaceLimit(MS_CODE));
        char text[32];
        std::snprintf(text, sizeof text, limit == 0xFF || limit == 0xFFFF ? "PC:0x%4.4X" : "PC:0x%8.8X",
                      processor.GetPC());
        frame_.SetPcPane(QString::fromLatin1(text));
    }
    windows_->UpdateAll();
    frame_.UpdateAll();
    for (int i = 0; i < recordCount_; ++i)
        if (QWidget* window = records_[size_t(i)].content) {
            WindowMessageEvent refresh(WMSG_REFRESH);
            QCoreApplication::sendEvent(window, &refresh);
        }
}

void DesktopSession::OnSessionEvent(const SessionEvent& event)
{
    switch (event.kind) {
    case SessionEventKind::RunStarted: frame_.SetMessagePane(QStringLiteral("Running")); break;
    case SessionEventKind::RunEnded: {
        // "Stopped at 0x00B2: breakpoint (put_char, line 35)"
        const StopReport& stop = event.stop;
        QString text = QStringLiteral("Stopped at 0x%1: %2")
                           .arg(QString::number(stop.address, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                           .arg(QString::fromLatin1(StopReasonName(stop.reason)));
        if (!stop.procedure.empty() && stop.line > 0)
            text += QStringLiteral(" (%1, line %2)").arg(QString::fromStdString(stop.procedure)).arg(stop.line);
        else if (!stop.procedure.empty())
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(stop.procedure));
        frame_.SetMessagePane(text);
        if (!stop.conditionFault.empty())
            SetCommandBoxText("***" + stop.conditionFault);
        break;
    }
    case SessionEventKind::LogOutput:
        // From the run thread: the command box shows it, as it shows messages.
        QMetaObject::invokeMethod(
            this, [this, text = event.text] { SetCommandBoxText(text); }, Qt::QueuedConnection);
        break;
    case SessionEventKind::Closed:
        frame_.SetMessagePane(QStringLiteral("Ready"));
        frame_.SetCommandMessage(QString());
        break;
    // A command typed or replayed changed what the windows show.
    case SessionEventKind::CodePointsChanged: CodePointsChanged(); break;
    case SessionEventKind::MemoryChanged:
    case SessionEventKind::RegistersChanged:
        if (!RunInProgress())
            UpdateAll();
        break;
    default: break;
    }
}

void DesktopSession::RunStartHook() {}

void DesktopSession::StimulationRequested()
{
    // On the run thread: the step is carried out on the GUI thread.
    QMetaObject::invokeMethod(
        this, [this] { ServeStimulation(); }, Qt::QueuedConnection);
}

void DesktopSession::SetCallStackAvailable(bool available)
{
    if (callStack_)
        callStack_->SetAvailable(available);
}

void DesktopSession::ResetCallStack()
{
    // The session has emptied the model; the window drops its mark.
    if (callStack_)
        callStack_->ResetStack();
}

void DesktopSession::PostRunEnded(uint32_t pc)
{
    // On the run thread: the GUI thread shows the stop when it gets to it
    // (a call queued for a session that is gone by then is dropped).
    QMetaObject::invokeMethod(
        this, [this, pc] { RunEndedOnGuiThread(pc); }, Qt::QueuedConnection);
}

void DesktopSession::RunEndedOnGuiThread(uint32_t pc)
{
    if (closing_ || !SessionOpen())
        return;
    session_.Runs().RunEnded(pc);
    frame_.UpdateCommandStates();
}

// A question of the plug-in (a memory-access breakpoint) may hold the run
// thread that the closing session waits for.
void DesktopSession::AnswerWaitingQuestionsWithStop()
{
    if (!session_.Binding().IsBound())
        return;
    if (void* self = dlopen(session_.Binding().LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        if (auto answer = reinterpret_cast<AnswerQuestionsWithStopFn>(dlsym(self, kAnswerQuestionsWithStopExport)))
            answer();
        dlclose(self);
    }
}

void DesktopSession::ServeStimulation()
{
    session_.ServeStimulation();
}

void DesktopSession::BeforeCommandUpdate()
{
    if (!SessionOpen())
        return;
    session_.Runs().UpdateStopCommand();
    // The plug-in's items are not frame actions: their states are set here.
    // Asking the plug-in is also what lets its windows follow the run.
    for (int i = 0; i < recordCount_; ++i) {
        PluginRecord& record = records_[size_t(i)];
        const std::optional<CommandState> state = StateOf(CMD_PLUGIN_FIRST + i);
        if (!state)
            continue;
        for (QAction* action : {record.menuItem, record.button}) {
            if (!action)
                continue;
            action->setEnabled(state->enabled);
            if (action->isCheckable())
                action->setChecked(state->checked);
        }
    }
}

// --- commands ---

void DesktopSession::ToggleWindow(int id, const char* command)
{
    if (frame_.Docks().Toggle(id))
        return;
    session_.Commands().InterpretCommand(command);
}

bool DesktopSession::HandleCommand(int id)
{
    const bool open = SessionOpen();
    const bool running = open && RunInProgress();
    RunControl& run = session_.Runs();
    switch (id) {
    case CMD_FILE_OPEN: OpenWithDialog(); return true;
    case CMD_FILE_CLOSE: CloseDocument(); return true;
    case CMD_FILE_SAVE:
        if (open && !running)
            session_.Document().Save();
        return true;
    case CMD_FILE_SAVE_AS: SaveWorkspaceAs(); return true;
    case CMD_SELECT_PROCESSOR: ChooseProcessor(); return true;
    case CMD_SOURCE_FOLDER:
        if (open && !running)
            ChooseSourceFolder();
        return true;
    case CMD_PROJECT: frame_.Docks().Toggle(WID_PROJECT_BAR); return true;
    case CMD_QUICK_WATCH: {
        auto* view = qobject_cast<CVARNOView*>(QApplication::focusWidget());
        if (!view)
            view = ActiveView();
        if (view && !view->SelectedText().isEmpty())
            QuickWatch(view->SelectedText());
        return true;
    }
    case CMD_APP_ABOUT: ShowAbout(); return true;
    case CMD_EDIT_COPY:
    case CMD_EDIT_CUT:
    case CMD_EDIT_PASTE: {
        QWidget* focus = QApplication::focusWidget();
        if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
            id == CMD_EDIT_COPY ? edit->copy() : id == CMD_EDIT_CUT ? edit->cut() : edit->paste();
        } else if (auto* view = qobject_cast<CVARNOView*>(focus); view && id == CMD_EDIT_COPY) {
            view->CopySelection();
        }
        return true;
    }
    default: break;
    }
    if (open && DataWindowCommand(id))
        return true;
    if (!open)
        return id == CMD_RUN || id == CMD_STOP;
    if (id >= CMD_PLUGIN_FIRST && id <= CMD_PLUGIN_LAST) {
        PluginWindowCommand(id - CMD_PLUGIN_FIRST);
        return true;
    }
    switch (id) {
    case CMD_STOP: run.Stop(); return true;
    case CMD_UPDATE_ALL: UpdateAll(); return true;
    case CMD_CALL_STACK: ToggleWindow(WID_CALL_STACK_BAR, "w.s"); return true;
    default: break;
    }
    // Everything below changes the processor: not while the run thread owns it.
    if (running)
        return id == CMD_RUN || id == CMD_STEP_INTO || id == CMD_STEP_OVER || id == CMD_STEP_OUT ||
               id == CMD_RUN_TO_CURSOR || id == CMD_RESET || id == CMD_RESET_BUTTON || id == CMD_VIEW_HLL ||
               id == CMD_VIEW_MIX || id == CMD_VIEW_ASM || (id >= 1004 && id <= 1010) || id == 1026 ||
               id == CMD_TOGGLE_BREAKPOINT;
    const int mode = ActiveViewMode() ? ActiveViewMode() : VM_ASM;
    switch (id) {
    case CMD_RUN: run.Run(); break;
    case CMD_STEP_INTO: run.StepInto(mode); break;
    case CMD_STEP_OVER: run.StepOver(mode); break;
    case CMD_STEP_OUT: run.StepOut(); break;
    case CMD_RUN_TO_CURSOR: run.RunToCursor(mode, CurrentCursorRow()); break;
    case CMD_RESET:
    case CMD_RESET_BUTTON: run.Reset(); break;
    case CMD_VIEW_HLL: session_.Document().SetViewMode(VM_HLL); break;
    case CMD_VIEW_MIX: session_.Document().SetViewMode(VM_MIX); break;
    case CMD_VIEW_ASM: session_.Document().SetViewMode(VM_ASM); break;
    case CMD_TOGGLE_BREAKPOINT: codePoints_.ToggleBreakpoint(CurrentCodeRow()); break;
    case CMD_SET_BREAKPOINT: codePoints_.SetBreakpoint(CurrentCodeRow()); break;
    case CMD_TOGGLE_TRACEPOINT: codePoints_.ToggleTracepoint(CurrentCodeRow()); break;
    case CMD_TOGGLE_MEASURE_POINT: codePoints_.ToggleMeasurePoint(CurrentCodeRow()); break;
    case CMD_TOGGLE_STIMULATION_POINT: codePoints_.ToggleStimulationPoint(CurrentCodeRow()); break;
    case CMD_DELETE_ALL_BREAKPOINTS: codePoints_.DeleteAll(); break;
    case CMD_DEACTIVATE_ALL_BREAKPOINTS: codePoints_.DeactivateAll(); break;
    case CMD_VIEW_COVERAGE:
    case CMD_PROFILE: RecordingCommand(id); break;
    default: return false;
    }
    if (id >= 1004 && id <= 1026)
        CodePointsChanged();
    if (id == CMD_TOGGLE_BREAKPOINT || id == CMD_SET_BREAKPOINT)
        CodePointsChanged();
    frame_.UpdateCommandStates();
    return true;
}

std::optional<CommandState> DesktopSession::StateOf(int id)
{
    const bool open = SessionOpen();
    const bool running = open && RunInProgress();
    const bool idle = open && !running;
    if (std::optional<CommandState> state = DataWindowCommandState(id))
        return state;
    auto visible = [&](int dock) { return frame_.Docks().IsVisible(dock); };
    switch (id) {
    case CMD_FILE_OPEN: return CommandState{true, false};
    case CMD_FILE_CLOSE:
    case CMD_FILE_SAVE_AS: return CommandState{idle, false};
    case CMD_FILE_SAVE: return CommandState{idle, false};
    case CMD_SELECT_PROCESSOR: return CommandState{!running, false};
    case CMD_SOURCE_FOLDER: return CommandState{idle, false};
    case CMD_RUN: return CommandState{idle, false};
    case CMD_STOP: return CommandState{running, false};
    case CMD_STEP_INTO:
    case CMD_STEP_OVER:
    case CMD_STEP_OUT:
    case CMD_RUN_TO_CURSOR:
    case CMD_RESET:
    case CMD_RESET_BUTTON:
    case CMD_SET_BREAKPOINT:
    case CMD_TOGGLE_BREAKPOINT:
    case CMD_DELETE_ALL_BREAKPOINTS:
    case CMD_DEACTIVATE_ALL_BREAKPOINTS: return CommandState{idle, false};
    case CMD_UPDATE_ALL: return CommandState{idle, false};
    case CMD_VIEW_COVERAGE: return CommandState{idle, recording_ && recording_->CoverageShown()};
    case CMD_PROFILE: return CommandState{idle, ProfileWindowShown()};
    case CMD_VIEW_HLL:
    case CMD_VIEW_MIX:
    case CMD_VIEW_ASM: {
        if (!open)
            return CommandState{false, false};
        const int mode = id == CMD_VIEW_HLL ? VM_HLL : id == CMD_VIEW_MIX ? VM_MIX : VM_ASM;
        const CVARNODoc::CommandState s = session_.Document().ViewModeState(mode, running);
        return CommandState{s.enabled, s.checked};
    }
    case CMD_TOGGLE_TRACEPOINT: {
        const auto s = codePoints_.TracepointState();
        return CommandState{idle && s.enabled, s.checked};
    }
    case CMD_TOGGLE_MEASURE_POINT: {
        const auto s = codePoints_.MeasurePointState();
        return CommandState{idle && s.enabled, s.checked};
    }
    case CMD_TOGGLE_STIMULATION_POINT: {
        const auto s = codePoints_.StimulationPointState();
        return CommandState{idle && s.enabled, s.checked};
    }
    case CMD_PROJECT: return CommandState{true, visible(WID_PROJECT_BAR)};
    case CMD_CALL_STACK: return CommandState{open, visible(WID_CALL_STACK_BAR)};
    case CMD_EDIT_COPY:
    case CMD_EDIT_CUT:
    case CMD_EDIT_PASTE: {
        QWidget* focus = QApplication::focusWidget();
        if (auto* edit = qobject_cast<QLineEdit*>(focus))
            return CommandState{id == CMD_EDIT_PASTE || edit->hasSelectedText(), false};
        if (auto* view = qobject_cast<CVARNOView*>(focus))
            return CommandState{id == CMD_EDIT_COPY && !view->SelectedText().isEmpty(), false};
        return CommandState{false, false};
    }
    case CMD_QUICK_WATCH: {
        auto* view = qobject_cast<CVARNOView*>(QApplication::focusWidget());
        return CommandState{idle && view && !view->SelectedText().isEmpty(), false};
    }
    default: break;
    }
    if (id >= CMD_PLUGIN_FIRST && id <= CMD_PLUGIN_LAST) {
        const PluginRecord& record = records_[size_t(id - CMD_PLUGIN_FIRST)];
        HandleExtraWndUpdateCmdFn update = session_.Binding().HandleExtraWndUpdateCmd();
        if (!open || record.kind == 0)
            return CommandState{false, false};
        const int state = update ? update(int(record.id)) : 2;
        const bool shown = record.window && record.window->isVisible();
        return CommandState{(state & 2) != 0, (state & 1) != 0 || shown};
    }
    return std::nullopt;
}

void DesktopSession::OpenWithDialog()
{
    const QString filter = QStringLiteral(
        "Absolutfiles (*.abs *.omf);;Hexfiles (*.hex *.ihx *.s19 *.srec *.mot);;Workspacefiles (*.wsp);;All files (*)");
    const QString path = QFileDialog::getOpenFileName(&frame_, QStringLiteral("Open"), QString(), filter);
    if (!path.isEmpty())
        OpenDocument(path);
}

void DesktopSession::ChooseSourceFolder()
{
    QString initial = QString::fromStdString(session_.Document().Database().sourceFolder);
    if (initial.isEmpty())
        initial = QFileInfo(QString::fromStdString(session_.Paths().objectFile)).absolutePath();
    const QString chosen = QFileDialog::getExistingDirectory(&frame_, QStringLiteral("Source Folder"), initial);
    if (!chosen.isEmpty())
        SetSourceFolder(chosen);
}

void DesktopSession::SetSourceFolder(const QString& folder)
{
    if (!SessionOpen())
        return;
    session_.Document().Database().sourceFolder = QFileInfo(folder).absoluteFilePath().toStdString();
    frame_.SetCommandMessage(QString());
    for (const QPointer<CVARNOView>& view : views_) {
        if (!view || view.data() == unknown_.data() || view->SourceProblem().isEmpty())
            continue;
        view->LoadModule(view->Module());
        if (QMdiSubWindow* child = ChildOf(view); child && view->SourceProblem().isEmpty())
            child->setWindowTitle(QString::fromStdString(view->Module()->name));
    }
}

void DesktopSession::SaveWorkspaceAs()
{
    if (!SessionOpen())
        return;
    const QString initial = QString::fromStdString(session_.Paths().workspace);
    const QString chosen = QFileDialog::getSaveFileName(&frame_, QStringLiteral("Save Workspace as..."), initial,
                                                        QStringLiteral("Workspace Files (*.wsp)"));
    if (chosen.isEmpty())
        return;
    const std::string target = WorkspaceAtFirstDot(chosen.toStdString());
    ScopedProfileSelection selection(target);
    if (!session_.TheWorkspace().Store(target))
        ShowMessage("The workspace could not be written to \"" + target + "\".", "zemo", BoxIcon::Error);
}

void DesktopSession::ShowAbout()
{
    AboutBox box(&frame_);
    box.exec();
}

// --- the data windows' commands and dialogs ---

bool DesktopSession::DataWindowCommand(int id)
{
    switch (id) {
    case CMD_REGISTER: windows_->ToggleRegisters(); return true;
    case CMD_WATCH:
    case CMD_WATCH_BUTTON: windows_->ToggleWatch(); return true;
    case CMD_LOCALS: windows_->ToggleLocals(); return true;
    case CMD_ANALYSER: windows_->ToggleAnalyser(); return true;
    case CMD_TRACE: windows_->ToggleTrace(); return true;
    case CMD_NEW_MEMORY:
    case CMD_NEW_MEMORY_BUTTON: windows_->NewMemoryWindowFromMenu(); return true;
    default: break;
    }
    if (RunInProgress())
        return id == CMD_BREAKPOINTS || id == CMD_TRACEPOINT_EDIT || id == CMD_MEMORY_CONFIGURATION;
    switch (id) {
    case CMD_BREAKPOINTS: {
        BreakpointsDialog dialog(session_.Document(), *windows_, &frame_);
        dialog.exec();
        UpdateAll();
        return true;
    }
    case CMD_TRACEPOINT_EDIT: EditTracepoint(); return true;
    case CMD_MEMORY_CONFIGURATION:
        if (session_.Document().WhenStopped()) {
            MemoryConfigDialog dialog([this] { return session_.Document().WhenStopped(); }, &frame_);
            dialog.exec();
        }
        return true;
    default: return false;
    }
}

void DesktopSession::RecordingCommand(int id)
{
    if (!recording_)
        recording_ = std::make_unique<WindowRecording>(session_);
    std::string error;
    bool ok = true;
    if (id == CMD_VIEW_COVERAGE) {
        ok = recording_->ShowCoverage(!recording_->CoverageShown(), error);
    } else if (recording_->ProfileShown() && !ProfileWindowShown()) {
        ShowProfileWindow();  // closed by its title bar: shown again, still recording
    } else {
        ok = recording_->ShowProfile(!recording_->ProfileShown(), error);
        if (ok && recording_->ProfileShown())
            ShowProfileWindow();
        else if (ok)
            frame_.Docks().Remove(WID_PROFILE_BAR);
    }
    if (!ok)
        ShowMessage(error, "zemo", BoxIcon::Error);
    for (CVARNOView* view : Views())
        view->RefreshMarks();
    projectWindow_->Items().Relabel();
}

bool DesktopSession::ProfileWindowShown() const
{
    return recording_ && recording_->ProfileShown() && profileWindow_ && frame_.Docks().IsVisible(WID_PROFILE_BAR);
}

void DesktopSession::ShowProfileWindow()
{
    if (!profileWindow_) {
        profileWindow_ = new ProfileWindow;
        profileWindow_->SetShowFunction([this](uint32_t start) {
            if (!RunInProgress())
                session_.Document().ShowLocation(start, true);
        });
        profileWindow_->SetReset([this] {
            std::string error;
            if (RunInProgress() || !recording_)
                return;
            if (!recording_->Reset(error))
                ShowMessage(error, "zemo", BoxIcon::Error);
            UpdateAll();
        });
        frame_.Docks().Add(WID_PROFILE_BAR, QStringLiteral("Profile"), profileWindow_, Qt::AllDockWidgetAreas,
                           Qt::BottomDockWidgetArea);
    }
    if (QDockWidget* dock = frame_.Docks().Find(WID_PROFILE_BAR))
        dock->show();
    profileWindow_->Show(*recording_);
}

std::optional<CommandState> DesktopSession::DataWindowCommandState(int id)
{
    const bool open = SessionOpen();
    switch (id) {
    case CMD_REGISTER:
    case CMD_LOCALS:
    case CMD_ANALYSER:
    case CMD_TRACE: return CommandState{open, open && windows_->Visible(id)};
    case CMD_WATCH:
    case CMD_WATCH_BUTTON: return CommandState{open, open && windows_->Visible(CMD_WATCH)};
    case CMD_NEW_MEMORY:
    case CMD_NEW_MEMORY_BUTTON:
        if (open)
            windows_->DropHiddenMemoryWindows();
        return CommandState{open, false};
    case CMD_BREAKPOINTS:
    case CMD_TRACEPOINT_EDIT:
    case CMD_MEMORY_CONFIGURATION: return CommandState{open && !RunInProgress(), false};
    default: return std::nullopt;
    }
}

std::optional<std::string> DesktopSession::ChooseStimulationFile()
{
    const QString path = QFileDialog::getOpenFileName(&frame_, QStringLiteral("Stimulation file"), QString(),
                                                      QStringLiteral("Stimulation Files (*.%1);;All Files (*)")
                                                          .arg(QString::fromLatin1(kStimulationDefaultExtension)));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

void DesktopSession::EditTracepoint()
{
    TracepointEditDialog dialog(session_.Document(), &frame_);
    dialog.exec();
}

void DesktopSession::QuickWatch(const QString& expression)
{
    if (SessionOpen() && !RunInProgress())
        windows_->QuickWatch(expression.toStdString());
}

// --- workspace windows ---

bool DesktopSession::MainWindowMaximized()
{
    return frame_.isMaximized();
}

ScreenRect DesktopSession::MainWindowRect()
{
    const QRect r = frame_.geometry();
    return ScreenRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void DesktopSession::ShowMainWindowMaximized()
{
    frame_.showMaximized();
}

void DesktopSession::PlaceMainWindow(const ScreenRect& rect)
{
    const QRect wanted(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (wanted.width() < 200 || wanted.height() < 150)
        return;
    // A saved place on a screen that is gone is not used; one larger than
    // the screen's free area (toolbars and status bar out of reach) is
    // shrunk into it.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(wanted)) {
            const QRect fitted = FitIntoArea(wanted, screen->availableGeometry());
            if (frame_.geometry() != fitted)
                frame_.setGeometry(fitted);
            frame_.show();
            return;
        }
}

std::vector<WorkspaceWindow> DesktopSession::Windows()
{
    std::vector<WorkspaceWindow> windows;
    auto sizes = [this](int id, WorkspaceWindow& w) {
        if (QDockWidget* dock = frame_.Docks().Find(id))
            w.bar = BarSizesOf(frame_, *dock);
    };
    for (size_t i = 0; i < records_.size(); ++i) {
        const PluginRecord& record = records_[i];
        if (!record.window || (record.kind != 1 && record.kind != 2))
            continue;
        WorkspaceWindow w;
        w.kind = WorkspaceWindowKind::Plugin;
        w.id = int(record.id);
        w.pluginKind = record.kind;
        w.visible = record.window->isVisible();
        sizes(int(record.id), w);
        windows.push_back(w);
    }
    if (frame_.Docks().Find(WID_PROJECT_BAR)) {
        WorkspaceWindow w;
        w.kind = WorkspaceWindowKind::Project;
        w.visible = frame_.Docks().IsVisible(WID_PROJECT_BAR);
        sizes(WID_PROJECT_BAR, w);
        windows.push_back(w);
    }
    windows_->AppendWorkspaceWindows(windows);
    if (callStack_) {
        WorkspaceWindow w;
        w.kind = WorkspaceWindowKind::CallStack;
        w.visible = frame_.Docks().IsVisible(WID_CALL_STACK_BAR);
        sizes(WID_CALL_STACK_BAR, w);
        windows.push_back(w);
    }
    return windows;
}

void DesktopSession::CloseHiddenWindow(const WorkspaceWindow& window)
{
    if (window.kind == WorkspaceWindowKind::Plugin) {
        for (PluginRecord& record : records_)
            if (int(record.id) == window.id && record.window) {
                frame_.Docks().Remove(window.id);
                record.window.clear();
            }
        return;
    }
    if (window.kind != WorkspaceWindowKind::Project && window.kind != WorkspaceWindowKind::CallStack)
        windows_->CloseHiddenWindow(window);
}

DockState DesktopSession::SaveDockState()
{
    return SaveDockLayout(frame_);
}

void DesktopSession::ApplyDockState(const DockState& state)
{
    ApplyDockLayout(frame_, state);
}

void DesktopSession::ShowProject(const WindowPlacement* placement)
{
    if (QDockWidget* dock = frame_.Docks().Find(WID_PROJECT_BAR)) {
        if (placement)
            PlaceBar(frame_, *dock, placement);
        dock->show();
    }
}

void DesktopSession::ShowCallStack(const WindowPlacement* placement)
{
    EnsureCallStackWindow();
    if (QDockWidget* dock = frame_.Docks().Find(WID_CALL_STACK_BAR)) {
        if (placement)
            PlaceBar(frame_, *dock, placement);
        dock->show();
    }
    callStack_->Refresh();
}

// --- the plug-in's records ---

void DesktopSession::ResetPluginRecords()
{
    for (size_t i = 0; i < records_.size(); ++i) {
        PluginRecord& record = records_[i];
        if (record.window)
            frame_.Docks().Remove(int(record.id));
        delete record.menuItem;
        delete record.button;
        record = PluginRecord{};
        record.name = "CustomCmd " + std::to_string(i);
        record.prompt = "";
    }
    recordCount_ = 0;
}

void DesktopSession::UpdateAllWatches()
{
    if (QThread::currentThread() == thread())
        UpdateAll();
    else
        QMetaObject::invokeMethod(
            this, [this] { UpdateAll(); }, Qt::QueuedConnection);
}

void DesktopSession::InsertProcMenuItem(unsigned id, const char* name, unsigned bitmap, const char* tooltip,
                                        const char* prompt, unsigned long kind)
{
    if (!frame_.SessionBarsShown())
        return;  // no session menu
    if (bitmap == 0)
        bitmap = RES_DEFAULT_PLUGIN_PICTURE;
    for (int i = 0; i < recordCount_; ++i) {
        PluginRecord& record = records_[size_t(i)];
        if (record.id != id)
            continue;
        if (tooltip)
            record.tooltip = tooltip;
        if (prompt)
            record.prompt = prompt;
        record.name = name ? name : "";
        if (record.menuItem) {
            record.menuItem->setText(QString::fromStdString(record.name));
            record.menuItem->setStatusTip(QString::fromStdString(record.prompt));
        }
        if (record.button) {
            record.button->setToolTip(QString::fromStdString(record.tooltip).left(79));
            record.button->setStatusTip(QString::fromStdString(record.prompt));
        }
        return;
    }
    if (recordCount_ >= kPluginRecords || (kind != 1 && kind != 2 && kind != 4))
        return;
    const int index = recordCount_++;
    PluginRecord& record = records_[size_t(index)];
    record.id = id;
    record.name = name ? name : "";
    record.tooltip = tooltip ? tooltip : "";
    record.prompt = prompt ? prompt : "";
    record.bitmap = bitmap;
    record.kind = int(kind);
    const int command = CMD_PLUGIN_FIRST + index;
    auto makeAction = [&] {
        auto* action = new QAction(QString::fromStdString(record.name), &frame_);
        action->setObjectName(QStringLiteral("id%1").arg(command));
        action->setStatusTip(QString::fromStdString(record.prompt));
        action->setToolTip(QString::fromStdString(record.tooltip).left(79));
        connect(action, &QAction::triggered, this, [this, command] { frame_.RunCommand(command); });
        return action;
    };
    record.menuItem = makeAction();
    record.menuItem->setCheckable(kind != 4);
    QMenu* menu = kind == 4 ? frame_.EditMenu() : frame_.ViewMenu();
    const QList<QAction*> items = menu->actions();
    const int position = kind == 4 ? int(items.size()) : 11;
    menu->insertAction(position < items.size() ? items[position] : nullptr, record.menuItem);
    // The picture comes from the plug-in's resources unless it is the host's own.
    record.button = makeAction();
    QIcon picture(QStringLiteral(":/plugin/bitmaps/%1").arg(bitmap));
    if (bitmap == RES_DEFAULT_PLUGIN_PICTURE || picture.availableSizes().isEmpty())
        picture = CommandIcon(QStringLiteral("plugin"));
    record.button->setIcon(picture);
    record.button->setCheckable(kind != 4);
    frame_.AnalyserToolBar()->addAction(record.button);
}

QString DesktopSession::PromptOf(int id) const
{
    if (id >= CMD_PLUGIN_FIRST && id <= CMD_PLUGIN_LAST)
        return QString::fromStdString(records_[size_t(id - CMD_PLUGIN_FIRST)].prompt);
    // Commands of the plug-in's own windows: the first window that knows one.
    for (int i = 0; i < recordCount_; ++i)
        if (QWidget* window = records_[size_t(i)].content) {
            WindowMessageEvent prompt(WMSG_STATUS_PROMPT, id);
            QCoreApplication::sendEvent(window, &prompt);
            if (prompt.result != 0)
                return QString::fromUtf8(reinterpret_cast<const char*>(prompt.result));
        }
    return {};
}

void DesktopSession::PluginWindowCommand(int index)
{
    if (index < 0 || index >= recordCount_)
        return;
    PluginRecord& record = records_[size_t(index)];
    if (record.window) {
        record.window->setVisible(!record.window->isVisible());
        return;
    }
    HandleExtraWndCmdFn create = session_.Binding().HandleExtraWndCmd();
    if (!create)
        return;
    if (record.kind == 4) {
        create(int(record.id), nullptr, nullptr);
        return;
    }
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("pluginContainer%1").arg(record.id));
    QDockWidget* dock = frame_.Docks().Add(int(record.id), QString::fromStdString(record.name), container,
                                           Qt::AllDockWidgetAreas, Qt::NoDockWidgetArea);
    record.content = static_cast<QWidget*>(create(int(record.id), nullptr, container));
    if (!record.content) {
        frame_.Docks().Remove(int(record.id));
        session_.Document().SetCommandBoxText("*** the processor has no window for \"" + record.name + "\"");
        return;
    }
    FloatAtCascade(frame_, *dock);
    dock->show();
    record.window = dock;
    AddBarMenu(dock, record.kind);
}

// The right-button menu of a plug-in bar: a plain bar (kind 1) has "Dock",
// checked while it may dock, and "Hide"; a sizeable one floats and docks.
void DesktopSession::AddBarMenu(QDockWidget* dock, int kind)
{
    dock->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dock, &QWidget::customContextMenuRequested, dock, [this, dock, kind](const QPoint& at) {
        QMenu menu(dock);
        if (kind == 1) {
            QAction* docking = menu.addAction(QStringLiteral("Dock"));
            docking->setObjectName(QStringLiteral("id%1").arg(CMD_BAR_DOCK));
            docking->setCheckable(true);
            docking->setChecked(dock->allowedAreas() != Qt::NoDockWidgetArea);
            connect(docking, &QAction::toggled, dock,
                    [dock](bool on) { dock->setAllowedAreas(on ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea); });
            QAction* hide = menu.addAction(QStringLiteral("Hide"));
            hide->setObjectName(QStringLiteral("id%1").arg(CMD_BAR_HIDE));
            connect(hide, &QAction::triggered, dock, &QWidget::hide);
        } else {
            frame_.Docks().AddFloatDockActions(menu, dock);
        }
        menu.exec(dock->mapToGlobal(at));
    });
}

void DesktopSession::ShowPluginWindow(int id, const WindowPlacement* placement)
{
    const int wanted = placement && placement->barId > 0 ? placement->barId : id;
    for (int i = 0; i < recordCount_; ++i) {
        PluginRecord& record = records_[size_t(i)];
        if (int(record.id) != wanted && int(record.id) != id)
            continue;
        if (record.window)
            record.window->show();
        else
            PluginWindowCommand(i);
        return;
    }
}

void DesktopSession::OpenPluginWindowByMenu(int id)
{
    for (int i = 0; i < recordCount_; ++i)
        if (int(records_[size_t(i)].id) == id) {
            PluginWindowCommand(i);
            return;
        }
}
