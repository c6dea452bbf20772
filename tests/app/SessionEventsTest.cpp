// The session's event stream as a front end sees it: what a command, a run
// and a stop publish, and the stop report's location.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "QuietFrame.h"
#include "RegisterTable.h"
#include "Session.h"

namespace {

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

class QuietAnalyserHost : public AnalyserHost {
public:
    apptest::RecordingMessages messages;
    AppMessages& Messages() override { return messages; }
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
    QuietFrame frame;
    CommandWindows windows;
    WorkspaceWindows workspaceWindows;
    QuietAnalyserHost analyserHost;
    RunNotices notices;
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
    const uint32_t before = session.Document().Processor()->GetPC();
    log.Clear();
    ASSERT_TRUE(session.Runs().StepInto(VM_ASM));
    EXPECT_EQ(log.Kinds(), (std::vector<K>{K::RunStarted, K::RunEnded}));
    const StopReport stop = log.Last(K::RunEnded).stop;
    EXPECT_EQ(stop.reason, StopReason::Step);
    EXPECT_NE(stop.address, before);
    EXPECT_EQ(stop.address, session.Document().Processor()->GetPC());
}

TEST_F(SessionEventsTest, RefusalDuringARunIsAMessageAndStopEndsTheRun)
{
    // Without a terminal the example waits for TI for ever.
    ASSERT_TRUE(session.Runs().Run());
    session.InterpretCommand("s. D 0 0", nullptr);
    EXPECT_EQ(log.Last(K::Message).text, kMemoryConfigDuringRunText);
    session.InterpretCommand("stop", nullptr);
    session.WaitForRun();
    EXPECT_EQ(log.Last(K::RunEnded).stop.reason, StopReason::Stop);
    EXPECT_EQ(log.Last(K::RunEnded).stop.address, session.Document().Processor()->GetPC());
}

TEST_F(SessionEventsTest, PluginMemoryWriteReportsMemoryAndRegisters)
{
    log.Clear();
    session.InterpretCommand("$m D 30 0x5A", nullptr);
    EXPECT_EQ(log.Kinds(), (std::vector<K>{K::MemoryChanged, K::RegistersChanged}));
    uint32_t byte = 0;
    session.Document().Processor()->Read(0x30, &byte, MS_DATA);
    EXPECT_EQ(byte, 0x5Au);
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
