// The tests' way to the stopped-processor handle: a run control with no
// windows, which never starts a run here, hands it out as the session's does
// while the program is stopped.
#pragma once

#include <optional>
#include <string>

#include "app/RunControl.h"

class StoppedRuns : private RunControlHost {
public:
    explicit StoppedRuns(CProcessor* cpu = nullptr) { runs_.SetProcessor(cpu); }
    StoppedRuns(const StoppedRuns&) = delete;
    StoppedRuns& operator=(const StoppedRuns&) = delete;

    void SetProcessor(CProcessor* cpu) { runs_.SetProcessor(cpu); }
    std::optional<StoppedProcessor> WhenStopped() const { return runs_.WhenStopped(); }
    // The test's processor, which no run holds.
    StoppedProcessor Stopped() const { return *runs_.WhenStopped(); }

private:
    bool ShowLocation(uint32_t) override { return true; }
    void SetCommandBoxText(const std::string&) override {}
    void UpdateAll() override {}

    RunControl runs_{*this};
};
