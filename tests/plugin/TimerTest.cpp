// Timers 0 and 1: the four modes as timers and counters, GATE, the split mode,
// the overflow with the increments left over, the requests by PT0/PT1, and a
// whole program whose tick count follows from the mode arithmetic.
//
// The counters' edges come from outside (the pin command, the windows); here
// a counter can just be shown not to count machine cycles.
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace periph;

constexpr uint8_t NOP = 0x00, MUL_AB = 0xA4;
const std::vector<uint8_t> kSjmpSelf = {0x80, 0xFE};  // two machine cycles

struct TimerCase {
    const char* name;
    uint8_t tmod, tcon, ip, p3;
    uint8_t th0, tl0, th1, tl1;
    std::vector<uint8_t> code;  // executed `steps` times from 0103H
    int steps;
    uint8_t wantTh0, wantTl0, wantTh1, wantTl1, wantTcon;
    // Vectors taken afterwards. A serial request on the high level (PS is
    // added to IP) is raised before the case runs, so 0023H before a timer's
    // vector shows a low-priority request, after it a high-priority one.
    std::vector<uint32_t> vectors;
};

void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimerMode : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerMode, OneStep)
{
    const TimerCase& c = GetParam();
    CProcessor* p = testhost::FreshProcessor();
    std::vector<uint8_t> code = {0x75, 0x98, 0x02};  // MOV SCON,#02H: the reference request
    for (int i = 0; i < c.steps; ++i)
        code.insert(code.end(), c.code.begin(), c.code.end());
    Load(p, 0x0100, code);
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);

    Set(p, kTmod, c.tmod);
    Set(p, kTh0, c.th0);
    Set(p, kTl0, c.tl0);
    Set(p, kTh1, c.th1);
    Set(p, kTl1, c.tl1);
    Set(p, kIp, uint8_t(c.ip | 0x10));
    Set(p, kP3, c.p3);
    Set(p, kTcon, c.tcon);
    for (int i = 0; i < c.steps; ++i)
        ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(Get(p, kTh0)), Hex(c.wantTh0)) << "TH0";
    EXPECT_EQ(Hex(Get(p, kTl0)), Hex(c.wantTl0)) << "TL0";
    EXPECT_EQ(Hex(Get(p, kTh1)), Hex(c.wantTh1)) << "TH1";
    EXPECT_EQ(Hex(Get(p, kTl1)), Hex(c.wantTl1)) << "TL1";
    EXPECT_EQ(Hex(Get(p, kTcon)), Hex(c.wantTcon)) << "TCON";
    EXPECT_EQ(TakenVectors(p), c.vectors);
}

const std::vector<uint32_t> kNone = {0x23};
const std::vector<uint32_t> kLow0 = {0x23, 0x0B}, kHigh0 = {0x0B, 0x23};
const std::vector<uint32_t> kLow1 = {0x23, 0x1B}, kHigh1 = {0x1B, 0x23};
const std::vector<uint32_t> kExt0 = {0x23, 0x03}, kExt1 = {0x23, 0x13};

// clang-format off
const TimerCase kTimerCases[] = {
    // name                               TMOD  TCON  IP    P3    TH0   TL0   TH1   TL1   code       steps  TH0   TL0   TH1   TL1   TCON  vectors
    {"Mode1OverflowLow",                  0x01, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0x30, kLow0},
    {"Mode1OverflowHighWithPt0",          0x01, 0x10, 0x02, 0xFF, 0xFF, 0xFF, 0x00, 0x00, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0x30, kHigh0},
    {"Mode1CarryIntoTh0",                 0x01, 0x10, 0x00, 0xFF, 0x12, 0xFF, 0x00, 0x00, {NOP},     1,     0x13, 0x00, 0x00, 0x00, 0x10, kNone},
    {"Mode1OverflowKeepsTheRest",         0x01, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, {MUL_AB},  1,     0x00, 0x03, 0x00, 0x00, 0x30, kLow0},
    {"Mode2ReloadOneCycle",               0x02, 0x10, 0x00, 0xFF, 0x9C, 0xFF, 0x00, 0x00, {NOP},     1,     0x9C, 0x9C, 0x00, 0x00, 0x30, kLow0},
    {"Mode2ReloadTwoCycles",              0x02, 0x10, 0x00, 0xFF, 0x9C, 0xFF, 0x00, 0x00, kSjmpSelf, 1,     0x9C, 0x9D, 0x00, 0x00, 0x30, kLow0},
    {"Mode2ReloadFourCycles",             0x02, 0x10, 0x00, 0xFF, 0x9C, 0xFE, 0x00, 0x00, {MUL_AB},  1,     0x9C, 0x9E, 0x00, 0x00, 0x30, kLow0},
    {"Mode2WithoutOverflow",              0x02, 0x10, 0x00, 0xFF, 0x9C, 0x10, 0x00, 0x00, {MUL_AB},  1,     0x9C, 0x14, 0x00, 0x00, 0x10, kNone},
    {"Mode0LowRegisterHasFiveBits",       0x00, 0x10, 0x00, 0xFF, 0x05, 0x1F, 0x00, 0x00, {NOP},     1,     0x06, 0x00, 0x00, 0x00, 0x10, kNone},
    {"Mode0Th0EveryThirtyTwoCycles",      0x00, 0x10, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, {NOP},     64,    0x02, 0x00, 0x00, 0x00, 0x10, kNone},
    {"Mode0OverflowKeepsTheRest",         0x00, 0x10, 0x00, 0xFF, 0xFF, 0x1F, 0x00, 0x00, kSjmpSelf, 1,     0x00, 0x01, 0x00, 0x00, 0x30, kLow0},
    // A low INT0 or INT1 pin closes the gate and, edge-triggered here, is the falling edge of a request.
    {"Gate0WithInt0Low",                  0x09, 0x11, 0x00, 0xFB, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0x13, kExt0},
    {"Gate0WithInt0High",                 0x09, 0x10, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x00, 0x01, 0x00, 0x00, 0x10, kNone},
    {"Gate0IgnoresInt1",                  0x09, 0x14, 0x00, 0xF7, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x00, 0x01, 0x00, 0x00, 0x1C, kExt1},
    {"Counter0WithoutPulse",              0x05, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, {MUL_AB},  1,     0xFF, 0xFF, 0x00, 0x00, 0x10, kNone},
    // Split: TL0 as a counter waits for T0, TH0 counts cycles under TR1 alone,
    // timer 1 runs without TR1 (cleared in the second case) and sets no TF1.
    {"SplitCounterTl0WaitsForT0",         0x07, 0x50, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x01, 0x00, 0x00, 0x01, 0x50, kNone},
    {"SplitTh0OverflowIsTimer1s",         0x03, 0x50, 0x00, 0xFF, 0xFF, 0x10, 0x00, 0x00, {NOP},     1,     0x00, 0x11, 0x00, 0x01, 0xD0, kLow1},
    {"SplitTh0OverflowHighWithPt1",       0x03, 0x50, 0x08, 0xFF, 0xFF, 0x10, 0x00, 0x00, {NOP},     1,     0x00, 0x11, 0x00, 0x01, 0xD0, kHigh1},
    {"SplitTl0OverflowDoesNotStop",       0x03, 0x10, 0x00, 0xFF, 0x42, 0xFF, 0x00, 0x00, {MUL_AB},  1,     0x42, 0x03, 0x00, 0x04, 0x30, kLow0},
    {"SplitTimer1OverflowSetsNoTf1",      0x13, 0x10, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFE, {MUL_AB},  1,     0x00, 0x04, 0x00, 0x02, 0x10, kNone},
    {"SplitHoldsTimer1InMode3",           0x33, 0x50, 0x00, 0xFF, 0x00, 0x00, 0x12, 0x34, {NOP},     1,     0x01, 0x01, 0x12, 0x34, 0x50, kNone},
    {"SplitLetsTimer1CountInMode1",       0x13, 0x50, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x01, 0x01, 0x00, 0x01, 0x50, kNone},
    {"Timer1Mode1OverflowLow",            0x10, 0x40, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0xC0, kLow1},
    {"Timer1Mode1OverflowHighWithPt1",    0x10, 0x40, 0x08, 0xFF, 0x00, 0x00, 0xFF, 0xFF, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0xC0, kHigh1},
    {"Timer1Mode2Reload",                 0x20, 0x40, 0x00, 0xFF, 0x00, 0x00, 0x80, 0xFF, kSjmpSelf, 1,     0x00, 0x00, 0x80, 0x81, 0xC0, kLow1},
    // Period 2: FFH + 4 overflows at FFH and again one count after the reload.
    {"Timer1Mode2TwoOverflowsInOneStep",  0x20, 0x40, 0x00, 0xFF, 0x00, 0x00, 0xFE, 0xFF, {MUL_AB},  1,     0x00, 0x00, 0xFE, 0xFF, 0xC0, kLow1},
    {"Timer1Mode0Overflow",               0x00, 0x40, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x1F, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0xC0, kLow1},
    {"Gate1WithInt1Low",                  0x90, 0x44, 0x00, 0xF7, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0x4C, kExt1},
    {"Gate1WithInt1High",                 0x90, 0x40, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, {NOP},     1,     0x00, 0x00, 0x00, 0x01, 0x40, kNone},
    {"Counter1WithoutPulse",              0x50, 0x40, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, {NOP},     1,     0x00, 0x00, 0xFF, 0xFF, 0x40, kNone},
    {"BothOverflowInOneStep",             0x11, 0x50, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, {NOP},     1,     0x00, 0x00, 0x00, 0x00, 0xF0, {0x1B, 0x23, 0x0B}},
    {"StoppedTimersHold",                 0x11, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, {MUL_AB},  1,     0xFF, 0xFF, 0xFF, 0xFF, 0x00, kNone},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Timer, TimerMode, ::testing::ValuesIn(kTimerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The timer0 fixture: mode 2 with TH0 = 9CH, one overflow per 100 machine
// cycles, each counted by the interrupt routine into RAM 30H.
struct Tally {
    uint32_t cyclesSinceStart;  // machine cycles counted by the timer
    uint8_t ticks, tl0, th0;
};

Tally RunTimerProgram(int steps, bool guarded)
{
    CProcessor* p = testhost::FreshProcessor();
    EXPECT_TRUE(testhost::LoadIntelHexFile(FIXTURE_DIR "/programs/timer0.ihx"));
    if (guarded)
        p->SetCodePoint(0xFFFF, CPF_WRITE, MS_XDATA);  // never written by the program
    p->SetPC(0);
    uint32_t start = 0;
    bool started = false;
    for (int i = 0; i < steps; ++i) {
        const uint32_t before = p->GetCycles(0);
        EXPECT_EQ(p->Execute(), 0);
        if (!started && (Get(p, kTcon) & 0x10)) {
            start = before;  // the SETB TR0 step already counts
            started = true;
        }
    }
    EXPECT_TRUE(started);
    return {(p->GetCycles(0) - start) / 12, Get(p, 0x30), Get(p, kTl0), Get(p, kTh0)};
}

TEST(TimerProgram, TicksAndTimerRegistersFollowTheModeArithmetic)
{
    for (int steps : {300, 3001, 9000}) {
        SCOPED_TRACE("steps " + std::to_string(steps));
        const Tally t = RunTimerProgram(steps, false);
        const uint32_t overflows = t.cyclesSinceStart / 100;
        ASSERT_GE(overflows, 2u);
        // Within eight cycles of an overflow the routine has not counted it yet.
        ASSERT_GE(t.cyclesSinceStart % 100, 8u) << "pick another step count";
        EXPECT_EQ(t.ticks, uint8_t(overflows));
        EXPECT_EQ(Hex(t.tl0), Hex(0x9C + t.cyclesSinceStart % 100));
        EXPECT_EQ(Hex(t.th0), Hex(0x9C));
    }
}

TEST(TimerProgram, GuardedStepCountsTheSameAsThePlainOne)
{
    const Tally plain = RunTimerProgram(3001, false);
    const Tally guarded = RunTimerProgram(3001, true);
    EXPECT_EQ(guarded.cyclesSinceStart, plain.cyclesSinceStart);
    EXPECT_EQ(guarded.ticks, plain.ticks);
    EXPECT_EQ(Hex(guarded.tl0), Hex(plain.tl0));
}

}  // namespace
