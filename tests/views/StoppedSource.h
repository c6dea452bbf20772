// The widget tests' way to the stopped processor: a run control with no
// windows hands out the handle the way the session's does, and a data source
// made from it gives none while the test's flag stands for a run in progress.
#pragma once

#include <optional>
#include <string>

#include "DataSource.h"
#include "RunControl.h"

class WindowlessRuns : private RunControlHost {
public:
    explicit WindowlessRuns(CProcessor* cpu) { runs_.SetProcessor(cpu); }
    WindowlessRuns(const WindowlessRuns&) = delete;
    WindowlessRuns& operator=(const WindowlessRuns&) = delete;

    std::optional<StoppedProcessor> WhenStopped() const { return runs_.WhenStopped(); }
    // A source over the processor and database; running may be null.
    DataSource Source(DebugDatabase* database, const bool* running = nullptr)
    {
        DataSource source;
        source.database = database;
        source.expressionProcessor = runs_.Processor();
        source.whenStopped = [this, running]() -> std::optional<StoppedProcessor> {
            if (running != nullptr && *running)
                return std::nullopt;
            return runs_.WhenStopped();
        };
        source.runInProgress = [running] { return running != nullptr && *running; };
        return source;
    }

private:
    bool ShowLocation(uint32_t) override { return true; }
    void SetCommandBoxText(const std::string&) override {}
    void UpdateAll() override {}

    RunControl runs_{*this};
};
