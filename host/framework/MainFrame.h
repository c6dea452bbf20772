// The main window "ZEMO-51": the listings in a multiple-document area, the
// docking debug windows, the main, Debug and Analyser toolbars, the menus
// and the status bar with its four panes.
//
// Commands reach the session through CommandHandler; every command's enable
// and check state is asked from it by one update run from a short timer of
// the event loop, where the end of a run is handled too.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <optional>
#include <vector>

#include "framework/DockRegistry.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QTimer;
class QToolBar;
class CommandField;

struct CommandState {
    bool enabled = true;
    bool checked = false;
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // True when the command was taken.
    virtual bool HandleCommand(int id) = 0;
    // The state of a command; none leaves the frame's own default.
    virtual std::optional<CommandState> StateOf(int id) = 0;
    // Called first by every command-state update.
    virtual void BeforeCommandUpdate() {}
    // A file dropped on the window, given on the command line or chosen
    // from the recent-file list.
    virtual void OpenFile(const QString& path) = 0;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    void SetCommandHandler(CommandHandler* handler) { handler_ = handler; }

    QMdiArea* Mdi() const { return mdi_; }
    DockRegistry& Docks() { return docks_; }
    // The action of a command number; null when the frame has none.
    QAction* Action(int id) const;
    // Runs a command as its menu item would.
    void RunCommand(int id);

    QMenu* FileMenu() const { return fileMenu_; }
    QMenu* EditMenu() const { return editMenu_; }
    QMenu* ViewMenu() const { return viewMenu_; }
    QMenu* DebugMenu() const { return debugMenu_; }
    QToolBar* MainToolBar() const { return mainBar_; }
    QToolBar* DebugToolBar() const { return debugBar_; }
    QToolBar* AnalyserToolBar() const { return analyserBar_; }
    CommandField* CommandBox() const { return commandField_; }

    // The toolbars and menus of a session (resource 129) or of none (128).
    void ShowSessionBars(bool session);
    bool SessionBarsShown() const { return sessionBars_; }

    // Status bar panes.
    void SetPcPane(const QString& text);
    // The message pane's standing text (prompts cover it for a moment).
    void SetMessagePane(const QString& text);
    QString MessagePaneText() const;
    // The message line: what the last command (or a window) had to say, with
    // "***" texts shown as "*** text". Empty clears it.
    void SetCommandMessage(const QString& text);
    QString CommandMessageText() const;
    void SetProcessorPane(const QString& text);
    void SetProgress(int percent);
    QString PcPaneText() const;
    QString ProcessorPaneText() const;
    int Progress() const;

    // The preference for maximized listing frames; follows the user's last
    // maximize or restore of one.
    bool ChildrenMaximized() const { return childrenMaximized_; }
    void SetChildrenMaximized(bool maximized) { childrenMaximized_ = maximized; }
    // Adds a listing frame to the document area, maximized when preferred.
    QMdiSubWindow* AddChild(QWidget* view, const QString& title);

    // The recent-file list of four, kept in the settings file.
    // The list is the settings file's, shared by every running instance:
    // each change reads it, changes it and writes it back in one step.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);
    QStringList RecentFiles() const { return recent_; }

    // Runs the enable and check update of every command now.
    void UpdateCommandStates();
    // The one refresh of the debug windows after a stop.
    void UpdateAll();

    // The status-bar prompt of a command: the action's own, else asked from
    // the handler (plug-in windows).
    void SetPromptSource(std::function<QString(int)> source) { promptSource_ = std::move(source); }

signals:
    void refreshAll();
    void runStateChanged(bool running);
    void sessionOpened();
    void sessionClosed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text, const QString& prompt, const QString& iconName = {});
    void BuildMenus();
    void BuildToolBars();
    void BuildStatusBar();
    void FrameCommand(int id);
    void RebuildRecentMenu();
    void LoadRecentFiles();
    void ChangeRecentFiles(const std::function<void(QStringList&)>& change);
    void ShowAbout();

    CommandHandler* handler_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    DockRegistry docks_;
    std::map<int, QAction*> actions_;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* debugMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    std::vector<QAction*> windowList_;  // the separator and the listed windows
    void ListWindows();
    void CascadeListings();
    QMenu* recentMenu_ = nullptr;
    QMenu* toolbarsMenu_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    QToolBar* debugBar_ = nullptr;
    QToolBar* analyserBar_ = nullptr;
    CommandField* commandField_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* commandMessage_ = nullptr;
    QLabel* pcPane_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* processorPane_ = nullptr;
    QTimer* updateTimer_ = nullptr;
    std::vector<QAction*> sessionOnly_;
    QStringList recent_;
    bool sessionBars_ = false;
    bool childrenMaximized_ = true;
    bool running_ = false;
    std::function<QString(int)> promptSource_;
};
