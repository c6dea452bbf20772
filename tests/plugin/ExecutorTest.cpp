// The step as a whole: every opcode's length and cycles, the A5H stop, the
// stack check, the call-stack callbacks, and a complete program.
#include "tests/plugin/ExecutorCase.h"

#include <fstream>
#include <sstream>

using namespace exectest;
using testhost::recorder;

namespace {

// Length and machine cycles of every opcode ("LC"), one row per high nibble,
// as the Intel opcode map gives them; A5H is reserved.
// clang-format off
const char* const kOpcodeMap[16] = {
    /* 0x */ "11 22 32 11 11 21 11 11 11 11 11 11 11 11 11 11",
    /* 1x */ "32 22 32 11 11 21 11 11 11 11 11 11 11 11 11 11",
    /* 2x */ "32 22 12 11 21 21 11 11 11 11 11 11 11 11 11 11",
    /* 3x */ "32 22 12 11 21 21 11 11 11 11 11 11 11 11 11 11",
    /* 4x */ "22 22 21 32 21 21 11 11 11 11 11 11 11 11 11 11",
    /* 5x */ "22 22 21 32 21 21 11 11 11 11 11 11 11 11 11 11",
    /* 6x */ "22 22 21 32 21 21 11 11 11 11 11 11 11 11 11 11",
    /* 7x */ "22 22 22 12 21 32 21 21 21 21 21 21 21 21 21 21",
    /* 8x */ "22 22 22 12 14 32 22 22 22 22 22 22 22 22 22 22",
    /* 9x */ "32 22 22 12 21 21 11 11 11 11 11 11 11 11 11 11",
    /* Ax */ "22 22 21 12 14 -- 22 22 22 22 22 22 22 22 22 22",
    /* Bx */ "22 22 21 11 32 32 32 32 32 32 32 32 32 32 32 32",
    /* Cx */ "22 22 21 11 11 21 11 11 11 11 11 11 11 11 11 11",
    /* Dx */ "22 22 21 11 11 32 11 11 22 22 22 22 22 22 22 22",
    /* Ex */ "12 22 12 12 11 21 11 11 11 11 11 11 11 11 11 11",
    /* Fx */ "12 22 12 12 11 21 11 11 11 11 11 11 11 11 11 11",
};
// clang-format on

// Every opcode once at 0100H. Relative offsets are 0, so a taken branch lands
// on the next instruction as well; the absolute jumps, calls and returns have
// targets of their own.
TEST(ExecutorOpcodes, EveryOpcodeTakesTheManualsLengthAndCycles)
{
    for (int op = 0; op < 256; ++op) {
        if (op == 0xA5)
            continue;
        const char* entry = kOpcodeMap[op >> 4] + 3 * (op & 15);
        const int length = entry[0] - '0', cycles = entry[1] - '0';
        SCOPED_TRACE("opcode " + Hex(op));

        CProcessor* p = testhost::FreshProcessor();
        const uint8_t code[3] = {uint8_t(op), uint8_t(length == 3 ? 0x30 : 0x00), 0x00};
        p->LoadCode(0x100, code, 3, MS_CODE);
        Poke1(p, D(0x06, 0x34));  // return address 1234H for RET and RETI at SP = 07H
        Poke1(p, D(0x07, 0x12));
        Poke1(p, Dptr(0x2000));
        p->SetPC(0x100);
        p->GetCycles(1);

        uint32_t pc = 0x100 + length;
        if (op == 0x02 || op == 0x12)
            pc = 0x3000;
        else if ((op & 0x0F) == 0x01)
            pc = uint32_t(op >> 5) << 8;
        else if (op == 0x22 || op == 0x32)
            pc = 0x1234;
        else if (op == 0x73)
            pc = 0x2000;

        EXPECT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetCycles(0), uint32_t(12 * cycles));
        EXPECT_EQ(Hex(p->GetPC(), 4), Hex(pc, 4));
        uint32_t acc = 0, psw = 0;
        p->Read(kAcc, &acc, MS_DATA);
        p->Read(kPsw, &psw, MS_DATA);
        EXPECT_EQ(int(psw & P), Parity(acc)) << "P after ACC " << Hex(acc);
    }
}

TEST(ExecutorStop, ReservedOpcodeAtZeroStopsOnItselfEveryTime)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t stop = 0xA5;
    p->LoadCode(0, &stop, 1, MS_CODE);
    p->SetPC(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p->Execute(), -1);
        EXPECT_EQ(p->GetPC(), 0u);
    }
    EXPECT_EQ(p->GetCycles(0), 0u);
}

TEST(ExecutorStop, ReservedOpcodeStopsAfterThePrecedingInstruction)
{
    RunCase({"INC_then_stop", {0x04, 0xA5}, {}, {Acc(0x01)}, 1, 0x201, 0x200, 2, -1});
    EXPECT_TRUE(recorder().messages.empty());
}

// The stack check: SP reaching 00H through PUSH, POP, calls or returns.
struct StackCase {
    Case step;
    int messages;
    const char* text;  // null: only the count is checked
};

// clang-format off
const StackCase kStack[] = {
    {{"PUSH_at_FF_wraps_into_R0", {0xC0, 0x30}, {Sp(0xFF), D(0x30, 0x42)}, {Sp(0x00), D(0x00, 0x42)}, 2, 0x102, 0x100, 1, -1},
     1, "Stackoverflow at address : 0x0102"},
    {{"POP_at_01", {0xD0, 0x30}, {Sp(0x01), D(0x01, 0x42)}, {Sp(0x00), D(0x30, 0x42)}, 2, 0x102, 0x100, 1, -1},
     1, "Stackoverflow at address : 0x0102"},
    {{"LCALL_at_FE", {0x12, 0x12, 0x34}, {Sp(0xFE)}, {Sp(0x00), I(0xFF, 0x03), D(0x00, 0x01)}, 2, 0x1234, 0x100, 1, -1},
     1, nullptr},
    {{"ACALL_at_FF", {0x31, 0x23}, {Sp(0xFF)}, {Sp(0x01), D(0x00, 0x02), D(0x01, 0x01)}, 2, 0x123, 0x100, 1, -1},
     1, nullptr},
    {{"RET_at_01", {0x22}, {Sp(0x01), D(0x01, 0x12), D(0x00, 0x34)}, {Sp(0xFF)}, 2, 0x1234, 0x100, 1, -1},
     1, nullptr},
    {{"PUSH_at_FE_is_fine", {0xC0, 0x30}, {Sp(0xFE), D(0x30, 0x42)}, {Sp(0xFF), I(0xFF, 0x42)}, 2, 0x102}, 0, nullptr},
    {{"POP_at_02_is_fine", {0xD0, 0x30}, {Sp(0x02), D(0x02, 0x42)}, {Sp(0x01), D(0x30, 0x42)}, 2, 0x102}, 0, nullptr},
    {{"MOV_SP_is_not_checked", {0x75, 0x81, 0x00}, {}, {Sp(0x00)}, 2, 0x103}, 0, nullptr},
    {{"INC_SP_is_not_checked", {0x05, 0x81}, {Sp(0xFF)}, {Sp(0x00)}, 1, 0x102}, 0, nullptr},
};
// clang-format on

void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.step.name;
}

class ExecutorStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(ExecutorStack, Step)
{
    const StackCase& c = GetParam();
    RunCase(c.step);
    const auto& messages = recorder().messages;
    ASSERT_EQ(int(messages.size()), c.messages);
    if (c.text) {
        EXPECT_EQ(messages[0].text, c.text);
    }
    for (const auto& m : messages)
        EXPECT_EQ(m.text.rfind("Stackoverflow at address : 0x", 0), 0u) << m.text;
}

INSTANTIATE_TEST_SUITE_P(Executor, ExecutorStack, ::testing::ValuesIn(kStack),
                         [](const auto& info) { return info.param.step.name; });

TEST(ExecutorStack, OverflowStopsOnlyTheStepThatCausedIt)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t code[] = {0xC0, 0x30, 0x00};  // PUSH 30H; NOP
    p->LoadCode(0x100, code, sizeof code, MS_CODE);
    Poke1(p, Sp(0xFF));
    p->SetPC(0x100);
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(recorder().messages.size(), 1u);
}

// The host's call-stack window sees every call and return.
std::vector<std::string> Calls()
{
    std::vector<std::string> out;
    for (const auto& c : recorder().calls) {
        if (c.function == "AddToCallStackWnd")
            out.push_back("Add " + Hex(c.a, 4) + " " + Hex(c.b, 4));
        else if (c.function == "RemoveFromCallStackWnd")
            out.push_back("Remove " + Hex(c.a, 4));
    }
    return out;
}

TEST(ExecutorCallStack, CallsAndReturnsAreReported)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t main[] = {0x12, 0x02, 0x00};  // 0100: LCALL 0200H
    const uint8_t sub[] = {0x31, 0x80, 0x22};   // 0200: ACALL 0180H; RET
    const uint8_t leaf[] = {0x22};              // 0180: RET
    p->LoadCode(0x100, main, sizeof main, MS_CODE);
    p->LoadCode(0x200, sub, sizeof sub, MS_CODE);
    p->LoadCode(0x180, leaf, sizeof leaf, MS_CODE);
    p->SetPC(0x100);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->GetPC(), 0x103u);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Add 0100H 0103H", "Add 0200H 0202H", "Remove 0202H", "Remove 0103H"}));
}

TEST(ExecutorCallStack, RetiReportsTheReturnAddress)
{
    RunCase({"RETI", {0x32}, {Sp(0x09), D(0x09, 0x12), D(0x08, 0x34)}, {Sp(0x07)}, 2, 0x1234});
    EXPECT_EQ(Calls(), std::vector<std::string>{"Remove 1234H"});
}

// Two PUSHes in a row open a frame line, two POPs close one; the counter
// lives across steps, so first bring it to rest with POPs.
TEST(ExecutorCallStack, PushAndPopPairsAreCounted)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t pops[] = {0xD0, 0x30, 0xD0, 0x30, 0xD0, 0x30};
    p->LoadCode(0x000, pops, sizeof pops, MS_CODE);
    Poke1(p, Sp(0x40));
    p->SetPC(0);
    for (int i = 0; i < 3 && Calls().empty(); ++i)
        ASSERT_EQ(p->Execute(), 0);
    ASSERT_EQ(Calls().size(), 1u) << "three POPs must reach the counter's limit once";
    recorder().calls.clear();

    // 0100: PUSH 30H; POP 31H; PUSH 30H; PUSH 31H; NOP; POP 31H; POP 30H
    const uint8_t code[] = {0xC0, 0x30, 0xD0, 0x31, 0xC0, 0x30, 0xC0, 0x31, 0x00, 0xD0, 0x31, 0xD0, 0x30};
    p->LoadCode(0x100, code, sizeof code, MS_CODE);
    Poke1(p, D(0x7F, 0x12));  // the frame value is built from DATA 7FH and P0
    p->SetPC(0x100);
    std::vector<size_t> after;
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(p->Execute(), 0);
        after.push_back(Calls().size());
    }
    EXPECT_EQ(after, (std::vector<size_t>{0, 0, 0, 1, 1, 1, 2}));
    // The frame's value carries the tag no return address has.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Add 0108H 800012FFH", "Remove 010DH"}));

    // A PUSH counted before a reset pairs with none after it: the first
    // frame of the new run opens on its third PUSH, as after construction.
    p->SetPC(0x100);
    ASSERT_EQ(p->Execute(), 0);
    p->Reset();
    recorder().calls.clear();
    const uint8_t pushes[] = {0xC0, 0x30, 0xC0, 0x30, 0xC0, 0x30};
    p->LoadCode(0x000, pushes, sizeof pushes, MS_CODE);
    Poke1(p, Sp(0x40));
    std::vector<size_t> afterReset;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p->Execute(), 0);
        afterReset.push_back(Calls().size());
    }
    EXPECT_EQ(afterReset, (std::vector<size_t>{0, 0, 1}));
}

// A tiny Intel HEX reader: data records into CODE, nothing else.
bool LoadHex(CProcessor* p, const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    bool sawEnd = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
            return false;
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i + 1 < line.size(); i += 2)
            bytes.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
        uint8_t sum = 0;
        for (uint8_t b : bytes)
            sum = uint8_t(sum + b);
        if (sum != 0 || bytes.size() != size_t(bytes[0]) + 5)
            return false;
        const uint32_t address = uint32_t(bytes[1]) << 8 | bytes[2];
        if (bytes[3] == 0x01) {
            sawEnd = true;
            break;
        }
        if (bytes[3] == 0x00 && !p->LoadCode(address, bytes.data() + 4, bytes[0], MS_CODE))
            return false;
    }
    return sawEnd;
}

TEST(ExecutorProgram, SortAndChecksumRunToTheStop)
{
    CProcessor* p = testhost::FreshProcessor();
    ASSERT_TRUE(LoadHex(p, FIXTURE_DIR "/programs/sortsum.ihx"));
    p->SetPC(p->GetStartAddress());
    int steps = 0;
    while (p->Execute() == 0)
        ASSERT_LT(++steps, 100000) << "the program never reached its stop";
    EXPECT_EQ(Hex(p->GetPC(), 4), "0100H");

    const uint8_t sorted[12] = {0x03, 0x04, 0x12, 0x21, 0x3C, 0x5A, 0x7F, 0x80, 0x99, 0xC3, 0xF0, 0xFF};
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t v = 0;
        p->Read(0x0400 + i, &v, MS_XDATA);
        EXPECT_EQ(Hex(v), Hex(sorted[i])) << "XDATA " << Hex(0x400 + i, 4);
    }
    const uint8_t results[8] = {0x05, 0x1A, 0xF8, 0x02, 0xFD, 0x03, 0x05, 0x85};
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t v = 0;
        p->Read(0x30 + i, &v, MS_DATA);
        EXPECT_EQ(Hex(v), Hex(results[i])) << "DATA " << Hex(0x30 + i);
    }
    uint32_t sp = 0;
    p->Read(kSp, &sp, MS_DATA);
    EXPECT_EQ(sp, 0x5Fu);

    // One LCALL and one ACALL, each answered by the RET of its own call.
    std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    const auto& rec = recorder().calls;
    std::vector<const testhost::HostCall*> stack;
    for (const auto& c : rec) {
        if (c.function == "AddToCallStackWnd") {
            uint32_t op = 0;
            p->Read(c.a, &op, MS_CODE);
            EXPECT_TRUE(op == 0x12 || (op & 0x1F) == 0x11) << "call reported at " << Hex(c.a, 4);
            stack.push_back(&c);
        } else if (c.function == "RemoveFromCallStackWnd") {
            ASSERT_FALSE(stack.empty());
            EXPECT_EQ(c.a, stack.back()->b);
            stack.pop_back();
        }
    }
    EXPECT_TRUE(stack.empty());
}

}  // namespace
