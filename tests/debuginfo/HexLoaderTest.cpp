#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "debuginfo/HexLoader.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

std::string Hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// One Intel record with a correct checksum, without line end.
std::string Intel(unsigned address, unsigned type, const std::vector<uint8_t>& data)
{
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string text =
        std::string(":") + Hex2(static_cast<unsigned>(data.size())) + Hex2(address >> 8) + Hex2(address) + Hex2(type);
    for (uint8_t b : data) {
        text += Hex2(b);
        sum += b;
    }
    return text + Hex2(0x100 - (sum & 0xFF));
}

// One S-record; addressBytes follows from the type.
std::string SRec(char type, unsigned address, const std::vector<uint8_t>& data)
{
    int addressBytes = type == '2' || type == '8' ? 3 : type == '3' || type == '7' ? 4 : 2;
    unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    unsigned sum = count;
    std::string text = std::string("S") + type + Hex2(count);
    for (int i = addressBytes - 1; i >= 0; --i) {
        unsigned b = address >> (8 * i) & 0xFF;
        text += Hex2(b);
        sum += b;
    }
    for (uint8_t b : data) {
        text += Hex2(b);
        sum += b;
    }
    return text + Hex2(~sum);
}

const std::string kEof = ":00000001FF";

struct Expected {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

struct LoadCase {
    const char* name;
    std::string text;
    int result;
    bool message;
    std::vector<Expected> present;
    std::vector<uint32_t> untouched;  // addresses still FFH
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class HexLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(HexLoad, LoadsWhatTheFileNames)
{
    const LoadCase& c = GetParam();
    FakeProcessor processor;
    RecordingMessages messages;
    HexLoader loader(processor, &messages, nullptr);
    int result = loader.LoadHexImage(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(messages.shown.size(), c.message ? 1u : 0u);
    if (c.message && !messages.shown.empty()) {
        EXPECT_EQ(messages.shown[0].text, "This is no valid Intel-Hexfile ! ");
    }
    for (const Expected& e : c.present)
        for (size_t i = 0; i < e.bytes.size(); ++i)
            EXPECT_EQ(processor.code[e.address + i], e.bytes[i]) << "at " << std::hex << e.address + i;
    for (uint32_t address : c.untouched)
        EXPECT_EQ(processor.code[address], 0xFF) << "at " << std::hex << address;
}

const std::vector<uint8_t> kA{0x02, 0x00, 0x11};
const std::vector<uint8_t> kB{0xAA, 0xBB};

INSTANTIATE_TEST_SUITE_P(
    IntelHex, HexLoad,
    ::testing::Values(
        LoadCase{"CrLfWithEndRecord",
                 Intel(0, 0, kA) + "\r\n" + Intel(0x100, 0, kB) + "\r\n" + kEof + "\r\n",
                 1,
                 false,
                 {{0, kA}, {0x100, kB}},
                 {3}},
        LoadCase{"LineFeedOnlyAsSdccWrites",
                 Intel(0, 0, kA) + "\n" + Intel(0x100, 0, kB) + "\n" + kEof + "\n",
                 1,
                 false,
                 {{0, kA}, {0x100, kB}},
                 {}},
        LoadCase{"LowerCaseDigits",
                 Lower(Intel(0x1ABC, 0, {0xDE, 0xAF})) + "\n" + kEof + "\n",
                 1,
                 false,
                 {{0x1ABC, {0xDE, 0xAF}}},
                 {}},
        LoadCase{"WithoutEndRecord",
                 Intel(0, 0, kA) + "\r\n" + Intel(0x100, 0, kB) + "\r\n",
                 1,
                 false,
                 {{0, kA}, {0x100, kB}},
                 {}},
        LoadCase{"LastLineWithoutLineEnd",
                 Intel(0, 0, kA) + "\n" + Intel(0x100, 0, kB),
                 1,
                 false,
                 {{0, kA}, {0x100, kB}},
                 {}},
        LoadCase{"ZeroCountDataRecordEndsLoad",
                 Intel(0, 0, kA) + "\r\n" + Intel(0x50, 0, {}) + "\r\n" + Intel(0x100, 0, kB) + "\r\n",
                 1,
                 false,
                 {{0, kA}},
                 {0x100}},
        LoadCase{"ExtendedAddressRecordsSkipped",
                 Intel(0, 4, {0x00, 0x01}) + "\n" + Intel(0, 2, {0x10, 0x00}) + "\n" + Intel(0x20, 0, kB) + "\n" +
                     kEof + "\n",
                 1,
                 false,
                 {{0x20, kB}},
                 {0}},
        LoadCase{"ChecksumNotVerified", ":0300000002001100\r\n" + kEof + "\r\n", 1, false, {{0, kA}}, {}},
        LoadCase{"ForeignFirstLine", "hello world\r\n", 0, true, {}, {}},
        LoadCase{"ForeignLineKeepsEarlierRecords",
                 Intel(0, 0, kA) + "\n; comment\n" + Intel(0x100, 0, kB) + "\n",
                 0,
                 true,
                 {{0, kA}},
                 {0x100}},
        LoadCase{"NonHexDigitInData", ":03000000020G1132\r\n", 0, true, {}, {0, 1}},
        LoadCase{"TruncatedRecordEndsQuietly", Intel(0, 0, kA) + "\n:10010000AABB", 1, false, {{0, kA}}, {0x100}},
        LoadCase{"BlockBeyondCodeSpaceDropped",
                 Intel(0xFFF8, 0, std::vector<uint8_t>(16, 0x12)) + "\n" + Intel(0x10, 0, kB) + "\n",
                 1,
                 false,
                 {{0x10, kB}},
                 {0xFFF8, 0xFFFF}},
        LoadCase{"EndRecordStopsReading",
                 Intel(0, 0, kA) + "\n" + kEof + "\n" + Intel(0x100, 0, kB) + "\n",
                 1,
                 false,
                 {{0, kA}},
                 {0x100}},
        LoadCase{"EmptyFile", "", 1, false, {}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SRecords, HexLoad,
    ::testing::Values(
        LoadCase{"S1S9RecognisedThroughHexEntry",
                 SRec('0', 0, {'h', 'd', 'r'}) + "\r\n" + SRec('1', 0x200, kA) + "\r\n" + SRec('1', 0x300, kB) +
                     "\r\n" + SRec('9', 0, {}) + "\r\n",
                 1,
                 false,
                 {{0x200, kA}, {0x300, kB}},
                 {0, 1, 2}},
        LoadCase{"LastDataRecordWithoutLineEnd",
                 SRec('1', 0x200, kA) + "\r\n" + SRec('1', 0x300, kB),
                 1,
                 false,
                 {{0x200, kA}, {0x300, kB}},
                 {}},
        LoadCase{"LastDataRecordWithCrLfAndNothingAfter",
                 SRec('1', 0x200, kA) + "\r\n" + SRec('1', 0x300, kB) + "\r\n",
                 1,
                 false,
                 {{0x200, kA}, {0x300, kB}},
                 {}},
        LoadCase{"LineFeedOnly",
                 SRec('1', 0x200, kA) + "\n" + SRec('1', 0x300, kB) + "\n",
                 1,
                 false,
                 {{0x200, kA}, {0x300, kB}},
                 {}},
        LoadCase{"LowerCaseDigits",
                 std::string("S") + Lower(SRec('1', 0xABC0, kA).substr(1)) + "\n",
                 1,
                 false,
                 {{0xABC0, kA}},
                 {}},
        LoadCase{"ThreeAndFourByteAddresses",
                 SRec('2', 0x001234, kA) + "\n" + SRec('3', 0x00004567, kB) + "\n" + SRec('3', 0x00014567, kB) + "\n",
                 1,
                 false,
                 {{0x1234, kA}, {0x4567, kB}},
                 {}},
        LoadCase{"WrongChecksumEndsQuietly",
                 SRec('1', 0x200, kA) + "\n" + "S1050300AABB00\n" + SRec('1', 0x400, kB) + "\n",
                 1,
                 false,
                 {{0x200, kA}},
                 {0x300, 0x400}},
        LoadCase{"TypeFourIsRejected",
                 SRec('1', 0x200, kA) + "\n" + SRec('4', 0x300, kB) + "\n",
                 0,
                 true,
                 {{0x200, kA}},
                 {0x300}},
        LoadCase{
            "RecordCountSkipped", SRec('5', 2, {}) + "\n" + SRec('1', 0x200, kA) + "\n", 1, false, {{0x200, kA}}, {}},
        LoadCase{"EndRecordStopsReading",
                 SRec('1', 0x200, kA) + "\n" + SRec('9', 0, {}) + "\n" + SRec('1', 0x300, kB) + "\n",
                 1,
                 false,
                 {{0x200, kA}},
                 {0x300}},
        LoadCase{"CountTooSmallForAddress",
                 SRec('1', 0x200, kA) + "\nS1020000FD\n" + SRec('1', 0x300, kB) + "\n",
                 1,
                 false,
                 {{0x200, kA}},
                 {0x300}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string WriteTemporary(const std::string& name, const std::string& text)
{
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(HexFile, MissingFileClearsPathWithoutMessage)
{
    FakeProcessor processor;
    RecordingMessages messages;
    HexLoader loader(processor, &messages, nullptr);
    std::string path = ::testing::TempDir() + "no-such-file.hex";
    EXPECT_EQ(loader.LoadHexFile(path), 0);
    EXPECT_EQ(path, "");
    EXPECT_TRUE(messages.shown.empty());
}

TEST(HexFile, LoadsTwiceOverTheSameMemoryAndReportsProgressWithinTheFile)
{
    std::string text = Intel(0, 0, kA) + "\n" + Intel(0x100, 0, kB) + "\n" + kEof + "\n";
    std::string path = WriteTemporary("twice.hex", text);
    FakeProcessor processor;
    RecordingProgress progress;
    HexLoader loader(processor, nullptr, &progress);
    EXPECT_EQ(loader.LoadHexFile(path), 1);
    EXPECT_EQ(loader.LoadHexFile(path), 1);
    EXPECT_EQ(path, ::testing::TempDir() + "twice.hex");
    EXPECT_EQ(processor.code[0x101], 0xBB);
    EXPECT_EQ(processor.loads.size(), 4u);
    EXPECT_EQ(progress.range, text.size());
    ASSERT_FALSE(progress.positions.empty());
    for (uint64_t position : progress.positions)
        EXPECT_LE(position, text.size());
}

TEST(HexFile, SRecordFileOpenedAsHexLoads)
{
    std::string path = WriteTemporary("srec.hex", SRec('1', 0x40, kA) + "\r\n" + SRec('9', 0, {}) + "\r\n");
    FakeProcessor processor;
    HexLoader loader(processor, nullptr, nullptr);
    EXPECT_EQ(loader.LoadHexFile(path), 1);
    EXPECT_EQ(processor.code[0x42], 0x11);
}

}  // namespace
