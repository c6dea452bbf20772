#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "app/ProcessorBinding.h"
#include "app/SessionState.h"
#include "app/TraceLog.h"
#include "tests/app/AppTestSupport.h"
#include "tests/debuginfo/TestDoubles.h"

using apptest::ReadText;
using apptest::TempDir;
using apptest::WriteText;

namespace {

struct TraceModeCall {
    int32_t on, mode;
    uint32_t address;
    bool operator==(const TraceModeCall&) const = default;
};

class TraceProcessor : public FakeProcessor {
public:
    std::vector<TraceModeCall> traceCalls;
    int32_t SetTraceMode(int32_t on, int32_t mode, uint32_t address) override
    {
        traceCalls.push_back({on, mode, address});
        return mode;
    }
    int32_t Disassemble(uint32_t address, char* text, int32_t) override
    {
        std::snprintf(text, 200, "MOV A,#%02XH", code[address]);
        return 2;
    }
};

// Values by expression; anything else does not evaluate.
class TableValues : public TraceValueSource {
public:
    std::map<std::string, std::string> values;
    std::vector<std::string> asked;
    std::optional<std::string> HexValueText(const std::string& expression) override
    {
        asked.push_back(expression);
        auto it = values.find(expression);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

std::string Header(uint8_t type, size_t length)
{
    return std::string{char(type), char(length & 0xFF), char(length >> 8)};
}

TEST(WatchRecord, OneLinePerExpressionInOrder)
{
    TableValues values;
    values.values = {{"count", "0x0012"}, {"c", "0x41"}, {"long", std::string(300, '7')}};
    std::string text = "\tcount=0x0012\n\tgone=illegal expression\n\tc=0x41\n\tlong=" + std::string(200, '7') + "\n";
    EXPECT_EQ(BuildWatchRecord({"  count ", "gone", "c", "long"}, values), Header(1, text.size()) + text);
    // Expressions are evaluated trimmed.
    EXPECT_EQ(values.asked, (std::vector<std::string>{"count", "gone", "c", "long"}));
    EXPECT_EQ(BuildWatchRecord({}, values), "");

    // The 16-bit length field bounds the record; a longer text is cut to it.
    std::vector<std::string> many(400, "long");
    std::string record = BuildWatchRecord(many, values);
    ASSERT_EQ(record.size(), 3u + 0xFFFF);
    EXPECT_EQ(record.substr(0, 3), Header(1, 0xFFFF));
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.SetProcessor(&processor);
        log.SetValueSource(&values);
        values.values = {{"x", "0x01"}};
        log.SetTracepoint(true, 0x0100, {"x"});
    }
    std::string File() { return ReadText(path); }

    TempDir dir;
    std::string path = dir.File("temptrace.log");
    TraceProcessor processor;
    TableValues values;
    TraceLog log{path};
};

TEST_F(TraceLogTest, StartAndStop)
{
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t address;
        bool hostWrites;
        const char* remembered;
    };
    const Case cases[] = {
        {"temptrace.log", TRACE_WATCH, 0x0100, true, ""},
        {"temptrace.log", TRACE_INSTRUCTIONS, 0, false, "temptrace.log"},
        {nullptr, TRACE_OFF, 0, false, ""},
    };
    for (const auto& c : cases) {
        WriteText(path, "old contents");
        processor.traceCalls.clear();
        log.StartTrace(c.name, c.mode, c.address);
        EXPECT_EQ(processor.traceCalls, (std::vector<TraceModeCall>{{c.name != nullptr, c.mode, c.address}}));
        EXPECT_EQ(log.IsWriting(), c.hostWrites) << c.mode;
        EXPECT_EQ(log.RememberedName(), c.remembered) << c.mode;
        EXPECT_EQ(log.RecordCount(), 0);
        // Watch-Trace starts a fresh file; the other modes leave it to the plug-in.
        EXPECT_EQ(File(), c.hostWrites ? "" : "old contents") << c.mode;
    }
}

TEST_F(TraceLogTest, RecordsOnlyAtTheTracepointInWatchMode)
{
    log.WriteCurrentTraceRecord(1, 0x0100);  // before tracing started: no file
    log.StartTrace("temptrace.log", TRACE_WATCH, 0x0100);
    log.WriteCurrentTraceRecord(2, 0x0100);  // not a watch report
    log.WriteCurrentTraceRecord(1, 0x0101);  // another address
    log.WriteCurrentTraceRecord(1, 0x0100);
    log.SetTracepoint(false, 0x0100, {"x"});  // trace points off
    log.WriteCurrentTraceRecord(1, 0x0100);
    log.SetTracepoint(true, 0x0100, {});  // no expressions
    log.WriteCurrentTraceRecord(1, 0x0100);
    EXPECT_EQ(log.RecordCount(), 1);
    log.StartTrace(nullptr, TRACE_OFF, 0);
    EXPECT_EQ(File(), Header(1, 8) + "\tx=0x01\n");
}

TEST_F(TraceLogTest, RestartingFlushesTheOldTraceBeforeThePluginStartsItsOwn)
{
    log.StartTrace("temptrace.log", TRACE_WATCH, 0x0100);
    log.WriteCurrentTraceRecord(1, 0x0100);
    EXPECT_EQ(File(), "");  // still in the buffer
    // The plug-in truncates the file in SetTraceMode; nothing of ours may
    // reach the file after that.
    struct TruncatingProcessor : TraceProcessor {
        std::string path;
        int32_t SetTraceMode(int32_t on, int32_t mode, uint32_t address) override
        {
            if (on && mode == TRACE_INSTRUCTIONS)
                WriteText(path, "");
            return TraceProcessor::SetTraceMode(on, mode, address);
        }
    } plugin;
    plugin.path = path;
    log.SetProcessor(&plugin);
    log.StartTrace("temptrace.log", TRACE_INSTRUCTIONS, 0);
    EXPECT_EQ(File(), "");
}

// Numbers the hits so the order in the file shows.
class CountingValues : public TraceValueSource {
public:
    int hits = 0;
    std::optional<std::string> HexValueText(const std::string&) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", ++hits);
        return std::string(text);
    }
};

TEST_F(TraceLogTest, WatchRecordsWrapAfterAThousand)
{
    CountingValues counting;
    log.SetValueSource(&counting);
    log.StartTrace("temptrace.log", TRACE_WATCH, 0x0100);
    for (int i = 0; i < 1500; ++i)
        log.WriteCurrentTraceRecord(1, 0x0100);
    EXPECT_EQ(log.RecordCount(), 500);
    log.StartTrace(nullptr, TRACE_OFF, 0);

    const size_t recordSize = 3 + std::string("\tx=0001\n").size();
    EXPECT_EQ(std::filesystem::file_size(path), 1000 * recordSize);
    auto pieces = ReadTraceFile(path, processor);
    ASSERT_EQ(pieces.size(), 2000u);
    auto hitShownAt = [&](int n) { return pieces[2 * n + 1].text; };
    EXPECT_EQ(pieces[0], (TracePiece{"0\n", kTraceGrey}));
    EXPECT_EQ(pieces[1], (TracePiece{"\tx=1001\n", kTraceBlue}));
    EXPECT_EQ(hitShownAt(499), "\tx=1500\n");
    EXPECT_EQ(hitShownAt(500), "\tx=0501\n");
    EXPECT_EQ(hitShownAt(999), "\tx=1000\n");
    EXPECT_EQ(pieces[1998].text, "999\n");
}

std::string InstructionRecord(uint16_t address, uint8_t fill)
{
    std::string r = Header(2, 17);
    r += char(address >> 8);
    r += char(address & 0xFF);
    for (int i = 0; i < 15; ++i)
        r += char(fill + i);  // PSW, A, R0..R7, B, DPH, DPL, P2, SP
    return r;
}

TEST(TraceReader, PiecesOfEachRecordType)
{
    TempDir dir;
    TraceProcessor processor;
    processor.code[0x1234] = 0x5A;
    std::string longText(1200, 'L');
    WriteText(dir.File("t.log"), InstructionRecord(0x1234, 0x10) + "\x07" + Header(1, 4) + "\tab\n" +
                                     Header(1, longText.size()) + longText + InstructionRecord(0x1234, 0x30) +
                                     "\x02\x11");  // a record cut short at the end
    const std::vector<TracePiece> expected = {
        {"0\t", kTraceGrey},
        {"1234\t", kTraceBlack},
        {"MOV A,#5AH", kTraceBlue},
        {"\tPSW=10,A=11,R0..R7=12 13 14 15 16 17 18 19 B=1A,DPTR 1B.1C,P2=1D,SP=1E\n", kTraceBlack},
        {"1\n", kTraceGrey},  // the stray byte 07 is skipped
        {"\tab\n", kTraceBlue},
        {"2\n", kTraceGrey},
        {std::string(1000, 'L'), kTraceBlue},  // at most 1000 bytes, the rest skipped
        {"3\t", kTraceGrey},
        {"1234\t", kTraceBlack},
        {"MOV A,#5AH", kTraceBlue},
        {"\tPSW=30,A=31,R0..R7=32 33 34 35 36 37 38 39 B=3A,DPTR 3B.3C,P2=3D,SP=3E\n", kTraceBlack},
    };
    EXPECT_EQ(ReadTraceFile(dir.File("t.log"), processor), expected);
    EXPECT_TRUE(ReadTraceFile(dir.File("absent.log"), processor).empty());
}

TEST(TraceReader, AddressWidthFollowsTheCodeSpace)
{
    TempDir dir;
    WriteText(dir.File("t.log"), InstructionRecord(0x00AB, 0));
    const std::pair<int32_t, const char*> cases[] = {
        {0xFF, "AB\t"}, {0xFFFF, "00AB\t"}, {-1, "000000AB\t"}, {0x3FF, nullptr}};
    for (const auto& [limit, text] : cases) {
        TraceProcessor processor;
        processor.spaceLimit = limit;
        auto pieces = ReadTraceFile(dir.File("t.log"), processor);
        ASSERT_EQ(pieces.size(), text ? 4u : 3u) << limit;
        if (text != nullptr)
            EXPECT_EQ(pieces[1].text, text);
        else
            EXPECT_EQ(pieces[1].color, kTraceBlue);  // straight to the instruction
    }
}

// The whole path with the plug-in: its instruction records and its reports
// at the tracepoint, written into "temptrace.log" of the working directory.
class PluginTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
        p = binding.Processor();
        p->Init(0, 0);
        p->Reset();
        exported.Trace().SetProcessor(p);
    }
    void TearDown() override
    {
        // The file in the test's folder is closed before the folder goes.
        exported.Trace().StartTrace(nullptr, TRACE_OFF, 0);
    }

    ScopedExportedState exported;
    TempDir dir;
    apptest::ScopedWorkingDirectory cwd{dir.Path()};
    apptest::RecordingMessages messages;
    ProcessorBinding binding{messages};
    CProcessor* p = nullptr;
};

TEST_F(PluginTraceTest, InstructionTraceKeepsTheNewestThousand)
{
    std::vector<uint8_t> nops(1500, 0x00);
    ASSERT_EQ(p->LoadCode(0, nops.data(), uint32_t(nops.size()), 'C'), 1);
    p->SetPC(0);
    exported.Trace().StartTrace(kTraceFileName, TRACE_INSTRUCTIONS, 0);
    for (int i = 0; i < 1500; ++i)
        p->Execute();
    exported.Trace().StartTrace(nullptr, TRACE_OFF, 0);
    EXPECT_EQ(std::filesystem::file_size(kTraceFileName), 20000u);

    // The viewer shows today's code, not the code that ran.
    const uint8_t incA = 0x04;
    p->LoadCode(1000, &incA, 1, 'C');
    char inc[256], nop[256];
    p->Disassemble(1000, inc, 1);
    p->Disassemble(0, nop, 1);

    auto pieces = ReadTraceFile(kTraceFileName, *p);
    ASSERT_EQ(pieces.size(), 4000u);
    auto at = [&](int n, int piece) { return pieces[4 * n + piece].text; };
    EXPECT_EQ(at(0, 0), "0\t");
    EXPECT_EQ(at(0, 1), "03E8\t");  // instruction 1001 ran at 1000
    EXPECT_EQ(at(0, 2), inc);
    EXPECT_EQ(at(499, 1), "05DB\t");
    EXPECT_EQ(at(500, 1), "01F4\t");  // then instructions 501 to 1000
    EXPECT_EQ(at(500, 2), nop);
    EXPECT_EQ(at(999, 0), "999\t");
    EXPECT_EQ(at(999, 1), "03E7\t");
    EXPECT_NE(std::string(inc), nop);
}

TEST_F(PluginTraceTest, WatchTraceThroughTheHostExport)
{
    // 0000 NOP / 0001 NOP / 0002 NOP / 0003 SJMP 0000
    const uint8_t loop[] = {0x00, 0x00, 0x00, 0x80, 0xFB};
    ASSERT_EQ(p->LoadCode(0, loop, sizeof loop, 'C'), 1);
    p->SetPC(0);
    CountingValues counting;
    exported.Trace().SetValueSource(&counting);
    exported.Trace().SetTracepoint(true, 0x0002, {"count"});
    exported.Trace().StartTrace(kTraceFileName, TRACE_WATCH, 0x0002);
    EXPECT_EQ(p->GetRawFlags(2, 'C') & CPF_TRACE, CPF_TRACE);
    for (int i = 0; i < 12; ++i)  // three rounds of the loop
        p->Execute();
    exported.Trace().StartTrace(nullptr, TRACE_OFF, 0);
    for (int i = 0; i < 4; ++i)  // stopped: further reports write nothing
        p->Execute();

    std::string expected;
    for (const char* n : {"0001", "0002", "0003"})
        expected += Header(1, 12) + "\tcount=" + n + "\n";
    EXPECT_EQ(ReadText(kTraceFileName), expected);
}

}  // namespace
