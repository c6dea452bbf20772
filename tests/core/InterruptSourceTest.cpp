// The sources that only the interrupt window or code inside the plug-in can
// raise: the external interrupts with their edge/level flag clearing,
// requests of sources 5 to 7 raised without a flag (timer 2's flags are
// TF2 and EXF2, 6 and 7 have none), and the flag hand-over from other
// threads.
#include "tests/core/CoreFixture.h"

namespace {

using namespace coretest;

struct Source {
    const char* name;
    uint8_t tconBefore;  // the external flags are the requests
    uint32_t reserved;   // a request of source 5 to 7 raised without a flag
    uint8_t ie, ip;
    uint8_t tconAfter;
    uint16_t vector;
};

void PrintTo(const Source& s, std::ostream* os)
{
    *os << s.name;
}

class InterruptSource : public CoreTest, public ::testing::WithParamInterface<Source> {};

TEST_P(InterruptSource, EntryTakesTheVectorAndClearsOnlyItsFlags)
{
    const Source& s = GetParam();
    // Another source's flag, masked, must survive the entry with its request.
    const uint8_t masked = (s.ie & 0x02) ? 0x80 : 0x20;  // TF1 or TF0
    const uint8_t tcon = uint8_t(s.tconBefore | masked);
    c.Write(sfr::TCON, &tcon, MS_DATA);
    c.direct[sfr::IE] = s.ie;
    c.direct[sfr::IP] = s.ip;
    c.direct[sfr::SP] = 0x30;
    c.pc = 0x1234;
    c.cycleCounter = 100;
    c.RaiseRequest(s.reserved);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, s.vector);
    EXPECT_EQ(c.direct[sfr::TCON], s.tconAfter | masked);
    EXPECT_EQ(Requests(), CControllerCore::RequestsOfTcon(uint8_t(s.tconAfter | masked)));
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
    {"Ext0EdgeClearsIe0",     0x0F, 0,    0x81, 0x01, 0x0D, 0x0003},
    {"Ext0LevelKeepsIe0",     0x0E, 0,    0x81, 0x01, 0x0E, 0x0003},
    {"Ext0LowEdgeClearsIe0",  0x03, 0,    0x81, 0x00, 0x01, 0x0003},
    {"Ext0LowLevelKeepsIe0",  0x02, 0,    0x81, 0x00, 0x02, 0x0003},
    {"Ext1EdgeClearsIe1",     0x0F, 0,    0x84, 0x04, 0x07, 0x0013},
    {"Ext1LevelKeepsIe1",     0x0B, 0,    0x84, 0x04, 0x0B, 0x0013},
    {"Ext1LowEdgeClearsIe1",  0x0C, 0,    0x84, 0x00, 0x04, 0x0013},
    {"Ext1LowLevelKeepsIe1",  0x08, 0,    0x84, 0x00, 0x08, 0x0013},
    {"Source5",               0x0A, 0x20, 0xA0, 0x20, 0x0A, 0x002B},
    {"Source5Low",            0x0A, 0x20, 0xA0, 0x00, 0x0A, 0x002B},
    {"Source6",               0x00, 0x40, 0xC0, 0x40, 0x00, 0x0033},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Interrupt, InterruptSource, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, HighExternalRequestBeforeLowOneOfALowerSource)
{
    c.direct[sfr::IE] = 0x85;       // EA, EX0, EX1
    c.direct[sfr::IP] = 0x04;       // PX1
    Load(c, 0x0013, {0x00, 0x32});  // NOP; RETI
    const uint8_t tcon = 0x0F;      // both edge-triggered, both pending
    c.Write(sfr::TCON, &tcon, MS_DATA);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0013);
    ASSERT_EQ(c.Execute(), 0);  // the high routine is not interrupted
    ASSERT_EQ(c.Execute(), 0);  // RETI
    EXPECT_EQ(c.pc, 0x0000);
    ASSERT_EQ(c.Execute(), 0);  // the instruction after RETI
    EXPECT_EQ(c.pc, 0x0001);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0003);
    EXPECT_EQ(Requests(), 0u);
}

TEST_F(CoreTest, DisabledExternalRequestWaitsForItsEnableBit)
{
    c.direct[sfr::IE] = 0x84;  // EX1 only
    const uint8_t tcon = 0x03;
    c.Write(sfr::TCON, &tcon, MS_DATA);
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
    c.RaiseRequest(0x0080);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0003);
    EXPECT_EQ(Requests(), 0x0080u);
    EXPECT_EQ(hoststub::calls.addToCallStack, 0);
}

// The interrupt window's buttons: a flag posted from another thread is the
// request from the next step on, shown pending until it is entered; a later
// release withdraws it before the run thread has seen it.
TEST_F(CoreTest, PostedFlagsAreRequestsFromTheNextStep)
{
    c.direct[sfr::IE] = 0x81;            // EA, EX0
    c.direct[sfr::TCON] = 0x01;          // IT0: edge-triggered
    c.PostFlags(sfr::TCON, 0x02, true);  // "ExtInt0"
    EXPECT_EQ(c.PendingRequests(), 0x01u);
    EXPECT_EQ(c.direct[sfr::TCON], 0x01) << "the run thread applies it";
    uint32_t tcon = 0;
    c.Read(sfr::TCON, &tcon, MS_DATA);
    EXPECT_EQ(tcon, 0x03u);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0003);
    EXPECT_EQ(c.direct[sfr::TCON], 0x01) << "the entry cleared IE0";
    EXPECT_EQ(c.PendingRequests(), 0u);

    c.pc = 0x0100;
    c.PostFlags(sfr::SCON, 0x02, true);   // "Serial-Tx-Int" pressed
    c.PostFlags(sfr::SCON, 0x02, false);  // and released
    EXPECT_EQ(c.PendingRequests(), 0u);
    EXPECT_EQ(c.PendingSerialFlags(), 0u);
    c.direct[sfr::IE] = 0x90;
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0101);
    EXPECT_EQ(c.direct[sfr::SCON], 0x00);
    c.PostFlags(sfr::TCON, 0x10, true);  // TR0 is no request flag
    c.PostFlags(sfr::IE, 0x80, true);
    EXPECT_EQ(c.flagMailbox.load(), 0u);
}

// The windows' register edits: shown at once as the next step will find
// them, applied at that step, replaced by a later host write and dropped by
// a reset; other registers are not taken.
TEST_F(CoreTest, AWindowsRegisterEditIsAppliedAtTheNextStep)
{
    c.code[0x0000] = 0x00;                             // NOP
    ASSERT_TRUE(c.PostSfrBits(sfr::TL0, 0x12, 0xED));  // the byte 12H
    ASSERT_TRUE(c.PostSfrBits(sfr::IE, 0x05, 0x00));
    ASSERT_TRUE(c.PostSfrBits(sfr::IE, 0x00, 0x01));  // a later change of bit 0 wins
    EXPECT_EQ(c.direct[sfr::TL0], 0x00);
    uint32_t value = 0;
    c.Read(sfr::TL0, &value, MS_DATA);
    EXPECT_EQ(value, 0x12u);
    c.Read(0xAA, &value, MS_BIT);  // EX1, bit 2 of IE
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::TL0], 0x12);
    EXPECT_EQ(c.direct[sfr::IE], 0x04);
    EXPECT_EQ(c.direct[sfr::IE] & 0x01, 0) << "the later change of bit 0";

    ASSERT_TRUE(c.PostSfrBits(sfr::TH1, 0x77, 0x88));
    const uint8_t host = 0x33;
    c.Write(sfr::TH1, &host, MS_DATA);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::TH1], 0x33) << "the host wrote after the window";

    ASSERT_TRUE(c.PostSfrBits(sfr::IP, 0x10, 0x00));
    c.Reset();
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::IP], 0x00) << "the reset comes after the edit";
    EXPECT_FALSE(c.PostSfrBits(sfr::PSW, 0x18, 0x00));
}

}  // namespace
