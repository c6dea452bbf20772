// What a session owns beyond its document: the debug database, the trace
// log, the stimulation hand-off and the call stack. Every Session has one of
// its own (Session::Database(), Trace(), Stimulation(), CallStack()), so two
// sessions in one process share nothing.
//
// The plug-in reaches this state only through the host exports (the
// extern "C" functions FindLabel, AddGlobalSymbol, WriteCurrentTraceRecord,
// DoNextStimulation, AddToCallStackWnd ...), which carry no session. Those
// exports find it with ExportedState(): the state of the Session that was
// made or opened last and still exists, or a state of their own while there
// is none. The older names
// GlobalDebugDatabase(), GlobalTraceLog(), GlobalStimulationHandOff() and
// GlobalCallStack() give the same objects; code that has a session should
// ask the session instead.
#pragma once

#include "Analyser.h"
#include "CallStackModel.h"
#include "DebugDatabase.h"
#include "TraceLog.h"

struct SessionState {
    DebugDatabase database;
    TraceLog traceLog;
    StimulationHandOff stimulation;
    CallStackModel callStack;
};

SessionState& ExportedState();

// For Session, on the thread that owns the sessions: a session's state
// becomes the one the exports reach (when it is made and when it opens); a
// withdrawn one gives way to the one exported before it.
void ExportState(SessionState* state);
void WithdrawState(SessionState* state);
