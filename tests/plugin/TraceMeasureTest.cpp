// The instruction trace ring in "temptrace.log" and runtime measurement
// between a breakpoint address and the measure point.
#include "tests/plugin/TestHost.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

const char* const kTraceFile = "temptrace.log";

class TraceMeasureTest : public ::testing::Test {
protected:
    CProcessor* p = testhost::FreshProcessor();

    void TearDown() override
    {
        p->SetTraceMode(0, 0, 0);
        p->SetMeasurePoint(nullptr);
    }
    void Load(uint32_t address, std::vector<uint8_t> bytes)
    {
        ASSERT_EQ(p->LoadCode(address, bytes.data(), uint32_t(bytes.size()), MS_CODE), 1);
    }
    void Wr(uint32_t address, uint8_t value) { p->Write(address, &value, MS_DATA); }
    static std::vector<uint8_t> TraceBytes()
    {
        std::ifstream in(kTraceFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static uint32_t RecordAddress(const std::vector<uint8_t>& file, size_t record)
    {
        return uint32_t(file[record * 20 + 3]) << 8 | file[record * 20 + 4];
    }
    // Runs until Execute stops, at most `limit` steps; returns the steps taken.
    int RunToStop(int limit)
    {
        for (int i = 1; i <= limit; ++i)
            if (p->Execute() != 0)
                return i;
        return -1;
    }
    // Leaves an enabled breakpoint the way the host's run control does.
    void StepOffBreakpoint()
    {
        uint32_t pc = p->GetPC();
        int32_t flags = p->GetRawFlags(pc, MS_CODE);
        p->ClearCodePoint(pc, MS_CODE);
        p->Execute();
        p->SetCodePoint(pc, flags, MS_CODE);
    }
};

TEST_F(TraceMeasureTest, InstructionRecordHoldsAddressAndRegistersAfterTheStep)
{
    {
        // A stale, longer file must be replaced, not overwritten in place.
        std::ofstream stale(kTraceFile, std::ios::binary);
        stale << std::string(30000, 'x');
    }
    Load(0x0100, {0x74, 0x5A});  // MOV A,#5AH
    p->SetPC(0x0100);
    Wr(0xD0, 0xC8);  // CY, AC, bank 1
    for (uint8_t i = 0; i < 8; ++i) {
        Wr(i, uint8_t(0x10 + i));
        Wr(8 + i, uint8_t(0x20 + i));  // the selected bank 1 must not be what is recorded
    }
    Wr(0xF0, 0xB5);
    Wr(0x83, 0x12);
    Wr(0x82, 0x34);
    Wr(0xA0, 0x56);
    Wr(0x81, 0x3F);

    EXPECT_EQ(p->SetTraceMode(1, 2, 0), 2);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->SetTraceMode(0, 0, 0), 0);

    const std::vector<uint8_t> expected = {0x02, 0x11, 0x00, 0x01, 0x00, 0xC8, 0x5A, 0x10, 0x11, 0x12,
                                           0x13, 0x14, 0x15, 0x16, 0x17, 0xB5, 0x12, 0x34, 0x56, 0x3F};
    EXPECT_EQ(TraceBytes(), expected);
}

TEST_F(TraceMeasureTest, RingKeepsTheNewestThousandRecords)
{
    Load(0x0000, std::vector<uint8_t>(1500, 0x00));
    ASSERT_EQ(p->SetTraceMode(1, 2, 0), 2);
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(p->Execute(), 0);
    p->SetTraceMode(0, 0, 0);

    // Instruction n (from 1) sits at address n - 1.
    const std::vector<uint8_t> file = TraceBytes();
    ASSERT_EQ(file.size(), 20000u);
    for (size_t r = 0; r < 1000; ++r) {
        ASSERT_EQ(file[r * 20], 0x02) << r;
        ASSERT_EQ(file[r * 20 + 1], 0x11) << r;
        ASSERT_EQ(file[r * 20 + 2], 0x00) << r;
        uint32_t expected = r < 500 ? uint32_t(1000 + r) : uint32_t(r);
        ASSERT_EQ(RecordAddress(file, r), expected) << "record " << r;
    }
}

TEST_F(TraceMeasureTest, StoppedStepsWriteNoRecordAndClosingStopsTracing)
{
    Load(0x0000, {0x00, 0x00, 0xA5, 0x00});
    p->SetCodePoint(0x0001, CPF_BREAK, MS_CODE);
    p->SetTraceMode(1, 2, 0);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), -1);  // breakpoint
    p->ClearCodePoint(0x0001, MS_CODE);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), -1);  // A5H
    EXPECT_EQ(p->GetPC(), 2u);
    p->SetTraceMode(0, 0, 0);
    std::vector<uint8_t> file = TraceBytes();
    ASSERT_EQ(file.size(), 40u);
    EXPECT_EQ(RecordAddress(file, 0), 0u);
    EXPECT_EQ(RecordAddress(file, 1), 1u);

    p->SetPC(0);
    p->Execute();
    EXPECT_EQ(TraceBytes().size(), 40u);

    // Starting again starts a fresh file.
    p->SetTraceMode(1, 2, 0);
    p->SetPC(3);
    p->Execute();
    p->SetTraceMode(0, 0, 0);
    file = TraceBytes();
    ASSERT_EQ(file.size(), 20u);
    EXPECT_EQ(RecordAddress(file, 0), 3u);
}

TEST_F(TraceMeasureTest, TracepointModeMarksAndUnmarksItsAddress)
{
    std::remove(kTraceFile);
    p->SetCodePoint(0x0200, CPF_BREAK, MS_CODE);
    EXPECT_EQ(p->SetTraceMode(1, 1, 0x0200), 1);
    EXPECT_EQ(p->GetRawFlags(0x0200, MS_CODE), CPF_BREAK | CPF_TRACE);

    // The flag stays with the remembered address; the new one is only remembered.
    p->SetTraceMode(0, 1, 0x0300);
    EXPECT_EQ(p->GetRawFlags(0x0200, MS_CODE), CPF_BREAK);
    EXPECT_EQ(p->GetRawFlags(0x0300, MS_CODE), 0);
    EXPECT_EQ(p->SetTraceMode(1, 1, 0x0300), 1);
    EXPECT_EQ(p->GetRawFlags(0x0300, MS_CODE), CPF_TRACE);
    p->SetTraceMode(0, 1, 0);
    EXPECT_EQ(p->GetRawFlags(0x0300, MS_CODE), 0);

    // Tracepoint tracing leaves the file to the host.
    p->SetTraceMode(1, 1, 0x0000);
    p->Execute();
    p->SetTraceMode(0, 1, 0);
    EXPECT_FALSE(std::filesystem::exists(kTraceFile));

    // Switching to mode 1 closes an instruction trace.
    p->SetPC(0);
    p->SetTraceMode(1, 2, 0);
    p->Execute();
    p->SetTraceMode(1, 1, 0x0500);
    p->Execute();
    p->SetTraceMode(0, 1, 0);
    EXPECT_EQ(TraceBytes().size(), 20u);
}

// 0001H is the breakpoint address, 0010H the measure point. With A = 0 the way
// there takes 7 machine cycles, with A != 0 it takes 4.
const std::vector<uint8_t> kMeasureProgram = {
    0x00,              // 0000 NOP
    0x70, 0x03,        // 0001 JNZ 0006H     2
    0x04,              // 0003 INC A         1
    0x00,              // 0004 NOP           1
    0x00,              // 0005 NOP           1
    0x02, 0x00, 0x10,  // 0006 LJMP 0010H    2
};
const std::vector<uint8_t> kMeasureLoop = {
    0x00,        // 0010 NOP
    0x80, 0xEE,  // 0011 SJMP 0001H
};

TEST_F(TraceMeasureTest, MeasurementRunsFromTheLastBreakpointToTheMeasurePoint)
{
    Load(0x0000, kMeasureProgram);
    Load(0x0010, kMeasureLoop);
    p->SetCodePoint(0x0001, CPF_BREAK, MS_CODE);
    RunStatistics stats{7, 8, 0x0010, 0, 0, 0xFFFFFFFF, 0, 0, 0};
    p->SetMeasurePoint(&stats);
    EXPECT_EQ(p->GetRawFlags(0x0010, MS_CODE), CPF_MEASURE);

    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_GT(RunToStop(20), 0);
        ASSERT_EQ(p->GetPC(), 0x0001u);
        EXPECT_EQ(p->GetCycles(0), 0u) << "pass " << pass;
        StepOffBreakpoint();
    }
    ASSERT_GT(RunToStop(20), 0);

    EXPECT_EQ(stats.count, 3u);
    EXPECT_EQ(stats.total, 84u + 48u + 48u);
    EXPECT_EQ(stats.minimum, 48u);
    EXPECT_EQ(stats.maximum, 84u);
    EXPECT_EQ(stats.hostWord0, 7);
    EXPECT_EQ(stats.hostWord1, 8);
    EXPECT_EQ(stats.address, 0x0010);
}

TEST_F(TraceMeasureTest, DisabledBreakpointAddressStartsAMeasurementToo)
{
    Load(0x0000, kMeasureProgram);
    Load(0x0010, kMeasureLoop);
    p->SetCodePoint(0x0001, CPF_BREAK | CPF_DISABLED, MS_CODE);
    RunStatistics stats{0, 0, 0x0010, 0, 0, 0xFFFFFFFF, 0, 0, 0};
    p->SetMeasurePoint(&stats);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(p->Execute(), 0);  // up to the LJMP onto the measure point
    EXPECT_EQ(stats.count, 1u);
    EXPECT_EQ(stats.total, 84u);
    EXPECT_EQ(stats.minimum, 84u);
    EXPECT_EQ(stats.maximum, 84u);
}

TEST_F(TraceMeasureTest, MeasurePointMovesAndSwitchesOff)
{
    Load(0x0000, kMeasureProgram);
    Load(0x0010, kMeasureLoop);
    p->SetCodePoint(0x0001, CPF_BREAK | CPF_DISABLED, MS_CODE);
    RunStatistics first{0, 0, 0x0006, 0, 0, 0xFFFFFFFF, 0, 0, 0};
    RunStatistics second{0, 0, 0x0010, 0, 0, 0xFFFFFFFF, 0, 0, 0};
    p->SetMeasurePoint(&first);
    EXPECT_EQ(p->GetRawFlags(0x0006, MS_CODE), CPF_MEASURE);
    p->SetMeasurePoint(&second);
    EXPECT_EQ(p->GetRawFlags(0x0006, MS_CODE), 0);
    EXPECT_EQ(p->GetRawFlags(0x0010, MS_CODE), CPF_MEASURE);
    for (int i = 0; i < 6; ++i)
        p->Execute();
    EXPECT_EQ(first.count, 0u);
    EXPECT_EQ(second.count, 1u);

    // Off: no statistics, and a breakpoint address no longer resets the counter.
    p->SetMeasurePoint(nullptr);
    EXPECT_EQ(p->GetRawFlags(0x0010, MS_CODE), 0);
    p->SetPC(0);
    p->GetCycles(1);
    for (int i = 0; i < 3; ++i)  // NOP, JNZ taken (A is 1 now), LJMP onto 0010H
        p->Execute();
    EXPECT_EQ(p->GetPC(), 0x0010u);
    EXPECT_EQ(second.count, 1u);
    EXPECT_EQ(p->GetCycles(0), 12u + 48u);
}

}  // namespace
