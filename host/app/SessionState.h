// What a session owns beyond its document: the debug database, the trace
// log, the stimulation hand-off, the call stack and the front end that shows
// it. Every Session has one of its own (Session::Database(), Trace(),
// Stimulation(), CallStack()), so two sessions in one process share nothing.
//
// The plug-in reaches this state only through the host exports (the
// extern "C" functions FindLabel, AddGlobalSymbol, WriteCurrentTraceRecord,
// DoNextStimulation, AddToCallStackWnd, UpdateAllWatches ...), which carry no
// session. Those exports, and nothing else, find it with ExportedState(): the
// state of the Session that was made or opened last and still exists, or a
// state of their own while there is none. Code that has a session asks the
// session instead.
#pragma once

#include "app/Analyser.h"
#include "app/CallStackModel.h"
#include "app/PluginFrontEnd.h"
#include "app/TraceLog.h"
#include "debuginfo/DebugDatabase.h"

#include <atomic>

struct SessionState {
    DebugDatabase database;
    TraceLog traceLog;
    StimulationHandOff stimulation;
    CallStackModel callStack;

    // The run thread asks for it while the thread that owns the session may
    // hand it over or take it back.
    PluginFrontEnd& FrontEnd()
    {
        static PluginFrontEnd none;
        PluginFrontEnd* shown = frontEnd.load(std::memory_order_acquire);
        return shown ? *shown : none;
    }
    std::atomic<PluginFrontEnd*> frontEnd{nullptr};
};

SessionState& ExportedState();

// For Session, on the thread that owns the sessions: a session's state
// becomes the one the exports reach (when it is made and when it opens); a
// withdrawn one gives way to the one exported before it.
void ExportState(SessionState* state);
void WithdrawState(SessionState* state);

// A state the exports reach for as long as it lives, for code that builds a
// session's parts by hand without a Session (tests, fuzz targets): the
// plug-in's calls then reach the same database as the document.
class ScopedExportedState {
public:
    ScopedExportedState() { ExportState(&state_); }
    ~ScopedExportedState() { WithdrawState(&state_); }
    ScopedExportedState(const ScopedExportedState&) = delete;
    ScopedExportedState& operator=(const ScopedExportedState&) = delete;

    DebugDatabase& Database() { return state_.database; }
    TraceLog& Trace() { return state_.traceLog; }
    StimulationHandOff& Stimulation() { return state_.stimulation; }
    CallStackModel& CallStack() { return state_.callStack; }

private:
    SessionState state_;
};
