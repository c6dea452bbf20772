// The workspace file: a session's whole setup kept between runs (program
// files, processor library, main window, the open debug windows with their
// docking, watches, breakpoints, memory configuration, tracepoint, measure
// point, stimulation and clock). Most of it is stored as command lines that
// the restore replays; the windows answer through WorkspaceWindows, which the
// GUI implements with widgets and the batch mode without a display.
#pragma once

#include "app/CommandInterpreter.h"
#include "app/ProcessorBinding.h"
#include "app/SessionFrame.h"  // WorkspaceStore
#include "app/WindowPlacement.h"
#include "common/StoppedProcessor.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CVARNODoc;
class CProcessor;
class ProfileDocument;

// Where the restore replays its command lines.
class WorkspaceCommandSink {
public:
    virtual ~WorkspaceCommandSink() = default;
    virtual void Interpret(const std::string& text, const WindowPlacement* placement) = 0;
};

// The session's own interpreter as the sink.
class InterpreterWorkspaceSink : public WorkspaceCommandSink {
public:
    explicit InterpreterWorkspaceSink(CommandInterpreter& interpreter) : interpreter_(interpreter) {}
    void Interpret(const std::string& text, const WindowPlacement* placement) override
    {
        interpreter_.InterpretCommand(text, placement);
    }

private:
    CommandInterpreter& interpreter_;
};

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// In the order in which the windows are numbered in the file.
enum class WorkspaceWindowKind { Plugin, Project, Watch, Locals, CallStack, Registers, Analyser, Trace, Memory };

// One debug window that exists.
struct WorkspaceWindow {
    WorkspaceWindowKind kind = WorkspaceWindowKind::Project;
    bool visible = false;
    int id = 0;                 // plug-in windows: the record's id; memory windows: the window number
    int pluginKind = 0;         // plug-in windows: 1 plain dialog bar, 2 sizeable dialog bar
    BarSizes bar;               // sizeable windows
    int firstColumnWidth = -1;  // watch and locals windows
    int memoryFormat = 1;       // memory windows: the display code (1, 2, 4, 8, 16, 32)
    std::string addressText;    // memory windows: the address expression as typed
};

struct WorkspaceWatchRow {
    std::string expression;
    int format = 2;  // the watch window's display code: 1 decimal, 2 hexadecimal, 4 binary
};

// The window framework's dock state: one record per bar (debug windows,
// toolbars) and per dock side of the main frame.
struct DockBarState {
    int barId = 0;
    bool visible = true;
    bool horizontal = false;
    bool floating = false;
    bool dockSide = false;  // a dock side of the frame: bars lists what is docked in it
    int mruDockId = 0;      // the dock side the bar was last docked in
    int mruDockLeft = -1;
    int mruDockTop = -1;
    int mruDockRight = -1;
    int mruDockBottom = -1;
    int mruFloatX = -1;
    int mruFloatY = -1;
    int xPos = -1;
    int yPos = -1;
    // Dock sides only: bar ids in order; 0 separates rows, an id plus
    // kHiddenBarPlaceholder keeps the place of a hidden bar.
    std::vector<int> bars;

    bool operator==(const DockBarState&) const = default;
};

inline constexpr int kHiddenBarPlaceholder = 0x10000;

struct DockState {
    std::vector<DockBarState> bars;
    // What the GUI's own dock framework needs beyond the records above (one
    // line of text, such as an encoded saved state); empty when none.
    std::string frameState;

    bool operator==(const DockState&) const = default;
};

// A hidden bar's placeholder stays only in the dock side the bar was last
// docked in; repeated ids keep their first place only; trailing zeros go.
void RepairDockState(DockState& state);

// The dock state under the section prefix "CtrlBars". put writes one value.
using ProfilePut = std::function<bool(const std::string& section, const std::string& key, const std::string& value)>;
void WriteDockState(const DockState& state, const ProfilePut& put);
DockState ReadDockState(const ProfileDocument& file);

// The debug windows and the main window as the workspace sees them, when
// it stores and restores. A front end overrides what it has; the defaults
// are a front end without windows: no main window to place, no debug
// windows, no watches, no dock state, the Analyser's fields left alone.
class WorkspaceWindows {
public:
    virtual ~WorkspaceWindows() = default;

    // Main window.
    virtual void RecalcLayout() {}
    virtual bool MainWindowMaximized() { return false; }
    virtual ScreenRect MainWindowRect() { return {}; }
    virtual void ShowMainWindowMaximized() {}
    // Moves the main window there, or only shows it when it is there already.
    virtual void PlaceMainWindow(const ScreenRect&) {}

    // Every debug window that exists: plug-in windows in record order,
    // memory windows in list order (the kinds may come in any order).
    virtual std::vector<WorkspaceWindow> Windows() { return {}; }
    // A hidden window at store time: closed (plug-in windows and the trace
    // window destroyed), so it is not restored.
    virtual void CloseHiddenWindow(const WorkspaceWindow&) {}
    // The watch window's top-level rows in order, without the empty input
    // row and without expanded member rows.
    virtual std::vector<WorkspaceWatchRow> WatchRows() { return {}; }

    // The Analyser window.
    virtual std::string AnalyserClockText() { return {}; }
    virtual std::string AnalyserStimulationFile() { return {}; }
    // Sets the clock field and updates the time display.
    virtual void SetAnalyserClockText(const std::string&) {}
    virtual void SetAnalyserStimulationFile(const std::string&) {}

    // The main frame's dock state.
    virtual DockState SaveDockState() { return {}; }
    virtual void ApplyDockState(const DockState&) {}
};

// What the workspace uses of the bound plug-in. Taken from the session's
// binding unless a host that wraps the plug-in puts its own in place.
struct WorkspacePlugin {
    // None while a run holds the processor or none is bound.
    std::optional<StoppedProcessor> processor;
    std::string libraryPath;
    WorkspaceFileFn loadWorkspaceFile = nullptr;
};

class Workspace : public WorkspaceStore {
public:
    Workspace(CVARNODoc& document, WorkspaceWindows& windows, WorkspaceCommandSink& commands);

    // Reads the workspace back: windows first, their docking afterwards, then
    // the code points and the memory configuration. A workspace without
    // program changes nothing; without "MainWnd" the main window stays
    // where it is and the rest is restored.
    void Restore(const std::string& workspacePath) override;
    // Writes the setup whole into a new file that replaces the old one in
    // one step; false (the old file untouched) when it cannot be written.
    bool Store(const std::string& workspacePath) override;

    void UsePlugin(std::optional<WorkspacePlugin> plugin) { plugin_ = std::move(plugin); }

private:
    WorkspacePlugin Plugin() const;
    void StoreWindows();
    void StoreCodePoints(const std::optional<StoppedProcessor>& processor);
    void StoreBreakRules(const std::set<uint32_t>& stored);
    void RestoreWindows(const ProfileDocument& file);

    CVARNODoc& document_;
    WorkspaceWindows& windows_;
    WorkspaceCommandSink& commands_;
    std::optional<WorkspacePlugin> plugin_;
};
