// The Analyser bar without its widgets: the CPU clock and the times derived
// from the cycle counter, the measure-point statistics, the trace switch and
// the stimulation of the program from a file of command lines.
//
// The widget renders AnalyserControls and forwards the user's actions to the
// operations here. Everything runs on the thread that owns the session; the
// one exception, the stimulation request of the run thread, goes through
// StimulationHandOff.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "SimulatedClock.h"

class AppMessages;
class CVARNODoc;
class StimulationHandOff;
class TraceLog;
struct StimulationRequestSlot;

inline constexpr float kDefaultClockMHz = 16.0f;
inline constexpr const char* kDefaultClockText = "16";

// Texts of the bar (string resources 61559 to 61571 and the dialogs).
inline constexpr const char* kActualMeasurePointText = "actual measure point at";
// What a measure is, beside the measure text: the processor restarts the
// counter only at breakpoints, so without one before the measure point each
// measure is the time since the run started.
inline constexpr const char* kMeasureStartHintText =
    "Measured from the last breakpoint or disabled breakpoint passed to the measure point. "
    "Mark the start with \"Measure Start Here\" in the listing's context menu or with m.s ADDRESS.";
inline constexpr const char* kNoMeasurePointText = "There is no measure point defined ! (F3 in code window)";
inline constexpr const char* kMeasurePointNotReachedText = "The measure point wasn't reached till now !";
inline constexpr const char* kNumberOfMeasuresText = "number of measures";
inline constexpr const char* kMinimalRuntimeText = "minimal runtime";
inline constexpr const char* kAverageRuntimeText = "average runtime";
inline constexpr const char* kMaximalRuntimeText = "maximal runtime";
inline constexpr const char* kNoTracepointText = "It's no tracepoint defined.(F4 in code window)!";
inline constexpr const char* kTraceEnabledCaption = "TRACE-Enabled";
inline constexpr const char* kCantOpenFileText = "Can't open this file!";
inline constexpr const char* kStimulationDefaultExtension = "stm";
inline constexpr const char* kStimulationFileFilter = "Stimulation Files (*.stm)|*.stm|All Files (*.*)|*.*||";

// A stimulation line is a few commands; a longer one (a file that never ends
// a line) is refused rather than read into memory.
inline constexpr size_t kMaxStimulationLineLength = 64 * 1024;

// The clock field is read up to this many characters.
inline constexpr size_t kClockFieldLength = 15;

// A count of oscillator periods as time at the clock (MHz), in single
// precision: "%01.2fus" below 1 ms, "%01.3fms" below 1 s, else "%01.3fs".
std::string CyclesToTimeText(uint64_t periods, float clockMHz);
// "cycles=N time=T": the count and its time at the clock, for the batch
// mode's and the debug console's "cycles".
std::string CyclesReport(uint64_t periods, float clockMHz);

// The clock field's text as a clock in MHz: what "%f" reads from its first 15
// characters. None when nothing reads, and also for a clock that is not a
// positive finite number, which would turn every time into "inf" or "nan".
std::optional<float> ParseClockText(const std::string& text);

// What the Analyser needs of the windows around it. Only Messages() must be
// answered; without dialogs the defaults choose no file and edit nothing.
class AnalyserHost {
public:
    virtual ~AnalyserHost() = default;
    virtual AppMessages& Messages() = 0;
    // The open-file dialog for a stimulation file (default extension
    // kStimulationDefaultExtension, filter kStimulationFileFilter); none on
    // Cancel.
    virtual std::optional<std::string> ChooseStimulationFile() { return std::nullopt; }
    // The modal Tracepoint-Edit dialog on the session's tracepoint.
    virtual void EditTracepoint() {}
    // The trace viewer reads the log again, when it is visible.
    virtual void ReloadTraceViewer() {}
    // Whole seconds of the wall clock.
    virtual int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }
};

// Where the commands of a stimulation line go: the session's command
// interpreter, one command at a time, without a window placement.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    virtual void InterpretCommand(const std::string& command) = 0;
};

// The state of the bar's controls, as the widget shows them.
struct AnalyserControls {
    std::string clockText = kDefaultClockText;
    std::string realRuntimeText = "0";
    std::string simulationTimeText = "0";
    bool autostartChecked = false;
    bool autostartEnabled = true;
    bool measureOnChecked = false;
    std::string measureText;
    bool traceChecked = false;
    bool traceModesEnabled = false;  // the assembler and watch trace choices
    bool watchTraceChosen = false;   // else the assembler trace
    bool stimulationChecked = false;
    std::string stimulationPath;
    bool stimulationPathEnabled = true;
};

class Analyser {
public:
    Analyser(CVARNODoc& document, TraceLog& trace, AnalyserHost& host, CommandSink& commands);
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    // The window is made once per session, at its first use; the controls
    // get their initial texts, the stimulation path stays in its field.
    void Create();
    bool Exists() const { return created_; }
    // Session close, after the workspace has been stored: a running trace
    // is stopped, the file is closed, and the next use makes the window anew.
    void Destroy();
    void SetVisible(bool visible) { visible_ = visible; }
    bool Visible() const { return created_ && visible_; }
    // "Dock": the check mark, and its toggle.
    bool DockingEnabled() const { return dockingEnabled_; }
    void ToggleDocking() { dockingEnabled_ = !dockingEnabled_; }

    const AnalyserControls& Controls() const { return controls_; }
    float Clock() const { return clock_; }
    // The session's 64-bit time of the processor's counter; without one the
    // counter's 32 bits are shown.
    void SetSimulatedClock(SimulatedClock* clock) { simulatedClock_ = clock; }
    int64_t StartTime() const { return startTime_; }
    bool TraceEnabled() const { return traceEnabled_; }
    bool StimulationFileOpen() const { return stimulationFile_.is_open(); }
    // The hand-off is told whether a step would do anything, so that a pass
    // of the stimulation point costs a run nothing while no file is open.
    void UseHandOff(StimulationHandOff* handOff);

    // Typing into the two edit fields.
    void SetClockText(const std::string& text) { controls_.clockText = text; }
    void SetStimulationPath(const std::string& path) { controls_.stimulationPath = path; }

    // Refreshes the two times, the trace box and, when measuring, the
    // measure text. Does nothing while the window does not exist.
    void UpdateTimeDisplay();
    // Return in the clock field.
    void ClockReturn();
    // Reset and whether it is enabled (the counter as last shown is not 0; the
    // processor is not read, so the state may be asked during a run).
    void ResetCounter();
    bool ResetEnabled() const { return shownCounter_ != 0; }
    // Before every Run, Run to Cursor and step.
    void RunStartHook();

    void SetAutostart(bool checked);
    void SetMeasureOn(bool checked);
    // The measure text for the session's measure point, at the current clock.
    std::string MeasureText();
    void UpdateMeasureText() { controls_.measureText = MeasureText(); }

    // False, and nothing changed, while a run holds the processor.
    bool SetTraceEnabled(bool checked);
    void ChooseTraceMode(bool watchTrace);  // else the assembler trace

    void SetStimulationOn(bool checked);
    // The stimulation step, on the thread that owns the session: the next
    // line of the file (from its start again after the last), each
    // comma-separated piece handed on as it stands. A line longer than
    // kMaxStimulationLineLength is reported with its number and switches the
    // stimulation off.
    void StimulationStep();

private:
    void WarnWithoutTracepoint();
    void PublishStepsWanted();
    uint32_t CodeLimit() const;

    CVARNODoc& document_;
    TraceLog& trace_;
    AnalyserHost& host_;
    CommandSink& commands_;

    AnalyserControls controls_;
    bool created_ = false;
    bool visible_ = false;
    bool dockingEnabled_ = true;
    float clock_ = kDefaultClockMHz;
    int64_t startTime_ = 0;  // 0: none
    int64_t currentTime_ = 0;
    uint64_t shownCounter_ = 0;
    SimulatedClock* simulatedClock_ = nullptr;
    uint64_t Cycles(CProcessor& processor) const;
    bool traceEnabled_ = false;
    std::ifstream stimulationFile_;
    int stimulationLine_ = 0;  // lines read since the file's start
    StimulationHandOff* handOff_ = nullptr;
};

// The blocking hand-off of the stimulation request. The run thread asks with
// Request and waits; the thread that owns the session carries the step out
// with Serve or WaitAndServe and releases it. Requests are answered at once,
// without the step, while nobody serves: before StartServing and after
// StopServing, which a closing session calls so that a run thread waiting
// for its step is let go.
//
// A session without windows may have the step carried out on the requesting
// thread itself (StimulationServer::Requester): the owner thread does not
// touch the session during a run then (the batch mode waits for its end), so
// the run thread may, as the owner would while it waits; a pass costs no
// thread switch.
enum class StimulationServer { Owner, Requester };

// Keeps the steps the run thread carries out itself apart from what a front
// end's thread does with the session meanwhile (the debug adapter answers
// requests during a run): while the gate is closed, a step waits.
class StimulationGate {
public:
    // The front end's thread, around its work: waits for a step under way.
    void Close();
    void Open();
    // The run thread: false (no step) when abandon says so while it waits,
    // as when the run is being stopped by the thread that holds the gate.
    bool Enter(const std::function<bool()>& abandon);
    void Leave();

    class Closed {
    public:
        explicit Closed(StimulationGate& gate) : gate_(gate) { gate_.Close(); }
        ~Closed() { gate_.Open(); }
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;

    private:
        StimulationGate& gate_;
    };

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool stepping_ = false;
};

class StimulationHandOff {
public:
    // On the owner thread. step carries out one stimulation step; wake (may
    // be empty) is called on the requesting thread after each request, so
    // that the owner can be told (the GUI posts its event from it).
    // With StimulationServer::Requester, a gate (may be null) keeps the steps
    // apart from the owner's work, and abandon tells a step waiting at it
    // that the run ends.
    void StartServing(std::function<void()> step, std::function<void()> wake = {},
                      StimulationServer server = StimulationServer::Owner, StimulationGate* gate = nullptr,
                      std::function<bool()> abandon = {});
    // While false, Request returns false at once without the step: a step
    // would do nothing (no stimulation file is open). True until told.
    void SetStepsWanted(bool wanted) { wanted_.store(wanted, std::memory_order_release); }
    // Answers the waiting request, and every later one, with "stop".
    void StopServing();
    bool Serving() const;

    // On the thread that executes instructions. True when the step was
    // carried out; false when the request was answered with stop. A request
    // from the owner thread itself (a single step there) runs the step at
    // once.
    bool Request();

    // On the owner thread: carries out the pending request, if any.
    bool Serve();
    // On the owner thread: waits up to timeout for a request and serves it.
    bool WaitAndServe(std::chrono::milliseconds timeout);

    // A request waits to be served, or is carried out on the requesting
    // thread (the run thread executes no instruction meanwhile).
    bool RequestPending() const;

private:
    bool ServeLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable requested_;
    std::condition_variable served_;
    bool serving_ = false;
    std::thread::id owner_;
    std::function<void()> step_;
    std::function<void()> wake_;
    // The waiting requests, oldest first; each lives on its requester's
    // stack until it is marked done.
    std::deque<StimulationRequestSlot*> queue_;
    bool stepping_ = false;  // the owner carries out the front request
    bool onRequester_ = false;
    StimulationGate* gate_ = nullptr;
    std::function<bool()> abandon_;
    int requesterSteps_ = 0;  // steps under way on their requesting threads
    std::atomic<bool> wanted_{true};
};
