// Requests that only the interrupt window or code inside the plug-in can
// raise: the external interrupts with their edge/level flag clearing, and the
// reserved sources 5 to 7.
#include "CoreFixture.h"

namespace {

using namespace coretest;

struct Source {
    const char* name;
    uint32_t request;
    uint8_t ie;
    uint8_t tconBefore;
    uint8_t tconAfter;
    uint16_t vector;
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

class InterruptSource : public CoreTest, public ::testing::WithParamInterface<Source> {};

TEST_P(InterruptSource, EntryTakesTheVectorAndClearsOnlyItsFlags)
{
    const Source& s = GetParam();
    c.direct[sfr::IE] = s.ie;
    c.direct[sfr::TCON] = s.tconBefore;
    c.RecomputeTimerPath();  // set behind the interface
    c.direct[sfr::SP] = 0x30;
    c.pc = 0x1234;
    c.cycleCounter = 100;
    // Another source's request, masked, must survive the entry.
    const uint32_t masked = (s.ie & 0x02) ? 0x0008 : 0x0002;
    c.RaiseRequest(s.request | masked);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, s.vector);
    EXPECT_EQ(c.direct[sfr::TCON], s.tconAfter);
    EXPECT_EQ(Requests(), masked);
    EXPECT_EQ(c.direct[sfr::SP], 0x32);
    EXPECT_EQ(c.direct[0x31], 0x34);  // low byte first
    EXPECT_EQ(c.direct[0x32], 0x12);
    EXPECT_EQ(c.cycleCounter, 136u);
    EXPECT_EQ(hoststub::calls.addToCallStack, 1);
    EXPECT_EQ(hoststub::calls.lastFrom, 0x1234u);
    EXPECT_EQ(hoststub::calls.lastReturn, 0x1234u);
}

// TCON: IT0 bit 0, IE0 bit 1, IT1 bit 2, IE1 bit 3.
// clang-format off
const Source kSources[] = {
    {"Ext0EdgeClearsIe0",          0x0001, 0x81, 0x0F, 0x0D, 0x0003},
    {"Ext0LevelKeepsIe0",          0x0001, 0x81, 0x0E, 0x0E, 0x0003},
    {"Ext0LowEdgeClearsIe0",       0x0100, 0x81, 0x03, 0x01, 0x0003},
    {"Ext0LowLevelKeepsIe0",       0x0100, 0x81, 0x02, 0x02, 0x0003},
    {"Ext1EdgeClearsIe1",          0x0004, 0x84, 0x0F, 0x07, 0x0013},
    {"Ext1LevelKeepsIe1",          0x0004, 0x84, 0x0B, 0x0B, 0x0013},
    {"Ext1LowEdgeClearsIe1",       0x0400, 0x84, 0x0C, 0x04, 0x0013},
    {"Ext1LowLevelKeepsIe1",       0x0400, 0x84, 0x08, 0x08, 0x0013},
    {"Source5",                    0x0020, 0xA0, 0x0A, 0x0A, 0x002B},
    {"Source5Low",                 0x2000, 0xA0, 0x0A, 0x0A, 0x002B},
    {"Source6",                    0x0040, 0xC0, 0xAA, 0xAA, 0x0033},
    {"Source6Low",                 0x4000, 0xC0, 0xAA, 0xAA, 0x0033},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Interrupt, InterruptSource, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, HighExternalRequestBeforeLowOneOfALowerSource)
{
    c.direct[sfr::IE] = 0x85;  // EA, EX0, EX1
    c.RaiseRequest(0x0100 | 0x0004);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0013);
    ASSERT_EQ(c.Execute(), 0);  // no in-service state: the pending one follows at once
    EXPECT_EQ(c.pc, 0x0003);
    EXPECT_EQ(Requests(), 0u);
}

TEST_F(CoreTest, DisabledExternalRequestWaitsForItsEnableBit)
{
    c.direct[sfr::IE] = 0x84;  // EX1 only
    c.RaiseRequest(0x0001);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0001);  // a NOP ran
    EXPECT_EQ(Requests(), 0x0001u);
    c.direct[sfr::IE] = 0x81;
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0003);
}

// Source 7's vector 003BH is reserved, but its enable bit would be EA: the
// enable mask leaves it out, so its request is never entered.
TEST_F(CoreTest, Source7IsNeverAccepted)
{
    c.direct[sfr::IE] = 0xFF;
    c.RaiseRequest(0x0080 | 0x8000);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0003);
    EXPECT_EQ(Requests(), 0x8080u);
    EXPECT_EQ(hoststub::calls.addToCallStack, 0);
}

}  // namespace
