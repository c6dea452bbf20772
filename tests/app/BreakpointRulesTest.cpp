// Conditions, hit counts and logpoints of code breakpoints in a session on
// tests/fixtures/sdcc/steps (SDCC with --debug): the hit rules' forms, what
// is refused when set, and runs where the run thread lets hits go on, counts
// a line's address ranges as one breakpoint, prints logpoints and stops on a
// condition it cannot evaluate.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/BreakpointRules.h"
#include "app/RunControl.h"
#include "app/Session.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::QuietAnalyserHost;
using apptest::QuietFrame;
using apptest::TempDir;

TEST(HitRule, FormsAndTheHitsTheyStopAt)
{
    const struct {
        const char* text;
        std::vector<bool> stopsAt1To6;
    } cases[] = {
        {"3", {false, false, true, true, true, true}},        {">=3", {false, false, true, true, true, true}},
        {" = 3 ", {false, false, true, false, false, false}}, {"==3", {false, false, true, false, false, false}},
        {">3", {false, false, false, true, true, true}},      {"<3", {true, true, false, false, false, false}},
        {"<=3", {true, true, true, false, false, false}},     {"%3", {false, false, true, false, false, true}},
        {"%0x2", {false, true, false, true, false, true}},
    };
    for (const auto& c : cases) {
        std::string reason;
        const std::optional<HitRule> rule = HitRule::Parse(c.text, &reason);
        ASSERT_TRUE(rule) << c.text << ": " << reason;
        for (uint32_t hit = 1; hit <= 6; ++hit)
            EXPECT_EQ(rule->Holds(hit), c.stopsAt1To6[hit - 1]) << c.text << " at hit " << hit;
    }
    for (const char* bad : {"", "abc", "%0", "!3", "=>3", "3x", "-1", "+2", ">", "99999999999"}) {
        std::string reason;
        EXPECT_FALSE(HitRule::Parse(bad, &reason)) << bad;
        EXPECT_NE(reason.find("hit count"), std::string::npos) << bad << ": " << reason;
    }
}

class LogRecorder : public SessionEventSink {
public:
    void OnSessionEvent(const SessionEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (event.kind == SessionEventKind::LogOutput)
            logs.push_back(event.text);
        if (event.kind == SessionEventKind::RunEnded)
            stops.push_back(event.stop);
    }
    std::mutex mutex;
    std::vector<std::string> logs;
    std::vector<StopReport> stops;
};

class BreakpointRulesSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFilePath(dir.File("zemo.ini"));
        PutProfileInForce(SettingsFilePath());
        AppendProcessorEntry(CTRLCORE_PATH);
        for (const char* name : {"steps.omf", "steps.cdb", "steps.c"})
            std::filesystem::copy_file(std::string(FIXTURE_DIR "/sdcc/steps/") + name, dir.File(name));
        apptest::WriteText(dir.File("steps.wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
        session.KeepWorkspaceUnchanged();
        ASSERT_TRUE(session.Open(dir.File("steps.omf")));
        p = session.Document().WhenStopped()->Get();  // read between runs only
        ASSERT_TRUE(session.Runs().Reset());
        session.Events().Subscribe(&recorder);
    }
    void TearDown() override
    {
        session.Events().Unsubscribe(&recorder);
        session.Close();
    }

    CommandOutcome Do(const std::string& command) { return session.InterpretCommand(command, nullptr); }
    // Every run has a limit, so a rule that lets every hit go cannot hang the test.
    int Run(uint64_t limit = 100000)
    {
        session.Runs().SetNextRunLimit(limit);
        EXPECT_TRUE(session.Runs().Run());
        return session.WaitForRun();
    }
    std::string Value(const std::string& expression)
    {
        ExpressionContext c(expression, session.Document().Database(), p);
        EXPECT_EQ(EvaluateExpression(c), EXPR_OK) << expression << ": " << c.reason;
        return std::to_string(c.value.value);
    }
    BreakpointRules& Rules() { return session.Document().breakRules; }

    TempDir dir;
    QuietFrame frame;
    CommandWindows windows;
    WorkspaceWindows workspaceWindows;
    QuietAnalyserHost analyserHost;
    RunNotices notices;
    apptest::RecordingMessages bindingMessages;
    Session session{bindingMessages, SessionUi{frame, windows, workspaceWindows, analyserHost, notices}};
    CProcessor* p = nullptr;
    LogRecorder recorder;
};

// steps.c:41 "total += twice(i);" at 0x00F5; steps.c:40's for statement at
// 0x00F3 (i = 0) and 0x010C (i++); steps.c:13 "total += ticks;" in
// note_tick, which the timer interrupt calls.
constexpr uint32_t kLine41 = 0x00F5;
constexpr uint32_t kForInit = 0x00F3;
constexpr uint32_t kForIncrement = 0x010C;
constexpr uint32_t kNoteTick = 0x006D;

TEST_F(BreakpointRulesSession, FaultyRulesAreRefusedWhenSetAndChangeNothing)
{
    ASSERT_EQ(Do("b.i steps.c:41 i == 1"), CommandOutcome::Done);
    const struct {
        const char* command;
        const char* reason;
    } cases[] = {
        {"b.i steps.c:41 i ==", "the condition \"i ==\" is faulty: the expression ends where an operand belongs"},
        {"b.i steps.c:41 (i", "the condition \"(i\" is faulty: ')' is missing at the end"},
        {"b.i steps.c:41 nosuch > 1", "the condition \"nosuch > 1\" is faulty: unknown name 'nosuch'"},
        {"b.h steps.c:41 abc", "the hit count \"abc\" is not a number of hits (N, =N, >N, >=N, <N, <=N, %N)"},
        {"b.h steps.c:41 %0", "the hit count \"%0\" asks for every 0th hit"},
        {"b.l steps.c:41 i is {i", "the log message has a '{' without its '}'"},
        {"b.l steps.c:41 {}", "the log message has an empty '{}'"},
        {"b.l steps.c:41 {i +}", "the log message's \"{i +}\" is faulty: the expression ends where an operand belongs"},
    };
    for (const auto& c : cases) {
        frame.commandBox.clear();
        EXPECT_EQ(Do(c.command), CommandOutcome::Refused) << c.command;
        EXPECT_EQ(frame.commandBox, std::string("***b.") + c.command[2] + ": " + c.reason) << c.command;
        EXPECT_EQ(Rules().At(kLine41), (BreakRule{"i == 1", "", ""})) << c.command;
    }
    // What only a hit can decide passes: a division by zero, a local of a
    // function that is not executing at the breakpoint.
    for (const char* fine : {"b.i steps.c:41 total / (i - i)", "b.i steps.c:41 n == 2", "b.l steps.c:41 {n}"})
        EXPECT_EQ(Do(fine), CommandOutcome::Done) << fine;
    // The check reads no processor, so it may come during a run.
    EXPECT_EQ(CheckBreakRule({"ticks > 2", "%2", "t={ticks}"}, session.Document().Database(), kNoteTick), "");
}

TEST_F(BreakpointRulesSession, AConditionLetsTheHitsGoOnUntilItHolds)
{
    ASSERT_EQ(Do("b.i steps.c:41 i == 2"), CommandOutcome::Done);  // sets the breakpoint too
    EXPECT_NE(p->GetRawFlags(kLine41, MS_CODE) & CPF_BREAK, 0);
    ASSERT_EQ(Run(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kLine41);
    EXPECT_EQ(Value("i"), "2");
    EXPECT_EQ(Rules().HitsAt(kLine41), 1u);  // only the hit whose condition held counts
    ASSERT_EQ(recorder.stops.size(), 1u);
    EXPECT_EQ(recorder.stops[0].reason, StopReason::Breakpoint);
    EXPECT_EQ(recorder.stops[0].conditionFault, "");

    // Without its condition the breakpoint stops at every pass again.
    ASSERT_EQ(Do("b.i steps.c:41"), CommandOutcome::Done);
    EXPECT_FALSE(Rules().At(kLine41));
    ASSERT_TRUE(session.Runs().Reset());
    ASSERT_EQ(Run(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kLine41);
    EXPECT_EQ(Value("i"), "0");
}

TEST_F(BreakpointRulesSession, ALinesRangesShareOneHitCount)
{
    ASSERT_EQ(Do("b.h steps.c:40 =3"), CommandOutcome::Done);
    ASSERT_EQ(Run(), RR_STOPPED);
    // The initialisation once, then the increment: the third hit is its second.
    EXPECT_EQ(p->GetPC(), kForIncrement);
    EXPECT_EQ(Value("i"), "1");
    EXPECT_EQ(Rules().HitsAt(kForInit), 3u);
    EXPECT_EQ(Rules().HitsAt(kForIncrement), 3u);
    // "=3" never holds again: the loop ends and the run reaches its limit.
    EXPECT_EQ(Run(), RR_LIMIT);
}

TEST_F(BreakpointRulesSession, LogpointsPrintAndTheRunGoesOn)
{
    ASSERT_EQ(Do("b.l steps.c:13 ticks={ticks} \\{total\\}={total} {nosuch_at_run}"), CommandOutcome::Refused);
    ASSERT_EQ(Do("b.l steps.c:13 ticks={ticks} \\{total\\}={total}"), CommandOutcome::Done);
    ASSERT_EQ(Do("b.h steps.c:13 %2"), CommandOutcome::Done);
    EXPECT_EQ(Run(40000), RR_LIMIT);
    std::vector<std::string> logs;
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        logs = recorder.logs;
    }
    ASSERT_GE(logs.size(), 3u);
    const uint32_t hits = Rules().HitsAt(kNoteTick);
    EXPECT_EQ(logs.size(), hits / 2);  // every second hit
    // The interrupt counts ticks before it calls note_tick, which stops
    // before its addition: the second hit sees ticks 2 and total 30 (the
    // loop's 0+2+4 and fact(4)) + 1, the fourth ticks 4 and 31 + 2 + 3.
    EXPECT_EQ(logs[0], "ticks=0x02 {total}=0x001F");
    EXPECT_EQ(logs[1], "ticks=0x04 {total}=0x0024");
    EXPECT_EQ(recorder.stops.back().reason, StopReason::Limit);
}

TEST_F(BreakpointRulesSession, AConditionThatCannotBeEvaluatedStopsAndSaysWhy)
{
    // fact's parameter is not in scope in main: the check lets it pass, the
    // hit cannot evaluate it.
    ASSERT_EQ(Do("b.i steps.c:41 n == 2"), CommandOutcome::Done);
    ASSERT_EQ(Run(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kLine41);
    ASSERT_EQ(recorder.stops.size(), 1u);
    EXPECT_EQ(recorder.stops[0].reason, StopReason::Breakpoint);
    EXPECT_EQ(recorder.stops[0].conditionFault,
              "the breakpoint's condition \"n == 2\" cannot be evaluated: 'n' is not in scope here");
    // The next run starts over the breakpoint and stops at its next hit.
    ASSERT_EQ(Run(), RR_STOPPED);
    EXPECT_EQ(Value("i"), "1");
}

// A hit let go on inside a step is no end of it, and the instruction it
// passes over is checked as any other: Step Over of line 41 runs through
// twice and over line 41's last instruction (0x010A), both with breakpoints
// whose condition never holds, and ends at the loop's increment right after.
TEST_F(BreakpointRulesSession, AStepPassesHitsThatGoOnAndEndsOnItsLine)
{
    ASSERT_EQ(Do("b.s steps.c:41"), CommandOutcome::Done);
    ASSERT_EQ(Run(), RR_STOPPED);
    ASSERT_EQ(Do("b.c steps.c:41"), CommandOutcome::Done);
    ASSERT_EQ(Do("b.i steps.c:22 total > 60000"), CommandOutcome::Done);
    ASSERT_EQ(Do("b.i 0x010A total > 60000"), CommandOutcome::Done);
    ASSERT_TRUE(session.Runs().StepOver(VM_HLL));
    EXPECT_EQ(session.WaitForRun(), RR_LINE_IN_RANGE);
    EXPECT_EQ(p->GetPC(), kForIncrement);
}

// The run thread decides with the rules while the session's thread changes
// them: each hit sees one whole rule, and the logpoint's lines come from
// the rule it had.
TEST_F(BreakpointRulesSession, RulesChangeWhileTheRunThreadDecides)
{
    ASSERT_EQ(Do("b.l steps.c:13 a {ticks}"), CommandOutcome::Done);
    session.Runs().SetNextRunLimit(200000);
    ASSERT_TRUE(session.Runs().Run());
    for (int i = 0; i < 200 && session.Runs().IsRunInProgress(); ++i) {
        ASSERT_EQ(Do(i % 2 ? "b.l steps.c:13 a {ticks}" : "b.l steps.c:13 b {total}"), CommandOutcome::Done);
        ASSERT_EQ(Do(i % 3 ? "b.h steps.c:13 %2" : "b.h steps.c:13"), CommandOutcome::Done);
        EXPECT_EQ(Rules().List().size(), 1u);
    }
    EXPECT_EQ(session.WaitForRun(), RR_LIMIT);  // thousands of hits
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_FALSE(recorder.logs.empty());
    for (const std::string& line : recorder.logs)
        EXPECT_TRUE(line.rfind("a 0x", 0) == 0 || line.rfind("b 0x", 0) == 0) << line;
}

TEST_F(BreakpointRulesSession, ClearingABreakpointTakesItsRuleAway)
{
    ASSERT_EQ(Do("b.i steps.c:41 i == 2"), CommandOutcome::Done);
    ASSERT_EQ(Do("b.c steps.c:41"), CommandOutcome::Done);
    EXPECT_FALSE(Rules().At(kLine41));
    // A breakpoint the plug-in's own command cleared loses its rule at the next run.
    ASSERT_EQ(Do("b.h steps.c:41 2"), CommandOutcome::Done);
    p->ClearCodePoint(kLine41, MS_CODE);
    ASSERT_EQ(Do("b.s steps.c:41"), CommandOutcome::Done);
    EXPECT_EQ(Rules().At(kLine41), (BreakRule{"", "2", ""}));  // not yet: no run has begun
    p->ClearCodePoint(kLine41, MS_CODE);
    EXPECT_EQ(Run(), RR_LIMIT);
    EXPECT_FALSE(Rules().Any());
}

}  // namespace
