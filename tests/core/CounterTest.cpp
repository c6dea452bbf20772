// Counting falling edges on T0/T1 (driven from outside: the timer window's
// pin buttons, the pin command) and the hook by which a visible timer window
// follows the timers.
#include "tests/core/CoreFixture.h"

namespace {

using namespace coretest;

constexpr uint8_t TR0 = 0x10, TF0 = 0x20, TR1 = 0x40, TF1 = 0x80;

struct CounterCase {
    const char* name;
    int timer;  // 0 or 1
    uint8_t tmod;
    uint8_t tl, th;
    uint8_t tlAfter, thAfter;
    bool overflow;
};

void PrintTo(const CounterCase& k, std::ostream* os)
{
    *os << k.name;
}

class CounterPulse : public CoreTest, public ::testing::WithParamInterface<CounterCase> {
protected:
    uint8_t& Tl() { return c.direct[GetParam().timer ? sfr::TL1 : sfr::TL0]; }
    uint8_t& Th() { return c.direct[GetParam().timer ? sfr::TH1 : sfr::TH0]; }
    uint8_t Pin() const { return GetParam().timer ? 0x20 : 0x10; }  // T1, T0 in P3
    void Drive(bool low) { c.DriveOutside(3, Pin(), low ? 0 : Pin()); }
};

// Every step is a four-cycle MUL AB: a counter must still count once per
// falling edge, and neither a held low level nor the rising edge counts.
TEST_P(CounterPulse, OneCountPerFallingEdgeWhateverTheStepTook)
{
    const CounterCase& k = GetParam();
    for (uint16_t a = 0; a < 8; ++a)
        c.code[a] = 0xA4;
    c.direct[sfr::TMOD] = k.tmod;
    c.direct[sfr::TCON] = k.timer ? TR1 : TR0;
    c.RecomputeTimerPath();  // set behind the interface
    Tl() = k.tl;
    Th() = k.th;

    ASSERT_EQ(c.Execute(), 0);  // no pulse: nothing counted
    EXPECT_EQ(Tl(), k.tl);
    EXPECT_EQ(Th(), k.th);

    Drive(true);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(Tl(), k.tlAfter);
    EXPECT_EQ(Th(), k.thAfter);
    const uint8_t tf = k.timer ? TF1 : TF0;
    EXPECT_EQ(c.direct[sfr::TCON] & tf, k.overflow ? tf : 0);
    EXPECT_EQ(Requests(), k.overflow ? (k.timer ? 0x0008u : 0x0002u) : 0u) << "TF0 or TF1 is the request";

    ASSERT_EQ(c.Execute(), 0);  // still low
    EXPECT_EQ(Tl(), k.tlAfter);
    EXPECT_EQ(Th(), k.thAfter);
    Drive(false);
    ASSERT_EQ(c.Execute(), 0);  // rising
    EXPECT_EQ(Tl(), k.tlAfter);
    EXPECT_EQ(Th(), k.thAfter);
    EXPECT_EQ(c.direct[sfr::P3], 0xFF) << "the latch is the program's";
}

// clang-format off
const CounterCase kCounterCases[] = {
    {"T0Mode0CarriesIntoTh",   0, 0x04, 0x1F, 0x05, 0x00, 0x06, false},
    {"T0Mode0Overflows",       0, 0x04, 0x1F, 0xFF, 0x00, 0x00, true},
    {"T0Mode1CarriesIntoTh",   0, 0x05, 0xFF, 0x00, 0x00, 0x01, false},
    {"T0Mode1Overflows",       0, 0x05, 0xFF, 0xFF, 0x00, 0x00, true},
    {"T0Mode2Counts",          0, 0x06, 0xFE, 0x9C, 0xFF, 0x9C, false},
    {"T0Mode2ReloadsWithoutR", 0, 0x06, 0xFF, 0x9C, 0x9C, 0x9C, true},
    {"T1Mode0CarriesIntoTh",   1, 0x40, 0x1F, 0x05, 0x00, 0x06, false},
    {"T1Mode0Overflows",       1, 0x40, 0x1F, 0xFF, 0x00, 0x00, true},
    {"T1Mode1CarriesIntoTh",   1, 0x50, 0xFF, 0x00, 0x00, 0x01, false},
    {"T1Mode1Overflows",       1, 0x50, 0xFF, 0xFF, 0x00, 0x00, true},
    {"T1Mode2Counts",          1, 0x60, 0xFE, 0x9C, 0xFF, 0x9C, false},
    {"T1Mode2ReloadsWithoutR", 1, 0x60, 0xFF, 0x9C, 0x9C, 0x9C, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Counter, CounterPulse, ::testing::ValuesIn(kCounterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Timer 1 in mode 3 holds, as a counter too; split timer 0's TL0 counts T0's
// edges with timer 0's bits while TH0 counts machine cycles under TR1.
TEST_F(CoreTest, CountersInMode3)
{
    for (uint8_t tmod : {uint8_t(0x07), uint8_t(0x70)}) {
        SCOPED_TRACE(int(tmod));
        c.direct[sfr::TMOD] = tmod;
        c.direct[sfr::TCON] = TR0 | TR1;
        c.RecomputeTimerPath();  // set behind the interface
        c.direct[sfr::TL0] = c.direct[sfr::TL1] = 0x1F;
        c.direct[sfr::TH0] = c.direct[sfr::TH1] = 0xFF;
        c.code[0] = 0x00;  // NOP
        c.pc = 0;
        c.DriveOutside(3, 0x30, 0x00);  // T0 and T1 fall
        ASSERT_EQ(c.Execute(), 0);
        c.DriveOutside(3, 0x30, 0x30);
        if (tmod == 0x07) {
            EXPECT_EQ(c.direct[sfr::TL0], 0x20) << "TL0 counted the edge";
            EXPECT_EQ(c.direct[sfr::TH0], 0x00) << "TH0 counted the cycle";
            EXPECT_EQ(c.direct[sfr::TCON] & (TF0 | TF1), TF1) << "TH0's overflow is TF1";
            // Timer 1, in mode 0, runs without TR1 and overflows.
            EXPECT_EQ(c.direct[sfr::TL1], 0x00);
            EXPECT_EQ(c.direct[sfr::TH1], 0x00);
        } else {
            // Timer 0 in mode 0 counts the cycle and overflows.
            EXPECT_EQ(c.direct[sfr::TL0], 0x00);
            EXPECT_EQ(c.direct[sfr::TH0], 0x00);
            EXPECT_EQ(c.direct[sfr::TL1], 0x1F);
            EXPECT_EQ(c.direct[sfr::TH1], 0xFF);
            EXPECT_EQ(c.direct[sfr::TCON] & (TF0 | TF1), TF0);
        }
        c.direct[sfr::TCON] = 0;
    }
}

int hookCalls = 0;
void CountHook()
{
    ++hookCalls;
}

struct HookCase {
    const char* name;
    uint8_t tcon, tmod, tl1, th1;
    int calls;
    uint8_t p3 = 0xFF;
};

void PrintTo(const HookCase& k, std::ostream* os)
{
    *os << k.name;
}

class TimerDisplayHook : public CoreTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(TimerDisplayHook, RefreshedUnlessStoppedOrTimer1Overflowed)
{
    const HookCase& k = GetParam();
    hookCalls = 0;
    c.SetTimerDisplayHook(CountHook);
    c.direct[sfr::TCON] = k.tcon;
    c.direct[sfr::TMOD] = k.tmod;
    c.RecomputeTimerPath();     // set behind the interface
    c.direct[sfr::TL0] = 0xFF;  // timer 0 overflows when it runs
    c.direct[sfr::TH0] = 0xFF;
    c.direct[sfr::TL1] = k.tl1;
    c.direct[sfr::TH1] = k.th1;
    c.Write(sfr::P3, &k.p3, MS_DATA);  // GATE reads the pin, sampled from the next step on
    ASSERT_EQ(c.Execute(), 0);         // NOP, one machine cycle
    EXPECT_EQ(hookCalls, k.calls);
}

// clang-format off
const HookCase kHookCases[] = {
    {"BothStopped",               0x00,       0x11, 0x00, 0x00, 0},
    {"Timer0Mode2",               TR0,        0x02, 0x00, 0x00, 1},
    {"Timer0Overflows",           TR0,        0x01, 0x00, 0x00, 1},
    {"Timer1Counts",              TR1,        0x10, 0x00, 0x00, 1},
    {"Timer1Overflows",           TR1,        0x10, 0xFF, 0xFF, 0},
    {"BothOverflow",              TR0 | TR1,  0x11, 0xFF, 0xFF, 0},
    {"Timer1GatedOff",            TR1,        0x90, 0xFF, 0xFF, 1, 0xF7},  // INT1 low
    {"Timer1CounterWithoutPulse", TR1,        0x50, 0xFF, 0xFF, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Timer, TimerDisplayHook, ::testing::ValuesIn(kHookCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
