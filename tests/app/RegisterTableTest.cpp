// Writing registers back from typed text, as the register window and the
// adapter's Registers scope do: every kind of entry, the register bank, the
// register's width and the texts that are no register value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/RegisterTable.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

// A register table over bytes of its own: a bank of four registers of which
// R1 moves with the bank, and one entry of every other kind.
class RegisterProcessor : public FakeProcessor {
public:
    RegisterProcessor()
    {
        Add("R1", RK_BYTE, &banks[1], true);
        Add("ACC", RK_BYTE, &acc, false);
        Add("DPTR", RK_WORD_LOW_FIRST, dptr, false);
        Add("HW", RK_WORD_HOST_ORDER, reinterpret_cast<uint8_t*>(&hostWord), false);
        Add("HL", RK_LONG_HOST_ORDER, reinterpret_cast<uint8_t*>(&hostLong), false);
        Add("LL", RK_LONG_LOW_FIRST, lowLong, false);
        Add(" PSW", RK_FLAG_BITS, &psw, false);
        Add("ODD", 0x40, &acc, false);  // a kind no format knows
    }

    RegisterEntry* GetRegister(int32_t index) override
    {
        next_ = index == 0 ? 0 : next_ + 1;
        return next_ < count_ ? &entries_[next_] : nullptr;
    }
    int32_t GetRegisterBankOffset(int32_t) override { return bankOffset; }

    uint8_t banks[16] = {};
    uint8_t acc = 0;
    uint8_t dptr[2] = {};
    uint16_t hostWord = 0;
    uint32_t hostLong = 0;
    uint8_t lowLong[4] = {};
    uint8_t psw = 0;
    int32_t bankOffset = 0;

private:
    void Add(const char* name, int32_t kind, uint8_t* value, bool banked)
    {
        RegisterEntry& e = entries_[count_++];
        std::strncpy(e.name, name, sizeof e.name);
        e.kind = kind;
        e.bankRelative = banked ? REG_BANK_RELATIVE : 0;
        e.value = value;
    }
    RegisterEntry entries_[8] = {};
    int count_ = 0;
    int next_ = 0;
};

enum Row { kR1, kAcc, kDptr, kHostWord, kHostLong, kLowLong, kPsw, kOdd };

TEST(RegisterTableWrite, ReadsAndWritesAtTheBankInForce)
{
    RegisterProcessor p;
    const RegisterTable table(p);
    ASSERT_EQ(table.Count(), 8);
    EXPECT_EQ(table.Name(kPsw), " PSW");
    // The table is walked once; a bank switched later still counts.
    p.bankOffset = 8;
    ASSERT_TRUE(table.Write(p, kR1, "0x5A"));
    EXPECT_EQ(p.banks[9], 0x5A);
    EXPECT_EQ(p.banks[1], 0);
    EXPECT_EQ(table.Text(p, kR1), "0x5A");
    p.bankOffset = 0;
    EXPECT_EQ(table.Text(p, kR1), "0x00");
    // Registers outside the bank do not move with it.
    p.bankOffset = 8;
    ASSERT_TRUE(table.Write(p, kAcc, "7"));
    EXPECT_EQ(p.acc, 7);
}

TEST(RegisterTableWrite, EachKindTakesWhatFitsItsWidth)
{
    struct Case {
        int row;
        const char* text;
        bool written;
        const char* shown;  // the row's text afterwards
    } cases[] = {
        {kAcc, "255", true, "0xFF"},
        {kAcc, "0x100", false, "0xFF"},
        {kAcc, "11111111B", true, "0xFF"},
        {kAcc, "111111111b", false, "0xFF"},
        {kDptr, "0x1234", true, "0x1234"},
        {kDptr, "65536", false, "0x1234"},
        {kHostWord, "0xBEEF", true, "0xBEEF"},
        {kHostWord, "0x10000", false, "0xBEEF"},
        {kHostLong, "4294967295", true, "0xFFFFFFFF"},
        {kHostLong, "4294967296", false, "0xFFFFFFFF"},
        {kLowLong, "0x12345678", true, "0x12345678"},
        {kLowLong, "0x1FFFFFFFF", false, "0x12345678"},
        {kPsw, "10000001B", true, "10000001B"},
        {kPsw, "0x1FF", false, "10000001B"},
    };
    RegisterProcessor p;
    const RegisterTable table(p);
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(table.Write(p, c.row, c.text, &reason), c.written) << c.text;
        EXPECT_EQ(table.Text(p, c.row), c.shown) << c.text;
        EXPECT_EQ(reason.empty(), c.written) << c.text << ": " << reason;
    }
    // The byte order of each kind.
    EXPECT_EQ(p.dptr[0], 0x34);
    EXPECT_EQ(p.dptr[1], 0x12);
    EXPECT_EQ(p.lowLong[0], 0x78);
    EXPECT_EQ(p.lowLong[3], 0x12);
    EXPECT_EQ(p.hostLong, 0xFFFFFFFFu);
}

TEST(RegisterTableWrite, RefusesTextThatIsNoRegisterValueAndRowsThatCannotBeWritten)
{
    RegisterProcessor p;
    p.acc = 0x42;
    const RegisterTable table(p);
    // A sign, blanks, a bare hexadecimal number and a wrong digit are no
    // register literals; nothing is written.
    for (const char* text :
         {"", "-1", "+1", " 1", "1 ", "FF", "0x", "0xG", "12B", "B", "1.5", "99999999999999999999"}) {
        std::string reason;
        EXPECT_FALSE(table.Write(p, kAcc, text, &reason)) << text;
        EXPECT_NE(reason.find("no number"), std::string::npos) << text << ": " << reason;
        EXPECT_EQ(p.acc, 0x42) << text;
    }
    std::string reason;
    EXPECT_FALSE(table.Write(p, kOdd, "1", &reason));
    EXPECT_EQ(p.acc, 0x42);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(table.Write(p, 8, "1"));
    EXPECT_FALSE(table.Write(p, -1, "1"));
    EXPECT_EQ(table.Text(p, kOdd), "xxxERROR");
}

}  // namespace
