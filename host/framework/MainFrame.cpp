#include "framework/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

#include "app/ProfileFile.h"
#include "framework/CommandIds.h"
#include "framework/Icons.h"
#include "views/CommandField.h"

namespace {

constexpr int kRecentFiles = 4;
constexpr const char* kRecentSection = "Recent File List";

QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

}  // namespace

CMainFrame::CMainFrame() : docks_(*this)
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("ZEMO-51"));
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    BuildMenus();
    BuildToolBars();
    BuildStatusBar();
    LoadRecentFiles();
    ShowSessionBars(false);

    // Placed at (20, 20) with the screen's size less 40 by 50.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setGeometry(area.left() + 20, area.top() + 20, qMax(640, area.width() - 40), qMax(480, area.height() - 50));
    }

    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(50);
    connect(updateTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    updateTimer_->start();
}

// Every change of the list is written as it happens, so there is nothing to
// save here, and writing now would undo what another instance added since.
CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::MakeAction(int id, const QString& text, const QString& prompt, const QString& iconName)
{
    auto* action = new QAction(text, this);
    action->setObjectName(IdName(id));
    action->setData(id);
    if (!prompt.isEmpty()) {
        // "prompt\ntip": the first line goes to the status bar, the second
        // is the tool tip.
        const int newline = prompt.indexOf('\n');
        action->setStatusTip(newline < 0 ? prompt : prompt.left(newline));
        action->setToolTip(newline < 0 ? prompt : prompt.mid(newline + 1));
    }
    if (!iconName.isEmpty())
        action->setIcon(CommandIcon(iconName));
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    actions_[id] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const
{
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::BuildMenus()
{
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("menuFile"));
    QAction* open = MakeAction(CMD_FILE_OPEN, QStringLiteral("&Open...\tCtrl+O"),
                               QStringLiteral("Open a program or workspace\nOpen"), QStringLiteral("open"));
    open->setShortcut(QKeySequence::Open);
    fileMenu_->addAction(open);
    QAction* close = MakeAction(CMD_FILE_CLOSE, QStringLiteral("&Close"), QStringLiteral("Close the session\nClose"));
    fileMenu_->addAction(close);
    QAction* save = MakeAction(CMD_FILE_SAVE, QStringLiteral("&Save\tCtrl+S"),
                               QStringLiteral("Save the workspace\nSave"), QStringLiteral("save"));
    save->setShortcut(QKeySequence::Save);
    fileMenu_->addAction(save);
    fileMenu_->addAction(MakeAction(CMD_FILE_SAVE_AS, QStringLiteral("&Save as..."),
                                    QStringLiteral("Save Workspace as...\nSave Workspace as...")));
    fileMenu_->addAction(MakeAction(CMD_SOURCE_FOLDER, QStringLiteral("Source &Folder..."),
                                    QStringLiteral("Choose where the sources are looked for\nSource Folder")));
    sessionOnly_ = {close, save, Action(CMD_FILE_SAVE_AS), Action(CMD_SOURCE_FOLDER)};
    fileMenu_->addSeparator();
    fileMenu_->addAction(MakeAction(CMD_SELECT_PROCESSOR, QStringLiteral("&Select processor"),
                                    QStringLiteral("Choose the processor library\nSelect processor"),
                                    QStringLiteral("selectprocessor")));
    fileMenu_->addSeparator();
    recentMenu_ = fileMenu_->addMenu(QStringLiteral("Recent &Files"));
    recentMenu_->setObjectName(QStringLiteral("menuRecent"));
    // What other running instances opened meanwhile shows too.
    connect(recentMenu_, &QMenu::aboutToShow, this, &CMainFrame::LoadRecentFiles);
    fileMenu_->addSeparator();
    QAction* exit = MakeAction(CMD_APP_EXIT, QStringLiteral("E&xit"), QStringLiteral("Quit the debugger\nExit"));
    exit->setShortcut(QKeySequence::Quit);
    fileMenu_->addAction(exit);

    // The Edit menu is the second item: the plug-in's commands without a
    // window go to its end.
    editMenu_ = bar->addMenu(QStringLiteral("&Edit"));
    editMenu_->setObjectName(QStringLiteral("menuEdit"));
    QAction* cut = MakeAction(CMD_EDIT_CUT, QStringLiteral("Cu&t\tCtrl+X"), QStringLiteral("Cut the selection\nCut"),
                              QStringLiteral("cut"));
    cut->setShortcut(QKeySequence::Cut);
    QAction* copy = MakeAction(CMD_EDIT_COPY, QStringLiteral("&Copy\tCtrl+C"),
                               QStringLiteral("Copy the selection\nCopy"), QStringLiteral("copy"));
    copy->setShortcut(QKeySequence::Copy);
    QAction* paste = MakeAction(CMD_EDIT_PASTE, QStringLiteral("&Paste\tCtrl+V"),
                                QStringLiteral("Insert the clipboard\nPaste"), QStringLiteral("paste"));
    paste->setShortcut(QKeySequence::Paste);
    for (QAction* a : {cut, copy, paste})
        a->setShortcutContext(Qt::WindowShortcut);
    editMenu_->addAction(cut);
    editMenu_->addAction(copy);
    editMenu_->addAction(paste);
    editMenu_->addSeparator();
    editMenu_->addAction(MakeAction(CMD_QUICK_WATCH, QStringLiteral("&QuickWatch...\tShift+F9"),
                                    QStringLiteral("Show the value of the selected text\nQuickWatch"),
                                    QStringLiteral("quickwatch")));
    editMenu_->addSeparator();
    editMenu_->addAction(MakeAction(CMD_BREAKPOINTS, QStringLiteral("&Breakpoints"),
                                    QStringLiteral("List, delete and toggle the breakpoints\nBreakpoints")));
    editMenu_->addAction(MakeAction(CMD_TRACEPOINT_EDIT, QStringLiteral("&Tracepoint"),
                                    QStringLiteral("Expressions written at the tracepoint\nTracepoint")));
    editMenu_->addAction(MakeAction(CMD_MEMORY_CONFIGURATION, QStringLiteral("&Memory configuration"),
                                    QStringLiteral("The memory ranges the program may use\nMemory configuration")));

    // The View menu is the third item; the plug-in's windows go in after
    // "&Trace" (position 11).
    viewMenu_ = bar->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("menuView"));
    for (auto [id, text, prompt] : {std::tuple{CMD_VIEW_HLL, "View &HLL", "Show the C source\nHLL"},
                                    std::tuple{CMD_VIEW_MIX, "View &MIX", "Show source and assembler\nMIX"},
                                    std::tuple{CMD_VIEW_ASM, "View &ASM", "Show the assembler\nASM"}}) {
        QAction* a = MakeAction(id, QString::fromLatin1(text), QString::fromLatin1(prompt));
        a->setCheckable(true);
        viewMenu_->addAction(a);
    }
    viewMenu_->addSeparator();
    struct WindowItem {
        int id;
        const char* text;
        const char* prompt;
        const char* icon;
    };
    for (const WindowItem& w :
         {WindowItem{CMD_PROJECT, "Pr&oject", "Show or hide the project window\nProject", "project"},
          WindowItem{CMD_REGISTER, "&Register", "Show or hide the registers\nRegister", "register"},
          WindowItem{CMD_WATCH, "&Watch", "Show or hide the watch window\nWatch", "watch"},
          WindowItem{CMD_LOCALS, "&Locals", "Show or hide the local variables\nLocals", "locals"},
          WindowItem{CMD_CALL_STACK, "&Call Stack ", "Show or hide the call stack\nCall Stack", "callstack"},
          WindowItem{CMD_NEW_MEMORY, "&Memory", "Open a new memory window\nMemory", "memory"},
          WindowItem{CMD_TRACE, "&Trace", "Show or hide the trace viewer\nTrace", "trace"}}) {
        QAction* a =
            MakeAction(w.id, QString::fromLatin1(w.text), QString::fromLatin1(w.prompt), QString::fromLatin1(w.icon));
        a->setCheckable(w.id != CMD_NEW_MEMORY);
        viewMenu_->addAction(a);
    }
    viewMenu_->addSeparator();
    QAction* analyser = MakeAction(CMD_ANALYSER, QStringLiteral("A&nalyser"),
                                   QStringLiteral("Show or hide the Analyser\nAnalyser"), QStringLiteral("analyser"));
    analyser->setCheckable(true);
    viewMenu_->addAction(analyser);
    for (auto [id, text, prompt] :
         {std::tuple{CMD_VIEW_COVERAGE, "Co&verage Marks",
                     "Record which code runs and mark it in the listings\nCoverage Marks"},
          std::tuple{CMD_PROFILE, "Pro&file", "Record the cycles of each function and show them\nProfile"}}) {
        QAction* a = MakeAction(id, QString::fromLatin1(text), QString::fromLatin1(prompt));
        a->setCheckable(true);
        viewMenu_->addAction(a);
    }
    toolbarsMenu_ = viewMenu_->addMenu(QStringLiteral("T&oolbars"));
    toolbarsMenu_->setObjectName(QStringLiteral("menuToolbars"));
    for (auto [id, text] : {std::pair{CMD_MAIN_TOOLBAR, "Project"}, std::pair{CMD_DEBUG_TOOLBAR, "Debug"},
                            std::pair{CMD_ANALYSER_TOOLBAR, "Analyser"}}) {
        QAction* a = MakeAction(id, QString::fromLatin1(text), QStringLiteral("Show or hide the toolbar"));
        a->setCheckable(true);
        toolbarsMenu_->addAction(a);
    }
    QAction* status =
        MakeAction(CMD_STATUS_BAR, QStringLiteral("&Status Bar"), QStringLiteral("Show or hide the status bar"));
    status->setCheckable(true);
    viewMenu_->addAction(status);

    debugMenu_ = bar->addMenu(QStringLiteral("&Debug"));
    debugMenu_->setObjectName(QStringLiteral("menuDebug"));
    debugMenu_->addAction(
        MakeAction(CMD_RUN, QStringLiteral("&Run\tF5"), QStringLiteral("Start\nStart (F5)"), QStringLiteral("run")));
    debugMenu_->addAction(MakeAction(CMD_STOP, QStringLiteral("S&top\tShift+F5"),
                                     QStringLiteral("Stop Debugging\nStop Debugging (SHIFT-F5)"),
                                     QStringLiteral("stop")));
    debugMenu_->addSeparator();
    debugMenu_->addAction(MakeAction(CMD_STEP_INTO, QStringLiteral("Step &Into\tF11"),
                                     QStringLiteral("Step Into\nStep Into (F11)"), QStringLiteral("stepinto")));
    debugMenu_->addAction(MakeAction(CMD_STEP_OVER, QStringLiteral("Step &Over\tF10"),
                                     QStringLiteral("Step Over\nStep Over (F10)"), QStringLiteral("stepover")));
    debugMenu_->addAction(MakeAction(CMD_STEP_OUT, QStringLiteral("Step O&ut\tF12"),
                                     QStringLiteral("Step Out\nStep Out (F12)"), QStringLiteral("stepout")));
    debugMenu_->addAction(MakeAction(CMD_RUN_TO_CURSOR, QStringLiteral("Run to here\tF8"),
                                     QStringLiteral("Run to Cursor\nRun to Cursor (F8)"),
                                     QStringLiteral("runtocursor")));
    debugMenu_->addSeparator();
    debugMenu_->addAction(MakeAction(CMD_RESET, QStringLiteral("R&eset"), QStringLiteral("reset the CPU\nReset"),
                                     QStringLiteral("reset")));
    debugMenu_->addAction(MakeAction(CMD_UPDATE_ALL, QStringLiteral("Update All"),
                                     QStringLiteral("Refresh every window\nUpdate All"), QStringLiteral("updateall")));
    debugMenu_->addSeparator();
    debugMenu_->addAction(
        MakeAction(CMD_SET_BREAKPOINT, QStringLiteral("Set &Breakpoint\tF9"),
                   QStringLiteral("set break at cursor position (F9)\nset break at cursor position (F9)"),
                   QStringLiteral("setbreak")));
    for (auto [id, text, prompt, icon] :
         {std::tuple{CMD_TOGGLE_TRACEPOINT, "Toggle T&racepoint\tF4", "toggels tracepoint (F4) ", "tracepoint"},
          std::tuple{CMD_TOGGLE_MEASURE_POINT, "Toggle &Measure Point\tF3", "toggels  measurepoint (F3)", "measure"},
          std::tuple{CMD_TOGGLE_STIMULATION_POINT, "Toggle &Stimulation Point", "toggels stimulation point",
                     "stimulate"}}) {
        QAction* a =
            MakeAction(id, QString::fromLatin1(text), QString::fromLatin1(prompt) + '\n' + QString::fromLatin1(prompt),
                       QString::fromLatin1(icon));
        a->setCheckable(true);
        debugMenu_->addAction(a);
    }
    debugMenu_->addAction(MakeAction(CMD_DELETE_ALL_BREAKPOINTS, QStringLiteral("&Delete all Breakpoints"),
                                     QStringLiteral("delete all breakpoints\ndelete all breakpoints"),
                                     QStringLiteral("deleteall")));
    debugMenu_->addAction(MakeAction(CMD_DEACTIVATE_ALL_BREAKPOINTS, QStringLiteral("De&activate all Breakpoints"),
                                     QStringLiteral("deactivates all breakpoints\ndeactivates all breakpoints"),
                                     QStringLiteral("deactivateall")));

    windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
    windowMenu_->setObjectName(QStringLiteral("menuWindow"));
    windowMenu_->addAction(
        MakeAction(CMD_WINDOW_CASCADE, QStringLiteral("&Cascade"), QStringLiteral("Arrange the listings overlapping")));
    windowMenu_->addAction(
        MakeAction(CMD_WINDOW_TILE, QStringLiteral("&Tile"), QStringLiteral("Arrange the listings side by side")));
    windowMenu_->addAction(
        MakeAction(CMD_WINDOW_CLOSE_ALL, QStringLiteral("Close &All"), QStringLiteral("Close every listing")));
    // The open listings follow, numbered, the active one checked.
    connect(windowMenu_, &QMenu::aboutToShow, this, &CMainFrame::ListWindows);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(MakeAction(CMD_APP_ABOUT, QStringLiteral("Inf&o about ZEMO51..."),
                               QStringLiteral("Program information and version\nAbout"), QStringLiteral("about")));

    // Buttons that share a command with a menu item under another number.
    MakeAction(CMD_WATCH_BUTTON, QStringLiteral("&Watch"), QStringLiteral("Show or hide the watch window\nWatch"),
               QStringLiteral("watch"));
    MakeAction(CMD_NEW_MEMORY_BUTTON, QStringLiteral("&Memory"), QStringLiteral("Open a new memory window\nMemory"),
               QStringLiteral("memory"));
    MakeAction(CMD_RESET_BUTTON, QStringLiteral("R&eset"), QStringLiteral("reset the CPU\nReset"),
               QStringLiteral("reset"));
    Action(CMD_WATCH_BUTTON)->setCheckable(true);
}

void CMainFrame::BuildToolBars()
{
    mainBar_ = new QToolBar(QStringLiteral("Project"), this);
    mainBar_->setObjectName(IdName(WID_MAIN_TOOLBAR));
    mainBar_->setAllowedAreas(Qt::TopToolBarArea);
    mainBar_->setIconSize(QSize(16, 16));
    for (int id : std::initializer_list<int>{CMD_FILE_OPEN, CMD_FILE_SAVE, 0, CMD_EDIT_CUT, CMD_EDIT_COPY,
                                             CMD_EDIT_PASTE, 0, CMD_PROJECT, 0, CMD_APP_ABOUT})
        id ? (void)mainBar_->addAction(Action(id)) : (void)mainBar_->addSeparator();
    addToolBar(Qt::TopToolBarArea, mainBar_);

    debugBar_ = new QToolBar(QStringLiteral("Debug"), this);
    debugBar_->setObjectName(IdName(WID_DEBUG_TOOLBAR));
    debugBar_->setIconSize(QSize(16, 16));
    commandField_ = new CommandField(debugBar_);
    QAction* slot = debugBar_->addWidget(commandField_);
    slot->setObjectName(IdName(CMD_COMMAND_PLACEHOLDER));
    for (int id : std::initializer_list<int>{0, CMD_RUN, CMD_STOP, 0, CMD_STEP_INTO, CMD_STEP_OVER, CMD_STEP_OUT,
                                             CMD_RUN_TO_CURSOR, 0, CMD_QUICK_WATCH, CMD_WATCH_BUTTON, CMD_LOCALS})
        id ? (void)debugBar_->addAction(Action(id)) : (void)debugBar_->addSeparator();
    addToolBar(Qt::BottomToolBarArea, debugBar_);

    analyserBar_ = new QToolBar(QStringLiteral("Analyser"), this);
    analyserBar_->setObjectName(IdName(WID_ANALYSER_TOOLBAR));
    analyserBar_->setIconSize(QSize(16, 16));
    for (int id : std::initializer_list<int>{CMD_ANALYSER, CMD_TRACE, CMD_CALL_STACK, CMD_REGISTER,
                                             CMD_NEW_MEMORY_BUTTON, 0, CMD_RESET_BUTTON, CMD_DELETE_ALL_BREAKPOINTS,
                                             CMD_DEACTIVATE_ALL_BREAKPOINTS, CMD_SET_BREAKPOINT, CMD_TOGGLE_TRACEPOINT,
                                             CMD_TOGGLE_MEASURE_POINT, CMD_TOGGLE_STIMULATION_POINT, CMD_UPDATE_ALL})
        id ? (void)analyserBar_->addAction(Action(id)) : (void)analyserBar_->addSeparator();
    addToolBar(Qt::BottomToolBarArea, analyserBar_);
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(IdName(WID_STATUS_BAR));
    messagePane_ = new QLabel(QStringLiteral("Ready"), bar);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    // The short prompts take what they need; the message line, whose texts
    // name files and symbols, takes the rest of the bar.
    bar->addWidget(messagePane_);
    commandMessage_ = new QLabel(bar);
    commandMessage_->setObjectName(QStringLiteral("commandMessage"));
    commandMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(commandMessage_, 1);
    const QFontMetrics metrics(bar->font());
    pcPane_ = new QLabel(bar);
    pcPane_->setObjectName(QStringLiteral("pcPane"));
    pcPane_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("PC:0x00000000  ")));
    bar->addPermanentWidget(pcPane_);
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(IdName(WID_PROGRESS));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setVisible(false);
    progress_->setFixedWidth(metrics.horizontalAdvance(QString(36, QLatin1Char('0'))));
    progress_->setMaximumHeight(metrics.height());
    bar->addPermanentWidget(progress_);
    processorPane_ = new QLabel(bar);
    processorPane_->setObjectName(QStringLiteral("processorPane"));
    processorPane_->setMinimumWidth(metrics.horizontalAdvance(QString(20, QLatin1Char('0'))));
    bar->addPermanentWidget(processorPane_);
}

void CMainFrame::ShowSessionBars(bool session)
{
    const bool changed = sessionBars_ != session;
    sessionBars_ = session;
    debugBar_->setVisible(session);
    analyserBar_->setVisible(session);
    editMenu_->menuAction()->setVisible(session);
    debugMenu_->menuAction()->setVisible(session);
    for (QAction* a : sessionOnly_)
        a->setVisible(session);
    // The main toolbar of a session (129) adds Save and the project button.
    Action(CMD_FILE_SAVE)->setVisible(session);
    for (int id : {CMD_VIEW_HLL, CMD_VIEW_MIX, CMD_VIEW_ASM, CMD_REGISTER, CMD_WATCH, CMD_LOCALS, CMD_CALL_STACK,
                   CMD_NEW_MEMORY, CMD_TRACE, CMD_ANALYSER, CMD_VIEW_COVERAGE, CMD_PROFILE})
        Action(id)->setVisible(session);
    if (changed)
        emit session ? sessionOpened() : sessionClosed();
}

void CMainFrame::SetMessagePane(const QString& text)
{
    messagePane_->setText(text);
}

QString CMainFrame::MessagePaneText() const
{
    return messagePane_->text();
}

void CMainFrame::SetCommandMessage(const QString& text)
{
    QString shown = text;
    // The batch output keeps its "***text"; the window reads better spaced.
    if (shown.startsWith(QStringLiteral("***")) && shown.size() > 3 && shown[3] != QLatin1Char(' '))
        shown.insert(3, QLatin1Char(' '));
    commandMessage_->setText(shown);
    commandMessage_->setToolTip(shown);
}

QString CMainFrame::CommandMessageText() const
{
    return commandMessage_->text();
}

void CMainFrame::SetPcPane(const QString& text)
{
    pcPane_->setText(text);
}

void CMainFrame::SetProcessorPane(const QString& text)
{
    processorPane_->setText(text);
}

void CMainFrame::SetProgress(int percent)
{
    progress_->setValue(qBound(0, percent, 100));
    // An empty bar says nothing and takes the room the message line needs.
    progress_->setVisible(progress_->value() > 0);
}

QString CMainFrame::PcPaneText() const
{
    return pcPane_->text();
}

QString CMainFrame::ProcessorPaneText() const
{
    return processorPane_->text();
}

int CMainFrame::Progress() const
{
    return progress_->value();
}

QMdiSubWindow* CMainFrame::AddChild(QWidget* view, const QString& title)
{
    QMdiSubWindow* child = mdi_->addSubWindow(view);
    child->setWindowTitle(title);
    child->setWindowIcon(AppIcon());
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->installEventFilter(this);
    if (childrenMaximized_)
        child->showMaximized();
    else {
        child->resize(mdi_->size() * 3 / 4);
        child->show();
    }
    return child;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The user's maximize or restore of a listing frame sets the preference.
    if (event->type() == QEvent::WindowStateChange && sessionBars_) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(watched))
            if (child->isVisible())
                childrenMaximized_ = child->isMaximized();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::event(QEvent* event)
{
    // A control without a prompt of its own (the plug-in's windows): the
    // prompt of its number, asked from the handler.
    if (event->type() == QEvent::StatusTip && promptSource_) {
        auto* tip = static_cast<QStatusTipEvent*>(event);
        if (tip->tip().isEmpty()) {
            for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
                const QString name = w->objectName();
                bool number = false;
                const int id = name.startsWith(QLatin1String("id")) ? name.mid(2).toInt(&number) : 0;
                if (!number)
                    continue;
                const QString prompt = promptSource_(id);
                if (!prompt.isEmpty()) {
                    statusBar()->showMessage(prompt);
                    return true;
                }
                break;
            }
        }
    }
    return QMainWindow::event(event);
}

void CMainFrame::RunCommand(int id)
{
    if (QAction* action = Action(id); action && !action->isEnabled())
        return;
    if (handler_ && handler_->HandleCommand(id))
        return;
    FrameCommand(id);
}

void CMainFrame::ListWindows()
{
    for (QAction* a : windowList_)
        delete a;
    windowList_.clear();
    const QList<QMdiSubWindow*> children = mdi_->subWindowList();
    if (children.isEmpty())
        return;
    windowList_.push_back(windowMenu_->addSeparator());
    int n = 0;
    for (QMdiSubWindow* child : children) {
        ++n;
        const QString number = n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n);
        QAction* a = windowMenu_->addAction(number + child->windowTitle());
        a->setObjectName(QStringLiteral("windowListItem"));
        a->setCheckable(true);
        a->setChecked(child == mdi_->activeSubWindow());
        QPointer<QMdiSubWindow> target(child);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) {
                if (target->isMinimized())
                    target->showNormal();
                mdi_->setActiveSubWindow(target);
            }
        });
        windowList_.push_back(a);
    }
}

// Qt's own cascade sizes the children small; here each keeps most of the
// area, stepped by a title bar, and the steps start over at the top before
// a child would leave the area.
void CMainFrame::CascadeListings()
{
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* child : mdi_->subWindowList())
        if (child->isVisible() && !child->isMinimized())
            children.push_back(child);
    if (children.isEmpty())
        return;
    const QSize area = mdi_->viewport()->size();
    const int step = std::max(20, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4);
    const int count = int(children.size());
    const QSize size(std::max(area.width() * 2 / 3, area.width() - step * (count - 1)),
                     std::max(area.height() * 2 / 3, area.height() - step * (count - 1)));
    const int steps =
        std::max(1, std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* child = children[i];
        if (child->isMaximized())
            child->showNormal();
        child->setGeometry(QRect(QPoint((i % steps) * step, (i % steps) * step), size));
        child->raise();
    }
    mdi_->setActiveSubWindow(children.back());
}

void CMainFrame::FrameCommand(int id)
{
    switch (id) {
    case CMD_APP_EXIT: close(); break;
    case CMD_APP_ABOUT: ShowAbout(); break;
    case CMD_MAIN_TOOLBAR: mainBar_->setVisible(!mainBar_->isVisible()); break;
    case CMD_DEBUG_TOOLBAR: debugBar_->setVisible(!debugBar_->isVisible()); break;
    case CMD_ANALYSER_TOOLBAR: analyserBar_->setVisible(!analyserBar_->isVisible()); break;
    case CMD_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); break;
    case CMD_WINDOW_CASCADE: CascadeListings(); break;
    case CMD_WINDOW_CLOSE_ALL: mdi_->closeAllSubWindows(); break;
    case CMD_WINDOW_TILE: mdi_->tileSubWindows(); break;
    default:
        if (id >= CMD_FILE_MRU_FIRST && id < CMD_FILE_MRU_FIRST + kRecentFiles) {
            const int index = id - CMD_FILE_MRU_FIRST;
            if (index < recent_.size() && handler_) {
                const QString path = recent_[index];
                handler_->OpenFile(path);
                // The open has said why it failed; the dead entry goes.
                if (!QFileInfo(path).isFile())
                    RemoveRecentFile(path);
            }
        }
        break;
    }
}

void CMainFrame::UpdateCommandStates()
{
    if (handler_)
        handler_->BeforeCommandUpdate();
    for (auto& [id, action] : actions_) {
        std::optional<CommandState> state = handler_ ? handler_->StateOf(id) : std::nullopt;
        if (!state) {
            switch (id) {
            case CMD_MAIN_TOOLBAR: state = CommandState{true, mainBar_->isVisible()}; break;
            case CMD_DEBUG_TOOLBAR: state = CommandState{sessionBars_, debugBar_->isVisible()}; break;
            case CMD_ANALYSER_TOOLBAR: state = CommandState{sessionBars_, analyserBar_->isVisible()}; break;
            case CMD_STATUS_BAR: state = CommandState{true, statusBar()->isVisible()}; break;
            default: state = CommandState{true, false}; break;
            }
        }
        if (action->isEnabled() != state->enabled)
            action->setEnabled(state->enabled);
        if (action->isCheckable() && action->isChecked() != state->checked)
            action->setChecked(state->checked);
    }
    const bool running = handler_ && handler_->StateOf(CMD_RUN) && !handler_->StateOf(CMD_RUN)->enabled && sessionBars_;
    if (running != running_) {
        running_ = running;
        emit runStateChanged(running);
    }
}

void CMainFrame::UpdateAll()
{
    emit refreshAll();
}

void CMainFrame::AddRecentFile(const QString& path)
{
    // Absolute, so that the entry still opens when zemo starts elsewhere.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    ChangeRecentFiles([&](QStringList& list) {
        list.removeAll(absolute);
        list.prepend(absolute);
    });
}

void CMainFrame::RemoveRecentFile(const QString& path)
{
    ChangeRecentFiles([&](QStringList& list) { list.removeAll(path); });
}

void CMainFrame::RebuildRecentMenu()
{
    for (int i = 0; i < kRecentFiles; ++i) {
        if (QAction* old = Action(CMD_FILE_MRU_FIRST + i)) {
            actions_.erase(CMD_FILE_MRU_FIRST + i);
            old->deleteLater();
        }
    }
    recentMenu_->clear();
    for (int i = 0; i < recent_.size(); ++i) {
        QAction* a = MakeAction(CMD_FILE_MRU_FIRST + i, QStringLiteral("&%1 %2").arg(i + 1).arg(recent_[i]),
                                QStringLiteral("Open this file"));
        recentMenu_->addAction(a);
    }
    recentMenu_->setEnabled(!recent_.isEmpty());
}

namespace {

QStringList RecentFilesOf(const ProfileDocument& settings)
{
    QStringList list;
    for (int i = 1; i <= kRecentFiles; ++i) {
        const std::string value = ProfileDocumentString(settings, kRecentSection, "File" + std::to_string(i));
        if (!value.empty() && !list.contains(QString::fromStdString(value)))
            list << QString::fromStdString(value);
    }
    return list;
}

}  // namespace

void CMainFrame::LoadRecentFiles()
{
    ScopedProfileSelection settings(SettingsFilePath());
    recent_ = RecentFilesOf(ReadProfileInForce());
    RebuildRecentMenu();
}

void CMainFrame::ChangeRecentFiles(const std::function<void(QStringList&)>& change)
{
    // The list on disk is the one to change: other running instances write
    // theirs there too, and the last one to write must not drop their entries.
    ScopedProfileSelection settings(SettingsFilePath());
    QStringList list = recent_;
    const bool written = ReplaceProfileInForce([&](ProfileDocument& document) {
        list = RecentFilesOf(document);
        change(list);
        while (list.size() > kRecentFiles)
            list.removeLast();
        for (int i = 1; i <= kRecentFiles; ++i) {
            const std::string key = "File" + std::to_string(i);
            if (i <= list.size())
                document.Set(kRecentSection, key, list[i - 1].toStdString());
            else
                document.EraseKey(kRecentSection, key);
        }
    });
    if (!written) {
        // A settings file that cannot be written still gets the change for
        // this run.
        list = recent_;
        change(list);
        while (list.size() > kRecentFiles)
            list.removeLast();
    }
    recent_ = list;
    RebuildRecentMenu();
}

void CMainFrame::ShowAbout()
{
    if (handler_)
        handler_->HandleCommand(CMD_APP_ABOUT);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls.front().toLocalFile();
    // Opened once the drop has finished, so a message box does not block
    // the drag source.
    QTimer::singleShot(0, this, [this, path] {
        if (handler_)
            handler_->OpenFile(path);
    });
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (handler_)
        handler_->HandleCommand(CMD_FILE_CLOSE);
    event->accept();
}
