// The widget tests' way to the stopped processor: a run control with no
// windows hands out the handle the way the session's does, and a data source
// made from it gives none while the test's flag stands for a run in progress.
#pragma once

#include "tests/expr/StoppedRuns.h"
#include "views/DataSource.h"

class WindowlessRuns : public StoppedRuns {
public:
    using StoppedRuns::StoppedRuns;

    // A source over the processor and database; running may be null.
    DataSource Source(DebugDatabase* database, const bool* running = nullptr)
    {
        DataSource source;
        source.database = database;
        source.whenStopped = [this, running]() -> std::optional<StoppedProcessor> {
            if (running != nullptr && *running)
                return std::nullopt;
            return WhenStopped();
        };
        source.runInProgress = [running] { return running != nullptr && *running; };
        return source;
    }
};
