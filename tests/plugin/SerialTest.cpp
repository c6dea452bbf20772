// The serial port's register-level contract as the program sees it: RI and TI
// are the serial request, whoever sets or clears them; only the program's
// writes to SBUF start a transmission.
//
// The port's timing and the line to the listener are tested in the core's
// own tests; here the plug-in's serial line as the hosts without a terminal
// window use it.
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace periph;

struct SconCase {
    const char* name;
    std::vector<uint8_t> code;  // one instruction at 0100H
    uint8_t sconBefore;
    uint8_t sconAfter;
    bool request;
    uint8_t acc = 0, ram30 = 0, psw = 0;
};

void PrintTo(const SconCase& c, std::ostream* os)
{
    *os << c.name;
}

class SerialScon : public ::testing::TestWithParam<SconCase> {};

TEST_P(SerialScon, RequestWhenRiOrTiIsLeftSet)
{
    const SconCase& c = GetParam();
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0x0100, c.code);
    Load(p, 0x0023, {0x00});
    Set(p, kScon, c.sconBefore);
    Set(p, kAcc, c.acc);
    Set(p, 0x30, c.ram30);
    Set(p, kPsw, c.psw);
    Set(p, kSp, 0x40);
    Set(p, 0x40, 0x02, MS_IDATA);  // what POP finds
    Set(p, 0x00, 0x98);            // R0: for MOV @R0,A
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(Get(p, kScon)), Hex(c.sconAfter));
    Set(p, kIe, 0x90);  // EA, ES
    const uint8_t sp = Get(p, kSp);
    p->Execute();
    EXPECT_EQ(Entered(p, sp) && p->GetPC() == 0x23, c.request);
}

// clang-format off
const SconCase kSconCases[] = {
    {"MovImmediateSetsTi",       {0x75, 0x98, 0x02}, 0x00, 0x02, true},
    {"MovImmediateSetsRi",       {0x75, 0x98, 0x01}, 0x00, 0x01, true},
    {"MovImmediateRenOnly",      {0x75, 0x98, 0x10}, 0x00, 0x10, false},
    {"MovImmediateClearsBoth",   {0x75, 0x98, 0x00}, 0x03, 0x00, false},
    {"MovFromAcc",               {0xF5, 0x98},       0x00, 0x02, true,  0x02},
    {"MovFromDirect",            {0x85, 0x30, 0x98}, 0x00, 0x01, true,  0x00, 0x01},
    {"OrlImmediate",             {0x43, 0x98, 0x02}, 0x10, 0x12, true},
    {"AnlLeavesTiSet",           {0x53, 0x98, 0xFE}, 0x03, 0x02, true},
    {"XrlClearsBoth",            {0x63, 0x98, 0x03}, 0x03, 0x00, false},
    {"IncSetsRi",                {0x05, 0x98},       0x00, 0x01, true},
    {"DecClearsRi",              {0x15, 0x98},       0x01, 0x00, false},
    {"XchWithAcc",               {0xC5, 0x98},       0x00, 0x02, true,  0x02},
    {"DjnzLeavesTiSet",          {0xD5, 0x98, 0x00}, 0x03, 0x02, true},
    {"PopIntoScon",              {0xD0, 0x98},       0x00, 0x02, true},
    {"SetbTi",                   {0xD2, 0x99},       0x00, 0x02, true},
    {"CplRi",                    {0xB2, 0x98},       0x00, 0x01, true},
    {"MovTiFromCarry",           {0x92, 0x99},       0x00, 0x02, true,  0x00, 0x00, 0x80},
    {"ClrTiWithRiClear",         {0xC2, 0x99},       0x02, 0x00, false},
    {"ClrTiWithRiStillSet",      {0xC2, 0x99},       0x03, 0x01, true},
    {"JbcTiWithRiClear",         {0x10, 0x99, 0x00}, 0x02, 0x00, false},
    {"JbcTiWithRiStillSet",      {0x10, 0x99, 0x00}, 0x03, 0x01, true},
    // @R0 with R0 = 98H addresses the upper RAM, never SCON.
    {"IndirectWriteIsNotScon",   {0xF6},             0x00, 0x00, false, 0x03},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Serial, SerialScon, ::testing::ValuesIn(kSconCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Serial, WritesThroughTheInterfaceRaiseByTheFlagsAndSendNothing)
{
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0x0100, {0x00});
    Load(p, 0x0023, {0x00});
    Set(p, kIe, 0x90);
    Set(p, kSbuf, 0x41);
    Set(p, 0x99, 1, MS_BIT);  // TI through the bit space
    EXPECT_EQ(Hex(Get(p, kSbuf)), Hex(0x41)) << "what the program reads";
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0023, 4)) << "TI is the request";

    p = testhost::FreshProcessor();
    Load(p, 0x0100, {0x00});
    Set(p, kScon, 0x02);
    Set(p, kScon, 0x10);  // withdrawn before it is taken
    Set(p, kIe, 0x90);
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->GetPC(), 0x0101u);
}

// SBUF is two registers: the byte written goes to the transmitter, a read
// gives the receive buffer.
TEST(Serial, MaskedRequestWaitsForEsAndSbufReadsTheReceiveBuffer)
{
    CProcessor* p = testhost::FreshProcessor();
    // MOV SBUF,A; MOV SCON,#02H; NOP; MOV A,SBUF
    Load(p, 0x0100, {0xF5, 0x99, 0x75, 0x98, 0x02, 0x00, 0xE5, 0x99});
    Load(p, 0x0023, {0x00});
    Set(p, kSbuf, 0x33);  // a byte received earlier
    Set(p, kAcc, 0x5A);
    Set(p, kIe, 0x80);  // EA without ES
    p->SetPC(0x0100);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(Get(p, kSbuf)), Hex(0x33)) << "the sent byte does not replace the received one";
    EXPECT_EQ(Hex(Get(p, kScon)), Hex(0x00)) << "writing SBUF sets no flag by itself";
    ASSERT_EQ(p->Execute(), 0);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->GetPC(), 0x0106u) << "ES clear: not entered";
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(Get(p, kAcc)), Hex(0x33));
    Set(p, kIe, 0x90);
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x0023, 4));
    EXPECT_EQ(Hex(Get(p, kScon)), Hex(0x02)) << "the entry leaves TI set";
}

// The plug-in's serial line (what the batch mode's --serial and the debug
// adapter use) with the echo fixture (tests/fixtures/programs/uart_echo.asm).
// Bytes typed ahead, and typed while the prompt is still being sent, come
// back in order, each once: none is replaced by a byte the program sends.
class SerialLine : public ::testing::TestWithParam<int> {};

TEST_P(SerialLine, EchoesTypedBytesInOrder)
{
    const int typeEvery = GetParam();  // steps between two typed bytes; 0: all typed ahead
    auto transmit = reinterpret_cast<int (*)(unsigned char*)>(testhost::PluginSymbol("CtrlCoreTerminalTransmit"));
    auto receive = reinterpret_cast<int (*)(unsigned char)>(testhost::PluginSymbol("CtrlCoreTerminalReceive"));
    auto listen = reinterpret_cast<int (*)(int)>(testhost::PluginSymbol("CtrlCoreSerialListen"));
    ASSERT_NE(transmit, nullptr);
    ASSERT_NE(receive, nullptr);
    ASSERT_NE(listen, nullptr);
    CProcessor* p = testhost::FreshProcessor();
    ASSERT_EQ(listen(1), 1);
    EXPECT_EQ(listen(1), 0) << "one listener at a time";
    ASSERT_TRUE(testhost::LoadIntelHexFile(FIXTURE_DIR "/programs/uart_echo.ihx"));
    p->SetPC(0);
    const std::string typed = "abcdefgh.";
    size_t next = 0;
    if (typeEvery == 0) {
        for (; next < typed.size(); ++next) {
            ASSERT_EQ(receive(uint8_t(typed[next])), 1);
        }
    }
    std::string shown;
    int result = 0;
    for (int step = 1; step < 20000 && result == 0; ++step) {
        if (typeEvery != 0 && step % typeEvery == 0 && next < typed.size()) {
            ASSERT_EQ(receive(uint8_t(typed[next++])), 1);
        }
        result = p->Execute();
        unsigned char byte;
        // The listener takes a byte some steps after it was completed.
        if (step % 7 == 0 && transmit(&byte))
            shown += char(byte);
    }
    unsigned char byte;
    while (transmit(&byte))
        shown += char(byte);
    listen(0);
    EXPECT_EQ(result, -1) << "the program ends at the full stop";
    EXPECT_EQ(shown, "> ABCDEFGH.");
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialLine, ::testing::Values(0, 1, 3, 40),
                         [](const auto& info) { return "TypedEvery" + std::to_string(info.param) + "Steps"; });

// The frame timing probe (tests/fixtures/programs/serial_probe.asm): the
// loops it counts until TI and RI, in mode 0 and mode 1 on timer 1, and the
// byte typed before the run, with the log worked out in its comments.
TEST(Serial, ProbeOfTheFrameTimesLogsTheManualsFigures)
{
    auto receive = reinterpret_cast<int (*)(unsigned char)>(testhost::PluginSymbol("CtrlCoreTerminalReceive"));
    ASSERT_NE(receive, nullptr);
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded step" : "plain step");
        CProcessor* p = testhost::FreshProcessor();
        ASSERT_TRUE(testhost::LoadIntelHexFile(FIXTURE_DIR "/programs/serial_probe.ihx"));
        if (guarded)
            p->SetCodePoint(0xFFFF, CPF_WRITE, MS_XDATA);  // never written by the program
        ASSERT_EQ(receive('A'), 1);
        p->SetPC(0);
        int steps = 0;
        while (p->Execute() == 0 && ++steps < 10000) {
        }
        EXPECT_LT(steps, 10000) << "the probe ends on A5H";
        EXPECT_EQ(Hex(Get(p, 0x30)), Hex(0x04)) << "mode 0: TI 9 cycles after the write";
        EXPECT_EQ(Hex(Get(p, 0x31)), Hex(0x6B)) << "mode 1: TI at the 10th rollover";
        EXPECT_EQ(Hex(Get(p, 0x32)), Hex(0x67)) << "mode 1: RI at the final shift";
        EXPECT_EQ(Hex(Get(p, 0x33)), Hex(0x41));
        EXPECT_EQ(Hex(Get(p, 0x34)), Hex(0x55));
        if (guarded)
            p->ClearCodePoint(0xFFFF, MS_XDATA);
    }
}

}  // namespace
