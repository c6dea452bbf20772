// The session document: one loaded program under debug, with its processor,
// its debug information and its workspace. At most one exists at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BreakpointRules.h"
#include "ProcessorEdit.h"
#include "SessionEvents.h"
#include "SessionFrame.h"
#include "SessionPaths.h"
#include "common/Processor.h"

class DebugDatabase;
class ProcessorBinding;

// The single points of a session (breakpoints live only as processor flags).
struct Tracepoint {
    bool set = false;
    uint32_t address = 0;
    int row = -1;  // where the point was shown, so its row can be redrawn
    std::vector<std::string> expressions;
};

struct StimulationPoint {
    bool set = false;
    uint32_t address = 0;
    int row = -1;
};

// The measure point, in two parts that belong to different threads. The
// session's fields (set, measuringOn, address, row) are read and written only
// on the thread that owns the session, so the windows and commands may read
// them during a run. The statistics record is the processor's: it writes the
// passes and times there while it measures and finds its mark through the
// record's address, so during a run only edits applied by the run's worker
// touch it (PlaceInProcessor), and the owning thread reads it only while the
// processor is stopped.
struct MeasurePoint {
    bool set = false;
    bool measuringOn = false;  // the Analyser's "measure point ON" box
    uint32_t address = 0;
    int row = -1;
    RunStatistics statistics{0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0};

    bool MeasuringOn() const { return measuringOn; }
    bool Set() const { return set; }
    void ResetStatistics()
    {
        statistics.count = 0;
        statistics.total = 0;
        statistics.total64 = 0;
        statistics.minimum = 0xFFFFFFFFu;
        statistics.maximum = 0;
    }
    // The change of the processor's side that follows a change of the
    // session's fields: the old mark goes, the record takes the session's
    // address (statistics reset when asked) and the processor measures there
    // when measure is true. The address is taken now, so a later change of
    // the session's fields cannot reach an edit still waiting for the run.
    ProcessorEdit PlaceInProcessor(bool measure, bool resetStatistics);
};

inline constexpr const char* kHexAfterObjectText = "You can't load the hexfile after the object file !";
inline constexpr const char* kNoObjectInformationText = "This file contain no valid object information!";

class CVARNODoc {
public:
    CVARNODoc(SessionPaths& paths, ProcessorBinding& binding, DebugDatabase& database, SessionFrame& frame);
    CVARNODoc(const CVARNODoc&) = delete;
    CVARNODoc& operator=(const CVARNODoc&) = delete;

    // The workspace behind the session; null until one is attached.
    void SetWorkspaceStore(WorkspaceStore* store) { workspace_ = store; }
    // Called first when a session closes: ends a run in progress and waits
    // for its worker.
    void SetRunStopper(void (*stop)(void*), void* context)
    {
        stopRun_ = stop;
        stopContext_ = context;
    }

    // The session's run control: where changes to the processor go that may
    // come during a run, and whether a run holds the processor (a run goes on
    // and its worker does not wait for this thread). Without one, edits are
    // applied at once and the processor is always stopped.
    void SetRunGuard(std::function<bool(CProcessor&, const ProcessorEdit&)> editor,
                     std::function<bool()> runHoldsProcessor)
    {
        editor_ = std::move(editor);
        runHoldsProcessor_ = std::move(runHoldsProcessor);
    }
    // A code-point or memory change of a command: applied now while no run
    // is going on, else by the run's worker between two instructions.
    // Nothing happens without a processor. True when the edit was applied
    // before this returned: only then may this thread read what it wrote.
    bool EditProcessor(const ProcessorEdit& edit);
    // The processor while no run goes on; none while one does or no
    // processor is bound.
    std::optional<StoppedProcessor> WhenStopped() const;
    // A processor is bound, stopped or not.
    bool HasProcessor() const;
    // A run holds the bound processor: WhenStopped gives none.
    bool RunHoldsProcessor() const { return HasProcessor() && runHoldsProcessor_ && runHoldsProcessor_(); }

    // Opening and closing a session.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open_; }

    // Brings the code at an address into view.
    bool ShowLocation(uint32_t address, bool select, bool mark = false);

    // The view-mode commands HLL, MIX and ASM and their
    // menu state.
    void SetViewMode(int mode);
    struct CommandState {
        bool enabled;
        bool checked;
    };
    CommandState ViewModeState(int mode, bool running) const;

    // Save: the workspace beside the opened file.
    bool Save();

    DebugDatabase& Database() const { return database_; }
    SessionFrame& Frame() const { return frame_; }
    // The session's event stream (see SessionEvents.h).
    SessionEvents& Events() { return events_; }
    // The command box's text; a message in it also goes to the event stream.
    void SetCommandBoxText(const std::string& text);
    SessionPaths& Paths() const { return paths_; }
    ProcessorBinding& Binding() const { return binding_; }
    const std::string& DocumentPath() const { return documentPath_; }

    // The processor's stop when SP wraps to 00H: on by default, off for
    // programs that wrap it on purpose. False (and nothing changed) when the
    // processor library cannot turn it off.
    bool SetStackOverflowStop(bool on);
    bool StackOverflowStop() const { return stackOverflowStop_; }

    // Session state.
    bool hexLoaded = false;
    int newViewMode = VM_HLL;
    int chosenMode = VM_ASM;  // which of ASM, MIX and HLL the View menu shows as chosen
    Tracepoint tracepoint;
    StimulationPoint stimulationPoint;
    MeasurePoint measurePoint;
    // The conditions, hit counts and logpoints of the code breakpoints.
    BreakpointRules breakRules;
    uint32_t currentLocation = 0;

private:
    bool OpenHexSession(const std::string& path, size_t marker);
    bool OpenObjectSession(const std::string& path);
    // The bound processor, stopped; none when none could be bound.
    std::optional<StoppedProcessor> BindProcessorFromWorkspace();
    bool HasProgramModule() const;
    void InitProcessor(const StoppedProcessor& processor);
    void FinishOpen(const std::string& path, const StoppedProcessor& processor);
    void OpenFirstListing(const StoppedProcessor& processor);
    bool Fail();
    void ResetFields();

    SessionPaths& paths_;
    ProcessorBinding& binding_;
    DebugDatabase& database_;
    SessionFrame& frame_;
    SessionEvents events_;
    std::function<bool(CProcessor&, const ProcessorEdit&)> editor_;
    std::function<bool()> runHoldsProcessor_;
    WorkspaceStore* workspace_ = nullptr;
    void (*stopRun_)(void*) = nullptr;
    void* stopContext_ = nullptr;
    std::string documentPath_;
    bool open_ = false;
    bool stackOverflowStop_ = true;
};
