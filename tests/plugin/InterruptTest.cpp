// Interrupts: acceptance by enable mask and priority level, the entry
// sequence, the level in progress that blocks requests of its own level and
// below until RETI, and the instruction that runs after RETI.
//
// The flags are the requests: the tests raise them through the timers, the
// program's writes and the interface's writes of TCON and SCON.
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace periph;
using testhost::recorder;

std::vector<std::string> CallStack()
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

// Timer 0 in mode 1 one count before its overflow, interrupts as given.
CProcessor* Timer0AboutToOverflow(uint8_t ie, uint8_t ip = 0)
{
    CProcessor* p = testhost::FreshProcessor();
    Set(p, kTmod, 0x01);
    Set(p, kTh0, 0xFF);
    Set(p, kTl0, 0xFF);
    Set(p, kIp, ip);
    Set(p, kIe, ie);
    Set(p, kTcon, 0x10);
    return p;
}

TEST(Interrupt, TimerOverflowIsEnteredAtTheNextStepBoundary)
{
    CProcessor* p = Timer0AboutToOverflow(0x82);
    Load(p, 0x0100, {0x00, 0x00});
    Load(p, 0x000B, {0x00});
    p->SetPC(0x0100);

    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->GetPC(), 0x0101u) << "the overflowing step itself completes its instruction";
    EXPECT_EQ(Hex(Get(p, kTcon)), Hex(0x30)) << "TF0 set";
    p->GetCycles(1);

    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x000B, 4));
    EXPECT_EQ(Hex(Get(p, kSp)), Hex(0x09));
    EXPECT_EQ(Hex(Get(p, 0x08, MS_IDATA)), Hex(0x01)) << "low byte of the next instruction's address";
    EXPECT_EQ(Hex(Get(p, 0x09, MS_IDATA)), Hex(0x01));
    EXPECT_EQ(Hex(Get(p, kTcon)), Hex(0x10)) << "TF0 cleared by the entry";
    EXPECT_EQ(p->GetCycles(0), 36u);
    EXPECT_EQ(Hex(Get(p, kTl0)), Hex(0x03)) << "the entry advances the timers by three cycles";
    EXPECT_EQ(CallStack(), (std::vector<std::string>{"Add 0101H 0101H"}));

    // The request was consumed: the routine's first instruction runs next.
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x000C, 4));
    EXPECT_EQ(Hex(Get(p, kSp)), Hex(0x09));
}

TEST(Interrupt, MaskedRequestStaysPendingWhileAnEnabledOneIsTaken)
{
    // EA and ES only: the timer 0 request must wait, the serial one is taken.
    CProcessor* p = Timer0AboutToOverflow(0x90);
    Load(p, 0x0100, {0x75, 0x98, 0x02});  // MOV SCON,#02H
    Load(p, 0x0023, {0x00});
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0023, 4));
    EXPECT_EQ(Hex(Get(p, kTcon) & 0x20), Hex(0x20)) << "TF0 is not touched by the serial entry";
    EXPECT_EQ(Hex(Get(p, kScon)), Hex(0x02)) << "the serial entry clears neither RI nor TI";
    EXPECT_EQ(TakenVectors(p), (std::vector<uint32_t>{0x0B, 0x23})) << "TI is still the serial request";
}

struct PriorityCase {
    const char* name;
    uint8_t ip;
    bool timer0, timer1, serial;  // which requests are raised in the same step
    std::vector<uint32_t> vectors;
};

void PrintTo(const PriorityCase& c, std::ostream* os)
{
    *os << c.name;
}

class InterruptPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(InterruptPriority, HighBeforeLowThenBySource)
{
    const PriorityCase& c = GetParam();
    CProcessor* p = testhost::FreshProcessor();
    Set(p, kTmod, 0x11);
    Set(p, kTh0, c.timer0 ? 0xFF : 0);
    Set(p, kTl0, c.timer0 ? 0xFF : 0);
    Set(p, kTh1, c.timer1 ? 0xFF : 0);
    Set(p, kTl1, c.timer1 ? 0xFF : 0);
    Set(p, kIp, c.ip);
    Set(p, kTcon, 0x50);
    if (c.serial)
        Load(p, 0x0100, {0x75, 0x98, 0x02});  // MOV SCON,#02H
    else
        Load(p, 0x0100, {0x00});
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(TakenVectors(p), c.vectors);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupt, InterruptPriority,
    ::testing::Values(PriorityCase{"BothTimersLow", 0x00, true, true, false, {0x0B, 0x1B}},
                      PriorityCase{"HighTimer1BeforeLowTimer0", 0x08, true, true, false, {0x1B, 0x0B}},
                      PriorityCase{"BothTimersHigh", 0x0A, true, true, false, {0x0B, 0x1B}},
                      PriorityCase{"SerialLowWithPsClear", 0x00, true, false, true, {0x0B, 0x23}},
                      PriorityCase{"SerialHighWithPs", 0x10, true, false, true, {0x23, 0x0B}},
                      PriorityCase{"HighTimer0BeforeSerial", 0x02, true, false, true, {0x0B, 0x23}},
                      PriorityCase{"HighTimer1AndSerialBeforeLowTimer0", 0x18, true, true, true, {0x1B, 0x23, 0x0B}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Interrupt, NothingInterruptsAHighPriorityRoutineBeforeItsReti)
{
    CProcessor* p = Timer0AboutToOverflow(0x8A, 0x02);  // EA, ET0, ET1; PT0
    Set(p, kTmod, 0x11);
    Load(p, 0x0100, {0x00, 0x00});
    Load(p, 0x000B, {0x00, 0x00, 0x32});  // NOP; NOP; RETI
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    ASSERT_EQ(p->Execute(), 0);
    ASSERT_EQ(p->GetPC(), 0x000Bu);

    Set(p, kTh1, 0xFF);
    Set(p, kTl1, 0xFF);
    Set(p, kTcon, uint8_t(Get(p, kTcon) | 0x40));
    recorder().calls.clear();
    ASSERT_EQ(p->Execute(), 0);  // the routine's NOP overflows timer 1 (low priority)
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x000D, 4)) << "the routine goes on";
    ASSERT_EQ(p->Execute(), 0);  // RETI
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0101, 4));
    ASSERT_EQ(p->Execute(), 0);  // the instruction after RETI
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0102, 4));
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x001B, 4));
    EXPECT_EQ(CallStack(), (std::vector<std::string>{"Remove 0101H", "Add 0102H 0102H"}));
}

// Timer 0 entered from 0100H with a serial request that ES masks still pending;
// the routine at 000BH is a RETI, the code after the interrupted MOV an INC A.
CProcessor* InsideTimer0RoutineWithMaskedSerialRequest()
{
    CProcessor* p = Timer0AboutToOverflow(0x82);
    Load(p, 0x0100, {0x75, 0x98, 0x02, 0x04, 0x00});  // MOV SCON,#02H; INC A; NOP
    Load(p, 0x000B, {0x32});                          // RETI
    Load(p, 0x0023, {0x00});
    p->SetPC(0x0100);
    p->Execute();
    p->Execute();
    Set(p, kTcon, 0x00);
    p->GetCycles(1);
    recorder().calls.clear();
    return p;
}

TEST(Interrupt, RetiIsAStepOfItsOwn)
{
    CProcessor* p = InsideTimer0RoutineWithMaskedSerialRequest();
    ASSERT_EQ(p->GetPC(), 0x000Bu);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0103, 4));
    EXPECT_EQ(p->GetCycles(0), 24u);
    EXPECT_EQ(CallStack(), (std::vector<std::string>{"Remove 0103H"}));
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(Get(p, kAcc)), Hex(0x01));
}

// The instruction after RETI runs before a pending request is taken, also
// when the request became acceptable while the routine ran.
TEST(Interrupt, InstructionAfterRetiRunsBeforeTheNextEntry)
{
    CProcessor* p = InsideTimer0RoutineWithMaskedSerialRequest();
    Set(p, kIe, 0x92);
    ASSERT_EQ(p->Execute(), 0);  // RETI
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(Get(p, kAcc)), Hex(0x01)) << "INC A ran first";
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0104, 4));
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0023, 4));
    EXPECT_EQ(Hex(Get(p, 0x08, MS_IDATA)), Hex(0x04));
    EXPECT_EQ(p->GetCycles(0), 24u + 12u + 36u) << "RETI, INC A, the entry";
}

class InterruptStack : public ::testing::TestWithParam<bool> {};

TEST_P(InterruptStack, EntryAtTheTopOfTheStackOverflowsAndStops)
{
    CProcessor* p = Timer0AboutToOverflow(0x82);
    if (GetParam())
        p->SetCodePoint(0xFFFF, CPF_READ, MS_XDATA);  // the guarded step
    Load(p, 0x0100, {0x00});
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    Set(p, kSp, 0xFE);
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x000B, 4)) << "the entry completes";
    EXPECT_EQ(Hex(Get(p, kSp)), Hex(0x00));
    EXPECT_EQ(Hex(Get(p, 0xFF, MS_IDATA)), Hex(0x01)) << "low byte in the upper RAM";
    EXPECT_EQ(Hex(Get(p, 0x00, MS_IDATA)), Hex(0x01)) << "high byte at 00H";
    ASSERT_EQ(recorder().messages.size(), 1u);
    EXPECT_EQ(recorder().messages[0].text, "Stackoverflow at address : 0x0101");
    EXPECT_EQ(recorder().messages[0].kind, 1);
    // The next step is an ordinary one again.
    Load(p, 0x000B, {0x00});
    EXPECT_EQ(p->Execute(), 0);
}

INSTANTIATE_TEST_SUITE_P(Interrupt, InterruptStack, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Guarded" : "Plain"); });

// The flag is the request: the reset clears TF0 and with it the request,
// and so does Init's fill.
TEST(Interrupt, RequestsWaitForEaAndGoWithTheirFlag)
{
    for (const bool init : {false, true}) {
        CProcessor* p = Timer0AboutToOverflow(0x02);  // ET0 without EA
        Load(p, 0x0100, {0x00, 0x00});
        p->SetPC(0x0100);
        ASSERT_EQ(p->Execute(), 0);
        ASSERT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), 0x0102u) << "nothing is entered while EA is clear";
        if (init)
            p->Init(0, 0);
        else
            p->Reset();
        Load(p, 0x0000, {0x00});
        p->SetPC(0);
        Set(p, kIe, 0x82);
        ASSERT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), 0x0001u) << (init ? "Init" : "Reset");
    }
}

}  // namespace
