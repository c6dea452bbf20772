// Coverage marks and the profile as the desktop shows them. Recording is
// switched while the program stands still and read again at each stop, so
// the listings and the Profile window draw from a snapshot taken then and
// never reach into the plug-in while a run goes on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordingSession;
class Session;
struct ModuleInfo;
struct ProjectNode;
struct ProcedureInfo;

// What a listing row shows in its coverage mark.
enum CoverageMark : uint8_t {
    CM_NONE = 0,     // no code of its own, or nothing recorded
    CM_NOT_RAN = 1,  // never ran
    CM_RAN = 2,      // ran, every branch of it both ways
    CM_ONE_WAY = 3,  // ran, but a conditional branch of it went one way only
};

// The coverage of a module or a function: its source lines that ran, and for
// a module its named functions that were entered.
struct CoverageShare {
    int linesFound = 0, linesHit = 0;
    int functionsFound = 0, functionsHit = 0;
};

// "lines 75% (3/4)", a module's with ", functions 50% (1/2)"; "" for a share
// without lines.
std::string CoverageShareText(const CoverageShare& share, bool withFunctions);

struct ProfileRow {
    std::string name;
    uint32_t start = 0;
    uint64_t calls = 0;
    uint64_t inclusiveCycles = 0, selfCycles = 0;
    double inclusivePercent = 0, selfPercent = 0;  // of all cycles recorded
};

class WindowRecording {
public:
    explicit WindowRecording(Session& session);
    ~WindowRecording();

    bool CoverageShown() const { return coverage_; }
    bool ProfileShown() const { return profile_; }
    // Turns the recording of coverage (profile) on or off from the next
    // instruction; what was recorded stays until Reset. Only while the
    // program is stopped; false with the reason in error.
    bool ShowCoverage(bool on, std::string& error) { return Switch(coverage_, on, error); }
    bool ShowProfile(bool on, std::string& error) { return Switch(profile_, on, error); }
    // Forgets everything recorded.
    bool Reset(std::string& error);

    // Ends recording and forgets it, before the session's program goes: the
    // plug-in may stay loaded for the next one.
    void Stop();

    // Reads the recording again; called at each stop.
    void Refresh();

    // The mark of the instruction starting at address.
    int MarkOfAddress(uint32_t address) const;
    // The mark of a source line of a module: the best of its instructions
    // (any ran: ran; any branch one way: one way).
    int MarkOfLine(const ModuleInfo& module, int line) const;
    // The mark of the line the module's instruction at address belongs to.
    int MarkOfLineAt(const ModuleInfo& module, uint32_t address) const;

    // The share of a module or a procedure while coverage is shown; none
    // without lines of its own.
    std::optional<CoverageShare> ShareOf(const ModuleInfo& module) const;
    std::optional<CoverageShare> ShareOf(const ProcedureInfo& procedure) const;
    // What the project tree shows after a module or a function ("" for none).
    std::string AnnotationOf(const ProjectNode& node) const;

    // The functions of the profile, by exclusive cycles, greatest first.
    const std::vector<ProfileRow>& ProfileRows() const { return rows_; }
    uint64_t ProfileCycles() const { return cycles_; }

private:
    bool Switch(bool& flag, bool on, std::string& error);
    void ReadMarks();
    void ReadProfile();

    struct ModuleLines {
        std::map<int, uint8_t> lines;
        std::map<uint32_t, int> lineOf;  // instruction address -> line
        CoverageShare share;
    };

    Session& session_;
    // Held apart, so the widgets that include this see none of the plug-in's exports.
    std::unique_ptr<RecordingSession> recording_;
    bool coverage_ = false;
    bool profile_ = false;
    std::vector<uint8_t> marks_;          // per code address
    std::map<int, ModuleLines> modules_;  // by module index
    std::map<const ProcedureInfo*, CoverageShare> procedures_;
    std::vector<ProfileRow> rows_;
    uint64_t cycles_ = 0;
};
