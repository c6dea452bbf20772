// Coverage and profile recording for a front end: the output files named at
// start, checked before the run; the verbs that reset, print and write them;
// the files written when the session ends.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/RecordingLink.h"

class Profile;
class Session;

class RecordingSession {
public:
    explicit RecordingSession(Session& session) : session_(session) {}

    // After the program is open: binds the plug-in's recording and turns on
    // what the files ask for. A file that cannot be written, or a plug-in
    // without recording, is refused here, before anything runs.
    bool Start(const std::string& coverageFile, const std::string& profileFile, std::string& error);
    // The waveform: the default signals and those named, written to path
    // from now on at the clock (the clock field's text, MHz).
    bool StartWaves(const std::string& path, const std::vector<std::string>& signals, const std::string& clockText,
                    std::string& error);

    // "coverage [on|off|reset|write FILE]" and "profile [COUNT|reset|write
    // FILE]"; false with the reason in error when refused.
    bool CoverageVerb(const std::string& arguments, FILE* out, std::string& error);
    bool ProfileVerb(const std::string& arguments, FILE* out, std::string& error);

    // Writes the files named at start; false with the reason in error.
    bool Finish(std::string& error);

    bool WriteCoverage(const std::string& path, std::string& error);
    bool WriteProfile(const std::string& path, std::string& error);

    // Whether path can be written: an existing regular file that is writable,
    // or a new one in a writable folder.
    static bool CheckWritable(const std::string& path, std::string& error);

    // Records exactly kinds from the next instruction on (0: nothing, and
    // the run goes at its plain speed). Only while the program is stopped.
    bool SetKinds(unsigned kinds, std::string& error);
    // Forgets what was recorded; only while the program is stopped.
    bool Clear(std::string& error);
    // Views of what was recorded, valid until the next run or switch.
    bool ReadData(RecordedData& data, std::string& error);
    // The profile of data, which it reads and which must outlive it.
    std::unique_ptr<Profile> ReadProfile(RecordedData& data, std::string& error);
    const RecordingLink& Link() const { return link_; }

private:
    bool Bind(std::string& error);
    bool Ensure(unsigned kinds, std::string& error);

    Session& session_;
    RecordingLink link_;
    bool bound_ = false;
    unsigned kinds_ = 0;
    std::string coverageFile_;
    std::string profileFile_;
    int vcdFd_ = -1;
    std::string vcdFile_;
};
