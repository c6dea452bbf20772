#include "app/Analyser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "app/AppMessages.h"
#include "app/SessionDocument.h"
#include "app/TraceLog.h"

namespace {

// Fixed-point text of a value, independent of the process locale (the GUI
// toolkit switches the C library to the user's locale, which would make the
// times read "10,00us" in some languages).
std::string Fixed(double value, int decimals)
{
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "?";
    return std::string(text, end);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

std::string CyclesToTimeText(uint64_t periods, float clockMHz)
{
    const float t = static_cast<float>(periods) / clockMHz / 1000000.0f;
    // The comparison is made in double, as the literal is: a counter that
    // gives exactly 1 ms in single precision (just above 0.001) reads in ms.
    if (t < 0.001)
        return Fixed(t * 1000000.0f, 2) + "us";
    if (t < 1)
        return Fixed(t * 1000.0f, 3) + "ms";
    return Fixed(t, 3) + "s";
}

std::string CyclesReport(uint64_t periods, float clockMHz)
{
    return "cycles=" + std::to_string(periods) + " time=" + CyclesToTimeText(periods, clockMHz);
}

std::optional<float> ParseClockText(const std::string& text)
{
    const std::string field = text.substr(0, kClockFieldLength);
    const char* first = field.data();
    const char* last = field.data() + field.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    if (first != last && *first == '+')
        ++first;
    float value = 0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end == first)
        return std::nullopt;
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

Analyser::Analyser(CVARNODoc& document, TraceLog& trace, AnalyserHost& host, CommandSink& commands)
    : document_(document), trace_(trace), host_(host), commands_(commands)
{
}

void Analyser::UseHandOff(StimulationHandOff* handOff)
{
    handOff_ = handOff;
    PublishStepsWanted();
}

void Analyser::PublishStepsWanted()
{
    if (handOff_)
        handOff_->SetStepsWanted(created_ && stimulationFile_.is_open());
}

void Analyser::Create()
{
    if (created_)
        return;
    const std::string path = controls_.stimulationPath;
    controls_ = AnalyserControls{};
    controls_.stimulationPath = path;
    clock_ = kDefaultClockMHz;
    startTime_ = 0;
    shownCounter_ = 0;
    traceEnabled_ = false;
    created_ = true;
    visible_ = true;
    PublishStepsWanted();
}

void Analyser::Destroy()
{
    if (!created_)
        return;
    if (traceEnabled_)
        trace_.StartTrace(nullptr, TRACE_OFF, 0);
    traceEnabled_ = false;
    stimulationFile_.close();
    created_ = false;
    visible_ = false;
    PublishStepsWanted();
}

void Analyser::UpdateTimeDisplay()
{
    if (!created_)
        return;
    // During a run the counter and the statistics are the worker's: the
    // display keeps what it shows.
    const std::optional<StoppedProcessor> processor = document_.WhenStopped();
    if (!processor && document_.RunHoldsProcessor())
        return;
    const uint64_t counter = processor ? Cycles(**processor) : 0;
    currentTime_ = host_.CurrentTime();
    if (std::optional<float> clock = ParseClockText(controls_.clockText))
        clock_ = *clock;
    if (controls_.autostartChecked && startTime_ != 0) {
        controls_.simulationTimeText = Format("%ds", static_cast<int>(currentTime_ - startTime_));
        startTime_ = 0;
    } else {
        controls_.simulationTimeText.clear();
    }
    controls_.realRuntimeText = CyclesToTimeText(counter, clock_);
    shownCounter_ = counter;
    controls_.traceChecked = traceEnabled_;
    if (controls_.measureOnChecked)
        UpdateMeasureText();
}

void Analyser::ClockReturn()
{
    std::optional<float> clock = ParseClockText(controls_.clockText);
    if (!clock)
        return;
    clock_ = *clock;
    // During a run the counter and the statistics are the worker's: the
    // display keeps what it shows.
    const std::optional<StoppedProcessor> processor = document_.WhenStopped();
    if (!processor && document_.RunHoldsProcessor())
        return;
    const uint64_t counter = processor ? Cycles(**processor) : 0;
    controls_.realRuntimeText = CyclesToTimeText(counter, clock_);
    shownCounter_ = counter;
    if (controls_.measureOnChecked)
        UpdateMeasureText();
}

void Analyser::ResetCounter()
{
    if (const std::optional<StoppedProcessor> processor = document_.WhenStopped()) {
        (*processor)->GetCycles(1);
        if (simulatedClock_)
            simulatedClock_->CounterReset();
    }
    // (assign, not "=": GCC 12 warns falsely about a literal assigned here)
    controls_.realRuntimeText.assign(1, '0');
    controls_.simulationTimeText.assign(1, '0');
    shownCounter_ = 0;
}

void Analyser::RunStartHook()
{
    if (controls_.autostartChecked)
        if (const std::optional<StoppedProcessor> processor = document_.WhenStopped()) {
            (*processor)->GetCycles(1);
            if (simulatedClock_)
                simulatedClock_->CounterReset();
        }
    startTime_ = host_.CurrentTime();
}

void Analyser::SetAutostart(bool checked)
{
    if (controls_.autostartEnabled)
        controls_.autostartChecked = checked;
}

uint32_t Analyser::CodeLimit() const
{
    const std::optional<StoppedProcessor> processor = document_.WhenStopped();
    return processor ? static_cast<uint32_t>((*processor)->GetSpaceLimit(MS_CODE)) : 0xFFFF;
}

void Analyser::SetMeasureOn(bool checked)
{
    MeasurePoint& measure = document_.measurePoint;
    controls_.measureOnChecked = checked;
    measure.measuringOn = checked;
    if (checked) {
        // A measurement runs from the last breakpoint, not from the run's
        // start, so the counter must not be reset under it.
        controls_.autostartChecked = false;
        controls_.autostartEnabled = false;
        if (measure.Set()) {
            document_.EditProcessor(measure.PlaceInProcessor(true, true));
            controls_.measureText =
                Format(CodeLimit() <= 0xFFFF ? "%s: 0x%4.4X" : "%s: 0x%8.8X", kActualMeasurePointText, measure.address);
        }
    } else {
        controls_.autostartEnabled = true;
        document_.EditProcessor(measure.PlaceInProcessor(false, false));
        controls_.measureText.clear();
    }
}

std::string Analyser::MeasureText()
{
    MeasurePoint& measure = document_.measurePoint;
    if (!measure.Set())
        return kNoMeasurePointText;
    // The processor's record: read only while it is stopped.
    RunStatistics& s = measure.statistics;
    const uint32_t address = measure.address;
    if (s.count == 0) {
        const uint32_t limit = CodeLimit();
        const char* format = limit <= 0xFF     ? "%s: 0x%2.2X\n%s"
                             : limit <= 0xFFFF ? "%s: 0x%4.4X\n%s"
                                               : "%s: 0x%8.8X\n%s";
        return Format(format, kActualMeasurePointText, address, kMeasurePointNotReachedText);
    }
    if (s.maximum == 0)
        s.maximum = s.minimum;
    const std::string minimum = CyclesToTimeText(s.minimum, clock_);
    // The total of many passes outgrows the record's 32 bits: the average
    // comes from its 64-bit total.
    const std::string average = CyclesToTimeText(s.total64 / s.count, clock_);
    const std::string maximum = CyclesToTimeText(s.maximum, clock_);
    const uint32_t limit = CodeLimit();
    const char* format = limit <= 0xFF     ? "%s: 0x%2.2X\n%s:\t%u\n%s:\t%s\n%s:\t%s\n%s:\t%s"
                         : limit <= 0xFFFF ? "%s: 0x%4.4X\n%s:\t%u\n%s:\t%s\n%s:\t%s\n%s:\t%s"
                                           : "%s:\t0x%8.8X\n%s:\t%u\n%s:\t%s\n%s:\t%s\n%s:\t%s";
    return Format(format, kActualMeasurePointText, address, kNumberOfMeasuresText, s.count, kMinimalRuntimeText,
                  minimum.c_str(), kAverageRuntimeText, average.c_str(), kMaximalRuntimeText, maximum.c_str());
}

uint64_t Analyser::Cycles(CProcessor& processor) const
{
    return simulatedClock_ ? simulatedClock_->Cycles(processor) : processor.GetCycles(0);
}

void Analyser::WarnWithoutTracepoint()
{
    const Tracepoint& tracepoint = document_.tracepoint;
    if (!tracepoint.set)
        host_.Messages().ShowMessage(kNoTracepointText, kTraceEnabledCaption, BoxIcon::Exclamation);
    if (tracepoint.expressions.empty())
        host_.EditTracepoint();
}

bool Analyser::SetTraceEnabled(bool checked)
{
    // Starting and stopping a trace marks the code memory of the processor
    // (its trace flags): only while no run holds it, whoever asks.
    const std::optional<StoppedProcessor> processor = document_.WhenStopped();
    if (!processor && document_.RunHoldsProcessor())
        return false;
    controls_.traceChecked = checked;
    if (checked) {
        controls_.traceModesEnabled = true;
        trace_.SetProcessor(processor ? processor->Get() : nullptr);
        if (controls_.watchTraceChosen) {
            WarnWithoutTracepoint();
            // The writer takes the tracepoint as the dialog may just have
            // left it; without a set tracepoint no address matches and no
            // record is written.
            const Tracepoint& tracepoint = document_.tracepoint;
            trace_.SetTracepoint(tracepoint.set, tracepoint.address, tracepoint.expressions);
            trace_.StartTrace(kTraceFileName, TRACE_WATCH, tracepoint.address);
        } else {
            trace_.StartTrace(kTraceFileName, TRACE_INSTRUCTIONS, 0);
        }
        traceEnabled_ = true;
    } else {
        controls_.traceModesEnabled = false;
        traceEnabled_ = false;
        trace_.StartTrace(nullptr, TRACE_OFF, 0);
        host_.ReloadTraceViewer();
    }
    return true;
}

void Analyser::ChooseTraceMode(bool watchTrace)
{
    controls_.watchTraceChosen = watchTrace;
    if (watchTrace)
        WarnWithoutTracepoint();
}

void Analyser::SetStimulationOn(bool checked)
{
    if (!checked) {
        controls_.stimulationChecked = false;
        controls_.stimulationPathEnabled = true;
        stimulationFile_.close();
        PublishStepsWanted();
        return;
    }
    controls_.stimulationChecked = true;
    std::string path = controls_.stimulationPath;
    if (path.empty()) {
        std::optional<std::string> chosen = host_.ChooseStimulationFile();
        if (!chosen) {
            controls_.stimulationChecked = false;
            return;
        }
        path = *chosen;
        controls_.stimulationPath = path;
    }
    controls_.stimulationPathEnabled = false;
    stimulationFile_.close();
    stimulationFile_.clear();
    stimulationLine_ = 0;
    std::error_code ec;
    // Only a file that can be read again from its start: a folder never
    // yields a line, a device such as /dev/zero never ends one, a pipe cannot
    // be rewound.
    if (std::filesystem::is_regular_file(path, ec))
        stimulationFile_.open(path, std::ios::in | std::ios::binary);
    if (!stimulationFile_.is_open())
        host_.Messages().ShowMessage(kCantOpenFileText, "", BoxIcon::Exclamation);
    PublishStepsWanted();
}

namespace {

enum class LineRead { Line, End, TooLong };

// The next line without its line end, read no further than the limit.
LineRead ReadBoundedLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof())
            return line.empty() ? LineRead::End : LineRead::Line;
        if (c == '\n')
            return LineRead::Line;
        if (line.size() == kMaxStimulationLineLength)
            return LineRead::TooLong;
        line.push_back(char(c));
    }
}

}  // namespace

void Analyser::StimulationStep()
{
    if (!created_ || !stimulationFile_.is_open())
        return;
    std::string line;
    LineRead read = ReadBoundedLine(stimulationFile_, line);
    if (read == LineRead::End) {
        stimulationFile_.rdbuf()->pubseekpos(0, std::ios::in);
        stimulationLine_ = 0;
        read = ReadBoundedLine(stimulationFile_, line);
        if (read == LineRead::End) {  // an empty file
            stimulationFile_.rdbuf()->pubseekpos(0, std::ios::in);
            return;
        }
    }
    ++stimulationLine_;
    if (read == LineRead::TooLong) {
        // Read on, the next pass would take the line's rest for a line.
        host_.Messages().ShowMessage(Format("Line %d of the stimulation file is longer than %zu characters; the "
                                            "stimulation is switched off.",
                                            stimulationLine_, kMaxStimulationLineLength),
                                     "", BoxIcon::Exclamation);
        SetStimulationOn(false);
        return;
    }
    // A file written with CR LF line ends reads the same as one with LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        commands_.InterpretCommand(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// --- StimulationHandOff ---

struct StimulationRequestSlot {
    bool done = false;
    bool served = false;
};

void StimulationGate::Close()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !stepping_; });
    closed_ = true;
}

void StimulationGate::Open()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = false;
    }
    changed_.notify_all();
}

bool StimulationGate::Enter(const std::function<bool()>& abandon)
{
    std::unique_lock lock(mutex_);
    // The holder may be waiting for this run to end: look at abandon now
    // and then rather than only when woken.
    while (closed_) {
        if (abandon && abandon())
            return false;
        changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    stepping_ = true;
    return true;
}

void StimulationGate::Leave()
{
    {
        std::lock_guard lock(mutex_);
        stepping_ = false;
    }
    changed_.notify_all();
}

void StimulationHandOff::StartServing(std::function<void()> step, std::function<void()> wake, StimulationServer server,
                                      StimulationGate* gate, std::function<bool()> abandon)
{
    std::lock_guard lock(mutex_);
    serving_ = true;
    onRequester_ = server == StimulationServer::Requester;
    gate_ = gate;
    abandon_ = std::move(abandon);
    owner_ = std::this_thread::get_id();
    step_ = std::move(step);
    wake_ = std::move(wake);
}

void StimulationHandOff::StopServing()
{
    {
        std::lock_guard lock(mutex_);
        serving_ = false;
        // The request whose step is being carried out is released when the
        // step returns; every other one is answered now.
        auto keep = queue_.begin();
        if (stepping_ && keep != queue_.end())
            ++keep;
        for (auto it = keep; it != queue_.end(); ++it)
            (*it)->done = true;
        queue_.erase(keep, queue_.end());
    }
    served_.notify_all();
}

bool StimulationHandOff::Serving() const
{
    std::lock_guard lock(mutex_);
    return serving_;
}

bool StimulationHandOff::Request()
{
    if (!wanted_.load(std::memory_order_acquire))
        return false;
    std::unique_lock lock(mutex_);
    if (!serving_)
        return false;
    if (onRequester_ && std::this_thread::get_id() != owner_) {
        std::function<void()> step = step_;
        std::function<bool()> abandon = abandon_;
        StimulationGate* gate = gate_;
        lock.unlock();
        // Counted as pending only once through the gate: while the run thread
        // waits there, the owner's edits still go through the run's mailbox.
        if (gate && !gate->Enter(abandon))
            return false;
        lock.lock();
        ++requesterSteps_;
        lock.unlock();
        if (step)
            step();
        lock.lock();
        --requesterSteps_;
        lock.unlock();
        if (gate)
            gate->Leave();
        return true;
    }
    if (std::this_thread::get_id() == owner_) {
        // A single step on the owner thread: nobody else could serve it.
        std::function<void()> step = step_;
        lock.unlock();
        if (step)
            step();
        return true;
    }
    StimulationRequestSlot slot;
    queue_.push_back(&slot);
    std::function<void()> wake = wake_;
    lock.unlock();
    requested_.notify_all();
    if (wake)
        wake();
    lock.lock();
    served_.wait(lock, [&] { return slot.done; });
    return slot.served;
}

bool StimulationHandOff::ServeLocked(std::unique_lock<std::mutex>& lock)
{
    if (queue_.empty() || stepping_ || !serving_)
        return false;
    StimulationRequestSlot* slot = queue_.front();
    std::function<void()> step = step_;
    stepping_ = true;
    lock.unlock();
    if (step)
        step();
    lock.lock();
    stepping_ = false;
    queue_.pop_front();
    slot->served = true;
    slot->done = true;
    lock.unlock();
    served_.notify_all();
    lock.lock();
    return true;
}

bool StimulationHandOff::Serve()
{
    std::unique_lock lock(mutex_);
    return ServeLocked(lock);
}

bool StimulationHandOff::WaitAndServe(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    requested_.wait_for(lock, timeout, [&] { return !serving_ || (!queue_.empty() && !stepping_); });
    return ServeLocked(lock);
}

bool StimulationHandOff::RequestPending() const
{
    std::lock_guard lock(mutex_);
    return !queue_.empty() || requesterSteps_ > 0;
}
