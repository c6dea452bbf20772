// The plain step and the guarded step are two builds of every instruction
// (one bus each) and two step functions around them. Random programs over
// random memory, run on both, must leave the same state after every step:
// whatever the plain step gains in speed it may not gain in behaviour.
#include <cstring>
#include <random>

#include "core/OpcodeTable.h"
#include "tests/core/CoreFixture.h"

namespace {

using coretest::CoreTest;

// The special function registers a random start sets through the host's
// write, so that timers, interrupts and the register bank are live from the
// first instruction.
constexpr uint8_t kStartSfrs[] = {sfr::TMOD, sfr::TL0, sfr::TH0, sfr::TL1, sfr::TH1, sfr::IP,  sfr::IE,
                                  sfr::TCON, sfr::PSW, sfr::ACC, sfr::B,   sfr::SP,  sfr::DPL, sfr::DPH};

void RandomStart(CControllerCore& c, uint32_t seed)
{
    std::mt19937 random(seed);
    auto byte = [&] { return uint8_t(random()); };
    c.Reset();
    for (auto& w : c.code) {
        w = byte();
        // The reserved opcode stops both steps alike at once; a program
        // made of it would end before it showed anything.
        if (w == kStopOpcode)
            w = 0x00;
    }
    for (auto& b : c.xdata)
        b = byte();
    for (int a = 0; a < 0x80; ++a)
        c.direct[a] = byte();
    for (auto& b : c.upperIdata)
        b = byte();
    for (uint8_t a : kStartSfrs) {
        const uint8_t v = byte();
        c.Write(a, &v, 'D');
    }
    c.SetPC(byte() % 2 ? 0 : uint16_t(random()));
}

// Everything an instruction can change, compared field by field so that a
// failure names what differs.
void ExpectSameState(const CControllerCore& plain, const CControllerCore& guarded, uint32_t seed, int step)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
    ASSERT_EQ(plain.pc, guarded.pc);
    ASSERT_EQ(plain.cycleCounter, guarded.cycleCounter);
    ASSERT_EQ(plain.interruptRequests.load(), guarded.interruptRequests.load());
    ASSERT_EQ(plain.levelsInService, guarded.levelsInService);
    for (int a = 0; a < 0x100; ++a) {
        ASSERT_EQ(plain.direct[a], guarded.direct[a]) << "direct address " << a;
    }
    ASSERT_EQ(0, std::memcmp(plain.upperIdata, guarded.upperIdata, sizeof plain.upperIdata));
}

bool SameState(const CControllerCore& plain, const CControllerCore& guarded)
{
    return plain.pc == guarded.pc && plain.cycleCounter == guarded.cycleCounter &&
           plain.interruptRequests.load() == guarded.interruptRequests.load() &&
           plain.levelsInService == guarded.levelsInService &&
           std::memcmp(plain.direct, guarded.direct, sizeof plain.direct) == 0 &&
           std::memcmp(plain.upperIdata, guarded.upperIdata, sizeof plain.upperIdata) == 0;
}

class StepEquivalenceTest : public CoreTest {
protected:
    std::unique_ptr<CControllerCore> other = std::make_unique<CControllerCore>();
    CControllerCore& guarded = *other;
};

TEST_F(StepEquivalenceTest, RandomProgramsLeaveTheSameStateOnBothSteps)
{
    constexpr uint32_t kSeeds = 300;
    constexpr int kSteps = 4000;
    uint64_t interruptsEntered = 0, stops = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        RandomStart(c, seed);
        RandomStart(guarded, seed);
        // A watch count without any watched address: every step of this
        // core takes the guarded path, and no check ever asks the user.
        guarded.accessWatchCount = 1;
        ASSERT_EQ(0, std::memcmp(c.xdata, guarded.xdata, sizeof c.xdata));
        for (int step = 0; step < kSteps; ++step) {
            const uint8_t levels = c.levelsInService;
            const int32_t a = c.Execute();
            const int32_t b = guarded.Execute();
            ASSERT_EQ(a, b) << "seed " << seed << ", step " << step;
            stops += a != 0;
            interruptsEntered += c.levelsInService > levels;
            if (!SameState(c, guarded)) {
                ExpectSameState(c, guarded, seed, step);
                if (!HasFatalFailure())
                    ADD_FAILURE() << "seed " << seed << ", step " << step << ": the states differ";
                return;
            }
        }
        ASSERT_EQ(0, std::memcmp(c.xdata, guarded.xdata, sizeof c.xdata)) << "seed " << seed;
    }
    // The programs must reach the paths that differ between the two steps,
    // or the comparison shows nothing.
    EXPECT_GT(interruptsEntered, kSeeds);
    EXPECT_GT(stops, 0u);
    RecordProperty("interrupts", int(interruptsEntered));
    RecordProperty("stops", int(stops));
}

}  // namespace
