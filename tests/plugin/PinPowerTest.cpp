// The user's side of the port pins (the plug-in's pin command, which the
// command field, batch scripts, stimulation lines and the adapter's console
// all reach), PCON's power-down, and timer 2's place among the interrupt
// sources.
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace periph;

constexpr uint8_t kP1 = 0x90, kPcon = 0x87, kT2con = 0xC8;

std::string LastMessage()
{
    const auto& m = testhost::recorder().messages;
    return m.empty() ? std::string() : m.back().caption + "|" + m.back().text;
}

TEST(PinCommand, DrivesAndShowsThePins)
{
    CProcessor* p = testhost::FreshProcessor();
    ASSERT_EQ(PluginCommand("$pin P3.2=0 t1=0"), 0);
    ASSERT_EQ(PluginCommand("$pin P3"), 0);
    EXPECT_EQ(LastMessage(), "$pin|P3: latch FFH, outside DBH, pins DBH");
    EXPECT_EQ(Get(p, kP3), 0xFF) << "the register shows the latch";
    Set(p, kP3, 0x7F);
    ASSERT_EQ(PluginCommand("$pin INT0=1 P1=0x3C"), 0);
    ASSERT_EQ(PluginCommand("$pin"), 0);
    EXPECT_EQ(LastMessage(),
              "$pin|P0: latch FFH, outside FFH, pins FFH\nP1: latch FFH, outside 3CH, pins 3CH\n"
              "P2: latch FFH, outside FFH, pins FFH\nP3: latch 7FH, outside DFH, pins 5FH");
}

TEST(PinCommand, AWordItDoesNotKnowChangesNothing)
{
    testhost::FreshProcessor();
    for (const char* bad :
         {"$pin P4.0=0", "$pin P3.8=0", "$pin P3.2=2", "$pin P1=1G", "$pin P1=0x100", "$pin XY", "$pin P3.2=0 P9=1"}) {
        SCOPED_TRACE(bad);
        testhost::recorder().messages.clear();
        EXPECT_EQ(PluginCommand(bad), 0);
        ASSERT_EQ(testhost::recorder().messages.size(), 1u);
        EXPECT_EQ(testhost::recorder().messages[0].kind, 1) << "an error";
    }
    // Words before the unknown one have their effect, as a command line
    // reads from the left.
    PluginCommand("$pin P3");
    EXPECT_EQ(LastMessage(), "$pin|P3: latch FFH, outside FBH, pins FBH");
}

// The outside signal during a run: a falling edge on INT0 from the command
// (as a stimulation line gives it) is sampled at the next step and polled
// one cycle later; a low level on T0 counts once.
TEST(PinCommand, AnOutsideEdgeRequestsAndCounts)
{
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded step" : "plain step");
        CProcessor* p = testhost::FreshProcessor();
        if (guarded)
            p->SetCodePoint(0xFFFF, CPF_WRITE, MS_XDATA);
        Load(p, 0x0100, {0x80, 0xFE});  // SJMP $, two cycles
        Load(p, 0x0003, {0x32});        // RETI
        Set(p, kTmod, 0x05);            // timer 0: counter, mode 1
        Set(p, kTcon, 0x11);            // TR0, IT0
        Set(p, kIe, 0x81);
        p->SetPC(0x0100);
        ASSERT_EQ(p->Execute(), 0);
        PluginCommand("$pin INT0=0 T0=0");
        ASSERT_EQ(p->Execute(), 0);  // sampled and polled within its two cycles
        EXPECT_EQ(Get(p, kTl0), 1);
        EXPECT_EQ(p->GetPC(), 0x0100u);
        ASSERT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), 0x0003u);
        ASSERT_EQ(p->Execute(), 0);  // RETI
        ASSERT_EQ(p->Execute(), 0);
        ASSERT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), 0x0100u) << "no second edge";
        EXPECT_EQ(Get(p, kTl0), 1) << "a held low counts once";
    }
}

// PD: the step after it runs nothing and stops the run; every later step
// does the same, with no time passing, until Reset.
TEST(PowerDown, StopsEverythingUntilReset)
{
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded step" : "plain step");
        CProcessor* p = testhost::FreshProcessor();
        ASSERT_TRUE(testhost::LoadIntelHexFile(FIXTURE_DIR "/programs/pcon_pd.ihx"));
        if (guarded)
            p->SetCodePoint(0xFFFF, CPF_WRITE, MS_XDATA);
        p->SetPC(0);
        int steps = 0;
        while (p->Execute() == 0)
            ASSERT_LT(++steps, 100);
        EXPECT_EQ(steps, 9) << "up to ORL PCON,#02H";
        EXPECT_EQ(Get(p, kPcon), 0x02);
        EXPECT_EQ(Get(p, 0x50), 0x01);
        EXPECT_EQ(Get(p, 0x51), 0x00) << "nothing after the power-down";
        EXPECT_EQ(Get(p, 0x02), 0x01);
        EXPECT_EQ(Get(p, kTl0), 0x06);
        EXPECT_EQ(LastMessage(), "ctrlcore - Standard|Power down (PCON.1): the controller stops until Reset");
        const uint32_t pc = p->GetPC();
        const uint32_t cycles = p->GetCycles(0);
        EXPECT_EQ(p->Execute(), -1);
        EXPECT_EQ(p->GetPC(), pc);
        EXPECT_EQ(p->GetCycles(0), cycles);
        EXPECT_EQ(Get(p, kTl0), 0x06);
        p->Reset();
        EXPECT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), 0x0030u);
    }
}

// Timer 2 is source 5: after the serial port on the same level, its flags
// TF2 and EXF2 stay set through the entry, ET2 and PT2 are IE.5 and IP.5.
TEST(Timer2Interrupt, ComesAfterTheSerialPortAndKeepsItsFlags)
{
    struct Case {
        uint8_t ip;
        uint8_t t2con;
        uint32_t first, second;
    };
    for (const Case& k : {Case{0x00, 0x80, 0x23, 0x2B}, Case{0x20, 0x40, 0x2B, 0x23}}) {
        SCOPED_TRACE(Hex(k.ip));
        CProcessor* p = testhost::FreshProcessor();
        Load(p, 0x0023, {0x00});
        Load(p, 0x002B, {0x00});
        Set(p, kScon, 0x02);  // TI
        Set(p, kT2con, k.t2con);
        Set(p, kIp, k.ip);
        Set(p, kIe, 0xB0);  // EA, ET2, ES
        Set(p, kSp, 0x30);
        p->SetPC(0x0100);
        ASSERT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), k.first);
        if (k.ip == 0x20) {
            EXPECT_EQ(Get(p, kT2con), k.t2con) << "the entry clears neither flag";
            continue;  // the high routine is not interrupted by the low serial request
        }
        ASSERT_EQ(p->Execute(), 0);  // NOP of the serial routine: same level, no entry
        EXPECT_EQ(p->GetPC(), 0x0024u);
        Set(p, kIe, 0xA0);        // ES off: timer 2 waits only for the level in progress
        Load(p, 0x0024, {0x32});  // RETI
        ASSERT_EQ(p->Execute(), 0);
        ASSERT_EQ(p->Execute(), 0);  // the instruction after RETI
        ASSERT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), k.second);
    }
}

}  // namespace

namespace {

// The ports' read path in the guarded step rides on their access flags: a
// data breakpoint there is reported as set, never the port mark, and the
// step still reads the pins.
TEST(PinCommand, PortsKeepTheirCodePointFlagsAndReadPinsWhenGuarded)
{
    CProcessor* p = testhost::FreshProcessor();
    EXPECT_EQ(p->GetRawFlags(kP1, 'D'), 0);
    EXPECT_EQ(p->SetCodePoint(kP1, CPF_WRITE, 'D'), 1);
    EXPECT_EQ(p->GetRawFlags(kP1, 'D'), CPF_WRITE);
    Load(p, 0x0100, {0xE5, 0x90});  // MOV A,P1
    PluginCommand("$pin P1=0F");
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Get(p, kAcc), 0x0F);
    EXPECT_EQ(p->ClearCodePoint(kP1, 'D'), 1);
    EXPECT_EQ(p->GetRawFlags(kP1, 'D'), 0);
    EXPECT_EQ(p->GetCodePointFlags(kP1, 0, 'D'), 0);
}

}  // namespace
