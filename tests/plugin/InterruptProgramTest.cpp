// Whole programs (tests/fixtures/programs/*.asm) against the manual's rules:
// interrupts (levels in progress, flags that are the requests, the
// instruction after RETI and after IE/IP writes, the level IP gives when a
// request is taken, the polling order), the port pins, timer 0's split
// mode, timer 2 and PCON's idle and power-down. Each program logs what ran
// into RAM from 50H on and ends with the reserved opcode A5H; the expected
// logs are worked out from the rules in the sources' comments.
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace periph;

// Runs the loaded program until it halts; false when it does not within `limit` steps.
bool RunToHalt(CProcessor* p, uint64_t limit)
{
    p->SetPC(0);
    for (uint64_t i = 0; i < limit; ++i)
        if (p->Execute() != 0)
            return true;
    return false;
}

std::vector<std::string> LogAt50H(CProcessor* p)
{
    std::vector<std::string> log;
    for (uint32_t a = 0x50; a < 0x80; ++a) {
        log.push_back(Hex(Get(p, a)));
        if (Get(p, a) == 0xEE)
            break;
    }
    return log;
}

struct ProgramCase {
    const char* file;
    std::vector<uint8_t> log;                      // the bytes from 50H up to the end mark EEH
    std::vector<std::pair<uint8_t, uint8_t>> ram;  // further DATA addresses and values
    const char* command = nullptr;                 // a plug-in command given before the run
};

void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.file;
}

class InterruptProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(InterruptProgram, LogFollowsTheManualsRules)
{
    const ProgramCase& c = GetParam();
    uint32_t plainCycles = 0;
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded step" : "plain step");
        CProcessor* p = testhost::FreshProcessor();
        ASSERT_TRUE(testhost::LoadIntelHexFile(std::string(FIXTURE_DIR "/programs/") + c.file));
        if (guarded)
            p->SetCodePoint(0xFFFF, CPF_WRITE, MS_XDATA);  // never written by the programs
        if (c.command) {
            ASSERT_EQ(PluginCommand(c.command), 0);
        }
        ASSERT_TRUE(RunToHalt(p, 1000));
        if (!guarded) {
            plainCycles = p->GetCycles(0);
        } else {
            EXPECT_EQ(p->GetCycles(0), plainCycles) << "the same time on both steps";
        }
        std::vector<std::string> want;
        for (uint8_t b : c.log)
            want.push_back(Hex(b));
        EXPECT_EQ(LogAt50H(p), want);
        for (const auto& [address, value] : c.ram)
            EXPECT_EQ(Hex(Get(p, address)), Hex(value)) << "at " << Hex(address);
        EXPECT_EQ(Hex(Get(p, kSp)), Hex(0x2F)) << "every entry returned";
    }
}

// R2 is DATA 02H, R3 03H, R4 04H (bank 0).
// clang-format off
const ProgramCase kPrograms[] = {
    // Timer 1 (high) raises timer 0 and itself: both wait for its RETI; timer 0
    // (low) raises external 0, which waits, and timer 1, which interrupts it.
    {"irq_levels.ihx",   {0x11, 0x12, 0x21, 0x01, 0x22, 0x11, 0x13, 0x23, 0x31, 0x02, 0xEE},
                         {{0x02, 0x02}, {0x20, 0x02}}},
    // Left with RET, timer 0's low level stays in progress: external 0 waits
    // until IP makes it high, and is taken at that level.
    {"irq_retlevel.ihx", {0x21, 0x31, 0x04, 0xEE}, {{0x02, 0x05}}},
    // SETB TF0, IE0 and TI enter their routines; the overflow withdrawn by CLR TF0 does not.
    {"irq_flags.ihx",    {0x21, 0x02, 0x31, 0x03, 0x41, 0x04, 0xEE}, {{0x02, 0x05}}},
    // One instruction after SETB EA, after MOV IP and after each RETI; PS makes
    // the waiting serial request high.
    {"irq_hold.ihx",     {0x21, 0x01, 0x51, 0x01, 0x22, 0x02, 0x23, 0x31, 0x02, 0x32, 0x41, 0x01, 0x33, 0xEE},
                         {{0x02, 0x03}, {0x03, 0x02}, {0x04, 0x01}}},
    // TI left set: entered again after RETI and one instruction, three times.
    {"irq_serial.ihx",   {0x01, 0x00, 0x02, 0x01, 0x03, 0x02, 0xEE}, {{0x02, 0x03}, {0x98, 0x00}}},
    // Both timer flags at once: timer 0's routine runs, then timer 1's; low, then high.
    {"irq_order.ihx",    {0x21, 0x01, 0x31, 0x02, 0x21, 0x03, 0x31, 0x04, 0xEE}, {{0x02, 0x05}}},
    // The program's own pin writes: INT0/INT1 edges, sampled in the cycle
    // after the write and polled in the one after that.
    {"pin_int_edge.ihx", {0x01, 0x02, 0x05, 0x01, 0x06, 0x05, 0x02, 0x02, 0x05, 0xEE},
                         {{0x02, 0x07}, {0x03, 0x03}}},
    // A low INT0 with IT0 clear: entered again after each RETI while low.
    {"pin_int_level.ihx", {0x01, 0x02, 0x01, 0x03, 0x01, 0x04, 0x02, 0x02, 0x00, 0xEE}, {{0x02, 0x06}}},
    // T0 and T1 count falling edges; TR0 and GATE hold the counter.
    {"pin_count.ihx",    {0x05, 0x05, 0xEF, 0x06, 0x06, 0x06, 0x07, 0xEE}, {}},
    // Latch AND outside signal: the outside drives P1 to 0FH.
    {"pin_read.ihx",     {0x0F, 0x00, 0x01, 0x11, 0x22, 0x01, 0x01, 0xEE}, {{0x90, 0xE1}}, "$pin P1=0F"},
    // TH0 under TR1 alone sets TF1; timer 1 overflows without it.
    {"t0_split.ihx",     {0x31, 0x03, 0x40, 0x00, 0x40, 0x06, 0x00, 0xEE}, {{0x02, 0x04}}},
    // Idle until timer 0's interrupt; RETI returns after the ORL PCON.
    {"pcon_idle.ihx",    {0x21, 0x00, 0x00, 0x0D, 0x11, 0x01, 0xEE}, {{0x87, 0x00}}},
    // Timer 2: reload, T2EX reload, capture, counter, baud-rate generator.
    {"timer2.ihx",       {0x41, 0x02, 0x84, 0x0D, 0x41, 0x00, 0x4C, 0x0F, 0x41, 0x00, 0x4D, 0x52, 0x43, 0xFF,
                          0x03, 0xF2, 0x34, 0xEE}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Interrupt, InterruptProgram, ::testing::ValuesIn(kPrograms), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    if (name.rfind("irq_", 0) == 0)
        return name.substr(4);
    std::erase(name, '_');
    return name;
});

uint32_t Count24(CProcessor* p, uint8_t at)
{
    return uint32_t(Get(p, at)) | uint32_t(Get(p, at + 1)) << 8 | uint32_t(Get(p, at + 2)) << 16;
}

// A low routine longer than its timer's period, 100,000 times, with a high
// timer interrupting it: the stack stays bounded and no timer 1 overflow is
// lost (irq_stress.asm).
TEST(InterruptProgram, LongLowRoutineUnderAHighTimer)
{
    CProcessor* p = testhost::FreshProcessor();
    testhost::recorder().recordCalls = false;
    ASSERT_TRUE(testhost::LoadIntelHexFile(FIXTURE_DIR "/programs/irq_stress.ihx"));
    p->SetPC(0);
    // Up to SETB TR1: from that step on timer 1 counts every machine cycle.
    uint32_t before = 0;
    while ((Get(p, kTcon) & 0x40) == 0) {
        before = p->GetCycles(0);
        ASSERT_EQ(p->Execute(), 0);
    }
    uint64_t steps = 0;
    while (p->Execute() == 0)
        ASSERT_LT(++steps, 20000000u) << "no halt after " << Count24(p, 0x30) << " entries";
    testhost::recorder().recordCalls = true;
    EXPECT_EQ(Get(p, 0x33), 1) << "halted before the end";
    EXPECT_EQ(Count24(p, 0x30), 100000u);
    // Timer 0's routine goes down to 65H (inside its call); timer 1's frame
    // of four bytes comes on top of it at most once.
    const uint8_t highestSp = Get(p, 0x37);
    EXPECT_GE(highestSp, 0x67) << Hex(highestSp) << ": timer 1 never came inside timer 0";
    EXPECT_LE(highestSp, 0x69) << Hex(highestSp) << ": a routine nested into itself";
    EXPECT_EQ(Hex(Get(p, kSp)), Hex(0x5F));

    // Timer 1 counted every machine cycle since its start, 3 for each entry
    // included; each overflow was entered but one that may still wait.
    const uint32_t counted = (p->GetCycles(0) - before) / 12;
    const uint32_t timer1Entries = Count24(p, 0x34);
    const uint32_t pending = (Get(p, kTcon) & 0x80) ? 1 : 0;
    EXPECT_EQ(timer1Entries + pending, counted / 173);
    EXPECT_EQ(Hex(Get(p, kTl1)), Hex(0x53 + counted % 173));
    EXPECT_GT(timer1Entries, 100000u / 2);
}

}  // namespace
