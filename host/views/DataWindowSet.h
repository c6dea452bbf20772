// The data windows of the main window's docks: created by the "w." commands
// and the View menu while a session is open, refreshed by UpdateAll, seen by
// the workspace with their docking and sizes, and closed with the session.
// The desktop hands the set itself to what needs these windows: the code-
// point commands and the Breakpoints dialog (CodePointDisplay), and its own
// command windows and workspace windows for their parts.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CodePointCommands.h"
#include "app/CommandInterpreter.h"
#include "app/Workspace.h"
#include "views/DataSource.h"

class Analyser;
class AnalyserWindow;
class AppMessages;
class LocalsWindow;
class MemoryWindow;
class MemoryWindows;
class QDockWidget;
class QMainWindow;
class QuickWatchDialog;
class RegisterWindow;
class TraceViewer;
class WatchList;
class WatchWindow;

class DataWindowSet : public QObject, public CodePointDisplay {
    Q_OBJECT

public:
    // Puts a window into a new dock bar named after its control id, allowed
    // on those sides, not yet placed (MakeBar when the frame has no dock
    // registry of its own).
    using BarMaker = std::function<QDockWidget*(QWidget* content, int id, Qt::DockWidgetAreas sides)>;

    // analyser: the session's; tracePath: the trace file the viewer reads.
    DataWindowSet(QMainWindow& main, const DataSource& source, AppMessages& messages, Analyser& analyser,
                  std::string tracePath, BarMaker makeBar = {});
    ~DataWindowSet() override;

    // The window commands ("w.a", "w.l", "w.r", "w.t", "w.w", "w.m"): the
    // window is made the first time; without a placement it floats at its
    // default place, with one its saved docking and sizes are applied.
    void ShowAnalyser(const WindowPlacement* placement);
    void ShowLocals(const WindowPlacement* placement);
    void ShowRegisters(const WindowPlacement* placement);
    void ShowTrace(const WindowPlacement* placement);
    bool ShowWatch(const WindowPlacement* placement);
    void AddWatch(const std::string& expression, int format);
    std::vector<int> MemoryWindowIds() const;
    void CreateMemoryWindow(int id, int format, const std::string& addressText, const WindowPlacement* placement);
    // The View menu's "&Memory" and its toolbar button.
    void NewMemoryWindowFromMenu();
    // The View menu's toggles (171, 175, 191, 185, 186): made with their
    // command the first time, shown or hidden afterwards.
    void ToggleRegisters();
    void ToggleWatch();
    void ToggleLocals();
    void ToggleAnalyser();
    void ToggleTrace();
    bool Visible(int barId) const;

    // Quick Watch on an expression, modal.
    void QuickWatch(const std::string& expression);

    // UpdateAll: hidden memory windows are destroyed, the visible windows
    // refreshed (nothing is read during a run).
    void UpdateAll();
    // The session closes: every window goes with its bar.
    void CloseAll();
    // The trace viewer reads the log again, when it is visible.
    void ReloadTraceViewer();

    // --- CodePointDisplay: the marks of the memory windows and the
    // Analyser's measurement follow a code-point change; the listings are
    // told by codeAddressChanged.
    void RedrawAddress(uint32_t address) override { emit codeAddressChanged(address); }
    void RefreshMemoryWindows() override;
    bool AnalyserVisible() override;
    void UpdateAnalyserMeasure() override;
    void UpdateAnalyserStimulation() override;
    // The memory-command state update: hidden memory windows go.
    void DropHiddenMemoryWindows();

    // The workspace's view of these windows.
    void AppendWorkspaceWindows(std::vector<WorkspaceWindow>& windows) const;
    void CloseHiddenWindow(const WorkspaceWindow& window);
    std::vector<WorkspaceWatchRow> WatchRows() const;
    std::string AnalyserClockText() const;
    std::string AnalyserStimulationFile() const;
    void SetAnalyserClockText(const std::string& text);
    void SetAnalyserStimulationFile(const std::string& path);

    WatchWindow* Watch() const { return watch_; }
    LocalsWindow* Locals() const { return locals_; }
    RegisterWindow* Registers() const { return registers_; }
    TraceViewer* Trace() const { return trace_; }
    AnalyserWindow* AnalyserBar() const { return analyserWindow_; }
    MemoryWindows& Memory() { return *memory_; }
    QDockWidget* BarOf(QWidget* content) const;

signals:
    // A window wrote memory or registers: the frame runs UpdateAll.
    void updateAllRequested();
    // A code point at the address changed: the listings redraw its rows.
    void codeAddressChanged(uint32_t address);

private:
    QDockWidget* Bar(QWidget* content, int id, bool allSides);
    void Place(QWidget* content, const WindowPlacement* placement, bool created);
    void Toggle(QWidget* content, void (DataWindowSet::*show)(const WindowPlacement*));

    QMainWindow& main_;
    BarMaker makeBar_;
    const DataSource& source_;
    AppMessages& messages_;
    Analyser& analyser_;
    std::string tracePath_;
    std::unique_ptr<WatchList> watchList_;
    WatchWindow* watch_ = nullptr;
    LocalsWindow* locals_ = nullptr;
    RegisterWindow* registers_ = nullptr;
    TraceViewer* trace_ = nullptr;
    AnalyserWindow* analyserWindow_ = nullptr;
    QuickWatchDialog* quickWatch_ = nullptr;
    std::unique_ptr<MemoryWindows> memory_;
};
