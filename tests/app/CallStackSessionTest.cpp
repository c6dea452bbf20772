// The call stack a session builds from the real plug-in's reports while a
// program runs, stops, is reset and runs again: SDCC-style code that saves
// registers around its calls, a main that is jumped to, Step Out and a timer
// interrupt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CallStackModel.h"
#include "app/RunControl.h"
#include "app/Session.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::QuietAnalyserHost;
using apptest::QuietFrame;
using apptest::TempDir;

// callstack.asm
constexpr uint32_t kMain = 0x40;
constexpr uint32_t kMainCallsWork = 0x44;
constexpr uint32_t kWorkCallsLeaf = 0x66;
constexpr uint32_t kAfterLeafCall = 0x69;
constexpr uint32_t kAfterWorkCall = 0x47;
constexpr uint32_t kLeaf = 0x70;
constexpr uint32_t kInterruptBody = 0x88;

struct Line {
    uint32_t callSite;
    bool pushedFrame;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out)
{
    *out << (line.pushedFrame ? "pushed@" : "call@") << std::hex << line.callSite;
}

class CallStackSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFilePath(dir.File("zemo.ini"));
        PutProfileInForce(SettingsFilePath());
        AppendProcessorEntry(CTRLCORE_PATH);
        std::filesystem::copy_file(FIXTURE_DIR "/programs/callstack.ihx", dir.File("callstack.ihx"));
        apptest::WriteText(dir.File("callstack.wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
        session.KeepWorkspaceUnchanged();
        ASSERT_TRUE(session.Open(dir.File("callstack.ihx")));
        p = session.Binding().Processor();
        session.CallStack().Open(p->GetSpaceLimit(MS_CODE), nullptr);
        ASSERT_TRUE(session.Runs().Reset());
    }
    void TearDown() override
    {
        session.CallStack().Close();
        session.Close();
    }

    int Finish() { return session.WaitForRun(); }
    void RunToBreakpoint(uint32_t address)
    {
        ASSERT_TRUE(session.Runs().Run());
        ASSERT_EQ(Finish(), RR_STOPPED);
        ASSERT_EQ(p->GetPC(), address);
    }
    std::vector<Line> Lines()
    {
        std::vector<Line> out;
        const std::vector<CallStackLine> lines = session.CallStack().Lines();
        for (size_t i = 1; i < lines.size(); ++i)
            out.push_back({lines[i].callSite, lines[i].pushedFrame});
        return out;
    }
    std::vector<CallStackLine> Calls()
    {
        std::vector<CallStackLine> out;
        const std::vector<CallStackLine> lines = session.CallStack().Lines();
        for (size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].pushedFrame)
                out.push_back(lines[i]);
        return out;
    }
    void WriteSfr(uint32_t address, uint8_t value) { ASSERT_GE(p->Write(address, &value, MS_DATA), 0); }

    TempDir dir;
    QuietFrame frame;
    CommandWindows windows;
    WorkspaceWindows workspaceWindows;
    QuietAnalyserHost analyserHost;
    RunNotices notices;
    apptest::RecordingMessages bindingMessages;
    Session session{bindingMessages, SessionUi{frame, windows, workspaceWindows, analyserHost, notices}};
    CProcessor* p = nullptr;
};

// In leaf: the two calls, and the frames the PUSHes opened, counted from
// the reset: main's two PUSHes leave the count one short of a frame, work's
// first and third PUSH each complete one.
const std::vector<Line> kInLeaf = {{kWorkCallsLeaf, false}, {0x66, true}, {0x62, true}, {kMainCallsWork, false}};

TEST_F(CallStackSession, EveryRoundAndEveryRunAfterAResetShowTheSameStack)
{
    ASSERT_EQ(p->SetCodePoint(kLeaf, CPF_BREAK, MS_CODE), 1);
    RunToBreakpoint(kLeaf);
    EXPECT_EQ(Lines(), kInLeaf) << "first round";
    for (int round = 2; round <= 5; ++round) {
        RunToBreakpoint(kLeaf);
        EXPECT_EQ(Lines(), kInLeaf) << "round " << round;
    }

    // A reset wherever the last run stopped: with frames open, or with one
    // or two PUSHes counted towards the next frame.
    struct ResetPoint {
        const char* name;
        int steps;  // instructions from address 0; 0: run to leaf
    };
    const ResetPoint points[] = {
        {"in leaf", 0},
        {"after main's first PUSH", 4},
        {"after main's second PUSH", 5},
    };
    for (const ResetPoint& point : points) {
        ASSERT_TRUE(session.Runs().Reset());
        if (point.steps == 0)
            RunToBreakpoint(kLeaf);
        for (int i = 0; i < point.steps; ++i) {
            ASSERT_TRUE(session.Runs().StepInto(VM_ASM));
            Finish();
        }
        ASSERT_TRUE(session.Runs().Reset());
        EXPECT_TRUE(Lines().empty()) << point.name;
        RunToBreakpoint(kLeaf);
        EXPECT_EQ(Lines(), kInLeaf) << "reset " << point.name;
        RunToBreakpoint(kLeaf);
        EXPECT_EQ(Lines(), kInLeaf) << "second round after the reset " << point.name;
    }
}

TEST_F(CallStackSession, StepOutClosesTheFramesOfTheProcedureLeft)
{
    ASSERT_EQ(p->SetCodePoint(kLeaf, CPF_BREAK, MS_CODE), 1);
    RunToBreakpoint(kLeaf);
    ASSERT_EQ(p->ClearCodePoint(kLeaf, MS_CODE), 1);

    struct Step {
        uint32_t stopsAt;
        std::vector<Line> lines;
    };
    const Step steps[] = {
        {kAfterLeafCall, {{0x66, true}, {0x62, true}, {kMainCallsWork, false}}},
        {kAfterWorkCall, {}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(session.Runs().StepOut());
        EXPECT_EQ(Finish(), RR_RETURN_EXECUTED);
        ASSERT_EQ(p->GetPC(), step.stopsAt);
        EXPECT_EQ(Lines(), step.lines) << "out to " << std::hex << step.stopsAt;
    }
}

// main was jumped to: its RET after the last round returns below the stack,
// to no call the window knows. Reset first with a PUSH counted, as a new run
// after an earlier one starts.
TEST_F(CallStackSession, StepOutOfTheOutermostProcedureLeavesNoLine)
{
    for (int i = 0; i < 4; ++i) {  // LJMP start, MOV SP, LJMP main, PUSH AR7
        ASSERT_TRUE(session.Runs().StepInto(VM_ASM));
        Finish();
    }
    ASSERT_TRUE(session.Runs().Reset());
    ASSERT_EQ(p->SetCodePoint(kMain, CPF_BREAK, MS_CODE), 1);
    RunToBreakpoint(kMain);
    ASSERT_EQ(p->ClearCodePoint(kMain, MS_CODE), 1);

    ASSERT_TRUE(session.Runs().StepOut());
    EXPECT_EQ(Finish(), RR_RETURN_EXECUTED);
    EXPECT_EQ(p->GetPC(), 0x0000u);
    EXPECT_EQ(Lines(), std::vector<Line>{});
}

// Timer 0 interrupts the rounds wherever it overflows; its routine's PUSHes
// and POPs shift the count of the program's own. Inside the routine its entry
// is the newest call; after its RETI the calls are the program's again and
// the frames stay within what the open PUSHes can make.
TEST_F(CallStackSession, InterruptsLeaveNoLineBehind)
{
    WriteSfr(0x89, 0x02);  // TMOD: timer 0 in mode 2, reload 00H
    WriteSfr(0xA8, 0x82);  // IE: EA, ET0
    WriteSfr(0x88, 0x10);  // TCON: TR0
    ASSERT_EQ(p->SetCodePoint(kInterruptBody, CPF_BREAK, MS_CODE), 1);
    RunToBreakpoint(kInterruptBody);
    const std::vector<CallStackLine> inRoutine = Calls();
    ASSERT_FALSE(inRoutine.empty());
    EXPECT_EQ(inRoutine.front().callSite, inRoutine.front().returnAddress) << "the entry's line";
    EXPECT_GE(inRoutine.front().callSite, kMain);
    EXPECT_LT(inRoutine.front().callSite, kInterruptBody);
    ASSERT_EQ(p->ClearCodePoint(kInterruptBody, MS_CODE), 1);

    ASSERT_EQ(p->SetCodePoint(kLeaf, CPF_BREAK, MS_CODE), 1);
    uint32_t cycles = p->GetCycles(0);
    for (int round = 0; round < 300; ++round) {
        RunToBreakpoint(kLeaf);
        std::vector<uint32_t> calls;
        for (const CallStackLine& line : Calls())
            calls.push_back(line.callSite);
        EXPECT_EQ(calls, (std::vector<uint32_t>{kWorkCallsLeaf, kMainCallsWork})) << "round " << round;
        // Five bytes are pushed in leaf: at most three frames.
        EXPECT_LE(Lines().size(), calls.size() + 3) << "round " << round;
    }
    // The rounds spanned many overflows of the 256-cycle timer (clock
    // periods, 12 to the cycle).
    EXPECT_GT((p->GetCycles(0) - cycles) / 12, 20u * 256u);
}

// A program without an SDCC debug file: the window's list keeps the pushed
// pairs, each labelled as pushed data and never named after a function; the
// frames of bt and the debug adapter are the calls alone.
TEST_F(CallStackSession, PushedDataIsLabelledAndNoFrameOfBt)
{
    ASSERT_EQ(p->SetCodePoint(kLeaf, CPF_BREAK, MS_CODE), 1);
    RunToBreakpoint(kLeaf);
    const DebugDatabase& db = session.Document().Database();
    ASSERT_TRUE(ShowsPushedData(db));
    const std::vector<StackFrame> shown = StackFrames(session.CallStack(), db, p->GetPC(), true);
    ASSERT_EQ(shown.size(), kInLeaf.size() + 1);
    EXPECT_EQ(shown[0].kind, FrameKind::ProgramCounter);
    for (size_t i = 0; i < kInLeaf.size(); ++i) {
        const StackFrame& frame = shown[i + 1];
        EXPECT_EQ(frame.address, kInLeaf[i].callSite) << i;
        EXPECT_EQ(frame.kind, kInLeaf[i].pushedFrame ? FrameKind::PushedData : FrameKind::Call) << i;
        const std::string text = FrameText(frame, session.CallStack());
        if (kInLeaf[i].pushedFrame) {
            EXPECT_EQ(text.rfind(" pushed data 0x", 0), 0u) << text;
            EXPECT_EQ(text.find("(..)"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(kCalledFromText), std::string::npos) << text;
        }
    }
    const std::vector<StackFrame> calls = StackFrames(session.CallStack(), db, p->GetPC(), false);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].address, kWorkCallsLeaf);
    EXPECT_EQ(calls[2].address, kMainCallsWork);
}

}  // namespace
