// The Analyser on the real plug-in: times from the cycle counter, the
// measure text, switching the trace log, the stimulation file, and the
// hand-off of the stimulation request from the run thread to the thread that
// owns the session.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Analyser.h"
#include "app/ProcessorBinding.h"
#include "app/RunControl.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "app/TraceLog.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/HexLoader.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::TempDir;

// runsteps.asm
constexpr uint32_t kCallOuter = 0x33;
constexpr uint32_t kInner = 0x60;  // INC R5, RET

TEST(AnalyserTime, CyclesToTimeText)
{
    struct Case {
        uint32_t periods;
        float clock;
        const char* text;
    } cases[] = {
        {0, 16, "0.00us"},
        {160, 16, "10.00us"},
        {15999, 16, "999.94us"},
        {16000, 16, "1.000ms"},  // exactly 1 ms reads in milliseconds
        {24, 12, "2.00us"},
        {16000000, 16, "1.000s"},
        {15999999, 16, "1000.000ms"},  // single precision just below 1 s
        {4294967295u, 16, "268.435s"},
        {11059200, 11.0592f, "1.000s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CyclesToTimeText(c.periods, c.clock), c.text) << c.periods << " at " << c.clock;
}

TEST(AnalyserTime, ParseClockText)
{
    struct Case {
        const char* text;
        std::optional<float> clock;
    } cases[] = {
        {"16", 16.0f},          {"  11.0592", 11.0592f},
        {"+8", 8.0f},           {"12MHz", 12.0f},
        {"1e1", 10.0f},         {"123456789012345678", 123456789012345.0f},  // read up to 15 characters
        {"", std::nullopt},     {"MHz", std::nullopt},
        {"0", std::nullopt},    {"-5", std::nullopt},
        {"inf", std::nullopt},  {"nan", std::nullopt},
        {"1e99", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseClockText(c.text), c.clock) << '"' << c.text << '"';
}

// A frame with nothing behind it: the analyser only reaches the processor.
using NullFrame = apptest::QuietFrame;

class RecordingAnalyserHost : public AnalyserHost {
public:
    apptest::RecordingMessages messages;
    std::optional<std::string> chosenFile;
    int fileDialogs = 0;
    int tracepointEdits = 0;
    int traceReloads = 0;
    int64_t now = 1000;
    std::function<void()> onEditTracepoint;

    AppMessages& Messages() override { return messages; }
    std::optional<std::string> ChooseStimulationFile() override
    {
        ++fileDialogs;
        return chosenFile;
    }
    void EditTracepoint() override
    {
        ++tracepointEdits;
        if (onEditTracepoint)
            onEditTracepoint();
    }
    void ReloadTraceViewer() override { ++traceReloads; }
    int64_t CurrentTime() override { return now; }
};

class RecordingSink : public CommandSink {
public:
    std::vector<std::string> commands;
    std::function<void(const std::string&)> onCommand;
    void InterpretCommand(const std::string& command) override
    {
        commands.push_back(command);
        if (onCommand)
            onCommand(command);
    }
};

class AnalyserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
        p = binding.Processor();
        p->Init(0, 0);
        p->Reset();
        HexLoader loader(*p, nullptr, nullptr);
        std::string path = std::string(FIXTURE_DIR) + "/programs/runsteps.ihx";
        ASSERT_EQ(loader.LoadHexFile(path), 1);
        p->SetPC(0);
        p->GetCycles(1);
    }
    void TearDown() override
    {
        analyser.Destroy();
        p->SetMeasurePoint(nullptr);
        p->SetTraceMode(0, 0, 0);
        for (uint32_t a : {kCallOuter, kInner})
            p->SetCodePoint(a, 0, MS_CODE), p->ClearCodePoint(a, MS_CODE);
    }
    // Executes instructions until the program counter is at the address.
    void ExecuteTo(uint32_t address)
    {
        for (int i = 0; i < 1000 && p->GetPC() != address; ++i)
            p->Execute();
        ASSERT_EQ(p->GetPC(), address);
    }

    ScopedExportedState exported;
    TempDir dir;
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    CProcessor* p = nullptr;
    SessionPaths paths;
    NullFrame frame;
    CVARNODoc doc{paths, binding, exported.Database(), frame};
    TraceLog trace{dir.File("watch.log")};
    RecordingAnalyserHost host;
    RecordingSink sink;
    Analyser analyser{doc, trace, host, sink};
};

TEST_F(AnalyserTest, TimeDisplayFollowsCounterClockAndAutostart)
{
    p->Execute();  // LJMP: 2 machine cycles, 24 periods
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Controls().realRuntimeText, "0") << "no window, no refresh";

    analyser.Create();
    EXPECT_EQ(analyser.Controls().clockText, "16");
    analyser.SetClockText("12");
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Clock(), 12.0f);
    EXPECT_EQ(analyser.Controls().realRuntimeText, "2.00us");
    EXPECT_EQ(analyser.Controls().simulationTimeText, "");
    EXPECT_TRUE(analyser.ResetEnabled());

    // A clock text that does not read keeps the clock.
    analyser.SetClockText("fast");
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Clock(), 12.0f);
    EXPECT_EQ(analyser.Controls().realRuntimeText, "2.00us");

    // Return in the clock field recomputes the runtime at once.
    analyser.SetClockText("24");
    analyser.ClockReturn();
    EXPECT_EQ(analyser.Controls().realRuntimeText, "1.00us");

    // Without Autostart a run start keeps the counter.
    analyser.RunStartHook();
    EXPECT_EQ(p->GetCycles(0), 24u);
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Controls().simulationTimeText, "");

    // With Autostart it resets the counter; the next display shows the
    // seconds the run took, once.
    analyser.SetAutostart(true);
    host.now = 2000;
    analyser.RunStartHook();
    EXPECT_EQ(p->GetCycles(0), 0u);
    EXPECT_EQ(analyser.StartTime(), 2000);
    p->Execute();  // MOV SP,#data: 24 periods
    host.now = 2003;
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Controls().simulationTimeText, "3s");
    EXPECT_EQ(analyser.Controls().realRuntimeText, "1.00us");
    EXPECT_EQ(analyser.StartTime(), 0);
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Controls().simulationTimeText, "");

    analyser.ResetCounter();
    EXPECT_EQ(p->GetCycles(0), 0u);
    EXPECT_EQ(analyser.Controls().realRuntimeText, "0");
    EXPECT_EQ(analyser.Controls().simulationTimeText, "0");
    EXPECT_FALSE(analyser.ResetEnabled());
}

TEST_F(AnalyserTest, MeasureOnSwitchesAutostartAndTheProcessorsMeasurePoint)
{
    analyser.Create();
    analyser.SetAutostart(true);
    MeasurePoint& m = doc.measurePoint;

    // Without a measure point only the switches move.
    analyser.SetMeasureOn(true);
    EXPECT_FALSE(analyser.Controls().autostartChecked);
    EXPECT_FALSE(analyser.Controls().autostartEnabled);
    EXPECT_TRUE(m.MeasuringOn());
    analyser.SetAutostart(true);
    EXPECT_FALSE(analyser.Controls().autostartChecked) << "disabled while measuring";
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Controls().measureText, kNoMeasurePointText);
    analyser.SetMeasureOn(false);
    EXPECT_TRUE(analyser.Controls().autostartEnabled);
    EXPECT_FALSE(analyser.Controls().autostartChecked);
    EXPECT_FALSE(m.MeasuringOn());
    EXPECT_EQ(analyser.Controls().measureText, "");

    // With one, its old statistics go and the processor marks the address.
    m.set = true;
    m.address = kInner;
    m.statistics.count = 7;
    analyser.SetMeasureOn(true);
    EXPECT_EQ(m.statistics.count, 0u);
    EXPECT_EQ(m.statistics.minimum, 0xFFFFFFFFu);
    EXPECT_EQ(analyser.Controls().measureText, "actual measure point at: 0x0060");
    EXPECT_TRUE(p->GetRawFlags(kInner, MS_CODE) & CPF_MEASURE);

    // A breakpoint starts each measurement; the first pass is measured from
    // the breakpoint at the call to the measure point.
    p->SetCodePoint(kCallOuter, CPF_BREAK, MS_CODE);
    ExecuteTo(kCallOuter);
    ASSERT_EQ(p->Execute(), -1);  // stops at the breakpoint, the counter restarts
    p->ClearCodePoint(kCallOuter, MS_CODE);
    ExecuteTo(kInner);
    EXPECT_EQ(m.statistics.count, 1u);
    // LCALL outer, INC R6, LCALL inner: 2 + 1 + 2 machine cycles.
    EXPECT_EQ(m.statistics.total, 60u);
    analyser.UpdateTimeDisplay();
    EXPECT_EQ(analyser.Controls().measureText,
              "actual measure point at: 0x0060\nnumber of measures:\t1\nminimal runtime:\t3.75us\n"
              "average runtime:\t3.75us\nmaximal runtime:\t3.75us");

    analyser.SetMeasureOn(false);
    EXPECT_FALSE(p->GetRawFlags(kInner, MS_CODE) & CPF_MEASURE);
}

TEST_F(AnalyserTest, MeasureTexts)
{
    analyser.Create();
    MeasurePoint& m = doc.measurePoint;
    struct Case {
        bool set;
        uint32_t count, total, minimum, maximum;
        const char* text;
    } cases[] = {
        {false, 0, 0, 0xFFFFFFFF, 0, kNoMeasurePointText},
        {true, 0, 0, 0xFFFFFFFF, 0, "actual measure point at: 0x0060\nThe measure point wasn't reached till now !"},
        // One pass that left the maximum at 0: all three times are the minimum.
        {true, 1, 160, 160, 0,
         "actual measure point at: 0x0060\nnumber of measures:\t1\nminimal runtime:\t10.00us\n"
         "average runtime:\t10.00us\nmaximal runtime:\t10.00us"},
        // The average is an integer division of the periods: 1000 / 3 = 333.
        {true, 3, 1000, 100, 500,
         "actual measure point at: 0x0060\nnumber of measures:\t3\nminimal runtime:\t6.25us\n"
         "average runtime:\t20.81us\nmaximal runtime:\t31.25us"},
        {true, 2, 32000000, 16000, 31984000,
         "actual measure point at: 0x0060\nnumber of measures:\t2\nminimal runtime:\t1.000ms\n"
         "average runtime:\t1.000s\nmaximal runtime:\t1.999s"},
    };
    for (const Case& c : cases) {
        m.set = c.set;
        m.address = kInner;
        m.statistics = RunStatistics{0, 0, int32_t(kInner), c.count, c.total, c.minimum, c.maximum, 0, c.total};
        EXPECT_EQ(analyser.MeasureText(), c.text);
    }
}

// Without a breakpoint before it each measure counts from the run's start,
// so a few passes outgrow the record's 32-bit total; over a run of more than
// 2^32 periods the counter itself wraps as well. The average stays between
// the minimum and the maximum all the same.
TEST_F(AnalyserTest, TheAverageStaysWithinMinimumAndMaximumOverARunPastTwoToThe32Periods)
{
    // 0100: 15 x DIV AB (48 periods each), SJMP 0100H (24): 744 periods a pass.
    std::vector<uint8_t> loop(15, 0x84);
    loop.insert(loop.end(), {0x80, 0xEF});
    ASSERT_EQ(p->LoadCode(0x100, loop.data(), uint32_t(loop.size()), 0), 1);
    p->SetPC(0x100);
    p->GetCycles(1);
    analyser.Create();
    MeasurePoint& m = doc.measurePoint;
    m.set = true;
    m.address = 0x100;
    analyser.SetMeasureOn(true);

    uint64_t periods = 0;
    uint32_t last = 0;
    while (periods <= (uint64_t(1) << 32) + 100000) {
        ASSERT_EQ(p->Execute(), 0);
        const uint32_t now = p->GetCycles(0);
        periods += uint32_t(now - last);
        last = now;
    }
    const RunStatistics& s = m.statistics;
    ASSERT_GT(s.count, 5000000u);
    EXPECT_GT(s.total64, uint64_t(1) << 32);
    EXPECT_EQ(uint32_t(s.total64), s.total) << "the 32-bit total is the low word of the 64-bit one";
    const uint64_t average = s.total64 / s.count;
    EXPECT_GE(average, s.minimum);
    EXPECT_LE(average, s.maximum);
    analyser.UpdateTimeDisplay();
    EXPECT_NE(analyser.Controls().measureText.find("average runtime:\t" + CyclesToTimeText(average, 16) + "\n"),
              std::string::npos)
        << analyser.Controls().measureText;
    analyser.SetMeasureOn(false);
}

TEST_F(AnalyserTest, AsmTraceStartsAndStopsTheProcessorsLog)
{
    apptest::ScopedWorkingDirectory cwd(dir.Path());
    analyser.Create();
    analyser.SetTraceEnabled(true);
    EXPECT_TRUE(analyser.TraceEnabled());
    EXPECT_TRUE(analyser.Controls().traceModesEnabled);
    EXPECT_TRUE(host.messages.shown.empty());
    EXPECT_EQ(trace.RememberedName(), kTraceFileName);
    EXPECT_FALSE(trace.IsWriting()) << "the plug-in writes instruction records";
    for (int i = 0; i < 3; ++i)
        p->Execute();

    // Choosing Watch-Trace now warns but leaves the running trace alone.
    analyser.ChooseTraceMode(true);
    ASSERT_EQ(host.messages.shown.size(), 1u);
    EXPECT_EQ(host.messages.shown[0].text, kNoTracepointText);
    EXPECT_EQ(host.messages.shown[0].caption, kTraceEnabledCaption);
    EXPECT_EQ(host.tracepointEdits, 1);
    EXPECT_EQ(trace.RememberedName(), kTraceFileName);

    analyser.SetTraceEnabled(false);
    EXPECT_FALSE(analyser.TraceEnabled());
    EXPECT_FALSE(analyser.Controls().traceModesEnabled);
    EXPECT_EQ(trace.RememberedName(), "");
    EXPECT_EQ(host.traceReloads, 1);
    EXPECT_EQ(std::filesystem::file_size(dir.File(kTraceFileName)), 3u * 20u);
}

TEST_F(AnalyserTest, WatchTraceWarnsAndAsksForExpressionsBeforeStarting)
{
    struct Case {
        const char* name;
        bool set;
        std::vector<std::string> expressions;
        bool warned;
        bool edited;
    } cases[] = {
        {"no tracepoint", false, {}, true, true},
        {"no tracepoint, old expressions", false, {"r5"}, true, false},
        {"set, no expressions", true, {}, false, true},
        {"set with expressions", true, {"r5"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingAnalyserHost{};
        bool writingDuringEdit = true;
        host.onEditTracepoint = [&] { writingDuringEdit = trace.IsWriting(); };
        doc.tracepoint = Tracepoint{c.set, kInner, -1, c.expressions};
        analyser.Create();
        analyser.ChooseTraceMode(true);
        host.messages.shown.clear();
        host.tracepointEdits = 0;
        writingDuringEdit = true;

        analyser.SetTraceEnabled(true);
        EXPECT_EQ(!host.messages.shown.empty(), c.warned);
        EXPECT_EQ(host.tracepointEdits, c.edited ? 1 : 0);
        if (c.edited) {
            EXPECT_FALSE(writingDuringEdit) << "the dialog comes before the log";
        }
        // Started in every case, at the tracepoint's address.
        EXPECT_TRUE(trace.IsWriting());
        EXPECT_TRUE(p->GetRawFlags(kInner, MS_CODE) & CPF_TRACE);
        analyser.SetTraceEnabled(false);
        EXPECT_FALSE(trace.IsWriting());
        analyser.Destroy();
    }
}

// The expressions the Tracepoint-Edit dialog leaves are the ones recorded.
TEST_F(AnalyserTest, WatchTraceRecordsTheExpressionsEnteredInTheDialog)
{
    class Values : public TraceValueSource {
    public:
        std::optional<std::string> HexValueText(const std::string& e) override { return "0x" + e; }
    } values;
    apptest::ScopedWorkingDirectory cwd(dir.Path());
    TraceLog& global = exported.Trace();  // the one the plug-in's reports reach
    global.SetValueSource(&values);
    Analyser watching{doc, global, host, sink};
    doc.tracepoint = Tracepoint{true, kInner, -1, {}};
    host.onEditTracepoint = [&] { doc.tracepoint.expressions = {"a1"}; };
    watching.Create();
    watching.ChooseTraceMode(true);
    watching.SetTraceEnabled(true);
    ExecuteTo(kInner);
    p->Execute();
    watching.SetTraceEnabled(false);
    global.SetValueSource(nullptr);
    global.SetProcessor(nullptr);
    EXPECT_EQ(apptest::ReadText(dir.File(kTraceFileName)), std::string("\x01\x09\x00\ta1=0xa1\n", 12));
}

TEST_F(AnalyserTest, StimulationSwitchOpensTheFile)
{
    analyser.Create();
    // No path and the dialog cancelled: the box goes off again.
    analyser.SetStimulationOn(true);
    EXPECT_EQ(host.fileDialogs, 1);
    EXPECT_FALSE(analyser.Controls().stimulationChecked);
    EXPECT_TRUE(analyser.Controls().stimulationPathEnabled);

    // A path from the dialog goes into the field.
    apptest::WriteText(dir.File("a.stm"), "one\n");
    host.chosenFile = dir.File("a.stm");
    analyser.SetStimulationOn(true);
    EXPECT_TRUE(analyser.Controls().stimulationChecked);
    EXPECT_EQ(analyser.Controls().stimulationPath, dir.File("a.stm"));
    EXPECT_FALSE(analyser.Controls().stimulationPathEnabled);
    EXPECT_TRUE(analyser.StimulationFileOpen());
    EXPECT_TRUE(host.messages.shown.empty());

    analyser.SetStimulationOn(false);
    EXPECT_TRUE(analyser.Controls().stimulationPathEnabled);
    EXPECT_FALSE(analyser.StimulationFileOpen());

    // A path in the field is used without asking; one that cannot be opened
    // is reported, the box stays checked and nothing is stimulated.
    for (const std::string& bad : {dir.File("missing.stm"), dir.Path().string()}) {
        host.messages.shown.clear();
        analyser.SetStimulationPath(bad);
        analyser.SetStimulationOn(true);
        EXPECT_EQ(host.fileDialogs, 2);
        ASSERT_EQ(host.messages.shown.size(), 1u) << bad;
        EXPECT_EQ(host.messages.shown[0].text, kCantOpenFileText);
        EXPECT_TRUE(analyser.Controls().stimulationChecked);
        EXPECT_FALSE(analyser.StimulationFileOpen());
        analyser.StimulationStep();
        EXPECT_TRUE(sink.commands.empty());
        analyser.SetStimulationOn(false);
    }

    // The path stays with a new window.
    analyser.Destroy();
    analyser.Create();
    EXPECT_EQ(analyser.Controls().stimulationPath, dir.Path().string());
}

TEST_F(AnalyserTest, StimulationLinesAreUsedCyclicallyAndSplitAtCommas)
{
    struct Case {
        const char* name;
        std::string file;
        int steps;
        std::vector<std::string> commands;
    } cases[] = {
        {"three lines, five passes", "l1\nl2\nl3\n", 5, {"l1", "l2", "l3", "l1", "l2"}},
        {"no line end at the end", "l1\nl2", 3, {"l1", "l2", "l1"}},
        {"CR LF line ends", "l1\r\nl2\r\n", 3, {"l1", "l2", "l1"}},
        {"pieces as they stand", "b.a 0x20,stop\nb.a 0x20, stop\n", 2, {"b.a 0x20", "stop", "b.a 0x20", " stop"}},
        {"empty pieces and lines", "a,,b,\n\n", 2, {"a", "", "b", "", ""}},
        {"empty file", "", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.commands.clear();
        apptest::WriteText(dir.File("s.stm"), c.file);
        analyser.Create();
        analyser.SetStimulationPath(dir.File("s.stm"));
        analyser.SetStimulationOn(true);
        for (int i = 0; i < c.steps; ++i)
            analyser.StimulationStep();
        EXPECT_EQ(sink.commands, c.commands);
        analyser.SetStimulationOn(false);
        analyser.StimulationStep();
        EXPECT_EQ(sink.commands.size(), c.commands.size()) << "nothing once switched off";
        analyser.Destroy();
    }
}

// A stimulation file is read a line at a time, again and again: a device
// that never ends a line (/dev/zero once filled the memory), a pipe or a
// folder is refused, and so is a line beyond the bound, with its number.
TEST_F(AnalyserTest, StimulationFileIsARegularFileOfBoundedLines)
{
    analyser.Create();
    for (const std::string& bad : {std::string("/dev/zero"), std::string("/dev/null")}) {
        host.messages.shown.clear();
        analyser.SetStimulationPath(bad);
        analyser.SetStimulationOn(true);
        ASSERT_EQ(host.messages.shown.size(), 1u) << bad;
        EXPECT_EQ(host.messages.shown[0].text, kCantOpenFileText);
        EXPECT_FALSE(analyser.StimulationFileOpen()) << bad;
        analyser.SetStimulationOn(false);
    }

    const std::string longest(kMaxStimulationLineLength, 'a');
    apptest::WriteText(dir.File("long.stm"), "one\n" + longest + "\n" + longest + "b\nnever\n");
    host.messages.shown.clear();
    analyser.SetStimulationPath(dir.File("long.stm"));
    analyser.SetStimulationOn(true);
    ASSERT_TRUE(analyser.StimulationFileOpen());
    for (int pass = 0; pass < 4; ++pass)
        analyser.StimulationStep();
    EXPECT_EQ(sink.commands, (std::vector<std::string>{"one", longest}));
    ASSERT_EQ(host.messages.shown.size(), 1u);
    EXPECT_EQ(host.messages.shown[0].text,
              "Line 3 of the stimulation file is longer than 65536 characters; the stimulation is switched off.");
    EXPECT_FALSE(analyser.StimulationFileOpen());
    EXPECT_FALSE(analyser.Controls().stimulationChecked);
}

TEST(StimulationHandOff, AnswersAtOnceWhileNobodyServes)
{
    StimulationHandOff handOff;
    bool answered = true;
    std::thread run([&] { answered = handOff.Request(); });
    run.join();
    EXPECT_FALSE(answered);

    // A request of the owner thread itself (a single step) is carried out
    // at once.
    int steps = 0;
    handOff.StartServing([&] { ++steps; });
    EXPECT_TRUE(handOff.Request());
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(handOff.Serve()) << "nothing pending";
}

// Run control on the real plug-in with the session's own export: the run
// thread meets the stimulation point at every pass through "inner".
class StimulationRunTest : public AnalyserTest, public RunControlHost {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        run.SetProcessor(p);
        p->SetCodePoint(kInner, CPF_STIMULATE, MS_CODE);
        owner = std::this_thread::get_id();
    }
    void TearDown() override
    {
        run.EndRunForClose();
        exported.Stimulation().StopServing();
        AnalyserTest::TearDown();
    }
    uint32_t R5()
    {
        uint32_t value = 0;
        p->Read(5, &value, MS_DATA);
        return value;
    }

    bool ShowLocation(uint32_t) override { return true; }
    void SetCommandBoxText(const std::string&) override {}
    void UpdateAll() override {}
    void AnswerWaitingQuestionsWithStop() override { exported.Stimulation().StopServing(); }

    std::thread::id owner;
    RunControl run{*this};
};

TEST_F(StimulationRunTest, RunThreadWaitsWhileTheOwnerInterpretsEachLine)
{
    apptest::WriteText(dir.File("s.stm"), "a,b\nc\nstop\n");
    analyser.Create();
    analyser.SetStimulationPath(dir.File("s.stm"));
    analyser.SetStimulationOn(true);
    std::vector<uint32_t> r5AtStep;
    bool onOwnerThread = true;
    sink.onCommand = [&](const std::string& command) {
        onOwnerThread = onOwnerThread && std::this_thread::get_id() == owner;
        // The run thread waits: the processor stands before INC R5.
        EXPECT_EQ(p->GetPC(), kInner);
        EXPECT_TRUE(exported.Stimulation().RequestPending());
        r5AtStep.push_back(R5());
        if (command == "stop")
            run.Stop();
    };
    std::atomic<int> wakes{0};
    exported.Stimulation().StartServing([&] { analyser.StimulationStep(); }, [&] { ++wakes; });

    ASSERT_TRUE(run.Run());
    while (run.IsRunInProgress())
        exported.Stimulation().WaitAndServe(std::chrono::milliseconds(5));
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOP_REQUESTED);

    EXPECT_TRUE(onOwnerThread);
    EXPECT_EQ(sink.commands, (std::vector<std::string>{"a", "b", "c", "stop"}));
    EXPECT_EQ(r5AtStep, (std::vector<uint32_t>{0, 0, 1, 2}));
    EXPECT_EQ(wakes.load(), 3);
    // The run ended after the instruction the stop was given before.
    EXPECT_EQ(R5(), 3u);
    EXPECT_EQ(p->GetPC(), kInner + 1);
    EXPECT_FALSE(exported.Stimulation().RequestPending());
}

TEST_F(StimulationRunTest, SingleStepOnTheOwnerThreadIsServedAtOnce)
{
    apptest::WriteText(dir.File("s.stm"), "x\n");
    analyser.Create();
    analyser.SetStimulationPath(dir.File("s.stm"));
    analyser.SetStimulationOn(true);
    exported.Stimulation().StartServing([&] { analyser.StimulationStep(); });
    ExecuteTo(kInner);
    ASSERT_TRUE(run.StepInto(VM_ASM));
    EXPECT_EQ(sink.commands, std::vector<std::string>{"x"});
    EXPECT_EQ(p->GetPC(), kInner + 1);
}

// Closing the session while the run thread waits for a step that nobody
// serves lets it go, and the run ends.
TEST_F(StimulationRunTest, ClosingAnswersTheWaitingRequestWithStop)
{
    exported.Stimulation().StartServing([&] { ADD_FAILURE() << "never served"; });
    ASSERT_TRUE(run.Run());
    while (!exported.Stimulation().RequestPending())
        std::this_thread::yield();
    EXPECT_TRUE(run.IsRunInProgress());
    EXPECT_EQ(run.EndRunForClose(), RR_STOP_REQUESTED);
    EXPECT_FALSE(run.IsRunInProgress());
    EXPECT_FALSE(exported.Stimulation().Serving());
    EXPECT_FALSE(exported.Stimulation().RequestPending());
    EXPECT_EQ(p->GetPC(), kInner + 1);
}

}  // namespace
