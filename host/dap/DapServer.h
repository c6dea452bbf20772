// The Debug Adapter Protocol server: editors (VS Code and its relatives,
// nvim-dap, dap-mode) drive the debugger's own session through it.
//
// Threads: a reader takes framed messages off the input and queues them; the
// serving thread (the one that calls Serve) owns the session and handles
// every request in turn; the run worker reports the end of a run through the
// same queue; a serial thread turns what the program transmits into output
// events. Everything that is written goes through one lock, so messages never
// interleave.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/Analyser.h"  // StimulationGate
#include "app/BreakpointRules.h"
#include "app/ProcessorEdit.h"
#include "app/SessionEvents.h"
#include "dap/DapMessages.h"

class CProcessor;
class DapFrontEnd;
struct ModuleInfo;
struct ProcedureInfo;

struct WatchRow;

class DapServer {
public:
    // Reads requests from inFd and writes responses and events to outFd (the
    // same descriptor for a socket). Neither is closed here.
    DapServer(int inFd, int outFd);
    ~DapServer();
    DapServer(const DapServer&) = delete;
    DapServer& operator=(const DapServer&) = delete;

    // Serves until the client disconnects or the input ends. Returns 0 after
    // a disconnect request, 1 when the input ended or broke without one.
    int Serve();

    // --- called by the front end and the plug-in's message hook, on any thread ---
    void RunEnded();
    void Message(const std::string& text);
    // A logpoint's message, from the run thread: the console shows it.
    void LogPointOutput(const std::string& text) { Output("console", text + "\n"); }
    // From the session's stream: a run's stop (on the serving thread) and
    // the program's bytes (on the serial line's thread).
    void StopReported(const StopReport& stop);
    void SerialBytes(const std::string& bytes);
    // The command language (the console, the stimulation file, the
    // workspace) set or cleared code points.
    void CodePointsChanged() { codePointsDirty_ = true; }
    // A question of the plug-in during a run (an access break, a range
    // check); the run stops. Returns the plug-in's answer code for Stop.
    int PluginQuestion(const std::string& caption, const std::string& text);
    // An error the plug-in reported; the run it stopped says why.
    void NoteStop(const std::string& text);

private:
    struct Inbound {
        enum Kind { Body, Closed, Broken, Unreadable, RunEnded } kind = Body;
        std::string text;
        uint64_t generation = 0;
    };

    struct Breakpoint {
        int id = 0;
        uint32_t address = 0;
        // A source line's further address ranges; the breakpoint stops at each.
        std::vector<uint32_t> alsoAt;
        BreakRule rule;

        bool IsAt(uint32_t a) const
        {
            return address == a || std::find(alsoAt.begin(), alsoAt.end(), a) != alsoAt.end();
        }
    };

    struct DataBreakpoint {
        int id = 0;
        char space = 'X';
        uint32_t address = 0;
        uint32_t size = 1;
        int flags = 0;
        std::string condition;
    };

    // What a variablesReference stands for, until the program runs again.
    struct Container {
        enum Kind { Locals, Globals, Registers, Sfrs, Expression } kind = Expression;
        std::string expression;  // the evaluation text of an expandable value
        const ModuleInfo* module = nullptr;
        const ProcedureInfo* procedure = nullptr;
        int format = 0;
    };

    // One row of a container: what variables, setVariable and
    // dataBreakpointInfo all see.
    struct VariableRow {
        std::string name;
        std::string value;
        std::string evaluation;  // the text that evaluates to this row
        bool expandable = false;
        bool editable = false;
        int registerIndex = -1;  // rows of the Registers scope
        bool hasLocation = false;
        int space = 0;
        uint32_t location = 0;
        uint32_t size = 0;
        std::string type;      // the declared C type, "" for none
        int64_t elements = 0;  // an array's, for the client to page through
    };

    // I/O.
    void ReaderMain();
    bool PushRequest(std::string body);  // false once the server stops
    void StopReader();
    bool SentEndBeforeGoing();
    void Push(Inbound item);
    bool Pop(Inbound& item, int timeoutMs);
    void Send(Json message);
    void Respond(const DapRequest& request, Json body = Json::object());
    void Fail(const DapRequest& request, const std::string& message);
    void Event(const char* name, Json body = Json::object());
    void Output(const std::string& category, const std::string& text);
    // The messages the session says while work runs; held back from the
    // console when hold (the answer carries them instead).
    std::vector<std::string> Collect(const std::function<void()>& work, bool hold);

    // Dispatch. A request that reads or changes the processor beyond what
    // may change during a run gets it as a stopped handle, or an error
    // response while the program runs.
    void Handle(const std::string& body);
    // Bytes that were no request the client can be answered for: said on
    // stderr, and the session reads on.
    void Unreadable(const std::string& why);
    void Dispatch(const DapRequest& request);
    bool NeedsSession(const DapRequest& request);
    std::optional<StoppedProcessor> NeedsStopped(const DapRequest& request);

    // Requests.
    void Initialize(const DapRequest& request);
    void Launch(const DapRequest& request);
    void ConfigurationDone(const DapRequest& request);
    // The program runs, or stops at its entry when the launch asked so.
    void StartProgram();
    void Threads(const DapRequest& request);
    void SetBreakpoints(const DapRequest& request);
    void SetFunctionBreakpoints(const DapRequest& request);
    void SetInstructionBreakpoints(const DapRequest& request);
    void DataBreakpointInfo(const DapRequest& request, const StoppedProcessor& p);
    void SetDataBreakpoints(const DapRequest& request);
    void StackTrace(const DapRequest& request, const StoppedProcessor& p);
    void Scopes(const DapRequest& request, const StoppedProcessor& p);
    void Variables(const DapRequest& request, const StoppedProcessor& p);
    void SetVariable(const DapRequest& request, const StoppedProcessor& p);
    // The repl's serial input, its stop and the commands of the command
    // language run during a run too; values need the stopped processor.
    void Evaluate(const DapRequest& request);
    void EvaluateValue(const DapRequest& request, const StoppedProcessor& p);
    void Continue(const DapRequest& request, const StoppedProcessor& p);
    void Next(const DapRequest& request, const StoppedProcessor& p);
    void StepIn(const DapRequest& request, const StoppedProcessor& p);
    void StepOut(const DapRequest& request, const StoppedProcessor& p);
    void Pause(const DapRequest& request);
    void RequestPause();
    void GotoTargets(const DapRequest& request);
    void Goto(const DapRequest& request, const StoppedProcessor& p);
    void Disassemble(const DapRequest& request, const StoppedProcessor& p);
    void ReadMemory(const DapRequest& request, const StoppedProcessor& p);
    // During a run the bytes are written between two instructions.
    void WriteMemory(const DapRequest& request);
    void Restart(const DapRequest& request);
    void Terminate(const DapRequest& request);
    void Disconnect(const DapRequest& request);

    // Runs.
    bool Running() const;
    void RunStarted(int kind);
    void AfterCommand(int kind, bool started);
    void BeginRun();
    void HandleRunEnd();
    void ReportRunStop();
    void ReportStop(const std::string& reason, const std::string& description, const std::vector<int>& hitIds);
    std::string BreakpointStopReason(const std::vector<int>& hitIds) const;
    // Ends a run in progress (restart, terminate); true when there was one.
    bool InterruptRun();
    int StepViewMode(const DapRequest& request, const StoppedProcessor& p) const;
    // The highest address of a space: read while stopped, else as it was
    // when the run began (only a stopped processor changes its spaces).
    int64_t SpaceLimit(int space) const;
    void NoteSpaceLimits(const StoppedProcessor& p);
    void EndSession();

    // Breakpoints.
    // Those of the source, function and instruction lists.
    std::vector<Breakpoint*> CodeBreakpoints();
    void ApplyCodeBreakpoints(const std::vector<Breakpoint>& changed);
    void ApplyDataBreakpoints(const std::vector<DataBreakpoint>& previous);
    Json BreakpointsFromRequest(const Json& list, std::vector<Breakpoint>& out,
                                const std::function<bool(const Json&, Breakpoint&, Json&)>& place);
    std::optional<int> ModuleOfSource(const std::string& path) const;
    // Breakpoint events for the code breakpoints the editor did not set, as
    // they came, changed or went since the last look; when stopped.
    void AnnounceOutsideBreakpoints();
    Json OutsideBreakpointJson(uint32_t address, int id, bool enabled) const;

    // Locations and values.
    std::string SourcePathOf(const ModuleInfo* module) const;
    Json SourceOf(const ModuleInfo* module) const;
    int AddReference(Container container);
    std::vector<VariableRow> RowsOf(const Container& container, const StoppedProcessor& p);
    // The number of elements when the container is an array, else nullopt;
    // and its elements from first on, named by their decimal index.
    std::optional<int64_t> ArrayLength(const Container& container, const StoppedProcessor& p);
    std::vector<VariableRow> ElementRows(const Container& container, int64_t first, int64_t count,
                                         const StoppedProcessor& p);
    static std::vector<VariableRow> RegisterRows(const StoppedProcessor& p);
    static VariableRow RowOfWatch(const WatchRow& watch, bool expandable, int format);
    void AppendWatchRows(std::vector<VariableRow>& rows, const std::vector<std::string>& expressions,
                         const ModuleInfo* module, const ProcedureInfo* procedure, int format,
                         const StoppedProcessor& p);
    Json VariableJson(const VariableRow& row, const Container& parent);
    struct FrameInfo {
        uint32_t address = 0;
        const ModuleInfo* module = nullptr;
        const ProcedureInfo* procedure = nullptr;
        int line = 0;
    };
    std::vector<FrameInfo> Frames(const StoppedProcessor& p) const;
    std::optional<FrameInfo> FrameById(const Json& arguments, const StoppedProcessor& p) const;
    // expression with the names a caller's frame sees qualified so that the
    // code executing reads the same; nothing (and error) for a name that
    // frame does not see or cannot name.
    std::optional<std::string> InFrameScope(const std::string& expression, const FrameInfo& frame,
                                            const StoppedProcessor& p, std::string& error) const;
    bool ParseMemoryReference(const std::string& text, char& space, uint32_t& address) const;

    // Serial line: the session's, its bytes gathered into output events.
    void FlushSerial(bool onlyWhenIdle);
    bool QueueSerialInput(const std::string& text, std::string& error);

    int inFd_;
    int outFd_;
    std::mutex writeMutex_;
    int64_t nextSeq_ = 1;

    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> peerGone_{false};  // a write failed: the client has gone
    std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    std::deque<Inbound> queue_;
    // The requests read and not yet handled; the reader waits while they
    // are this many (one is always taken, whatever its size).
    static constexpr size_t kMaxQueuedRequests = 64;
    static constexpr size_t kMaxQueuedBytes = 1u << 20;
    std::condition_variable roomSignal_;
    size_t queuedRequests_ = 0;
    size_t queuedBytes_ = 0;

    StimulationGate stimulationGate_;  // outlives every session of front_
    std::unique_ptr<DapFrontEnd> front_;
    bool launched_ = false;
    bool configured_ = false;
    bool stopOnEntry_ = false;
    bool disconnected_ = false;
    bool terminatedSent_ = false;
    std::string processorName_ = "MCS-51";
    std::map<int, int64_t> spaceLimits_;  // as they were when the run began
    std::string programDirectory_;
    std::string sourceDirectory_;  // where the sources are, when not beside the program
    bool linesStartAt1_ = true;
    bool variableTypes_ = false;  // the client shows a variable's type

    // The run in progress: what started it, so a breakpoint whose condition
    // fails can resume it the same way.
    std::atomic<uint64_t> runGeneration_{0};
    int lastRunKind_ = 0;
    std::optional<StopReport> lastStop_;  // the stream's report of the last run's end
    std::mutex stopNoteMutex_;
    std::string stopNote_;       // what the plug-in said while the run stopped
    bool dataBreakHit_ = false;  // the note came from an access break
    // What the session said while Collect ran its work.
    bool collecting_ = false;
    bool holdingMessages_ = false;
    std::vector<std::string> collected_;

    std::map<std::string, std::vector<Breakpoint>> sourceBreakpoints_;
    std::vector<Breakpoint> functionBreakpoints_;
    std::vector<Breakpoint> instructionBreakpoints_;
    std::set<uint32_t> appliedCode_;
    std::vector<DataBreakpoint> dataBreakpoints_;
    struct OutsideBreakpoint {
        int id = 0;
        bool enabled = true;
    };
    std::map<uint32_t, OutsideBreakpoint> outsideBreakpoints_;  // by address
    std::atomic<bool> codePointsDirty_{false};
    int nextBreakpointId_ = 1;

    std::vector<Container> containers_;

    // What the program sent and no event carries yet.
    std::mutex serialMutex_;
    std::string serialPending_;
    std::chrono::steady_clock::time_point lastSerialByte_;
};

// zemo --dap (standard input and output) and zemo --dap-port N (127.0.0.1
// only). Returns the exit status.
int RunDapMode(int argc, char** argv);
