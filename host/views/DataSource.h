// The processor and database the data windows read, and whether the run
// thread executes instructions now: while it does, nothing reads the
// processor from the GUI thread. The frame owns it and keeps it current.
#pragma once

#include <functional>

class CProcessor;
class DebugDatabase;

struct DataSource {
    CProcessor* processor = nullptr;
    DebugDatabase* database = nullptr;
    std::function<bool()> runInProgress;

    bool RunInProgress() const { return runInProgress && runInProgress(); }
    // The processor may be read and written from the GUI thread now.
    bool Available() const { return processor != nullptr && !RunInProgress(); }
};
