// The serial port between the program and the terminal: a write to SBUF by an
// instruction waits in transmitPending until the terminal has shown it; the
// terminal's transmit completion and reception set TI/RI and raise 0010H.
#include "CoreFixture.h"

#include <vector>

namespace {

using namespace coretest;

struct SbufWrite {
    const char* name;
    std::vector<uint8_t> code;  // one instruction at 0100H
    bool pending;
    uint8_t sbufAfter;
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
    EXPECT_EQ(c.direct[sfr::SBUF], w.sbufAfter);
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
    c.direct[sfr::SCON] = REN | RI;
    c.direct[sfr::IP] = 0x10;  // PS: the terminal's request is high priority all the same
    EXPECT_FALSE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0xEE);
    EXPECT_EQ(c.direct[sfr::SCON], REN | RI);
    EXPECT_EQ(Requests(), 0u);

    Load(c, 0, {0x75, 0x99, 0x7E});  // MOV SBUF,#7EH
    ASSERT_EQ(c.Execute(), 0);
    ASSERT_TRUE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0x7E);
    EXPECT_EQ(c.direct[sfr::SCON], REN | RI | TI);
    EXPECT_EQ(Requests(), 0x0010u);
    EXPECT_EQ(c.transmitPending.load(), 0);

    shown = 0xEE;
    EXPECT_FALSE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0xEE);
}

// SBUF is one byte for both directions; a byte typed before the terminal has
// shown the program's byte must not take its place.
TEST_F(CoreTest, TypedByteDoesNotReplaceThePendingTransmission)
{
    Load(c, 0, {0x75, 0x99, 0x41});  // MOV SBUF,#41H
    ASSERT_EQ(c.Execute(), 0);
    c.ReceiveByte(0x5A);
    uint8_t shown = 0;
    ASSERT_TRUE(c.CompleteTransmission(shown));
    EXPECT_EQ(shown, 0x41);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x5A);  // what the program reads now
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
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(c.direct[sfr::SCON] & TI, TI);  // the routine clears it, not the entry
}

struct Reception {
    const char* name;
    uint8_t sconBefore;
    uint8_t sconAfter;
};

class SerialReceive : public CoreTest, public ::testing::WithParamInterface<Reception> {};

TEST_P(SerialReceive, ByteArrivesWhateverRenSays)
{
    c.direct[sfr::SCON] = GetParam().sconBefore;
    c.direct[sfr::SBUF] = 0x31;  // an unread byte
    c.ReceiveByte(0x32);
    EXPECT_EQ(c.direct[sfr::SBUF], 0x32);
    EXPECT_EQ(c.direct[sfr::SCON], GetParam().sconAfter);
    EXPECT_EQ(Requests(), 0x0010u);
    EXPECT_EQ(c.transmitPending.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialReceive,
                         ::testing::Values(Reception{"RenClear", 0x00, RI}, Reception{"RenSet", REN, REN | RI},
                                           Reception{"UnreadByte", RI, RI},
                                           Reception{"KeepsTiAndModeBits", 0xC2, 0xC3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, ReceptionIsReadByTheProgram)
{
    // JNB RI,$; MOV A,SBUF; CLR RI; SJMP 0
    Load(c, 0x0000, {0x30, 0x98, 0xFD, 0xE5, 0x99, 0xC2, 0x98, 0x80, 0xF7});
    for (uint8_t byte : {uint8_t('a'), uint8_t('b')}) {
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(c.Execute(), 0);
        EXPECT_EQ(c.pc, 0x0000);  // still waiting
        c.ReceiveByte(byte);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(c.Execute(), 0);
        EXPECT_EQ(c.direct[sfr::ACC], byte);
        EXPECT_EQ(c.direct[sfr::SCON] & RI, 0);
    }
}

}  // namespace
