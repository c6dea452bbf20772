// The serial port on the chip's clocks: a write to SBUF by an instruction
// starts a frame, TI comes at its stop bit after the bit times the manual
// gives for the mode and the baud clock, and the frame then goes to the
// listener on TXD, if there is one. A typed byte comes in as a frame at the
// receiver's rate, with RI at the final shift, one frame after another.
#include "tests/core/CoreFixture.h"

#include <memory>
#include <vector>

namespace {

using namespace coretest;

constexpr uint8_t SMOD = 0x80, RB8 = 0x04, T2CON = 0xC8, TCLK = 0x10, RCLK = 0x20;

struct SbufWrite {
    const char* name;
    std::vector<uint8_t> code;  // one instruction at 0100H
    bool sends;
    uint8_t sent;
};

void PrintTo(const SbufWrite& w, std::ostream* os)
{
    *os << w.name;
}

class SerialSbufWrite : public CoreTest, public ::testing::WithParamInterface<SbufWrite> {};

TEST_P(SerialSbufWrite, InstructionWritesStartAFrame)
{
    const SbufWrite& w = GetParam();
    for (size_t i = 0; i < w.code.size(); ++i)
        c.code[0x0100 + i] = w.code[i];
    c.direct[sfr::SBUF] = 0x10;
    c.direct[sfr::ACC] = 0x41;
    c.direct[0x30] = 0x42;
    c.direct[0x00] = 0x99;  // R0: for MOV @R0,A and MOV 99H,R0
    c.direct[sfr::SP] = 0x40;
    c.direct[0x40] = 0x43;  // what POP finds
    c.pc = 0x0100;
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.txBusy, w.sends);
    if (w.sends) {
        EXPECT_EQ(c.tx.byte, w.sent);
    }
    EXPECT_EQ(c.direct[sfr::SBUF], 0x10) << "the receive buffer is not written by the program";
}

// clang-format off
const SbufWrite kSbufWrites[] = {
    {"MovImmediate",        {0x75, 0x99, 0x55}, true,  0x55},
    {"MovFromAcc",          {0xF5, 0x99},       true,  0x41},
    {"MovFromDirect",       {0x85, 0x30, 0x99}, true,  0x42},
    {"MovFromR0",           {0x88, 0x99},       true,  0x99},
    {"Pop",                 {0xD0, 0x99},       true,  0x43},
    {"XchWithAcc",          {0xC5, 0x99},       true,  0x41},
    {"Inc",                 {0x05, 0x99},       true,  0x11},
    {"OrlFromAcc",          {0x42, 0x99},       true,  0x51},
    {"DjnzDirect",          {0xD5, 0x99, 0x00}, true,  0x0F},
    // @R0 with R0 = 99H is upper RAM; SCON is its neighbour, not SBUF.
    {"IndirectIsUpperRam",  {0xF6},             false, 0x10},
    {"SconIsNotSbuf",       {0x75, 0x98, 0x10}, false, 0x10},
    {"ReadingSbuf",         {0xE5, 0x99},       false, 0x10},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Serial, SerialSbufWrite, ::testing::ValuesIn(kSbufWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, InterfaceWriteToSbufIsNotATransmission)
{
    const uint8_t v = 0x5A;
    c.Write(sfr::SBUF, &v, 'D');
    c.Write(sfr::SBUF, &v, MS_DATA);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x5A);
    EXPECT_FALSE(c.txBusy);
}

// The baud clocks of the figures below. Timer 1 in mode 2 reloading FEH
// overflows every second machine cycle, from the first step on.
void Timer1Every2Cycles(CControllerCore& c)
{
    c.direct[sfr::TMOD] = 0x20;
    c.direct[sfr::TH1] = c.direct[sfr::TL1] = 0xFE;
    c.direct[sfr::TCON] = 0x40;
    c.RecomputeTimerPath();
}

struct FrameTiming {
    const char* name;
    uint8_t scon, pcon;
    bool timer1;
    uint32_t machineCycles;  // from the program's start to the step end that sets the flag
};

void PrintTo(const FrameTiming& t, std::ostream* os)
{
    *os << t.name;
}

// Steps until the flags are set; the machine cycles from the start.
uint32_t CyclesUntil(CControllerCore& c, uint8_t flags)
{
    for (int i = 0; i < 2000 && (c.direct[sfr::SCON] & flags) != flags; ++i)
        EXPECT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::SCON] & flags, flags);
    EXPECT_EQ(c.cycleCounter % 12, 0u);
    return c.cycleCounter / 12;
}

class SerialTransmitTiming : public CoreTest, public ::testing::WithParamInterface<FrameTiming> {};

// MOV SBUF,A (one machine cycle) at 0, NOPs after it. By the manual:
// mode 0 sets TI at S1P1 of the 10th machine cycle after the write; modes 1
// and 3 at the 10th and 11th rollover of the transmitter's divide-by-16
// counter (timer 1 overflows, halved when SMOD is clear), which in mode 2
// counts oscillator periods / 4 (/ 2 with SMOD), from reset on.
TEST_P(SerialTransmitTiming, TiComesAtTheStopBit)
{
    const FrameTiming& t = GetParam();
    Load(c, 0, {0xF5, 0x99});
    c.direct[sfr::SCON] = t.scon;
    c.direct[sfr::PCON] = t.pcon;
    if (t.timer1)
        Timer1Every2Cycles(c);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_TRUE(c.txBusy);
    EXPECT_EQ(CyclesUntil(c, TI), t.machineCycles);
    EXPECT_EQ(Requests() & 0x10u, 0x10u) << "TI is the serial request";
    EXPECT_FALSE(c.txBusy);
    EXPECT_EQ(c.stepEvents & SE_SERIAL_CLOCK, 0u) << "the step is plain again";
}

// clang-format off
const FrameTiming kTransmitTimings[] = {
    // write in cycle 1; TI at the start of cycle 1 + 9 + 1
    {"Mode0",          0x00, 0x00, false, 10},
    // 16 overflows a bit, an overflow every 2 cycles: rollovers at cycles 32, 64, ...; the 10th
    {"Mode1Smod",      0x40, SMOD, true,  320},
    // 32 overflows a bit
    {"Mode1",          0x40, 0x00, true,  640},
    // the 11th rollover
    {"Mode3Smod",      0xC0, SMOD, true,  352},
    // 64 oscillator periods a bit: the 11th rollover at 704 periods, in cycle 59
    {"Mode2",          0x80, 0x00, false, 59},
    // 32 periods a bit: at 352 periods, in cycle 30
    {"Mode2Smod",      0x80, SMOD, false, 30},
    // timer 1 stopped: its overflows never come, and neither does TI
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Serial, SerialTransmitTiming, ::testing::ValuesIn(kTransmitTimings),
                         [](const auto& info) { return std::string(info.param.name); });

// Mode 2's divide-by-16 counter runs from reset on the oscillator, whatever
// the host does to the cycle counter for its measurements: written at period
// 48, the frame's 11th rollover is at period 704, 668 after the counter was
// zeroed at period 36, in the step that ends 672 periods after it.
TEST_F(CoreTest, Mode2KeepsItsPhaseWhenTheCycleCounterIsZeroed)
{
    Load(c, 3, {0xF5, 0x99});  // three NOPs, then MOV SBUF,A
    c.direct[sfr::SCON] = 0x80;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.GetCycles(1), 36u);
    EXPECT_EQ(CyclesUntil(c, TI), 56u);
}

TEST_F(CoreTest, WithoutItsBaudClockAFrameNeverEnds)
{
    Load(c, 0, {0xF5, 0x99});
    c.direct[sfr::SCON] = 0x40;  // mode 1, timer 1 not running
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_TRUE(c.txBusy);
    EXPECT_EQ(c.direct[sfr::SCON] & TI, 0);
}

// Timer 2 as the transmitter's baud generator (TCLK): 16 of its overflows a
// bit, whatever SMOD; timer 1's overflows no longer count for TXD.
TEST_F(CoreTest, TclkMovesTheTransmitterToTimer2)
{
    Load(c, 0, {0xF5, 0x99});
    c.direct[sfr::SCON] = 0x40;
    c.direct[T2CON] = TCLK;
    Timer1Every2Cycles(c);
    ASSERT_EQ(c.Execute(), 0);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_TRUE(c.txBusy) << "timer 1 overflowed 200 times meanwhile";
    c.SerialBaudOverflows(2, 159);
    EXPECT_TRUE(c.txBusy);
    c.SerialBaudOverflows(2, 1);
    EXPECT_FALSE(c.txBusy) << "10th rollover of 16 timer 2 overflows";
    EXPECT_EQ(c.direct[sfr::SCON] & TI, TI);
}

// Every overflow of one step reaches the bit clock: with TH1 = FFH each
// machine cycle overflows, so a four-cycle MUL brings four.
TEST_F(CoreTest, EveryOverflowOfAStepCounts)
{
    Load(c, 0, {0xF5, 0x99});
    for (uint16_t a = 2; a < 200; ++a)
        c.code[a] = 0xA4;  // MUL AB
    c.direct[sfr::SCON] = 0x40;
    c.direct[sfr::PCON] = SMOD;
    c.direct[sfr::TMOD] = 0x20;
    c.direct[sfr::TH1] = c.direct[sfr::TL1] = 0xFF;
    c.direct[sfr::TCON] = 0x40;
    c.RecomputeTimerPath();
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.baudOverflows[1], 1u);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.baudOverflows[1], 5u);
    EXPECT_EQ(c.direct[sfr::TL1], 0xFF);
    // 16 + 9 x 16 overflows from the write: TI in the MUL that ends at cycle 161
    EXPECT_EQ(CyclesUntil(c, TI), 161u);
}

TEST_F(CoreTest, AnInterruptEntryIsTimeOnTheLine)
{
    // MOV SBUF,A; NOPs; the serial routine is entered for a pending RI.
    Load(c, 0, {0xF5, 0x99});
    Load(c, 0x0023, {0x00});
    c.direct[sfr::SP] = 0x30;
    c.direct[sfr::IE] = 0x90;
    ASSERT_EQ(c.Execute(), 0);  // mode 0: TI 9 cycles after this one
    c.direct[sfr::SCON] |= RI;
    c.SerialFlagsWritten(false);
    ASSERT_EQ(c.Execute(), 0);  // the entry: 3 cycles
    EXPECT_EQ(c.pc, 0x0023);
    EXPECT_EQ(CyclesUntil(c, TI), 10u);
}

TEST_F(CoreTest, AWriteDuringAFrameStartsANewOne)
{
    Load(c, 0, {0x75, 0x99, 0x41, 0x75, 0x99, 0x42});  // MOV SBUF,#41H; MOV SBUF,#42H
    ASSERT_TRUE(c.ListenToTransmitter());
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(CyclesUntil(c, TI), 4u + 9u);
    uint8_t out[4];
    ASSERT_EQ(c.TakeTransmitted(out, 4), 1u) << "the first frame was cut off";
    EXPECT_EQ(out[0], 0x42);
}

// What listens on TXD gets each completed frame once, in order; without a
// listener the frames complete all the same.
TEST_F(CoreTest, TheListenerGetsCompletedFramesOnly)
{
    // loop: MOV SBUF,A; JNB TI,$; CLR TI; INC A; SJMP loop
    Load(c, 0, {0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x04, 0x80, 0xF6});
    c.direct[sfr::ACC] = 'a';
    for (int i = 0; i < 20; ++i)  // ten steps a byte in mode 0
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::ACC], 'c') << "two frames completed with nobody listening";
    ASSERT_TRUE(c.ListenToTransmitter());
    EXPECT_FALSE(c.ListenToTransmitter()) << "one listener at a time";
    uint8_t out[16];
    EXPECT_EQ(c.TakeTransmitted(out, 16), 0u) << "what went before is not the new listener's";
    while (c.direct[sfr::ACC] != 'f')
        ASSERT_EQ(c.Execute(), 0);
    ASSERT_EQ(c.Execute(), 0);  // SJMP
    ASSERT_EQ(c.Execute(), 0);  // MOV SBUF,A
    ASSERT_EQ(c.TakeTransmitted(out, 16), 3u);
    EXPECT_EQ(std::string(out, out + 3), "cde");
    EXPECT_TRUE(c.txBusy) << "f is on the line, not yet complete";
    c.StopListening();
    EXPECT_TRUE(c.ListenToTransmitter());
    c.StopListening();
}

struct ReceiveTiming {
    const char* name;
    uint8_t scon, pcon;
    bool timer1;
    uint32_t machineCycles;  // program start to RI
};

void PrintTo(const ReceiveTiming& t, std::ostream* os)
{
    *os << t.name;
}

class SerialReceiveTiming : public CoreTest, public ::testing::WithParamInterface<ReceiveTiming> {};

// A byte waiting when the program starts: its start bit begins at the first
// step, and RI comes with the final shift, sampled in the 9th of the 16
// states of the 10th bit (9 x 16 + 9 = 153 states); mode 0 sets RI at S1P1
// of the 10th machine cycle after reception began.
TEST_P(SerialReceiveTiming, RiComesAtTheFinalShift)
{
    const ReceiveTiming& t = GetParam();
    c.direct[sfr::SCON] = t.scon;
    c.direct[sfr::PCON] = t.pcon;
    if (t.timer1)
        Timer1Every2Cycles(c);
    ASSERT_TRUE(c.ReceiveByte(0x5A));
    EXPECT_EQ(CyclesUntil(c, RI), t.machineCycles);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x5A);
    EXPECT_EQ(c.direct[sfr::SCON] & RB8, (t.scon & 0xC0) ? RB8 : 0) << "the bit after the data is a 1";
    EXPECT_TRUE(c.receiveQueue.Empty());
}

// clang-format off
const ReceiveTiming kReceiveTimings[] = {
    {"Mode0",      0x10, 0x00, false, 9},
    {"Mode1Smod",  0x50, SMOD, true,  306},   // 153 states, a state per overflow, an overflow per 2 cycles
    {"Mode1",      0x50, 0x00, true,  612},   // two overflows a state
    {"Mode3Smod",  0xD0, SMOD, true,  306},
    {"Mode2",      0x90, 0x00, false, 51},    // 153 x 4 oscillator periods
    {"Mode2Smod",  0x90, SMOD, false, 26},    // 153 x 2 = 306 periods, in cycle 26
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Serial, SerialReceiveTiming, ::testing::ValuesIn(kReceiveTimings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, RclkMovesTheReceiverToTimer2)
{
    c.direct[sfr::SCON] = 0x50;
    c.direct[T2CON] = RCLK;
    Timer1Every2Cycles(c);
    ASSERT_TRUE(c.ReceiveByte(0x5A));
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::SCON] & RI, 0);
    c.SerialBaudOverflows(2, 152);
    EXPECT_EQ(c.direct[sfr::SCON] & RI, 0);
    c.SerialBaudOverflows(2, 1);
    EXPECT_EQ(c.direct[sfr::SCON] & RI, RI);
}

// Bytes typed ahead come one frame after another: each starts when the
// sender's last stop bit has ended (160 states in mode 1) and RI has been
// cleared, never sooner.
TEST_F(CoreTest, TypedBytesComeAFrameApart)
{
    c.direct[sfr::SCON] = 0x50;
    c.direct[sfr::PCON] = SMOD;
    Timer1Every2Cycles(c);
    for (uint8_t b : {uint8_t('x'), uint8_t('y'), uint8_t('z')})
        ASSERT_TRUE(c.ReceiveByte(b));
    std::vector<uint32_t> riAt;
    std::string received;
    const uint8_t renOnly = 0x50;
    for (int i = 0; i < 3000 && riAt.size() < 3; ++i) {
        ASSERT_EQ(c.Execute(), 0);
        if (c.direct[sfr::SCON] & RI) {
            riAt.push_back(c.cycleCounter / 12);
            received += char(c.direct[sfr::SBUF]);
            // The first byte is read at once, the second late.
            if (riAt.size() == 2) {
                for (int k = 0; k < 500; ++k)
                    ASSERT_EQ(c.Execute(), 0);
            }
            c.Write(sfr::SCON, &renOnly, MS_DATA);
        }
    }
    EXPECT_EQ(received, "xyz");
    ASSERT_EQ(riAt.size(), 3u);
    EXPECT_EQ(riAt[0], 306u);
    EXPECT_EQ(riAt[1], 320u + 306u) << "after the first frame's stop bit";
    EXPECT_EQ(riAt[2], riAt[1] + 500u + 306u) << "after RI was cleared";
}

struct Reception {
    const char* name;
    uint8_t sconBefore;
    uint8_t sconAfter;
    uint8_t sbufAfter;
};

class SerialReceive : public CoreTest, public ::testing::WithParamInterface<Reception> {};

// Mode 0 for short frames. A byte comes in while REN is set and RI clear;
// with REN clear (the port not set up yet) or RI set (an unread byte) it
// waits, and nothing else of SCON changes.
TEST_P(SerialReceive, ByteArrivesWhenTheReceiverIsOnAndFree)
{
    c.direct[sfr::SCON] = GetParam().sconBefore;
    c.direct[sfr::SBUF] = 0x31;  // the last byte received
    ASSERT_TRUE(c.ReceiveByte(0x32));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(c.Execute(), 0);  // NOPs
    EXPECT_EQ(c.direct[sfr::SBUF], GetParam().sbufAfter);
    EXPECT_EQ(c.direct[sfr::SCON], GetParam().sconAfter);
    EXPECT_EQ(Requests() & RQ_SOURCES, (GetParam().sconAfter & 0x03) ? 0x0010u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialReceive,
                         ::testing::Values(Reception{"RenClearWaits", 0x00, 0x00, 0x31},
                                           Reception{"RenSet", REN, REN | RI, 0x32},
                                           Reception{"UnreadByteWaits", REN | RI, REN | RI, 0x31},
                                           Reception{"KeepsTiAndOtherBits", 0x3A, 0x3B, 0x32}),
                         [](const auto& info) { return std::string(info.param.name); });

// A byte typed before the program has switched the receiver on waits for
// it, survives the set-up's write of SCON and comes a frame after it.
TEST_F(CoreTest, BytesTypedBeforeTheSetUpWaitForIt)
{
    ASSERT_TRUE(c.ReceiveByte('a'));
    // NOP; MOV SCON,#10H; JNB RI,$; MOV A,SBUF
    Load(c, 0x0000, {0x00, 0x75, 0x98, 0x10, 0x30, 0x98, 0xFD, 0xE5, 0x99});
    for (int i = 0; i < 10 && c.pc != 0x0009; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::ACC], 'a');
}

// getchar() written as "RI = 0; return SBUF;": the byte RI announced is
// read although more bytes wait behind it, since the next one takes a frame.
TEST_F(CoreTest, ClearingRiBeforeReadingSbufLosesNothing)
{
    // JNB RI,$; CLR RI; MOV @R0,SBUF; INC R0; SJMP 0
    Load(c, 0x0000, {0x30, 0x98, 0xFD, 0xC2, 0x98, 0xA6, 0x99, 0x08, 0x80, 0xF6});
    c.direct[0x00] = 0x40;  // R0
    c.direct[sfr::SCON] = REN;
    for (uint8_t byte : {uint8_t('x'), uint8_t('y'), uint8_t('z')})
        ASSERT_TRUE(c.ReceiveByte(byte));
    for (int i = 0; i < 100 && c.direct[0x00] != 0x43; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[0x40], 'x');
    EXPECT_EQ(c.direct[0x41], 'y');
    EXPECT_EQ(c.direct[0x42], 'z');
}

// SBUF is two registers: a byte received does not replace the one being
// sent, nor the other way round.
TEST_F(CoreTest, TypedAndSentBytesDoNotReplaceEachOther)
{
    // MOV SBUF,#41H; NOPs
    Load(c, 0, {0x75, 0x99, 0x41});
    c.direct[sfr::SCON] = REN;
    ASSERT_TRUE(c.ListenToTransmitter());
    ASSERT_TRUE(c.ReceiveByte(0x5A));
    EXPECT_EQ(CyclesUntil(c, RI | TI), 11u);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x5A);
    EXPECT_EQ(c.direct[sfr::SCON] & (RI | TI), RI | TI);
    uint8_t out = 0;
    ASSERT_EQ(c.TakeTransmitted(&out, 1), 1u);
    EXPECT_EQ(out, 0x41);
    c.StopListening();
}

TEST_F(CoreTest, FullReceiveQueueRefusesAndKeepsWhatWaits)
{
    c.direct[sfr::SCON] = REN | RI;  // the program reads nothing
    c.direct[sfr::SBUF] = 0x55;
    for (uint32_t i = 0; i < ReceiveQueue::kSize; ++i)
        ASSERT_TRUE(c.ReceiveByte(uint8_t(i)));
    EXPECT_FALSE(c.ReceiveByte(0xEE));
    // CLR RI; JNB RI,$; MOV A,SBUF
    Load(c, 0x0000, {0xC2, 0x98, 0x30, 0x98, 0xFD, 0xE5, 0x99});
    for (int i = 0; i < 16 && c.pc != 0x0007; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0007);
    EXPECT_EQ(c.direct[sfr::ACC], 0x00) << "the first byte typed";
    EXPECT_TRUE(c.ReceiveByte(0xEE)) << "room again";
}

// A reset ends the frames on the line; the byte that was coming in is
// still waiting, and comes again once the program has set up the port.
TEST_F(CoreTest, ResetLosesNoTypedByte)
{
    c.direct[sfr::SCON] = REN;
    ASSERT_TRUE(c.ReceiveByte('q'));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.rxState, CControllerCore::RX_SHIFTING);
    c.Reset();
    EXPECT_EQ(c.rxState, CControllerCore::RX_IDLE);
    EXPECT_EQ(c.stepEvents & SE_SERIAL_CLOCK, 0u);
    const uint8_t ren = REN;
    c.Write(sfr::SCON, &ren, MS_DATA);
    EXPECT_EQ(CyclesUntil(c, RI), 9u);
    EXPECT_EQ(c.direct[sfr::SBUF], 'q');
}

// Runs `body` on a fresh controller on the plain step and again on the
// guarded one (a write watch nothing reaches sends every step there).
template <typename Body> void OnBothSteps(Body body)
{
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded step" : "plain step");
        hoststub::Reset();
        auto fresh = std::make_unique<CControllerCore>();
        if (guarded)
            fresh->SetCodePoint(0xFFFF, CPF_WRITE, MS_XDATA);
        body(*fresh);
    }
}

struct IdleFrame {
    const char* name;
    uint8_t scon, pcon;
    bool timer1;
    uint32_t tiCycle;  // as without idle, in the table above
};

void PrintTo(const IdleFrame& f, std::ostream* os)
{
    *os << f.name;
}

class SerialInIdle : public ::testing::TestWithParam<IdleFrame> {};

// In idle the CPU stops while the serial port goes on: a byte written just
// before IDL is set completes at the same time as it would with the CPU
// running, and its TI, the serial request, ends idle. MOV SBUF,A; ORL
// PCON,#01H (ends at cycle 3); INC R2 after it, which runs only after RETI.
TEST_P(SerialInIdle, TheFrameEndsOnTimeAndItsInterruptEndsIdle)
{
    const IdleFrame& f = GetParam();
    OnBothSteps([&](CControllerCore& c) {
        Load(c, 0, {0xF5, 0x99, 0x43, 0x87, 0x01, 0x0A});
        Load(c, 0x0023, {0x32});  // RETI
        c.direct[sfr::SP] = 0x30;
        c.direct[sfr::IE] = 0x90;  // EA, ES
        c.direct[sfr::SCON] = f.scon;
        c.direct[sfr::PCON] = f.pcon;
        if (f.timer1)
            Timer1Every2Cycles(c);
        for (int i = 0; i < 2000 && c.pc != 0x0023; ++i)
            ASSERT_EQ(c.Execute(), 0);
        ASSERT_EQ(c.pc, 0x0023);
        EXPECT_EQ(c.cycleCounter, (f.tiCycle + 3) * 12) << "TI at its cycle, then the entry's three";
        EXPECT_EQ(c.direct[sfr::SCON] & TI, TI);
        EXPECT_EQ(c.direct[sfr::PCON] & pcon::IDL, 0) << "the entry ends idle";
        EXPECT_EQ(c.direct[0x02], 0) << "no instruction ran in idle";
        EXPECT_EQ(c.direct[0x31], 0x05);
        EXPECT_EQ(c.direct[0x32], 0x00);
        ASSERT_EQ(c.Execute(), 0);  // RETI
        ASSERT_EQ(c.Execute(), 0);  // INC R2
        EXPECT_EQ(c.direct[0x02], 1);
    });
}

// clang-format off
const IdleFrame kIdleFrames[] = {
    {"Mode0",     0x00, 0x00, false, 10},   // on the oscillator
    {"Mode2Smod", 0x80, SMOD, false, 30},
    {"Mode1Smod", 0x40, SMOD, true,  320},  // on timer 1's overflows
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Serial, SerialInIdle, ::testing::ValuesIn(kIdleFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// Power-down stops the oscillator: the frame on the line stays where it
// was, no time passes, and the step keeps refusing until Reset.
TEST_F(CoreTest, PowerDownStopsTheFrameOnTheLine)
{
    Load(c, 0, {0xF5, 0x99, 0x43, 0x87, 0x02});  // MOV SBUF,A; ORL PCON,#02H
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_EQ(c.Execute(), 0);
    const uint32_t left = c.tx.left;
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(c.Execute(), -1);
    EXPECT_EQ(c.cycleCounter, 3u * 12);
    EXPECT_TRUE(c.txBusy);
    EXPECT_EQ(c.tx.left, left);
    EXPECT_EQ(c.direct[sfr::SCON] & TI, 0);
}

struct Timer2Baud {
    const char* name;
    uint8_t rcap2l;  // RCAP2H = FFH
    uint8_t scon, pcon;
    uint32_t bitCycles, bits;  // a frame's bits from the write's rollover to the stop bit
};

void PrintTo(const Timer2Baud& b, std::ostream* os)
{
    *os << b.name;
}

class SerialOnTimer2 : public ::testing::TestWithParam<Timer2Baud> {};

// A program sets timer 2 up as the baud-rate generator the usual way
// (RCAP2 and TL2/TH2 = the reload, T2CON = 34H: RCLK, TCLK, TR2) and sends
// a byte; the test then has a second byte written right after the first
// frame's TI. As baud-rate generator timer 2 counts six a machine cycle,
// so a reload of FFFAH overflows once a machine cycle and a bit takes 16,
// whatever SMOD; FFF4H twice as long. A write just after a rollover is
// followed by its TI at the 10th (mode 1) or 11th (mode 3) rollover from
// there, one frame after the first TI.
TEST_P(SerialOnTimer2, FramesTakeTheBitTimeOfTheReload)
{
    const Timer2Baud& b = GetParam();
    OnBothSteps([&](CControllerCore& c) {
        Load(c, 0, {0x75, 0xCA, b.rcap2l, 0x75, 0xCB, 0xFF,    // RCAP2
                    0x75, 0xCC, b.rcap2l, 0x75, 0xCD, 0xFF,    // TL2, TH2
                    0x75, 0x98, b.scon,   0x75, 0x87, b.pcon,  // SCON, PCON
                    0x75, 0xC8, 0x34,                          // T2CON
                    0x75, 0x99, 0x55});                        // MOV SBUF,#55H, NOPs after
        Load(c, 0x0200, {0x75, 0x99, 0x56});
        // Timer 1 running fast must not count for a port on timer 2.
        Timer1Every2Cycles(c);
        uint8_t out[2];
        ASSERT_TRUE(c.ListenToTransmitter());
        const uint32_t first = CyclesUntil(c, TI);
        // Written in the step that ends at cycle 16, within a bit of a rollover.
        EXPECT_GE(first, 16 + (b.bits - 1) * b.bitCycles);
        EXPECT_LE(first, 16 + b.bits * b.bitCycles);
        c.direct[sfr::SCON] &= uint8_t(~TI);
        c.SerialFlagsWritten(false);
        c.pc = 0x0200;
        EXPECT_EQ(CyclesUntil(c, TI) - first, b.bits * b.bitCycles);
        ASSERT_EQ(c.TakeTransmitted(out, 2), 2u);
        EXPECT_EQ(out[0], 0x55);
        EXPECT_EQ(out[1], 0x56);
        c.StopListening();
    });
}

// clang-format off
const Timer2Baud kTimer2Bauds[] = {
    {"Mode1",          0xFA, 0x40, 0x00, 16, 10},
    {"Mode1SmodAlike", 0xFA, 0x40, SMOD, 16, 10},
    {"Mode1Slower",    0xF4, 0x40, 0x00, 32, 10},
    {"Mode3",          0xFA, 0xC0, 0x00, 16, 11},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Serial, SerialOnTimer2, ::testing::ValuesIn(kTimer2Bauds),
                         [](const auto& info) { return std::string(info.param.name); });

// With timer 0 split, TH0 takes TR1 and TF1 but is no baud clock: timer 1
// goes on without TR1 and each of its overflows still clocks the port.
TEST_F(CoreTest, SplitTimer0LeavesTheBaudClockToTimer1)
{
    c.direct[sfr::TMOD] = 0x23;  // timer 1 mode 2, timer 0 mode 3
    c.direct[sfr::TH1] = c.direct[sfr::TL1] = 0xFE;
    c.direct[sfr::TH0] = 0xF0;
    c.direct[sfr::TCON] = 0x40;  // TR1: runs TH0
    c.RecomputeTimerPath();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(c.Execute(), 0);  // NOPs
    EXPECT_EQ(c.baudOverflows[1], 10u) << "timer 1's overflows only, not TH0's";
    EXPECT_EQ(c.direct[sfr::TCON] & 0x80, 0x80) << "TH0 overflowed at cycle 16 and set TF1";
    EXPECT_EQ(c.direct[sfr::TH0], 0x04);
    c.direct[sfr::TCON] = 0x00;
    c.RecomputeTimerPath();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.baudOverflows[1], 20u) << "timer 1 runs without TR1 while timer 0 is split";
    EXPECT_EQ(c.direct[sfr::TH0], 0x04);
}

}  // namespace
