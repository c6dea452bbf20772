// The session's event stream as a front end sees it: what a command, a run
// and a stop publish, and the stop report's location.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "app/CodePointCommands.h"
#include "app/ProfileFile.h"
#include "app/RegisterTable.h"
#include "app/Session.h"
#include "common/HostExports.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::QuietAnalyserHost;
using apptest::QuietFrame;
using apptest::TempDir;
using K = SessionEventKind;

class EventLog : public SessionEventSink {
public:
    void OnSessionEvent(const SessionEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    // The kinds in order, serial output left out (it depends on timing).
    std::vector<K> Kinds()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<K> kinds;
        for (const SessionEvent& e : events_)
            if (e.kind != K::SerialOutput)
                kinds.push_back(e.kind);
        return kinds;
    }
    SessionEvent Last(K kind)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto e = events_.rbegin(); e != events_.rend(); ++e)
            if (e->kind == kind)
                return *e;
        return {};
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<SessionEvent> events_;
};

// The notices a GUI would turn into posted events: a stimulation request and
// the run's end wake the test's thread; a question waiting for this thread
// is answered by the hook given.
class WakingNotices : public RunNotices {
public:
    std::mutex mutex;
    std::condition_variable signal;
    int requests = 0;
    bool ended = false;
    std::function<void()> answerQuestions;

    void StimulationRequested() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++requests;
        }
        signal.notify_all();
    }
    void PostRunEnded(uint32_t) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        signal.notify_all();
    }
    void AnswerWaitingQuestionsWithStop() override
    {
        if (answerQuestions)
            answerQuestions();
    }
};

// A frame whose views can be told to show no code, as when the program
// counter lies outside every module.
class BlindableFrame : public QuietFrame {
public:
    bool blind = false;
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark) override
    {
        return !blind && QuietFrame::ShowInModuleView(module, address, select, mark);
    }
    bool ShowInUnknownView(uint32_t address, bool select, bool mark) override
    {
        return !blind && QuietFrame::ShowInUnknownView(address, select, mark);
    }
};

class SessionEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::PrepareExampleSession(dir, true);
        session.KeepWorkspaceUnchanged();
        session.Events().Subscribe(&log);
        ASSERT_TRUE(session.Open(dir.File("blink.omf")));
    }
    void TearDown() override
    {
        session.Close();
        session.Events().Unsubscribe(&log);
    }

    TempDir dir;
    BlindableFrame frame;
    CommandWindows windows;
    WorkspaceWindows workspaceWindows;
    QuietAnalyserHost analyserHost;
    WakingNotices notices;
    apptest::RecordingMessages bindingMessages;
    Session session{bindingMessages, SessionUi{frame, windows, workspaceWindows, analyserHost, notices}};
    EventLog log;
};

TEST_F(SessionEventsTest, BreakpointRunPublishesItsStopWithTheSourcePosition)
{
    EXPECT_EQ(log.Last(K::Opened).text, dir.File("blink.omf"));
    log.Clear();
    session.InterpretCommand("b.s 0xB2 C C", nullptr);
    ASSERT_TRUE(session.Runs().Run());
    session.WaitForRun();
    EXPECT_EQ(log.Kinds(), (std::vector<K>{K::CodePointsChanged, K::RunStarted, K::RunEnded}));
    const StopReport stop = log.Last(K::RunEnded).stop;
    EXPECT_EQ(stop.address, 0xB2u);
    EXPECT_EQ(stop.reason, StopReason::Breakpoint);
    EXPECT_EQ(stop.module, "blink");
    EXPECT_EQ(stop.procedure, "put_char");
    EXPECT_EQ(stop.line, 35);

    session.Close();
    EXPECT_EQ(log.Kinds().back(), K::Closed);
}

TEST_F(SessionEventsTest, AssemblerStepIsARunOfOneInstruction)
{
    frame.mode = VM_ASM;
    const uint32_t before = session.Binding().Processor()->GetPC();
    log.Clear();
    ASSERT_TRUE(session.Runs().StepInto(VM_ASM));
    EXPECT_EQ(log.Kinds(), (std::vector<K>{K::RunStarted, K::RunEnded}));
    const StopReport stop = log.Last(K::RunEnded).stop;
    EXPECT_EQ(stop.reason, StopReason::Step);
    EXPECT_NE(stop.address, before);
    EXPECT_EQ(stop.address, session.Binding().Processor()->GetPC());
}

// A step that wrapped SP says so beside its Step, and the cause is told
// once: the next step, over a NOP, has none.
TEST_F(SessionEventsTest, StepCarriesTheCauseOfItsStopOnce)
{
    frame.mode = VM_ASM;
    CProcessor* p = session.Binding().Processor();
    const uint8_t code[] = {0xC0, 0x30, 0x00};  // PUSH 30H; NOP
    p->LoadCode(0x2000, code, sizeof code, MS_CODE);
    const uint8_t sp = 0xFF;
    p->Write(0x81, &sp, MS_DATA);
    p->SetPC(0x2000);
    ASSERT_TRUE(session.Runs().StepInto(VM_ASM));
    StopReport stop = log.Last(K::RunEnded).stop;
    EXPECT_EQ(stop.reason, StopReason::Step);
    ASSERT_TRUE(stop.cause.has_value());
    EXPECT_EQ(*stop.cause, StopReason::StackOverflow);
    EXPECT_EQ(stop.causeText, "Stackoverflow at address : 0x2002");
    EXPECT_EQ(stop.address, 0x2002u) << "one instruction, not the NOP behind it too";

    ASSERT_TRUE(session.Runs().StepInto(VM_ASM));
    stop = log.Last(K::RunEnded).stop;
    EXPECT_EQ(stop.reason, StopReason::Step);
    EXPECT_FALSE(stop.cause.has_value());
    EXPECT_TRUE(stop.causeText.empty());
}

// Every cause a plug-in names has its word; a cause of a newer plug-in is
// an error of the plug-in, never one of the known reasons.
TEST(StopReasonOfCause, EachCauseHasItsWord)
{
    const struct {
        int cause;
        const char* word;  // null: the host tells the stop itself
    } cases[] = {
        {PSC_NONE, nullptr},
        {PSC_CODE_POINT, nullptr},
        {PSC_HALT, "halt"},
        {PSC_STACK_OVERFLOW, "stack-overflow"},
        {PSC_READ, "read"},
        {PSC_WRITE, "write"},
        {PSC_MEMORY_RANGE, "memory-range"},
        {PSC_ERROR, "plugin-error"},
        {42, "plugin-error"},
    };
    for (const auto& c : cases) {
        const std::optional<StopReason> reason = StopReasonOfCause(c.cause);
        if (!c.word) {
            EXPECT_FALSE(reason.has_value()) << c.cause;
            continue;
        }
        ASSERT_TRUE(reason.has_value()) << c.cause;
        EXPECT_STREQ(StopReasonName(*reason), c.word) << c.cause;
    }
}

TEST_F(SessionEventsTest, RefusalDuringARunIsAMessageAndStopEndsTheRun)
{
    // The example runs until it is stopped.
    ASSERT_TRUE(session.Runs().Run());
    session.InterpretCommand("s. D 0 0", nullptr);
    EXPECT_EQ(log.Last(K::Message).text, kMemoryConfigDuringRunText);
    session.InterpretCommand("stop", nullptr);
    session.WaitForRun();
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Stop);
    EXPECT_EQ(log.Last(K::RunEnded).stop.address, session.Binding().Processor()->GetPC());
}

// Run control's own message goes where the command language's go: to the
// command box and, once, to the stream.
TEST_F(SessionEventsTest, RunControlMessageIsAMessageEvent)
{
    frame.blind = true;
    log.Clear();
    ASSERT_TRUE(session.Runs().Reset());
    EXPECT_EQ(frame.commandBox, kModuleNotAvailableText);
    const std::vector<K> kinds = log.Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Message), 1);
    EXPECT_EQ(log.Last(K::Message).text, kModuleNotAvailableText);
}

TEST_F(SessionEventsTest, PluginMemoryWriteReportsMemoryAndRegisters)
{
    log.Clear();
    session.InterpretCommand("$m D 30 0x5A", nullptr);
    EXPECT_EQ(log.Kinds(), (std::vector<K>{K::MemoryChanged, K::RegistersChanged}));
    uint32_t byte = 0;
    session.Binding().Processor()->Read(0x30, &byte, MS_DATA);
    EXPECT_EQ(byte, 0x5Au);
}

// The command language during a run: code points and memory change through
// the run's mailbox, between two instructions. Run under ThreadSanitizer.
using RunGuardTest = SessionEventsTest;

TEST_F(RunGuardTest, CodePointsAndMemoryChangeWhileTheRunGoesOn)
{
    // The example runs on, printing through its serial port; the breakpoints
    // changed meanwhile lie beyond the program.
    ASSERT_TRUE(session.Runs().Run());
    EXPECT_FALSE(session.Runs().WhenStopped());
    for (int i = 0; i < 200; ++i) {
        session.InterpretCommand("b.s 0x0F00 C C", nullptr);
        session.InterpretCommand("b.c 0x0F00", nullptr);
        char write[32];
        std::snprintf(write, sizeof write, "$m X 0x%X %d", i % 16, i);  // address hexadecimal, value decimal
        session.InterpretCommand(write, nullptr);
    }
    session.InterpretCommand("b.s 0x0F20 C C", nullptr);
    // A breakpoint in put_char's wait for TI, met at every character, ends the run there.
    session.InterpretCommand("b.s 0xB4 C C", nullptr);
    session.WaitForRun();
    const StopReport stop = log.Last(K::RunEnded).stop;
    EXPECT_EQ(stop.address, 0xB4u);
    EXPECT_EQ(stop.reason, StopReason::Breakpoint);

    std::optional<StoppedProcessor> p = session.Runs().WhenStopped();
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)->GetRawFlags(0x0F00, MS_CODE) & CPF_BREAK, 0);
    EXPECT_NE((*p)->GetRawFlags(0x0F20, MS_CODE) & CPF_BREAK, 0);
    for (uint32_t a = 0; a < 16; ++a) {
        uint32_t byte = 0;
        (*p)->Read(a, &byte, MS_XDATA);
        const uint32_t last = a < 8 ? 192 + a : 176 + a;  // the last i below 200 with i % 16 == a
        EXPECT_EQ(byte, last) << "XDATA " << a;
    }
}

class CountingDisplay : public CodePointDisplay {
public:
    std::vector<uint32_t> redrawn;
    void RedrawAddress(uint32_t address) override { redrawn.push_back(address); }
    void RefreshMemoryWindows() override {}
    bool AnalyserVisible() override { return true; }
    void UpdateAnalyserMeasure() override {}
    void UpdateAnalyserStimulation() override {}
};

// The listing's code-point commands during a run: the code-point list is
// read and changed with the processor, between two instructions.
TEST_F(RunGuardTest, ListingCodePointCommandsWhileTheRunGoesOn)
{
    CountingDisplay display;
    CodePointCommands commands(session.Document(), display);
    ASSERT_TRUE(session.Runs().Run());
    for (int i = 0; i < 100; ++i) {
        commands.SetBreakpoint(CodeRow{0x0F00u + uint32_t(i % 8), i, true, {}});
        commands.ToggleMeasurePoint(CodeRow{0x0F40, 1, true, {}});
        commands.ToggleStimulationPoint(CodeRow{0x0F50u + uint32_t(i % 4), 2 + i % 4, true, {}});
        commands.DeactivateAll();
        commands.DeleteAll();
    }
    commands.ToggleMeasurePoint(CodeRow{0x0F40, 1, true, {}});
    commands.SetBreakpoint(CodeRow{0x0F20, 0, true, {}});
    commands.DeactivateAll();
    commands.SetBreakpoint(CodeRow{0xB4, 0, true, {}});  // put_char waits for TI there at every character
    session.WaitForRun();
    EXPECT_EQ(log.Last(K::RunEnded).stop.address, 0xB4u);

    std::optional<StoppedProcessor> p = session.Runs().WhenStopped();
    ASSERT_TRUE(p);
    for (uint32_t a = 0x0F00; a < 0x0F08; ++a)
        EXPECT_EQ((*p)->GetRawFlags(a, MS_CODE) & CPF_BREAK, 0) << std::hex << a;
    EXPECT_EQ((*p)->GetRawFlags(0x0F20, MS_CODE) & (CPF_BREAK | CPF_DISABLED), CPF_BREAK | CPF_DISABLED);
    for (uint32_t a = 0x0F50; a < 0x0F54; ++a)
        EXPECT_EQ((*p)->GetRawFlags(a, MS_CODE) & CPF_STIMULATE, a == 0x0F53 ? CPF_STIMULATE : 0) << std::hex << a;
    const MeasurePoint& mp = session.Document().measurePoint;
    EXPECT_TRUE(mp.Set());
    EXPECT_EQ(mp.statistics.address, 0x0F40);

    // Stopped, the change is applied at once and every listed address is
    // redrawn (the stimulation point is listed and stays).
    display.redrawn.clear();
    commands.DeleteAll();
    std::sort(display.redrawn.begin(), display.redrawn.end());
    EXPECT_EQ(display.redrawn, (std::vector<uint32_t>{0xB4, 0x0F20, 0x0F53}));
    EXPECT_EQ((*p)->GetRawFlags(0x0F20, MS_CODE) & CPF_BREAK, 0);
    EXPECT_EQ((*p)->GetRawFlags(0x0F53, MS_CODE) & CPF_STIMULATE, CPF_STIMULATE);
}

// The measure point during a run: the commands change the session's fields
// at once and read them back on this thread, while the processor's record
// and mark change on the worker, between two instructions.
TEST_F(RunGuardTest, MeasurePointMovesWhileTheRunGoesOn)
{
    CountingDisplay display;
    CodePointCommands commands(session.Document(), display);
    const MeasurePoint& mp = session.Document().measurePoint;
    session.TheAnalyser().SetMeasureOn(true);
    ASSERT_TRUE(session.Runs().Run());
    for (int i = 0; i < 100; ++i) {
        session.InterpretCommand("m. 0x0140", nullptr);
        EXPECT_TRUE(commands.MeasurePointState().checked);
        commands.ToggleMeasurePoint(CodeRow{0x0140, -1, true, {}});  // a command's point, off again
        EXPECT_FALSE(commands.MeasurePointState().checked);
        commands.ToggleMeasurePoint(CodeRow{0x0150u + uint32_t(i % 4), 2 + i % 4, true, {}});
        commands.ToggleMeasurePoint(std::nullopt);  // shows where it is now
        EXPECT_EQ(frame.shown.back(), 0x0150u + uint32_t(i % 4));
        EXPECT_EQ(mp.address, 0x0150u + uint32_t(i % 4));
        session.InterpretCommand("m.", nullptr);
    }
    session.InterpretCommand("m. 0xB6", nullptr);
    session.InterpretCommand("b.s 0xB4 C C", nullptr);  // in the loop the program waits in
    session.WaitForRun();
    EXPECT_EQ(log.Last(K::RunEnded).stop.address, 0xB4u);

    std::optional<StoppedProcessor> p = session.Runs().WhenStopped();
    ASSERT_TRUE(p);
    EXPECT_TRUE(mp.Set());
    EXPECT_EQ(mp.address, 0xB6u);
    EXPECT_EQ(mp.statistics.address, 0xB6);
    EXPECT_EQ((*p)->GetRawFlags(0xB6, MS_CODE) & CPF_MEASURE, CPF_MEASURE);
    for (uint32_t a : {0x0140u, 0x0150u, 0x0151u, 0x0152u, 0x0153u})
        EXPECT_EQ((*p)->GetRawFlags(a, MS_CODE) & CPF_MEASURE, 0) << std::hex << a;
}

// "c.x" and "c.p" during a Watch-Trace: the run thread evaluates the trace's
// expressions at every pass of the tracepoint, so the symbol's space changes
// with the processor, between two instructions; the last command holds.
TEST_F(RunGuardTest, SymbolSpaceChangesWhileTheWatchTraceReadsIt)
{
    apptest::ScopedWorkingDirectory cwd(dir.Path());
    // The example keeps nothing in external data; the trace reads this one.
    session.Database().AddSymbol(0x10, "xv", SK_GLOBAL, MS_XDATA, 0, nullptr, TypeRef::Basic(3));
    SymbolInfo* xv = session.Database().LookupQualifiedSymbol("xv");
    ASSERT_TRUE(xv);
    session.InterpretCommand("t.s timer0_isr", nullptr);
    session.InterpretCommand("t.a xv", nullptr);
    ASSERT_TRUE(session.Document().tracepoint.set);
    Analyser& analyser = session.TheAnalyser();
    analyser.Create();
    analyser.ChooseTraceMode(true);
    analyser.SetTraceEnabled(true);
    ASSERT_TRUE(analyser.TraceEnabled());

    ASSERT_TRUE(session.Runs().Run());
    // Until the timer's routine has written its records while the commands
    // came, however fast this machine runs the program.
    for (int i = 0; i < 200 || session.Trace().RecordCount() < 20; ++i) {
        ASSERT_LT(i, 20'000'000) << "the tracepoint was never reached";
        session.InterpretCommand(i % 2 ? "c.x xv" : "c.p xv", nullptr);
    }
    session.InterpretCommand("c.p xv", nullptr);
    session.InterpretCommand("b.s 0xB4 C C", nullptr);  // in the loop the program waits in
    session.WaitForRun();
    EXPECT_EQ(log.Last(K::RunEnded).stop.address, 0xB4u);
    analyser.SetTraceEnabled(false);
    EXPECT_EQ(xv->space, MS_PDATA);
    std::ifstream trace(dir.File(kTraceFileName), std::ios::binary);
    const std::string records((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    EXPECT_NE(records.find("\txv=0x"), std::string::npos);
}

// The Breakpoints dialog reads and changes the processor only while it is
// stopped; during a run it lists nothing and changes nothing.
TEST_F(RunGuardTest, BreakpointsDialogReachesTheProcessorOnlyWhenStopped)
{
    CountingDisplay display;
    BreakpointsDialogModel dialog(session.Document(), display);
    session.InterpretCommand("b.s 0x0120 C C", nullptr);
    ASSERT_TRUE(session.Runs().Run());
    dialog.Open();
    EXPECT_TRUE(dialog.Rows().empty());
    session.InterpretCommand("stop", nullptr);
    session.WaitForRun();
    dialog.Open();
    ASSERT_EQ(dialog.Rows().size(), 1u);
    EXPECT_EQ(dialog.Rows()[0].address, 0x0120u);
    dialog.Select(0, true);
    dialog.Toggle();
    EXPECT_EQ(dialog.Rows()[0].icon, BI_DISABLED);
}

TEST_F(RunGuardTest, EditPostedAsTheRunEndsIsNotLost)
{
    // The breakpoint ends the run while edits are still being posted; every
    // one of them lands, in the mailbox or at once after the worker let go.
    session.InterpretCommand("b.s 0xB4 C C", nullptr);
    ASSERT_TRUE(session.Runs().Run());
    for (int i = 0; i < 64; ++i) {
        char write[32];
        std::snprintf(write, sizeof write, "$m X 0x%X 0xA5", 0x40 + i);
        session.InterpretCommand(write, nullptr);
    }
    session.WaitForRun();
    std::optional<StoppedProcessor> p = session.Runs().WhenStopped();
    ASSERT_TRUE(p);
    for (uint32_t a = 0x40; a < 0x80; ++a) {
        uint32_t byte = 0;
        (*p)->Read(a, &byte, MS_XDATA);
        EXPECT_EQ(byte, 0xA5u) << "XDATA " << a;
    }
}

// A stimulation step is carried out as soon as the run thread asks for it:
// the request wakes the owning thread (no polling), which serves it.
TEST_F(RunGuardTest, StimulationIsServedWhenTheRunAsks)
{
    apptest::WriteText(dir.File("s.stm"), "$m X 0x10 0x42\nstop\n");
    Analyser& analyser = session.TheAnalyser();
    analyser.Create();
    analyser.SetStimulationPath(dir.File("s.stm"));
    analyser.SetStimulationOn(true);
    session.InterpretCommand("stm 0xB2", nullptr);
    ASSERT_TRUE(session.Runs().Run());
    int served = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(notices.mutex);
        // A wait that runs out means the request never woke this thread.
        ASSERT_TRUE(notices.signal.wait_for(lock, std::chrono::seconds(20),
                                            [&] { return notices.requests > served || notices.ended; }));
        if (notices.requests == served)
            break;
        lock.unlock();
        EXPECT_TRUE(session.ServeStimulation());
        ++served;
    }
    session.WaitForRun();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Stop);
    uint32_t byte = 0;
    session.Runs().WhenStopped().value()->Read(0x10, &byte, MS_XDATA);
    EXPECT_EQ(byte, 0x42u);
}

// The memory configuration of a stimulation line: the run waits for the
// line, so the processor is the serving thread's and the ranges change at
// once, served on this thread (the desktop) or on the run thread itself (the
// batch mode).
std::string RangesOf(CProcessor& p)
{
    std::string text;
    MemoryRange range{};
    for (int index = 0;;) {
        const int next = p.GetMemoryRange(&range, index);
        if (next == -1)
            break;
        char line[48];
        std::snprintf(line, sizeof line, "%c %X-%X;", char(range.space), unsigned(range.first), unsigned(range.last));
        text += line;
        index = next;
    }
    return text;
}

void RunStimulatedMemoryConfiguration(Session& session, const TempDir& dir)
{
    apptest::WriteText(dir.File("s.stm"), "s. X 0 0,s. X 0x100 0x1FF\nstop\n");
    session.Runs().WhenStopped().value()->AddMemoryRange(-1, 0, 0);  // the defaults again
    Analyser& analyser = session.TheAnalyser();
    analyser.Create();
    analyser.SetStimulationPath(dir.File("s.stm"));
    analyser.SetStimulationOn(true);
    session.InterpretCommand("stm 0xB2", nullptr);
    ASSERT_TRUE(session.Runs().Run());
    session.WaitForRun();
    const std::optional<StoppedProcessor> p = session.Runs().WhenStopped();
    ASSERT_TRUE(p);
    EXPECT_NE(RangesOf(**p).find("X 100-1FF;"), std::string::npos) << RangesOf(**p);
}

TEST_F(RunGuardTest, AStimulationLineConfiguresMemoryWhileTheRunWaitsForIt)
{
    RunStimulatedMemoryConfiguration(session, dir);
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Stop);
}

// What would touch the processor under a running program is refused, whoever
// asks: the trace's marks in code memory, a workspace's list of code points.
TEST_F(RunGuardTest, WhatWouldTouchTheRunningProcessorIsRefused)
{
    apptest::ScopedWorkingDirectory cwd(dir.Path());
    Analyser& analyser = session.TheAnalyser();
    analyser.Create();
    const std::string workspace = dir.File("during-run.wsp");
    ASSERT_TRUE(session.Runs().Run());
    EXPECT_FALSE(session.Document().WhenStopped());
    EXPECT_TRUE(session.Document().RunHoldsProcessor());
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(analyser.SetTraceEnabled(i % 2 == 0)) << i;
    EXPECT_FALSE(analyser.TraceEnabled());
    EXPECT_FALSE(analyser.Controls().traceChecked);
    {
        ScopedProfileSelection selection(workspace);
        EXPECT_FALSE(session.TheWorkspace().Store(workspace));
    }
    EXPECT_FALSE(std::filesystem::exists(workspace));
    session.InterpretCommand("stop", nullptr);
    session.WaitForRun();

    // Stopped, each goes through.
    EXPECT_FALSE(session.Document().RunHoldsProcessor());
    EXPECT_TRUE(analyser.SetTraceEnabled(true));
    EXPECT_TRUE(analyser.TraceEnabled());
    EXPECT_TRUE(analyser.SetTraceEnabled(false));
    {
        ScopedProfileSelection selection(workspace);
        EXPECT_TRUE(session.TheWorkspace().Store(workspace));
    }
    EXPECT_TRUE(std::filesystem::exists(workspace));
}

// Runs until the run ends by itself, serving nothing on this thread (a
// request would hold the run until the close); the requests it made.
int RunWithoutServing(Session& session, WakingNotices& notices)
{
    if (!session.Runs().Run()) {
        ADD_FAILURE() << "no run started";
        return -1;
    }
    int requests = 0;
    {
        std::unique_lock<std::mutex> lock(notices.mutex);
        EXPECT_TRUE(notices.signal.wait_for(lock, std::chrono::seconds(20), [&] { return notices.ended; }));
        requests = notices.requests;
    }
    session.WaitForRun();
    return requests;
}

// Without a stimulation file a pass of the stimulation point asks nobody:
// the run goes on by itself (it once waited at each pass for this thread).
TEST_F(RunGuardTest, StimulationPointWithoutAFileAsksNothing)
{
    Analyser& analyser = session.TheAnalyser();
    analyser.Create();
    session.InterpretCommand("stm 0xB2", nullptr);
    session.Runs().SetNextRunLimit(20000);
    EXPECT_EQ(RunWithoutServing(session, notices), 0);
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Limit);
}

// A session whose owning thread only waits during a run (the batch mode):
// the run thread carries the steps out itself, this thread is never asked.
class HeadlessStimulationTest : public SessionEventsTest {
protected:
    void SetUp() override
    {
        session.ServeStimulationOnRunThread();
        SessionEventsTest::SetUp();
    }
};

TEST_F(HeadlessStimulationTest, RunThreadCarriesTheStepsOut)
{
    apptest::WriteText(dir.File("s.stm"), "$m X 0x10 0x42\n$m X 0x11 0x43,stop\n");
    Analyser& analyser = session.TheAnalyser();
    analyser.Create();
    analyser.SetStimulationPath(dir.File("s.stm"));
    analyser.SetStimulationOn(true);
    session.InterpretCommand("stm 0xB2", nullptr);
    EXPECT_EQ(RunWithoutServing(session, notices), 0);
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Stop);
    const std::optional<StoppedProcessor> p = session.Runs().WhenStopped();
    ASSERT_TRUE(p);
    uint32_t first = 0, second = 0;
    (*p)->Read(0x10, &first, MS_XDATA);
    (*p)->Read(0x11, &second, MS_XDATA);
    EXPECT_EQ(first, 0x42u);
    EXPECT_EQ(second, 0x43u);
}

TEST_F(HeadlessStimulationTest, ARunThreadLineConfiguresMemory)
{
    RunStimulatedMemoryConfiguration(session, dir);
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Stop);
}

// Closing while the run thread waits for an answer that only the owning
// thread can give (a plug-in's question box): the answer path runs from
// inside the close, the question is answered with Stop and the close ends.
struct WaitingQuestion {
    std::mutex mutex;
    std::condition_variable signal;
    bool asked = false;
    bool answered = false;
};
WaitingQuestion gQuestion;

int AskAndWait(const char*, const char*, int kind)
{
    std::unique_lock<std::mutex> lock(gQuestion.mutex);
    gQuestion.asked = true;
    gQuestion.signal.notify_all();
    gQuestion.signal.wait(lock, [] { return gQuestion.answered; });
    return kind == 2 ? -1 : 0;
}

TEST_F(RunGuardTest, CloseWhileTheRunWaitsForAnAnswerEndsCleanly)
{
    using Hook = int (*)(const char*, const char*, int);
    void* library = dlopen(CTRLCORE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto setHook = reinterpret_cast<void (*)(Hook)>(dlsym(library, "CtrlCoreSetMessageHook"));
    dlclose(library);
    ASSERT_NE(setHook, nullptr);
    {
        // Left from an earlier run of the test in this process.
        std::lock_guard<std::mutex> lock(gQuestion.mutex);
        gQuestion.asked = gQuestion.answered = false;
    }
    setHook(&AskAndWait);
    notices.answerQuestions = [] {
        std::lock_guard<std::mutex> lock(gQuestion.mutex);
        if (gQuestion.asked)
            gQuestion.answered = true;
        gQuestion.signal.notify_all();
    };

    // put_char writes SBUF at once: the write break asks from the run thread.
    session.InterpretCommand("b.s 0x99 W D", nullptr);
    ASSERT_TRUE(session.Runs().Run());
    {
        std::unique_lock<std::mutex> lock(gQuestion.mutex);
        ASSERT_TRUE(gQuestion.signal.wait_for(lock, std::chrono::seconds(20), [] { return gQuestion.asked; }));
    }
    EXPECT_TRUE(session.Runs().IsRunInProgress());
    session.Close();
    setHook(nullptr);
    EXPECT_TRUE(gQuestion.answered);
    EXPECT_FALSE(session.Runs().IsRunInProgress());
    EXPECT_EQ(log.Kinds().back(), K::Closed);
}

// The plug-in's calls that belong to the main window, as the front end
// that shows a session receives them.
class RecordingFrontEnd : public PluginFrontEnd {
public:
    int refreshes = 0;
    std::vector<unsigned> menuItems;
    void UpdateAllWatches() override { ++refreshes; }
    void InsertProcMenuItem(unsigned identifier, const char*, unsigned, const char*, const char*,
                            unsigned long) override
    {
        menuItems.push_back(identifier);
    }
};

TEST_F(SessionEventsTest, TwoSessionsShareNothing)
{
    RecordingFrontEnd shown;
    session.SetFrontEnd(&shown);
    ASSERT_NE(session.Database().ModuleIndexByName("blink"), -1);
    {
        QuietFrame otherFrame;
        QuietAnalyserHost otherAnalyser;
        RunNotices otherNotices;
        RecordingFrontEnd otherShown;
        Session other{bindingMessages, SessionUi{otherFrame, windows, workspaceWindows, otherAnalyser, otherNotices}};
        other.SetFrontEnd(&otherShown);
        EXPECT_EQ(other.Database().ModuleIndexByName("blink"), -1);
        EXPECT_NE(&other.Trace(), &session.Trace());
        EXPECT_NE(&other.CallStack(), &session.CallStack());
        EXPECT_NE(&other.Stimulation(), &session.Stimulation());
        // The plug-in's calls reach the newest session, and its front end.
        EXPECT_EQ(&ExportedState().database, &other.Database());
        UpdateAllWatches();
        InsertProcMenuItem(7, "Seven", 0, nullptr, nullptr, 4);
        EXPECT_EQ(otherShown.refreshes, 1);
        EXPECT_EQ(otherShown.menuItems, std::vector<unsigned>{7});
        EXPECT_EQ(shown.refreshes, 0);
        EXPECT_TRUE(shown.menuItems.empty());
    }
    // Once it is gone they reach the one before it again.
    EXPECT_EQ(&ExportedState().database, &session.Database());
    EXPECT_EQ(&ExportedState().callStack, &session.CallStack());
    UpdateAllWatches();
    InsertProcMenuItem(8, "Eight", 0, nullptr, nullptr, 4);
    EXPECT_EQ(shown.refreshes, 1);
    EXPECT_EQ(shown.menuItems, std::vector<unsigned>{8});
    // A front end taken back hears nothing more.
    session.SetFrontEnd(nullptr);
    UpdateAllWatches();
    EXPECT_EQ(shown.refreshes, 1);
}

TEST(RegisterTable, EachKindHasItsFormat)
{
    const uint8_t bytes[4] = {0x34, 0x12, 0x78, 0x56};
    const uint16_t word = 0x1234;
    const uint32_t longWord = 0x56781234;
    struct Case {
        int32_t kind;
        const void* value;
        const char* text;
    } cases[] = {
        {RK_BYTE, bytes, "0x34"},
        {RK_WORD_HOST_ORDER, &word, "0x1234"},
        {RK_LONG_HOST_ORDER, &longWord, "0x56781234"},
        {RK_WORD_LOW_FIRST, bytes, "0x1234"},
        {RK_LONG_LOW_FIRST, bytes, "0x56781234"},
        {RK_FLAG_BITS, bytes, "00110100B"},
        {RK_FLAG_BITS16, &word, "0001001000110100B"},
        {RK_FLAG_BITS32, &longWord, "01010110011110000001001000110100B"},
        {RK_BYTE | RK_FLAG_BITS, bytes, "0x34"},  // the first kind bit decides
        {0x40, bytes, "xxxERROR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRegisterValue(FormatOfRegisterKind(c.kind), static_cast<const uint8_t*>(c.value)), c.text)
            << "kind " << c.kind;
}

}  // namespace
