// The processor while no run is going on. Only the run thread touches the
// processor while a run goes on; everyone else reaches it through this
// handle, which only the run control (RunControl::WhenStopped) and a document
// that no run control guards (CVARNODoc::WhenStopped) hand out. Code that
// holds one may read and write the processor freely on the thread that owns
// the session; code that is given one per call (the watch lists, the batch
// verbs) cannot be called while a run goes on. Do not keep one across a
// command that starts a run.
#pragma once

class CProcessor;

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
