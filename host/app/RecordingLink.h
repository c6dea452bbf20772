// The plug-in's recording exports, looked up in the library the session
// bound. A plug-in without them records nothing, and says so.
#pragma once

#include <string>
#include <vector>

#include "common/Recording.h"

class RecordingLink {
public:
    // Looks the exports up in the loaded library; false when it has none.
    bool Bind(const std::string& libraryPath);
    bool Bound() const { return set_ != nullptr; }

    // Called while no run goes on.
    unsigned Set(unsigned kinds) { return set_ ? set_(kinds) : 0; }
    void Clear()
    {
        if (clear_)
            clear_();
    }
    bool Read(RecordedData& data) const { return read_ && read_(&data) != 0; }
    // Length of the instruction at address; kShapeConditional added for a
    // conditional branch.
    int Shape(unsigned address) const { return shape_ ? shape_(address) : 1; }
    // Waveforms, when the plug-in writes them.
    bool HasWaves() const { return wavesStart_ && wavesStop_; }
    bool StartWaves(int fd, const std::vector<WaveSignal>& waves, uint64_t periods, uint64_t clockHz)
    {
        return wavesStart_ && wavesStart_(fd, waves.data(), int(waves.size()), periods, clockHz) != 0;
    }
    bool StopWaves() { return wavesStop_ && wavesStop_() != 0; }

private:
    RecordingSetFn set_ = nullptr;
    RecordingClearFn clear_ = nullptr;
    RecordingReadFn read_ = nullptr;
    InstructionShapeFn shape_ = nullptr;
    WavesStartFn wavesStart_ = nullptr;
    WavesStopFn wavesStop_ = nullptr;
};
