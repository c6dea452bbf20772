// The processor and database the data windows read. The processor is
// reached only through WhenStopped(): the session hands out a handle while
// no run goes on, so a window without one keeps its last values and takes no
// edits. The frame owns the source and keeps it current.
#pragma once

#include <functional>
#include <optional>

#include "app/ProcessorEdit.h"

class CProcessor;
class DebugDatabase;

struct DataSource {
    DebugDatabase* database = nullptr;
    // The session's processor while no run goes on (CVARNODoc::WhenStopped).
    std::function<std::optional<StoppedProcessor>()> whenStopped;
    // A run is in progress: the windows grey their values until the stop.
    std::function<bool()> runInProgress;

    std::optional<StoppedProcessor> WhenStopped() const
    {
        return whenStopped ? whenStopped() : std::optional<StoppedProcessor>();
    }
    bool RunInProgress() const { return runInProgress && runInProgress(); }
};
