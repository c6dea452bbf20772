// The two ways to the processor of a session while a run may go on.
//
// A ProcessorEdit is a change that may come during a run (a code point set
// or cleared, memory written by a command). RunControl::Edit applies it at
// once while no run is going on, else the run's worker applies it between
// two Execute calls.
//
// A StoppedProcessor is the processor while no run is going on. Only the run
// control (RunControl::WhenStopped) and a document that no run control
// guards (CVARNODoc::WhenStopped) hand one out, so code that holds one may
// read and write the processor freely on the thread that owns the session.
// Do not keep one across a command that starts a run.
#pragma once

#include <functional>

class CProcessor;

using ProcessorEdit = std::function<void(CProcessor&)>;

class StoppedProcessor {
public:
    CProcessor& operator*() const { return *processor_; }
    CProcessor* operator->() const { return processor_; }
    CProcessor* Get() const { return processor_; }

private:
    friend class RunControl;
    friend class CVARNODoc;
    explicit StoppedProcessor(CProcessor* processor) : processor_(processor) {}
    CProcessor* processor_;
};
