// Starting, stopping and stepping the simulated processor of the open session.
//
// A run executes on a worker thread that calls Execute until a code point
// stops it, the user stops it or a stepping goal is reached. Single
// instruction steps of the assembler views run on the calling thread. The GUI
// and the batch mode supply the windows through RunControlHost.
//
// The rule of the run thread, in the types: while IsRunInProgress() holds,
// the worker owns the processor. Every command here refuses to touch it
// then. A front end reaches the processor through
//   - WhenStopped(): a StoppedProcessor handle, given only while no run is
//     going on (read registers, memory, the PC; write what the user edits),
//     or to the thread a blocked worker waits for (WorkerWaits);
//   - Edit(): a change that may come during a run (code points, memory
//     written by a command): posted to the run's mailbox and applied by the
//     worker between two Execute calls, or at once while no run goes on;
//   - Stop().
// Nothing else may touch the processor from another thread while a run goes
// on; reads such as GetPC or Read(PSW) write (they bring the parity flag up
// to date) and so are no exception. What the processor itself calls while it
// executes (the plug-in's reports through the host exports) runs on the
// executing thread and finds it through ExecutingProcessor().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ProcessorEdit.h"
#include "app/SimulatedClock.h"
#include "app/TemporaryStops.h"
#include "app/ViewModes.h"
#include "common/Processor.h"

class BreakpointRules;
class DebugDatabase;
struct ProcedureInfo;

// Bits of a run's mode.
enum RunMode : int {
    RM_PLAIN = 0,
    RM_LINE = 2,        // stop at the first address that starts a source line
    RM_STEP_OUT = 16,   // stop after executing the return of the frame the run began in
    RM_STEP_OVER = 32,  // stop at the start of another line of this frame or of a caller
};

// How a run ended. Any other non-zero value is Execute's own result.
enum RunResult : int {
    RR_STOPPED = -1,          // Execute reported a stop (a code point, or the plug-in)
    RR_STOP_REQUESTED = -2,   // the running flag was cleared
    RR_LINE_REACHED = -3,     // a line start (RM_LINE)
    RR_LINE_IN_RANGE = -4,    // RM_STEP_OVER: a line start in the procedure the step began in
    RR_RETURN_EXECUTED = -5,  // a return instruction was executed (RM_STEP_OUT)
    RR_LIMIT = -6,            // the instruction limit of the run was reached (batch mode)
    RR_STEPPED = -7,          // one instruction executed on the calling thread (assembler views)
};

inline constexpr const char* kModuleNotAvailableText = "***module not available !";

// What a front end hears from run control through the session, beyond the
// event stream: each defaults to nothing.
class RunNotices {
public:
    virtual ~RunNotices() = default;
    // A run command starts; the analyser's hook has run already.
    virtual void RunStartHook() {}
    // The call-stack window shows "not available" while a run goes on.
    virtual void SetCallStackAvailable(bool) {}
    virtual void ResetCallStack() {}
    // On the worker thread, as its last act, with the program counter it
    // stopped at: the front end hands the end to the thread that owns the
    // session (the desktop queues a call to its event loop).
    virtual void PostRunEnded(uint32_t /*programCounter*/) {}
    // The session is closing while a run goes on: whatever question the run
    // thread waits for (a plug-in box, a dialog) is answered with Stop.
    // Called repeatedly until the worker ends.
    virtual void AnswerWaitingQuestionsWithStop() {}
    // On the run thread: it waits for a stimulation step, which the thread
    // that owns the session carries out with Session::ServeStimulation (the
    // GUI posts an event from here; WaitForRun serves by itself).
    virtual void StimulationRequested() {}
};

// What run control needs from the session's windows: the notices above and
// the location, the command box and the refresh. Everything is called on the
// thread that issues the commands, except PostRunEnded, which the worker
// calls as its last act.
class RunControlHost : public RunNotices {
public:
    // Shows the code at the address with its row selected; false when no
    // view could show it.
    virtual bool ShowLocation(uint32_t address) = 0;
    // The command box of the Debug toolbar.
    virtual void SetCommandBoxText(const std::string& text) = 0;
    virtual void UpdateAll() = 0;
    // The measure point's statistics (passes, total, minimum, maximum): the
    // processor's record, so only while it is stopped.
    virtual void ClearMeasureStatistics(const StoppedProcessor&) {}
    // A command starts executing instructions (a worker, or one instruction
    // on this thread), and that command's end has been handled, with its
    // result. They come in pairs, on the thread that issues the commands; a
    // run ended by EndRunForClose reports no end.
    virtual void RunBegan() {}
    virtual void RunFinished(int /*result*/) {}
};

// The worker's control word and the edits waiting for it. The plain run
// loop reads one word per instruction, so a posted edit costs it nothing
// until there is one.
class RunMailbox {
public:
    static constexpr unsigned kRunning = 1;  // cleared by Stop and by the worker's end
    static constexpr unsigned kMail = 2;     // an edit waits

    std::atomic<unsigned> control{0};

    bool Running() const { return control.load(std::memory_order_acquire) & kRunning; }
    void ClearRunning() { control.fetch_and(~kRunning, std::memory_order_acq_rel); }

    // Before a worker starts: it runs and takes mail.
    void Open();
    // Queues the edit for the worker; false when no worker takes mail, so
    // the caller applies it itself.
    bool Post(ProcessorEdit edit);
    // On the worker: applies what waits.
    void Deliver(CProcessor& processor);
    // On the worker, its last act with the processor: applies what waits
    // and takes no more. An edit posted meanwhile waits until this is done,
    // then is refused, so it is applied by its caller after the worker has
    // let go of the processor.
    void Close(CProcessor& processor);

private:
    std::mutex mutex_;
    bool open_ = false;
    std::vector<ProcessorEdit> edits_;
};

// Where a source Step Over or a Step Out began, kept by RunControl so that a
// step a breakpoint interrupted can go on with its own frame. The 8051's
// stack grows upwards: a callee's frame lies above its caller's SP.
struct StepFrame {
    bool begun = false;
    uint32_t sp = 0;                           // SP where the step began
    const ProcedureInfo* procedure = nullptr;  // the procedure that held the PC, if any
    uint32_t line = 0;                         // its line there, 0 when none
    // Step Over: a call made during the step that has not returned yet; its
    // return address and the SP before it. No line stops the step inside it.
    bool inCall = false;
    uint32_t callReturn = 0;
    uint32_t callSp = 0;
};

// Handed to the worker; owned by RunControl.
struct RunParameters {
    CProcessor* processor = nullptr;
    const DebugDatabase* database = nullptr;  // null: no line information
    RunMailbox* mailbox = nullptr;
    int mode = RM_PLAIN;
    RunControlHost* mainWindow = nullptr;      // receiver of the run-ended report; may be null
    TemporaryStops* temporaryStops = nullptr;  // null: stops are only cleared
    uint64_t instructionLimit = 0;             // 0: none
    // Set on an RR_STOPPED end: whether the PC carried a breakpoint or a
    // temporary stop, as opposed to a stop of the plug-in itself.
    std::atomic<bool>* stoppedAtCodePoint = nullptr;
    SimulatedClock* clock = nullptr;  // noted during the run; may be null
    // RM_STEP_OVER and RM_STEP_OUT: the frame of the step; required then.
    StepFrame* step = nullptr;
    // The first instruction passes over an enabled breakpoint at the PC.
    bool liftStartBreakpoint = false;
    // An assembler Step Over's temporary stop after a call holds only in the
    // caller's frame: met with SP above frameStopSp (a recursive call
    // returning there) the run goes on.
    bool frameStop = false;
    uint32_t frameStopAddress = 0;
    uint32_t frameStopSp = 0;
    // The conditions, hit counts and logpoints of the breakpoints: a hit they
    // let go on does not end the run. May be null.
    BreakpointRules* rules = nullptr;
    // Set on a stop at a breakpoint whose condition could not be evaluated:
    // why. Written by the worker only, read after it has ended.
    std::string* conditionFault = nullptr;
};

// The worker's body. Returns the run result.
int RunWorker(const RunParameters& parameters);

// The usable state of the active view's current row for Run to Cursor.
struct CursorRow {
    uint32_t address = 0;
    bool hasCodeBit = false;  // the row's kind carries the code bit
};

class RunControl {
public:
    explicit RunControl(RunControlHost& host) : host_(host) {}
    // Ends a run still going on the way closing does.
    ~RunControl();
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Not while a run is in progress.
    void SetProcessor(CProcessor* processor) { processor_ = processor; }
    void SetDatabase(const DebugDatabase* database) { database_ = database; }
    // Only for code the processor calls while it executes an instruction, on
    // the thread that executes it (the worker, or this thread for a single
    // step): the plug-in's trace and call reports.
    CProcessor* ExecutingProcessor() const { return processor_; }
    // What decides whether a breakpoint's hit stops a run; may be null.
    void SetBreakpointRules(BreakpointRules* rules) { rules_ = rules; }
    // Why the last run stopped at a breakpoint although its condition could
    // not be evaluated; "" for every other end. Not while a run goes on.
    const std::string& LastConditionFault() const { return conditionFault_; }
    // The 64-bit simulated time of the processor's counter.
    SimulatedClock& Clock() { return clock_; }

    // A worker exists and has not finished. Run is enabled exactly when this
    // is false.
    bool IsRunInProgress() const { return workerActive_.load(std::memory_order_acquire); }
    bool RunningFlag() const { return mailbox_.Running(); }
    // The processor, while no run is going on and one is set, or on the
    // thread that a blocked worker waits for.
    std::optional<StoppedProcessor> WhenStopped() const
    {
        if (processor_ == nullptr || !ProcessorIsThisThreads())
            return std::nullopt;
        return StoppedProcessor(processor_);
    }
    // No run is going on, or the worker is blocked until this thread is done.
    bool ProcessorIsThisThreads() const
    {
        return !IsRunInProgress() || waitedFor_.load(std::memory_order_acquire) == std::this_thread::get_id();
    }
    // The stretch in which the worker is blocked until this thread has done
    // what it asked for (a stimulation line it waits on): the processor is
    // this thread's meanwhile. Only the thread that serves the request makes
    // one, around the work.
    class WorkerWaits {
    public:
        explicit WorkerWaits(RunControl& runs) : runs_(runs)
        {
            runs_.waitedFor_.store(std::this_thread::get_id(), std::memory_order_release);
        }
        ~WorkerWaits() { runs_.waitedFor_.store(std::thread::id(), std::memory_order_release); }
        WorkerWaits(const WorkerWaits&) = delete;
        WorkerWaits& operator=(const WorkerWaits&) = delete;

    private:
        RunControl& runs_;
    };
    // Applies the edit to the processor now while no run is going on, else
    // between two instructions of the run (soon, but after this returns).
    // True when it was applied before this returned. Call it on the thread
    // that owns the session.
    bool Edit(CProcessor& processor, ProcessorEdit edit);
    bool EndOfRunHandled() const { return endOfRunHandled_; }
    // The result of the last run that has ended; 0 before the first.
    int LastResult() const { return lastResult_.load(std::memory_order_acquire); }
    // The next run started stops after this many instructions (0: no limit).
    void SetNextRunLimit(uint64_t instructions) { nextLimit_ = instructions; }
    bool LastStopAtCodePoint() const { return stoppedAtCodePoint_.load(std::memory_order_acquire); }
    TemporaryStops& Stops() { return stops_; }

    // Steps off an enabled breakpoint at the program counter, then starts
    // the worker. False when no worker was started: a run is in progress, no
    // processor is set, or the step off the breakpoint reached a line start
    // in a line mode (the location is shown then).
    bool StartRun(int mode);

    // The commands. Each returns false when it did nothing because a run is
    // in progress (or, for Run to Cursor, the row is missing or unusable).
    bool Run();
    void Stop();
    bool StepInto(int viewMode);
    // The source Step Over ends at the start of another line in the same
    // frame, or at a line start after the frame has returned; calls made
    // during it (a recursive one too) run to their return, interrupt
    // routines entered run to their RETI, a breakpoint on the way stops it.
    bool StepOver(int viewMode);
    // Ends right after the return of the frame it began in, also when the
    // program counter is at that return.
    bool StepOut();
    // Goes on with the Step Over or Step Out that a breakpoint interrupted,
    // in the frame where it began (an assembler Step Over: to its temporary
    // stop, in its frame). False when the last run was no such step.
    bool ContinueStep();
    bool RunToCursor(int viewMode, std::optional<CursorRow> row);
    bool Reset();

    // The run-ended message, on the user-interface thread.
    void RunEnded(uint32_t programCounter);
    // The Stop command's state update, from the command-state update of the
    // GUI or from the batch mode: true (enabled) while a run is in progress;
    // once the run has ended, the end is handled here, once.
    bool UpdateStopCommand();
    // Batch mode: waits until the worker has ended and handles the end.
    // Returns the run's result (0 when there was no run).
    int WaitForRunEnd();
    // Closing the session: requests a stop, answers the questions the run
    // thread waits for with Stop and waits for the worker; no thread is
    // killed. The end is not shown. Returns the run's result.
    int EndRunForClose();
    // Any thread: wakes WaitForWakeOrEnd.
    void Wake();
    // On the owning thread: waits until Wake was called or the worker has
    // ended; true while the run is still in progress.
    bool WaitForWakeOrEnd();

private:
    bool ShowProgramCounter();
    // The Step Into of the assembler views: one instruction on this thread,
    // over a code point at the program counter.
    void ExecuteOne();
    void WorkerMain(RunParameters parameters);
    void JoinFinishedWorker();

    RunControlHost& host_;
    CProcessor* processor_ = nullptr;
    SimulatedClock clock_;
    const DebugDatabase* database_ = nullptr;
    BreakpointRules* rules_ = nullptr;
    std::string conditionFault_;
    TemporaryStops stops_;
    StepFrame step_;
    int lastStepMode_ = RM_PLAIN;
    // The next run is an assembler Step Over to this address in this frame.
    bool nextFrameStop_ = false;
    uint32_t nextFrameStopAddress_ = 0;
    uint32_t nextFrameStopSp_ = 0;

    RunMailbox mailbox_;
    std::atomic<bool> workerActive_{false};
    std::atomic<std::thread::id> waitedFor_{};
    bool endOfRunHandled_ = true;
    RunParameters parameters_;
    std::thread worker_;
    std::atomic<int> lastResult_{0};
    uint64_t nextLimit_ = 0;
    std::atomic<bool> stoppedAtCodePoint_{false};
    std::mutex endMutex_;
    std::condition_variable endSignal_;
    bool woken_ = false;  // under endMutex_
};
