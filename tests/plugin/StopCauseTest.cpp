// Why a step stopped, as the plug-in tells the host through its optional
// export, and the stack check the session can turn off.
#include "common/PluginStops.h"
#include "tests/plugin/ExecutorCase.h"
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace exectest;
using periph::Load;
using testhost::recorder;

// Gives null when the plug-in lacks the export, so the table test asserts the result before the
// first call.
TakeStopCauseFn TakeStopCause()
{
    return reinterpret_cast<TakeStopCauseFn>(testhost::PluginSymbol(kTakeStopCauseExport));
}

SetStackOverflowStopFn SetStackOverflowStop()
{
    return reinterpret_cast<SetStackOverflowStopFn>(testhost::PluginSymbol(kSetStackOverflowStopExport));
}

struct Taken {
    int cause;
    std::string text;
};

// Taking consumes the recorded cause. Tests call it once up front to drop what an earlier test
// left in the plug-in, which stays loaded for the whole process.
Taken Take()
{
    char text[256];
    const int cause = TakeStopCause()(text, sizeof text);
    return {cause, text};
}

// The members stand in the order space, address, flags, while SetCodePoint takes address, flags,
// space.
struct Point {
    int32_t space;
    uint32_t address;
    int32_t flags;
};

struct CauseCase {
    std::string name;
    std::vector<uint8_t> code;  // at 0100H
    std::vector<Poke> init;
    std::vector<Point> points;
    bool restrictXdata;  // XDATA is 0-0FFFH only
    int cause;
    // The expected texts carry two kinds of address. A stack stop names the address after the
    // instruction, 0x0102 for the two-byte PUSH at 0100H and 0x0101 for the one-byte RET, while an
    // access stop names the instruction itself, PC 0x0100.
    std::string text;  // the text the host gets, "" for none
};

void PrintTo(const CauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopCause : public ::testing::TestWithParam<CauseCase> {
protected:
    // Runs even when an ASSERT has left the test body early, so the narrowed XDATA range of one
    // case does not carry over to the next test on the shared processor.
    void TearDown() override { testhost::Processor()->AddMemoryRange(-1, 0, 0); }
};

TEST_P(StopCause, IsTakenOnceWithItsText)
{
    const CauseCase& c = GetParam();
    ASSERT_NE(TakeStopCause(), nullptr);
    CProcessor* p = testhost::FreshProcessor();
    Take();
    Load(p, 0x0100, c.code);
    for (const Poke& k : c.init)
        Poke1(p, k);
    for (const Point& pt : c.points)
        p->SetCodePoint(pt.address, pt.flags, pt.space);
    if (c.restrictXdata) {
        p->RemoveMemoryRange(-1, 'X');
        p->AddMemoryRange('X', 0, 0x0FFF);
    }
    p->SetPC(0x0100);
    recorder().messageAnswer = -1;  // every access question answered Stop
    // Execute gives -1 for each cause in the table, so only the cause and text taken afterwards
    // tell the stops apart.
    EXPECT_EQ(p->Execute(), -1);
    const Taken taken = Take();
    EXPECT_EQ(taken.cause, c.cause);
    EXPECT_EQ(taken.text, c.text);
    EXPECT_EQ(Take().cause, PSC_NONE) << "taken once";
}

constexpr int32_t RD = CPF_READ, WR = CPF_WRITE;

// clang-format off
const CauseCase kCauses[] = {
    {"Breakpoint", {0x00}, {}, {{MS_CODE, 0x0100, CPF_BREAK}}, false, PSC_CODE_POINT, ""},
    {"TemporaryStop", {0x00}, {}, {{MS_CODE, 0x0100, CPF_TEMP}}, false, PSC_CODE_POINT, ""},
    {"ReservedOpcode", {0xA5}, {}, {}, false, PSC_HALT, ""},
    {"ReservedOpcodeGuarded", {0xA5}, {}, {{MS_XDATA, 0x10, WR}}, false, PSC_HALT, ""},
    {"PushPastFF", {0xC0, 0x30}, {Sp(0xFF)}, {}, false, PSC_STACK_OVERFLOW, "Stackoverflow at address : 0x0102"},
    {"RetAt01", {0x22}, {Sp(0x01)}, {}, false, PSC_STACK_OVERFLOW, "Stackoverflow at address : 0x0101"},
    {"PushPastFFGuarded", {0xC0, 0x30}, {Sp(0xFF)}, {{MS_XDATA, 0x10, WR}}, false, PSC_STACK_OVERFLOW,
     "Stackoverflow at address : 0x0102"},
    {"XdataWrite", {0xF0}, {Dptr(0x8000)}, {{MS_XDATA, 0x8000, WR}}, false, PSC_WRITE,
     "XDATA-memory-write 0x8000 (PC 0x0100)"},
    {"XdataRead", {0xE0}, {Dptr(0x8000)}, {{MS_XDATA, 0x8000, RD}}, false, PSC_READ,
     "XDATA-memory-read 0x8000 (PC 0x0100)"},
    {"AccessBreakSaysWhichAccess", {0xF0}, {Dptr(0x8000)}, {{MS_XDATA, 0x8000, RD | WR}}, false, PSC_WRITE,
     "XDATA-memory-write 0x8000 (PC 0x0100)"},
    {"DataRead", {0xE5, 0x90}, {}, {{MS_DATA, 0x90, RD}}, false, PSC_READ, "DATA-memory-read P1 (PC 0x0100)"},
    {"UpperIdataWrite", {0xF6}, {R(0, 0x90)}, {{MS_IDATA, 0x90, WR}}, false, PSC_WRITE,
     "IDATA-memory-write 0x90 (PC 0x0100)"},
    {"CodeOperandRead", {0x74, 0x55}, {}, {{MS_CODE, 0x0101, RD}}, false, PSC_READ,
     "CODE-memory-read 0x0101 (PC 0x0100)"},
    {"XdataOutsideTheRange", {0xF0}, {Dptr(0x8000)}, {}, true, PSC_MEMORY_RANGE,
     "invalid memory range XDATA 0x8000 (PC 0x0100)"},
    // The first stop of a step is the one it stopped for.
    {"FirstOfTwoStops", {0xC0, 0x30}, {Sp(0xFF)}, {{MS_DATA, 0x30, RD}}, false, PSC_STACK_OVERFLOW,
     "Stackoverflow at address : 0x0102"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Plugin, StopCause, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return info.param.name; });

// 2000H lies beyond the CODE range 0-0FFFH set here, so the fetch itself stops the step. Only the
// form of the text is checked: a single line that contains the address.
TEST(StopCauseRange, UnavailableCodeIsAMemoryRangeStop)
{
    CProcessor* p = testhost::FreshProcessor();
    Take();
    p->RemoveMemoryRange(-1, 'C');
    p->AddMemoryRange('C', 0, 0x0FFF);
    p->SetPC(0x2000);
    EXPECT_EQ(p->Execute(), -1);
    const Taken taken = Take();
    EXPECT_EQ(taken.cause, PSC_MEMORY_RANGE);
    EXPECT_EQ(taken.text.find('\n'), std::string::npos) << "one line: " << taken.text;
    EXPECT_NE(taken.text.find("0x2000"), std::string::npos) << taken.text;
    // A plain TEST has no TearDown, so the range is put back by hand; the checks above are EXPECTs
    // and cannot skip this line.
    p->AddMemoryRange(-1, 0, 0);
}

TEST(StopCauseRange, AnAnswerToGoOnRecordsNothing)
{
    CProcessor* p = testhost::FreshProcessor();
    Take();
    Load(p, 0x0100, {0xF0});
    Poke1(p, Dptr(0x8000));
    p->SetCodePoint(0x8000, WR, MS_XDATA);
    p->SetPC(0x0100);
    // Has to follow FreshProcessor, whose Clear sets the answer back to -1. With 0 the access
    // question lets the step complete.
    recorder().messageAnswer = 0;
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(Take().cause, PSC_NONE);
}

// The stack check turned off: SP wraps as on the chip, with neither a stop
// nor a message, in the plain and the guarded step and at the interrupt
// entry; turned on again it stops as before.
TEST(StackOverflowStop, TurnedOffTheStackJustWraps)
{
    ASSERT_NE(SetStackOverflowStop(), nullptr);
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded" : "plain");
        CProcessor* p = testhost::FreshProcessor();
        Take();
        // The program never touches XDATA, so this point causes no stop and serves only to select
        // the guarded step.
        if (guarded)
            p->SetCodePoint(0x10, WR, MS_XDATA);
        Load(p, 0x0100, {0xC0, 0x30, 0xD0, 0x31, 0x00});  // PUSH 30H; POP 31H; NOP
        Poke1(p, Sp(0xFF));
        Poke1(p, D(0x30, 0x42));
        p->SetPC(0x0100);
        SetStackOverflowStop()(0);
        // PUSH moves SP from FFH to 00H and stores 42H there; the POP below reads it from 00H into
        // 31H and returns SP to FFH. Finding 42H in 31H shows that both wrapped to the same cell.
        EXPECT_EQ(p->Execute(), 0);
        uint32_t sp = 0;
        p->Read(kSp, &sp, MS_DATA);
        EXPECT_EQ(sp, 0x00u);
        EXPECT_EQ(p->Execute(), 0) << "the pop back to FFH";
        uint32_t popped = 0;
        p->Read(0x31, &popped, MS_DATA);
        EXPECT_EQ(popped, 0x42u);
        EXPECT_TRUE(recorder().messages.empty());
        EXPECT_EQ(Take().cause, PSC_NONE);

        // FreshProcessor does not touch this switch, so it must be on again before the next test.
        // The same PUSH from SP = FFH now stops, and the message count of 1 is its own because the
        // list was empty until here.
        SetStackOverflowStop()(1);
        Poke1(p, Sp(0xFF));
        p->SetPC(0x0100);
        EXPECT_EQ(p->Execute(), -1);
        EXPECT_EQ(Take().cause, PSC_STACK_OVERFLOW);
        EXPECT_EQ(recorder().messages.size(), 1u);
        p->ClearCodePoint(0x10, MS_XDATA);
    }
}

TEST(StackOverflowStop, TurnedOffTheInterruptEntryWrapsToo)
{
    CProcessor* p = testhost::FreshProcessor();
    Take();
    Load(p, 0x0100, {0x00, 0x00});
    Load(p, 0x000B, {0x00});  // timer 0 vector: NOP
    Poke1(p, D(0xA8, 0x82));  // EA, ET0
    Poke1(p, D(0x88, 0x20));  // TF0
    // The entry pushes a two-byte return address: the first byte goes to FFH, the second wraps to
    // 00H, where SP ends.
    Poke1(p, Sp(0xFE));
    p->SetPC(0x0100);
    SetStackOverflowStop()(0);
    EXPECT_EQ(p->Execute(), 0);
    SetStackOverflowStop()(1);
    EXPECT_EQ(p->GetPC(), 0x000Bu) << "the interrupt was entered";
    uint32_t sp = 0;
    p->Read(kSp, &sp, MS_DATA);
    EXPECT_EQ(sp, 0x00u);
    EXPECT_TRUE(recorder().messages.empty());
}

}  // namespace
