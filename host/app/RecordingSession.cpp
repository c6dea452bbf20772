/*
 * Turns coverage, profile and waveform recording in the processor library on and off, and turns
 * what was recorded into reports on a stream or in files. Recording requests first bind the
 * library through link_, then switch kinds while the program is stopped; kinds_ mirrors what the
 * link last said it records. Reports go through ReadData, which needs a bound link and a stopped
 * program. File names given to Start are only remembered; Finish writes them at the end and also
 * closes the waveform file that StartWaves opened.
 */
#include "app/RecordingSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/CoverageReport.h"
#include "app/ProfileFile.h"
#include "app/ProfileReport.h"
#include "app/Session.h"
#include "app/SessionPaths.h"
#include "app/VcdRecording.h"

namespace {

// Built piece by piece: GCC 12 warns falsely (-Wrestrict) about a chain of
// literals and temporaries.
std::string CannotWrite(const std::string& path, const char* reason)
{
    std::string text = "cannot write ";
    text += path;
    text += ": ";
    text += reason;
    return text;
}

}  // namespace

// Tests without creating or changing anything, so it can run both before a recording and again
// just before the write. When stat fails, as for a new file, only the folder decides.
bool RecordingSession::CheckWritable(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            error = CannotWrite(path, "not a regular file");
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            error = CannotWrite(path, std::strerror(errno));
            return false;
        }
    }
    // The file is replaced whole through a new file beside it.
    const std::string folder = DirectoryPart(path);
    // Folder permission matters even when the file exists and is writable, since the replacement
    // is created there. A bare name such as "cov.info" has no folder part, so the current
    // directory is tested.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return true;
}

bool RecordingSession::Bind(std::string& error)
{
    // bound_ is set only on success, so a failed bind is tried again at the next request and a
    // successful one is not repeated.
    if (!bound_) {
        if (!link_.Bind(session_.Binding().LibraryPath())) {
            error = "the processor library records no coverage or profile";
            return false;
        }
        bound_ = true;
    }
    return true;
}

bool RecordingSession::SetKinds(unsigned kinds, std::string& error)
{
    if (!Bind(error))
        return false;
    // Asking for the kinds already in force succeeds even during a run, because nothing has to be
    // switched.
    if (kinds == kinds_)
        return true;
    if (!session_.Document().WhenStopped()) {
        error = "recording is switched only while the program is stopped";
        return false;
    }
    // The link's answer is kept, not the request, so kinds_ stays true when the library grants
    // only a part. Asking for coverage and profile and getting coverage alone leaves the coverage
    // bit set and returns false.
    kinds_ = link_.Set(kinds);
    if ((kinds_ & kinds) != kinds) {
        error = "the processor library cannot record that";
        return false;
    }
    return true;
}

bool RecordingSession::Clear(std::string& error)
{
    if (!bound_ || !session_.Document().WhenStopped()) {
        error = "nothing is recorded; start with --coverage FILE or coverage on";
        return false;
    }
    link_.Clear();
    return true;
}

// Adds kinds to those already recorded, where SetKinds replaces them.
bool RecordingSession::Ensure(unsigned kinds, std::string& error)
{
    if (!Bind(error))
        return false;
    if ((kinds_ & kinds) == kinds)
        return true;
    if (!session_.Document().WhenStopped()) {
        error = "recording is turned on only while the program is stopped";
        return false;
    }
    // The old bits are passed along, since Set takes the whole set: "profile on" after "coverage
    // on" asks for both.
    kinds_ = link_.Set(kinds_ | kinds);
    if ((kinds_ & kinds) != kinds) {
        error = "the processor library cannot record that";
        return false;
    }
    return true;
}

bool RecordingSession::Start(const std::string& coverageFile, const std::string& profileFile, std::string& error)
{
    // Both files are tested before anything is switched or remembered, so a bad profile name does
    // not leave coverage half started.
    unsigned kinds = 0;
    for (const std::string* file : {&coverageFile, &profileFile}) {
        if (file->empty())
            continue;
        if (!CheckWritable(*file, error))
            return false;
    }
    if (!coverageFile.empty())
        kinds |= RK_COVERAGE;
    if (!profileFile.empty())
        kinds |= RK_PROFILE;
    coverageFile_ = coverageFile;
    profileFile_ = profileFile;
    // With no file named the library is not even bound, so one that cannot record is still
    // accepted.
    return kinds == 0 || Ensure(kinds, error);
}

bool RecordingSession::ReadData(RecordedData& data, std::string& error)
{
    // The order matters: the link is read only once it is bound and the program is known to be
    // stopped. Any of the three failing gives the same message.
    if (!bound_ || !session_.Document().WhenStopped() || !link_.Read(data)) {
        error = "nothing is recorded; start with --coverage FILE or coverage on";
        return false;
    }
    return true;
}

bool RecordingSession::WriteCoverage(const std::string& path, std::string& error)
{
    RecordedData data{};
    if (!ReadData(data, error))
        return false;
    // Checked again here because the path may come from a verb, which Start never saw, or may have
    // changed since the start.
    if (!CheckWritable(path, error))
        return false;
    const std::string text =
        LcovTracefile(session_.Document().Database(), data, link_, session_.Document().DocumentPath());
    if (!WriteFileAtomically(path, text)) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return true;
}

bool RecordingSession::CoverageVerb(const std::string& arguments, FILE* out, std::string& error)
{
    std::istringstream words(arguments);
    std::string word, path, extra;
    words >> word;
    // The rest of the line after the blanks is the path, so "write my run.info" gives the path "my
    // run.info". Blanks after a lone "on" are skipped and leave the path empty.
    std::getline(words >> std::ws, path);
    if (word.empty()) {
        RecordedData data{};
        if (!ReadData(data, error))
            return false;
        CoverageTotals totals;
        // Run only for the totals it fills in; the tracefile text is dropped.
        LcovTracefile(session_.Document().Database(), data, link_, session_.Document().DocumentPath(), &totals);
        std::fprintf(out, "coverage: %s\n", CoverageSummaryText(totals).c_str());
        std::fflush(out);
        return true;
    }
    if (word == "on" && path.empty())
        return Ensure(RK_COVERAGE, error);
    if (word == "off" && path.empty()) {
        // Switching off would leave the profile file named at start without its data, so the
        // request is refused.
        if (!profileFile_.empty()) {
            error = "the profile records coverage too; it stays on for --profile";
            return false;
        }
        // Zero switches off every kind, a profile turned on by "profile on" included.
        if (bound_ && session_.Document().WhenStopped())
            kinds_ = link_.Set(0);
        return true;
    }
    if (word == "reset" && path.empty())
        return Clear(error);
    if (word == "write" && !path.empty())
        return WriteCoverage(path, error);
    error = "coverage takes on, off, reset or write FILE";
    return false;
}

std::unique_ptr<Profile> RecordingSession::ReadProfile(RecordedData& data, std::string& error)
{
    if (!ReadData(data, error))
        return nullptr;
    // Data can be read with coverage alone, but a profile needs the cycle counts.
    if (!data.cycles) {
        error = "no profile is recorded; start with --profile FILE or profile on";
        return nullptr;
    }
    // Dereferenced below without a test, because ReadData has just succeeded and does so only
    // while the program is stopped.
    const std::optional<StoppedProcessor> stopped = session_.Document().WhenStopped();
    return std::make_unique<Profile>(session_.Document().Database(), *stopped->Get(), data,
                                     session_.Document().DocumentPath());
}

bool RecordingSession::WriteProfile(const std::string& path, std::string& error)
{
    // Declared before the profile so that it is destroyed after it; the profile keeps reading this
    // data.
    RecordedData data{};
    const std::unique_ptr<Profile> profile = ReadProfile(data, error);
    if (!profile || !CheckWritable(path, error))
        return false;
    if (!WriteFileAtomically(path, profile->Callgrind(session_.Document().DocumentPath()))) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return true;
}

bool RecordingSession::ProfileVerb(const std::string& arguments, FILE* out, std::string& error)
{
    std::istringstream words(arguments);
    std::string word, path;
    words >> word;
    std::getline(words >> std::ws, path);
    if (word == "on" && path.empty())
        return Ensure(RK_PROFILE, error);
    // One Clear forgets coverage and profile together, so both verbs share it.
    if (word == "reset" && path.empty())
        return CoverageVerb("reset", out, error);
    if (word == "write" && !path.empty())
        return WriteProfile(path, error);
    // The number of functions shown when no argument is given.
    unsigned long count = 10;
    if (!word.empty()) {
        char* end = nullptr;
        count = std::strtoul(word.c_str(), &end, 10);
        // strtoul alone would take "-5" and wrap it to a huge count, hence the test for a leading
        // digit. "12x" fails because end stops at the x, and "on x" ends up here too and is
        // refused.
        if (!path.empty() || !end || *end != 0 || count == 0 || !std::isdigit(static_cast<unsigned char>(word[0]))) {
            error = "profile takes a count of functions, on, reset or write FILE";
            return false;
        }
    }
    RecordedData data{};
    const std::unique_ptr<Profile> profile = ReadProfile(data, error);
    if (!profile)
        return false;
    std::fputs(profile->Table(count).c_str(), out);
    std::fflush(out);
    return true;
}

// Everything that can be refused without the file is tested first, so an unknown signal name does
// not truncate an existing waveform.
bool RecordingSession::StartWaves(const std::string& path, const std::vector<std::string>& names,
                                  const std::string& clockText, std::string& error)
{
    const std::optional<StoppedProcessor> stopped = session_.Document().WhenStopped();
    if (!stopped) {
        error = "the waveform starts only while the program is stopped";
        return false;
    }
    if (!bound_) {
        if (!link_.Bind(session_.Binding().LibraryPath())) {
            error = "the processor library records no waveforms";
            return false;
        }
        bound_ = true;
    }
    if (!link_.HasWaves()) {
        error = "the processor library records no waveforms";
        return false;
    }
    std::vector<VcdSignal> signals = DefaultVcdSignals();
    for (const std::string& name : names) {
        VcdSignal s;
        if (!ResolveVcdSignal(name, session_.Document().Database(), stopped->Get(), s, error))
            return false;
        signals.push_back(s);
    }
    char* end = nullptr;
    const double mhz = std::strtod(clockText.c_str(), &end);
    // MHz text becomes whole hertz, rounded by the added 0.5: "11.0592" gives 11059200. Text that
    // is no number, zero, a negative value, or 10000 and above falls back to 16000000.
    const uint64_t hz = end != clockText.c_str() && mhz > 0 && mhz < 1e4 ? uint64_t(mhz * 1e6 + 0.5) : 16000000u;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    // Header and signal list are built from the same vector in the same order. The header must be
    // in the file before the link gets the descriptor, because the link's output follows it.
    const std::string header = VcdHeader(signals);
    std::vector<WaveSignal> waves;
    for (const VcdSignal& s : signals)
        waves.push_back(s.signal);
    const bool written = ::write(fd, header.data(), header.size()) == ssize_t(header.size());
    if (!written || !link_.StartWaves(fd, waves, session_.Runs().Clock().Cycles(*stopped->Get()), hz)) {
        error = written ? "the processor library refused the signals" : CannotWrite(path, std::strerror(errno));
        ::close(fd);
        return false;
    }
    // From here on the descriptor stays open for the link, until Finish stops the waves and closes
    // it.
    vcdFd_ = fd;
    vcdFile_ = path;
    return true;
}

// Each output is attempted even when an earlier one failed; the result is true only if all of them
// succeeded.
bool RecordingSession::Finish(std::string& error)
{
    bool ok = true;
    std::string reason;
    if (vcdFd_ >= 0) {
        // The link must stop using the descriptor before it is closed. A failure of either step
        // counts, as close can report a write error that came late.
        const bool written = link_.StopWaves();
        const bool closed = ::close(vcdFd_) == 0;
        // Keeps a second call from closing the same descriptor number again.
        vcdFd_ = -1;
        if (!written || !closed) {
            error = CannotWrite(vcdFile_, "the disk refused the waveform");
            ok = false;
        }
    }
    if (!coverageFile_.empty() && !WriteCoverage(coverageFile_, reason)) {
        error = reason;
        ok = false;
    }
    if (!profileFile_.empty() && !WriteProfile(profileFile_, reason)) {
        // Joins this reason to an earlier one with "; ", so the first failure is not lost.
        error = ok ? reason : error + "; " + reason;
        ok = false;
    }
    return ok;
}
