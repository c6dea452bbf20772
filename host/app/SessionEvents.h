// The one stream of what happens in a session, for every front end.
//
// A front end subscribes a SessionEventSink to Session::Events() and turns
// each event into what it shows: the batch mode prints, the desktop window
// emits Qt signals, an editor adapter sends protocol events. The stream
// reports; it asks nothing (questions go through AppMessages).
//
// Threads: every event is delivered on the thread that owns the session
// (the one that calls Open, the commands, WaitForRun or UpdateStopCommand),
// except SerialOutput, which comes from the serial line's own thread.
// Deliveries to the sinks never overlap. A sink may publish, but must not
// subscribe or unsubscribe from inside OnSessionEvent, nor wait there for
// another thread (a GUI adapter posts, it does not make blocking calls).
//
//   kind               when                                  fields
//   Opened             a file opened as a session            text: the document path
//   Closed             the session closed                    -
//   RunStarted         a command starts executing            -
//   RunEnded           that command's end is handled         stop
//   CodePointsChanged  a command set or cleared code points  -
//   MemoryChanged      a command may have written memory     -
//   RegistersChanged   a command may have written registers  -
//   SerialOutput       bytes the program sent                text: the bytes
//   Message            a "***" message of the command box    text: the message
//
// RunStarted and RunEnded come in pairs, also for a single instruction
// stepped on the owning thread; a run ended by closing the session ends
// with Closed instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Why a run ended.
enum class StopReason {
    Breakpoint,     // a breakpoint or temporary stop at the program counter
    Halt,           // the processor stopped by itself (A5H), or for a reason it did not name
    Stop,           // the user's Stop
    Limit,          // the run's instruction limit
    Line,           // a source line reached (Step Into, Step Over in HLL)
    Return,         // the return of Step Out executed
    Step,           // one instruction in an assembler view
    Read,           // a read-access (data) breakpoint
    Write,          // a write-access (data) breakpoint
    StackOverflow,  // SP wrapped to 00H
    MemoryRange,    // an access outside the configured memory
    PluginError,    // another error the processor library reported
};

// The reason as the batch mode prints it ("breakpoint", "halt",
// "stack-overflow", ...).
const char* StopReasonName(StopReason reason);

// Where a run ended. module, procedure are empty and line is 0 where the
// debug information has none for the address.
struct StopReport {
    uint32_t address = 0;
    StopReason reason = StopReason::Halt;
    std::string module;
    std::string procedure;
    int line = 0;
    // What the processor said stopped its last step, when it said: Halt,
    // Read, Write, StackOverflow, MemoryRange or PluginError, and the message
    // it showed ("" for none). reason is this cause when the run stopped for
    // it; a one-instruction step keeps reason Step and tells the cause here.
    std::optional<StopReason> cause;
    std::string causeText;
    // A breakpoint whose condition could not be evaluated: why ("" else).
    std::string conditionFault;
};

enum class SessionEventKind {
    Opened,
    Closed,
    RunStarted,
    RunEnded,
    CodePointsChanged,
    MemoryChanged,
    RegistersChanged,
    SerialOutput,
    Message,
    // A logpoint's message (text), published on the run thread; the run goes on.
    LogOutput,
};

struct SessionEvent {
    SessionEventKind kind;
    std::string text;  // Opened, SerialOutput, Message
    StopReport stop;   // RunEnded
};

class SessionEventSink {
public:
    virtual ~SessionEventSink() = default;
    virtual void OnSessionEvent(const SessionEvent& event) = 0;
};

// The hub a session owns. Sinks are called in the order they subscribed.
class SessionEvents {
public:
    void Subscribe(SessionEventSink* sink);
    void Unsubscribe(SessionEventSink* sink);
    void Publish(const SessionEvent& event) const;
    void Publish(SessionEventKind kind, std::string text = {}) const
    {
        Publish(SessionEvent{kind, std::move(text), {}});
    }

private:
    mutable std::recursive_mutex mutex_;
    std::vector<SessionEventSink*> sinks_;
};
