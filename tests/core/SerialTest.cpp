// The serial port between the program and the terminal: a write to SBUF by an
// instruction goes to the transmitter and waits in transmitPending until the
// terminal has shown it; the terminal's transmit completion and typed bytes
// reach SCON and the receive buffer at the next step boundary, in order.
#include "CoreFixture.h"

#include <vector>

namespace {

using namespace coretest;

struct SbufWrite {
    const char* name;
    std::vector<uint8_t> code;  // one instruction at 0100H
    bool pending;
    uint8_t sent;
};

void PrintTo(const SbufWrite& w, std::ostream* os) { *os << w.name; }

class SerialSbufWrite : public CoreTest, public ::testing::WithParamInterface<SbufWrite> {};

TEST_P(SerialSbufWrite, InstructionWritesWaitForTheTerminal)
{
    const SbufWrite& w = GetParam();
    for (size_t i = 0; i < w.code.size(); ++i)
        c.code[0x0100 + i] = w.code[i];
    c.direct[sfr::SBUF] = 0x10;
    c.direct[sfr::ACC] = 0x41;
    c.direct[0x30] = 0x42;
    c.direct[0x00] = 0x99;           // R0: for MOV @R0,A and MOV 99H,R0
    c.direct[sfr::SP] = 0x40;
    c.direct[0x40] = 0x43;           // what POP finds
    c.pc = 0x0100;
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.transmitPending.load(), w.pending ? 1 : 0);
    if (w.pending) {
        EXPECT_EQ(c.transmitByte.load(), w.sent);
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
    EXPECT_EQ(c.transmitPending.load(), 0);
    uint8_t shown = 0;
    EXPECT_FALSE(c.CompleteTransmission(shown));
}

TEST_F(CoreTest, CompleteTransmissionShowsTheByteOnceAndSetsTi)
{
    uint8_t shown = 0xEE;
    const uint8_t renRi = REN | RI;
    c.Write(sfr::SCON, &renRi, MS_DATA);
    EXPECT_FALSE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0xEE);
    EXPECT_EQ(c.direct[sfr::SCON], REN | RI);

    Load(c, 0, {0x75, 0x99, 0x7E, 0x00});  // MOV SBUF,#7EH; NOP
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_TRUE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0x7E);
    EXPECT_EQ(c.transmitPending.load(), 0);
    // TI waits for the run thread, but every view already shows it.
    EXPECT_EQ(c.direct[sfr::SCON], REN | RI);
    EXPECT_EQ(c.PendingSerialFlags(), RI | TI);
    uint32_t scon = 0;
    c.Read(sfr::SCON, &scon, MS_DATA);
    EXPECT_EQ(scon, uint32_t(REN | RI | TI));
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::SCON], REN | RI | TI);
    EXPECT_EQ(Requests(), 0x0010u | RQ_RI | RQ_TI);

    shown = 0xEE;
    EXPECT_FALSE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0xEE);
}

// SBUF is two registers; a byte typed before the terminal has shown the
// program's byte must not take its place, nor the other way round.
TEST_F(CoreTest, TypedAndSentBytesDoNotReplaceEachOther)
{
    // MOV SBUF,#41H; NOP; MOV SBUF,#42H; MOV A,SBUF
    Load(c, 0, {0x75, 0x99, 0x41, 0x00, 0x75, 0x99, 0x42, 0xE5, 0x99});
    c.direct[sfr::SCON] = REN;
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_TRUE(c.ReceiveByte(0x5A));
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x5A);
    uint8_t shown = 0;
    ASSERT_TRUE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0x41);
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::ACC], 0x5A) << "the program reads the byte it received, not the one it sent";
    ASSERT_TRUE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0x42);
}

TEST_F(CoreTest, CompletedTransmissionEntersTheSerialRoutine)
{
    Load(c, 0x0000, {0xF5, 0x99, 0x80, 0xFE});  // MOV SBUF,A; SJMP $
    c.direct[sfr::IE] = 0x90;                   // EA, ES
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0002);
    uint8_t shown;
    ASSERT_TRUE(c.CompleteTransmission(shown));
    ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.pc, 0x0023);
    EXPECT_EQ(c.direct[sfr::SCON] & TI, TI);  // the routine clears it, not the entry
    EXPECT_EQ(Requests() & RQ_SOURCES, 0x0010u) << "and until it does, TI is the request";
}

struct Reception {
    const char* name;
    uint8_t sconBefore;
    uint8_t sconAfter;
    uint8_t sbufAfter;
};

class SerialReceive : public CoreTest, public ::testing::WithParamInterface<Reception> {};

// A byte arrives when REN is set and RI clear; with REN clear (the port not
// set up yet) or RI set (an unread byte) it waits.
TEST_P(SerialReceive, ByteArrivesWhenTheReceiverIsOnAndFree)
{
    c.direct[sfr::SCON] = GetParam().sconBefore;
    c.direct[sfr::SBUF] = 0x31;  // the last byte received
    ASSERT_TRUE(c.ReceiveByte(0x32));
    ASSERT_EQ(c.Execute(), 0);  // NOP
    EXPECT_EQ(c.direct[sfr::SBUF], GetParam().sbufAfter);
    EXPECT_EQ(c.direct[sfr::SCON], GetParam().sconAfter);
    EXPECT_EQ(Requests() & RQ_SOURCES, (GetParam().sconAfter & 0x03) ? 0x0010u : 0u);
    EXPECT_EQ(c.transmitPending.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialReceive,
                         ::testing::Values(Reception{"RenClearWaits", 0x00, 0x00, 0x31},
                                           Reception{"RenSet", REN, REN | RI, 0x32},
                                           Reception{"UnreadByteWaits", REN | RI, REN | RI, 0x31},
                                           Reception{"KeepsTiAndModeBits", 0xD2, 0xD3, 0x32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, ReceptionIsReadByTheProgram)
{
    // JNB RI,$; MOV A,SBUF; CLR RI; SJMP 0
    Load(c, 0x0000, {0x30, 0x98, 0xFD, 0xE5, 0x99, 0xC2, 0x98, 0x80, 0xF7});
    c.direct[sfr::SCON] = REN;
    for (uint8_t byte : {uint8_t('a'), uint8_t('b')}) {
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(c.Execute(), 0);
        EXPECT_EQ(c.pc, 0x0000);  // still waiting
        ASSERT_TRUE(c.ReceiveByte(byte));
        // The next byte comes in some machine cycles after RI was cleared.
        for (int i = 0; i < 16 && c.direct[sfr::ACC] != byte; ++i)
            ASSERT_EQ(c.Execute(), 0);
        ASSERT_EQ(c.Execute(), 0);  // CLR RI
        EXPECT_EQ(c.direct[sfr::ACC], byte);
        EXPECT_EQ(c.direct[sfr::SCON] & RI, 0);
    }
}

// Typed faster than the program reads: the bytes wait in order, each is
// delivered once the program has cleared RI, and none is lost or doubled.
TEST_F(CoreTest, BurstOfTypedBytesIsReadInOrder)
{
    // JNB RI,$; MOV A,SBUF; CLR RI; MOV @R0,A; INC R0; MOV SBUF,A; SJMP 0
    Load(c, 0x0000, {0x30, 0x98, 0xFD, 0xE5, 0x99, 0xC2, 0x98, 0xF6, 0x08, 0xF5, 0x99, 0x80, 0xF3});
    c.direct[0x00] = 0x40;  // R0
    c.direct[sfr::SCON] = REN;
    for (uint8_t byte : {uint8_t('a'), uint8_t('b'), uint8_t('c')})
        ASSERT_TRUE(c.ReceiveByte(byte));
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[0x40], 'a');
    EXPECT_EQ(c.direct[0x41], 'b');
    EXPECT_EQ(c.direct[0x42], 'c');
    EXPECT_EQ(c.direct[0x00], 0x43) << "three bytes, each once";
    EXPECT_EQ(c.direct[sfr::SCON] & RI, 0);
}

TEST_F(CoreTest, FullReceiveLineRefusesAndKeepsWhatWaits)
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

// While the run is stopped the host reads what the program will find.
TEST_F(CoreTest, ReadsShowTheByteAboutToArrive)
{
    c.direct[sfr::SBUF] = 0x31;
    c.direct[sfr::SCON] = REN;
    ASSERT_TRUE(c.ReceiveByte(0x32));
    uint32_t scon = 0, sbuf = 0, ri = 0;
    c.Read(sfr::SCON, &scon, MS_DATA);
    c.Read(sfr::SBUF, &sbuf, MS_DATA);
    c.Read(0x98, &ri, MS_BIT);
    EXPECT_EQ(scon, uint32_t(REN | RI));
    EXPECT_EQ(sbuf, 0x32u);
    EXPECT_EQ(ri, 1u);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x31) << "reading changes nothing";
}

// A byte typed before the program has switched the receiver on waits for
// it, and survives the set-up's write of SCON.
TEST_F(CoreTest, BytesTypedBeforeTheSetUpWaitForIt)
{
    ASSERT_TRUE(c.ReceiveByte('a'));
    // NOP; MOV SCON,#50H; JNB RI,$; MOV A,SBUF
    Load(c, 0x0000, {0x00, 0x75, 0x98, 0x50, 0x30, 0x98, 0xFD, 0xE5, 0x99});
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(c.Execute(), 0);
    EXPECT_EQ(c.direct[sfr::ACC], 'a');
}

// getchar() written as "RI = 0; return SBUF;": the byte RI announced is
// read although more bytes wait behind it.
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

}  // namespace
