// The recording steps: the same program runs the same with coverage or the
// profile recorded, and the counts, branch directions and call frames are
// those of the program.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "core/OpcodeTable.h"
#include "core/Recording.h"
#include "tests/core/CoreFixture.h"

namespace {

using coretest::CoreTest;
using coretest::Load;

void RandomStart(CControllerCore& c, uint32_t seed)
{
    std::mt19937 random(seed);
    auto byte = [&] { return uint8_t(random()); };
    c.Reset();
    for (auto& w : c.code) {
        w = byte();
        if (w == kStopOpcode)
            w = 0x00;
    }
    for (int a = 0; a < 0x80; ++a)
        c.direct[a] = byte();
    for (uint8_t a : {sfr::TMOD, sfr::TL0, sfr::TH0, sfr::IE, sfr::TCON, sfr::SP}) {
        const uint8_t v = byte();
        c.Write(a, &v, 'D');
    }
}

class RecordingTest : public CoreTest {
protected:
    std::unique_ptr<CControllerCore> other = std::make_unique<CControllerCore>();
    CControllerCore& recording = *other;

    RecordedData Read(CControllerCore& core)
    {
        RecordedData data{};
        EXPECT_EQ(ReadRecording(core, data), 1);
        return data;
    }
};

TEST_F(RecordingTest, RecordedRunsLeaveTheSameStateAsPlainOnes)
{
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomStart(c, seed);
        RandomStart(recording, seed);
        // Odd seeds record coverage only, even ones the profile; a third of
        // them through the guarded step.
        ASSERT_NE(SetRecording(recording, seed % 2 ? RK_COVERAGE : RK_PROFILE), 0u);
        if (seed % 3 == 0)
            recording.accessWatchCount = 1;
        // A quarter of them also write a waveform of the ports and a flag.
        const int waves = seed % 4 == 0 ? open("/dev/null", O_WRONLY) : -1;
        if (waves >= 0) {
            const WaveSignal signals[] = {{WS_PINS, 1, -1, 0, 0x90, "!"}, {WS_DIRECT, 1, 5, 0, 0x88, "\""}};
            ASSERT_EQ(StartWaves(recording, waves, signals, 2, 0, 12000000), 1);
        }
        uint64_t instructions = 0;
        for (int step = 0; step < 3000; ++step) {
            const uint32_t before = recording.cycleCounter;
            const uint8_t levels = recording.levelsInService;
            const int32_t a = c.Execute();
            ASSERT_EQ(recording.Execute(), a) << "step " << step;
            // An entry (the service level rises) runs no instruction.
            instructions += recording.levelsInService <= levels && recording.cycleCounter != before;
            ASSERT_EQ(c.pc, recording.pc) << "step " << step;
            ASSERT_EQ(c.cycleCounter, recording.cycleCounter) << "step " << step;
            ASSERT_EQ(0, std::memcmp(c.direct, recording.direct, sizeof c.direct)) << "step " << step;
        }
        const RecordedData data = Read(recording);
        uint64_t executions = 0;
        for (uint32_t a = 0; a < data.size; ++a) {
            executions += data.executions[a];
            ASSERT_LE(data.taken[a], data.executions[a]);
        }
        EXPECT_EQ(executions, instructions);
        if (waves >= 0) {
            EXPECT_EQ(StopWaves(recording), 1);
            close(waves);
        }
        SetRecording(recording, 0);
        ClearRecording(recording);
    }
}

// A loop of three calls and a timer interrupt whose vector holds RETI.
TEST_F(RecordingTest, CountsBranchesAndFramesOfCallsAndInterrupts)
{
    c.Reset();
    Load(c, 0x0000, {0x02, 0x01, 0x00});  // LJMP 0100H
    Load(c, 0x000B, {0x32});              // RETI
    Load(c, 0x0100,
         {0x7F, 0x03,               // MOV R7,#3
          0x12, 0x02, 0x00,         // 0102: LCALL 0200H
          0xDF, 0xFB,               // 0105: DJNZ R7,0102H
          0x80, 0xFE});             // 0107: SJMP 0107H
    Load(c, 0x0200, {0x00, 0x22});  // NOP, RET
    ASSERT_EQ(SetRecording(c, RK_PROFILE), RK_PROFILE | RK_COVERAGE);
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(c.Execute(), 0);
    RecordedData data = Read(c);
    EXPECT_EQ(data.executions[0x0102], 3u);
    EXPECT_EQ(data.executions[0x0105], 3u);
    EXPECT_EQ(data.taken[0x0105], 2u);  // jumped back twice, fell through once
    EXPECT_EQ(data.executions[0x0107], 1u);
    ASSERT_EQ(data.edgeCount, 1u);
    EXPECT_EQ(data.edges[0].site, 0x0102);
    EXPECT_EQ(data.edges[0].target, 0x0200);
    EXPECT_EQ(data.edges[0].interrupt, 0u);
    EXPECT_EQ(data.edges[0].calls, 3u);
    EXPECT_EQ(data.edges[0].instructions, 6u);  // NOP and RET, three times
    EXPECT_EQ(data.edges[0].cycles, 9u);

    // Timer 0 in mode 2 overflows every 256 machine cycles into the RETI.
    for (uint8_t a : {sfr::TMOD, sfr::IE, sfr::TCON}) {
        const uint8_t v = a == sfr::TMOD ? 0x02 : a == sfr::IE ? 0x82 : 0x10;
        c.Write(a, &v, 'D');
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(c.Execute(), 0);
    data = Read(c);
    ASSERT_EQ(data.edgeCount, 2u);
    const RecordedEdge& entry = data.edges[1];
    EXPECT_EQ(entry.interrupt, 1u);
    EXPECT_EQ(entry.site, 0x0107);  // the instruction the interrupt came before
    EXPECT_EQ(entry.target, 0x000B);
    EXPECT_GT(entry.calls, 3u);
    // Each entry: its three cycles and the RETI's two, in a frame of its own.
    EXPECT_EQ(entry.instructions, entry.calls);
    EXPECT_EQ(entry.cycles, 5 * entry.calls);
    EXPECT_EQ(data.executions[0x000B], entry.calls);
    uint64_t cycles = 0;
    for (uint32_t a = 0; a < data.size; ++a)
        cycles += data.cycles[a];
    EXPECT_EQ(cycles * 12, uint64_t(c.cycleCounter));  // every cycle is somewhere

    ClearRecording(c);
    data = Read(c);
    EXPECT_EQ(data.executions[0x0107], 0u);
    EXPECT_EQ(data.edgeCount, 0u);
}

}  // namespace
