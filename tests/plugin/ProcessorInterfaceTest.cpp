// The processor interface as the host sees it: spaces, bounds, the register
// table, pointer dereference and the small query operations.
#include "tests/plugin/TestHost.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Fixture shared by the tests below. Each test starts from the processor that FreshProcessor hands
// out, and several rely on its state: code bytes read 0xFF, while XDATA and the RAM below 80H read
// 0. The helpers wrap the host calls so that a test line reads as address, value, space.
class ProcessorInterfaceTest : public ::testing::Test {
protected:
    CProcessor* p = testhost::FreshProcessor();

    // The preset 0xDEADBEEF makes a Read that stores nothing show up in the caller's comparison as
    // well. EXPECT is used because a gtest ASSERT cannot appear in a function that returns a
    // value.
    uint32_t Rd(uint32_t address, int32_t space)
    {
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(p->Read(address, &v, space), 1) << std::hex << "read " << address << " space " << space;
        return v;
    }
    // Passes on what Write returns: the byte stored before, or -1 for an unknown space. Tests that
    // only prepare state ignore it.
    int32_t Wr(uint32_t address, uint8_t value, int32_t space) { return p->Write(address, &value, space); }
    // An ASSERT failure here leaves this helper but not the calling test. Loading also clears the
    // code flags of the bytes it covers, so breakpoints have to be set after Load.
    void Load(uint32_t address, std::vector<uint8_t> bytes)
    {
        ASSERT_EQ(p->LoadCode(address, bytes.data(), uint32_t(bytes.size()), MS_CODE), 1);
    }
};

TEST_F(ProcessorInterfaceTest, NameAndFixedAnswers)
{
    EXPECT_STREQ(p->GetName(), "ctrlcore - Standard");
    EXPECT_EQ(p->IsLittleEndian(), 0);
    EXPECT_EQ(p->GetStartAddress(), 0u);
    // The program counter keeps 16 bits, so 0x12345 comes back as 0x2345.
    p->SetPC(0x12345);
    EXPECT_EQ(p->GetPC(), 0x2345u);
}

TEST_F(ProcessorInterfaceTest, InitFillsMemoryAndSpecialFunctionRegisters)
{
    // Dirty every store first, so the fill has something to undo.
    Load(0x4000, {0x12, 0x34});
    p->SetCodePoint(0x4000, CPF_BREAK, MS_CODE);
    p->SetCodePoint(0x4001, CPF_TRACE, MS_CODE);
    p->SetCodePoint(0x1234, CPF_READ, 'X');
    p->SetCodePoint(0x30, CPF_WRITE, 'D');
    p->SetCodePoint(0x90, CPF_WRITE, 'I');
    Wr(0x1234, 0x55, 'X');
    Wr(0x30, 0x55, 'D');
    Wr(0x90, 0x55, 'I');
    // In DATA space 80H-FFH are the special function registers, so this dirties all 128 of them,
    // P2 and PSW included.
    for (uint32_t a = 0x80; a <= 0xFF; ++a)
        Wr(a, 0x5A, 'D');

    EXPECT_EQ(p->Init(0, 0), 0);
    EXPECT_TRUE(testhost::recorder().menuItems.empty());
    EXPECT_TRUE(testhost::recorder().symbols.empty());

    // Init fills both 64K stores with 0xFF, whereas Reset zeroes XDATA. ASSERT stops at the first
    // bad address instead of reporting up to 65536 failures.
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        ASSERT_EQ(Rd(a, MS_CODE), 0xFFu) << std::hex << a;
        ASSERT_EQ(p->GetRawFlags(a, MS_CODE), 0) << std::hex << a;
        ASSERT_EQ(Rd(a, MS_XDATA), 0xFFu) << std::hex << a;
        ASSERT_EQ(p->GetRawFlags(a, MS_XDATA), 0) << std::hex << a;
    }
    // IDATA below 80H is the same RAM as DATA, so this loop covers the lower DATA bytes too. The
    // registers from 80H up hold other values and get their own loop.
    for (uint32_t a = 0; a <= 0xFF; ++a) {
        ASSERT_EQ(Rd(a, MS_IDATA), 0xFFu) << std::hex << a;
        ASSERT_EQ(p->GetRawFlags(a, MS_IDATA), 0) << std::hex << a;
        ASSERT_EQ(p->GetRawFlags(a, MS_DATA), 0) << std::hex << a;
    }
    for (uint32_t a = 0x80; a <= 0xFF; ++a) {
        // Registers do not take the 0xFF fill but their reset values: SP is 0x07, the four ports
        // are 0xFF and the rest are 0.
        uint32_t expected = 0;
        if (a == 0x81)
            expected = 0x07;
        else if (a == 0x80 || a == 0x90 || a == 0xA0 || a == 0xB0)
            expected = 0xFF;
        ASSERT_EQ(Rd(a, MS_DATA), expected) << std::hex << a;
    }
    EXPECT_EQ(p->GetCycles(0), 0u);
}

TEST_F(ProcessorInterfaceTest, ResetClearsDataButKeepsProgramAndBreakpoints)
{
    // Two NOPs followed by a two-byte instruction at 0x0002. The two Execute calls below run the
    // NOPs, so the program counter and the cycle counter are both nonzero before Reset.
    Load(0x0000, {0x00, 0x00, 0x74, 0x12});
    // Has to follow Load, because storing code bytes clears the flags at their addresses.
    EXPECT_EQ(p->SetCodePoint(0x0002, CPF_BREAK, MS_CODE), 1);
    p->Execute();
    p->Execute();
    Wr(0x4321, 0x99, 'X');
    Wr(0x10, 0x99, 'D');
    Wr(0xC0, 0x99, 'I');
    Wr(0xF0, 0x99, 'D');
    Wr(0x81, 0x50, 'D');
    p->SetCodePoint(0x10, CPF_READ, 'D');
    ASSERT_NE(p->GetCycles(0), 0u);

    EXPECT_EQ(p->Reset(), 255);

    EXPECT_EQ(p->GetPC(), 0u);
    EXPECT_EQ(p->GetCycles(0), 0u);
    // Program memory survives: the loaded bytes are still there, and 0x0004, which was not loaded,
    // still has its 0xFF fill.
    EXPECT_EQ(Rd(0x0002, MS_CODE), 0x74u);
    EXPECT_EQ(Rd(0x0003, MS_CODE), 0x12u);
    EXPECT_EQ(Rd(0x0004, MS_CODE), 0xFFu);
    // Reset keeps flags in code and in data space, although it clears the data byte at 0x10
    // itself.
    EXPECT_EQ(p->GetRawFlags(0x0002, MS_CODE), CPF_BREAK);
    EXPECT_EQ(p->GetRawFlags(0x10, MS_DATA), CPF_READ);
    for (uint32_t a = 0; a <= 0xFFFF; ++a)
        ASSERT_EQ(Rd(a, MS_XDATA), 0u) << std::hex << a;
    for (uint32_t a = 0; a <= 0xFF; ++a) {
        ASSERT_EQ(Rd(a, MS_IDATA), 0u) << std::hex << a;
        uint32_t expected = 0;
        if (a == 0x81)
            expected = 0x07;
        else if (a == 0x80 || a == 0x90 || a == 0xA0 || a == 0xB0)
            expected = 0xFF;
        ASSERT_EQ(Rd(a, MS_DATA), expected) << std::hex << a;
    }
}

TEST_F(ProcessorInterfaceTest, EverySpaceAcceptsNumberAndBothLetters)
{
    // One byte is written through writeSpace and must read back the same through every entry of
    // readSpaces.
    struct Case {
        int32_t writeSpace;
        uint32_t address;
        std::vector<int32_t> readSpaces;
    };
    // Below 80H, DATA and IDATA name the same RAM, so those rows read back through six names. From
    // 80H up the two spaces part, and the rows list just the names of the space written.
    const Case cases[] = {
        {MS_CODE, 0x1234, {MS_CODE, 'C', 'c'}},
        {'c', 0xFFFF, {MS_CODE, 'C', 'c'}},
        {MS_XDATA, 0xABCD, {MS_XDATA, 'X', 'x'}},
        {'x', 0x0001, {MS_XDATA, 'X', 'x'}},
        {MS_DATA, 0x30, {MS_DATA, 'D', 'd', MS_IDATA, 'I', 'i'}},
        {'d', 0x7F, {MS_DATA, 'D', 'd', MS_IDATA, 'I', 'i'}},
        {'I', 0x45, {MS_DATA, 'D', 'd', MS_IDATA, 'I', 'i'}},
        {'i', 0xFF, {MS_IDATA, 'I', 'i'}},
        {MS_IDATA, 0x80, {MS_IDATA, 'I', 'i'}},
        {'D', 0xF0, {MS_DATA, 'D', 'd'}},
    };
    uint8_t value = 0x10;
    for (const auto& c : cases) {
        // Every row gets its own value, 0x11 to 0x1A, so a byte left by an earlier row cannot pass
        // for the current one.
        ++value;
        Wr(c.address, value, c.writeSpace);
        for (int32_t space : c.readSpaces)
            EXPECT_EQ(Rd(c.address, space), value)
                << std::hex << "address " << c.address << " written in " << c.writeSpace << " read in " << space;
    }
}

TEST_F(ProcessorInterfaceTest, WriteReturnsPreviousByte)
{
    // The first write to each address also pins the starting contents: 0x00 in RAM and XDATA, 0xFF
    // in code. The second write uses another value and, for code and XDATA, another name of the
    // same space.
    EXPECT_EQ(Wr(0x30, 0x11, 'D'), 0x00);
    EXPECT_EQ(Wr(0x30, 0x22, 'D'), 0x11);
    EXPECT_EQ(Wr(0x2000, 0x33, 'C'), 0xFF);
    EXPECT_EQ(Wr(0x2000, 0x44, MS_CODE), 0x33);
    EXPECT_EQ(Wr(0x100, 0x55, 'x'), 0x00);
    EXPECT_EQ(Wr(0x100, 0x66, 'X'), 0x55);
}

TEST_F(ProcessorInterfaceTest, UpperIdataIsSeparateFromSpecialFunctionRegisters)
{
    // All four writes come before the first read. If the two spaces shared storage, the 0x22 would
    // replace the 0x11 at 80H and the 0x44 would replace the 0x33 at FFH.
    Wr(0x80, 0x11, 'I');
    Wr(0x80, 0x22, 'D');
    Wr(0xFF, 0x33, MS_IDATA);
    Wr(0xFF, 0x44, MS_DATA);
    EXPECT_EQ(Rd(0x80, MS_IDATA), 0x11u);
    EXPECT_EQ(Rd(0x80, MS_DATA), 0x22u);
    EXPECT_EQ(Rd(0xFF, 'i'), 0x33u);
    EXPECT_EQ(Rd(0xFF, 'd'), 0x44u);
}

TEST_F(ProcessorInterfaceTest, PdataIsThePageOfXdataSelectedByP2)
{
    // P2 at A0H supplies the high address byte: 0x12 with offset 0x34 gives XDATA address 0x1234.
    Wr(0xA0, 0x12, 'D');
    Wr(0x1234, 0x77, 'X');
    EXPECT_EQ(Rd(0x34, MS_PDATA), 0x77u);
    EXPECT_EQ(Rd(0x34, 'P'), 0x77u);
    EXPECT_EQ(Rd(0x34, 'p'), 0x77u);
    Wr(0x35, 0x99, 'p');
    Wr(0x36, 0x98, 'P');
    Wr(0x37, 0x97, MS_PDATA);
    EXPECT_EQ(Rd(0x1235, 'X'), 0x99u);
    EXPECT_EQ(Rd(0x1236, 'X'), 0x98u);
    EXPECT_EQ(Rd(0x1237, 'X'), 0x97u);
    // Page 0 must stay untouched, which shows that the write to offset 0x35 really went through
    // P2.
    EXPECT_EQ(Rd(0x0035, 'X'), 0x00u);
}

TEST_F(ProcessorInterfaceTest, BitSpaceAddressesRamBitsAndRegisterBits)
{
    Wr(0x88, 0x01, 'D');  // TCON: IT0
    EXPECT_EQ(Rd(0x88, MS_BIT), 1u);
    EXPECT_EQ(Rd(0x89, MS_BIT), 0u);
    // 0xFE clears bit 0 and sets bit 7. Bit address 88H is bit 0 of the byte at 88H and 8FH is its
    // bit 7, so they read 0 and 1.
    Wr(0x88, 0xFE, 'D');
    EXPECT_EQ(Rd(0x88, MS_BIT), 0u);
    EXPECT_EQ(Rd(0x8F, MS_BIT), 1u);

    // Setting IT1 must not disturb the neighbouring bytes (TMOD at 89H, TL1 at 8BH).
    Wr(0x88, 0x00, 'D');
    Wr(0x89, 0x5A, 'D');
    Wr(0x8B, 0xA5, 'D');
    // From 80H up, the byte is the bit address with its low three bits cleared, and those three
    // bits pick the bit. 8AH is therefore bit 2 of the byte at 88H, giving 0x04, and not the
    // register at 8AH.
    Wr(0x8A, 0x01, 'B');
    EXPECT_EQ(Rd(0x88, 'D'), 0x04u);
    EXPECT_EQ(Rd(0x89, 'D'), 0x5Au);
    EXPECT_EQ(Rd(0x8A, 'D'), 0x00u);
    EXPECT_EQ(Rd(0x8B, 'D'), 0xA5u);
    Wr(0x8A, 0x00, 'b');
    EXPECT_EQ(Rd(0x88, 'D'), 0x00u);

    // Any nonzero byte sets a bit; bits below 80H live in bytes 20H-2FH.
    Wr(0x07, 0x40, MS_BIT);
    // Below 80H the byte is 20H plus the bit address divided by 8. Bit 07H is bit 7 of byte 20H,
    // so the byte becomes 0x80 although 0x40 was passed.
    EXPECT_EQ(Rd(0x20, 'D'), 0x80u);
    EXPECT_EQ(Rd(0x07, MS_BIT), 1u);
    Wr(0x7F, 0x01, 'B');
    Wr(0x78, 0x01, 'b');
    // Bits 7FH and 78H are bits 7 and 0 of byte 2FH: 0x80 + 0x01 = 0x81.
    EXPECT_EQ(Rd(0x2F, 'D'), 0x81u);
    Wr(0x07, 0x00, MS_BIT);
    EXPECT_EQ(Rd(0x20, 'D'), 0x00u);
    // F3H is bit 3 of the byte at F0H, hence 0x08.
    Wr(0xF3, 0x01, MS_BIT);
    EXPECT_EQ(Rd(0xF0, 'D'), 0x08u);
}

TEST_F(ProcessorInterfaceTest, ReadFailsAboveLimitsAndForUnknownSpaces)
{
    struct Case {
        uint32_t address;
        int32_t space;
    };
    // Besides addresses past the limit, the list holds space numbers and letters that Read does
    // not know. 'B' and 'b' are among them: Write accepts them for bits, but Read takes bit space
    // by its number MS_BIT.
    const Case failing[] = {
        {0x10000, MS_CODE}, {0x10000, 'C'},    {0x10000, MS_XDATA}, {0x1FFFF, 'x'},  {0x100, MS_DATA},
        {0x100, 'D'},       {0x100, MS_IDATA}, {0x180, 'i'},        {0x100, MS_BIT}, {0x100, MS_PDATA},
        {0x100, 'P'},       {0x10, 5},         {0x10, 6},           {0x10, 7},       {0x10, 9},
        {0x10, 'Q'},        {0x10, -1},        {0x10, 'B'},         {0x10, 'b'},     {0xFFFFFFFF, MS_CODE},
    };
    for (const auto& c : failing) {
        uint32_t v = 0;
        EXPECT_EQ(p->Read(c.address, &v, c.space), 0) << std::hex << c.address << " space " << c.space;
    }
    uint32_t v = 0;
    // The last valid address of a space must still succeed, so an off-by-one in the limit fails
    // here.
    EXPECT_EQ(p->Read(0xFFFF, &v, MS_CODE), 1);
    EXPECT_EQ(p->Read(0xFF, &v, MS_DATA), 1);
    EXPECT_EQ(p->Read(0xFF, &v, MS_BIT), 1);
    EXPECT_EQ(p->Read(0xFF, &v, 'p'), 1);
}

TEST_F(ProcessorInterfaceTest, WriteIgnoresAddressesAboveLimitsAndUnknownSpaces)
{
    // Nothing may wrap around into the low addresses.
    struct Case {
        uint32_t address;
        int32_t space;
        // Where the byte would land if the address were cut down to the width of the space, for
        // example 0x130 to 0x30. For bit 0x107 that is byte 20H, which holds bit 07H.
        uint32_t aliasAddress;
        int32_t aliasSpace;
    };
    const Case cases[] = {
        {0x10005, MS_CODE, 0x0005, MS_CODE}, {0x10005, 'X', 0x0005, 'X'}, {0x130, 'D', 0x30, 'D'},
        {0x130, MS_IDATA, 0x30, 'D'},        {0x1A0, 'i', 0xA0, 'I'},     {0x107, MS_BIT, 0x20, 'D'},
        {0x134, 'P', 0xFF34, 'X'},  // P2 is FFH after reset
        {0x134, 'P', 0x0034, 'X'},
    };
    for (const auto& c : cases) {
        uint32_t before = Rd(c.aliasAddress, c.aliasSpace);
        // Writes the complement of the current byte, so a write that did get through would have to
        // change the alias.
        Wr(c.address, uint8_t(~before), c.space);
        EXPECT_EQ(Rd(c.aliasAddress, c.aliasSpace), before) << std::hex << c.address << " space " << c.space;
    }

    Wr(0x30, 0x12, 'D');
    for (int32_t space : {5, 6, 7, 9, int('Q'), int('z'), -1}) {
        // -1 cannot be mistaken for an old byte, since those lie in 0 to 0xFF.
        EXPECT_EQ(Wr(0x30, 0x99, space), -1) << space;
        EXPECT_EQ(Rd(0x30, 'D'), 0x12u) << space;
    }
}

TEST_F(ProcessorInterfaceTest, MapAddressMapsOnlyThePdataLetter)
{
    Wr(0xA0, 0x12, 'D');
    // P2 gives the high byte: 0x12 and 0x10 make 0x1210.
    EXPECT_EQ(p->MapAddress(0x10, 'P'), 0x1210u);
    EXPECT_EQ(p->MapAddress(0x10, 'p'), 0x1210u);
    // The number MS_PDATA is passed through unmapped, although Read and Write do send it through
    // P2. Unknown spaces also return the address unchanged.
    EXPECT_EQ(p->MapAddress(0x10, MS_PDATA), 0x10u);
    EXPECT_EQ(p->MapAddress(0x10, 'X'), 0x10u);
    EXPECT_EQ(p->MapAddress(0xBEEF, MS_CODE), 0xBEEFu);
    EXPECT_EQ(p->MapAddress(0x10, 'Q'), 0x10u);
}

TEST_F(ProcessorInterfaceTest, SpaceLimits)
{
    struct Case {
        int32_t space;
        int32_t limit;
    };
    // The limit is the last valid address, not the size, and -1 marks an unknown space. Bit space
    // has a limit under its number MS_BIT but not under 'B' or 'b'.
    const Case cases[] = {
        {MS_CODE, 0xFFFF}, {MS_XDATA, 0xFFFF}, {'C', 0xFFFF},    {'c', 0xFFFF},  {'X', 0xFFFF},
        {'x', 0xFFFF},     {MS_DATA, 0xFF},    {MS_IDATA, 0xFF}, {MS_BIT, 0xFF}, {MS_PDATA, 0xFF},
        {'D', 0xFF},       {'d', 0xFF},        {'I', 0xFF},      {'i', 0xFF},    {'P', 0xFF},
        {'p', 0xFF},       {'Q', -1},          {'q', -1},        {5, -1},        {9, -1},
        {-1, -1},          {'B', -1},          {'b', -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p->GetSpaceLimit(c.space), c.limit) << "space " << c.space;
}

TEST_F(ProcessorInterfaceTest, LoadCodeBounds)
{
    // The bytes run from 0xA0 to 0xAF, so each differs from its neighbours and from the 0xFF fill.
    std::vector<uint8_t> block(16);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(0xA0 + i);

    // 0xFFF1 + 16 is 0x10001, one byte past the end. The load is refused as a whole: neither the
    // bytes that would fit nor a wrapped one at 0x0000 may change.
    EXPECT_EQ(p->LoadCode(0xFFF1, block.data(), 16, MS_CODE), 0);
    for (uint32_t a : {0xFFF1u, 0xFFFFu, 0x0000u})
        EXPECT_EQ(Rd(a, MS_CODE), 0xFFu) << std::hex << a;

    // 0xFFF0 + 16 is exactly 0x10000, so the last byte lands at 0xFFFF and the block still fits.
    EXPECT_EQ(p->LoadCode(0xFFF0, block.data(), 16, MS_CODE), 1);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(Rd(0xFFF0 + i, MS_CODE), block[i]);
    EXPECT_EQ(Rd(0x0000, MS_CODE), 0xFFu);

    // Sums that overflow 32 bits must not pass the bounds check.
    EXPECT_EQ(p->LoadCode(0xFFFFFFF0u, block.data(), 16, MS_CODE), 0);
    EXPECT_EQ(p->LoadCode(0x0010, block.data(), 0xFFFFFFF8u, MS_CODE), 0);
    EXPECT_EQ(Rd(0x0010, MS_CODE), 0xFFu);

    // A length of zero counts as success and stores nothing.
    EXPECT_EQ(p->LoadCode(0x1000, block.data(), 0, MS_CODE), 1);
    EXPECT_EQ(Rd(0x1000, MS_CODE), 0xFFu);

    // LoadCode takes code space alone. Both stores are checked, so a refused load can neither fall
    // back to code nor reach XDATA.
    for (int32_t space : {int32_t(MS_XDATA), int32_t(MS_DATA), int32_t('X'), int32_t('D'), 5}) {
        EXPECT_EQ(p->LoadCode(0x2000, block.data(), 16, space), 0) << space;
        EXPECT_EQ(Rd(0x2000, MS_CODE), 0xFFu) << space;
        EXPECT_EQ(Rd(0x2000, MS_XDATA), 0x00u) << space;
    }
    EXPECT_EQ(p->LoadCode(0x2000, block.data(), 2, 'C'), 1);
    EXPECT_EQ(p->LoadCode(0x2002, block.data(), 2, 'c'), 1);
    // The load at 0x2002 starts again from block[0], so 0x2003 holds block[1], 0xA1.
    EXPECT_EQ(Rd(0x2003, MS_CODE), 0xA1u);
}

TEST_F(ProcessorInterfaceTest, StoringCodeClearsTheFlagsOfTheAddress)
{
    p->SetCodePoint(0x0100, CPF_BREAK | CPF_DISABLED, MS_CODE);
    p->SetCodePoint(0x0101, CPF_TRACE | CPF_STIMULATE, MS_CODE);
    p->SetCodePoint(0x0102, CPF_BREAK, MS_CODE);
    Wr(0x0100, 0x22, MS_CODE);
    Wr(0x0101, 0x32, 'c');
    EXPECT_EQ(p->GetRawFlags(0x0100, MS_CODE), 0);
    EXPECT_EQ(p->GetRawFlags(0x0101, MS_CODE), 0);
    // Flags are cleared for the written address alone; the neighbour keeps its breakpoint until
    // the load below covers it.
    EXPECT_EQ(p->GetRawFlags(0x0102, MS_CODE), CPF_BREAK);
    EXPECT_EQ(Rd(0x0100, MS_CODE), 0x22u);

    const uint8_t bytes[] = {0x00, 0x00};
    ASSERT_EQ(p->LoadCode(0x0102, bytes, 1, MS_CODE), 1);
    EXPECT_EQ(p->GetRawFlags(0x0102, MS_CODE), 0);

    // Activation requests change nothing here: the flags sit beside the code bytes.
    p->SetCodePoint(0x0200, CPF_BREAK, MS_CODE);
    p->DeactivateCodePoint(0x0200);
    EXPECT_EQ(p->GetRawFlags(0x0200, MS_CODE), CPF_BREAK);
    EXPECT_EQ(Rd(0x0200, MS_CODE), 0xFFu);
    p->ActivateCodePoint(0x0200);
    EXPECT_EQ(p->GetRawFlags(0x0200, MS_CODE), CPF_BREAK);
}

// What one register table entry must report, plus the DATA address used to check where its value
// pointer leads.
struct ExpectedRegister {
    const char* name;
    int32_t kind;
    int32_t bankRelative;
    int32_t address;  // DATA address of the value; -1 for the program counter
};

// The order is part of the contract, because the tests fetch entries by index: 2 is PSW, 6 is
// DPTR, 10 is R3 and 15 is PC. PSW appears twice, as a byte and, with a leading space in the name,
// as flag bits.
const ExpectedRegister kRegisters[16] = {
    {"AKKU", RK_BYTE, 0, 0xE0},
    {"B", RK_BYTE, 0, 0xF0},
    {"PSW", RK_BYTE, 0, 0xD0},
    {" PSW", RK_FLAG_BITS, 0, 0xD0},
    {"SP", RK_BYTE, 0, 0x81},
    {"P2", RK_BYTE, 0, 0xA0},
    {"DPTR", RK_WORD_LOW_FIRST, 0, 0x82},
    {"R0", RK_BYTE, REG_BANK_RELATIVE, 0x00},
    {"R1", RK_BYTE, REG_BANK_RELATIVE, 0x01},
    {"R2", RK_BYTE, REG_BANK_RELATIVE, 0x02},
    {"R3", RK_BYTE, REG_BANK_RELATIVE, 0x03},
    {"R4", RK_BYTE, REG_BANK_RELATIVE, 0x04},
    {"R5", RK_BYTE, REG_BANK_RELATIVE, 0x05},
    {"R6", RK_BYTE, REG_BANK_RELATIVE, 0x06},
    {"R7", RK_BYTE, REG_BANK_RELATIVE, 0x07},
    {"PC", RK_WORD_HOST_ORDER, 0, -1},
};

TEST_F(ProcessorInterfaceTest, RegisterTableNamesKindsAndPointers)
{
    std::vector<RegisterEntry*> entries;
    // Index 0 starts the enumeration, and -1 asks for the next entry until a null ends it.
    for (RegisterEntry* e = p->GetRegister(0); e; e = p->GetRegister(-1))
        entries.push_back(e);
    ASSERT_EQ(entries.size(), 16u);

    uint8_t value = 0x20;
    for (size_t i = 0; i < 16; ++i) {
        const ExpectedRegister& x = kRegisters[i];
        const RegisterEntry* e = entries[i];
        SCOPED_TRACE(x.name);
        EXPECT_STREQ(e->name, x.name);
        EXPECT_EQ(e->kind, x.kind);
        EXPECT_EQ(e->bankRelative, x.bankRelative);
        ASSERT_NE(e->value, nullptr);
        if (x.address < 0)
            continue;
        // Even values keep PSW's parity bit consistent with an even-parity ACC.
        value = uint8_t(value + 2);
        // A write through DATA space must show up behind the entry's pointer. R0 to R7 point into
        // bank 0, so value[0] matches addresses 00H-07H whatever bank the PSW writes have
        // selected.
        Wr(uint32_t(x.address), value, 'D');
        EXPECT_EQ(e->value[0], value);
    }

    Wr(0x82, 0x34, 'D');
    Wr(0x83, 0x12, 'D');
    // DPTR has its low byte at 82H and its high byte at 83H, so the pair lies low byte first
    // behind the pointer.
    EXPECT_EQ(entries[6]->value[0], 0x34);
    EXPECT_EQ(entries[6]->value[1], 0x12);

    p->SetPC(0xBEEF);
    uint16_t pc = 0;
    // The program counter is a 16-bit number in host byte order behind a byte pointer. Copying it
    // avoids assumptions about alignment and gives the right value on either byte order.
    std::memcpy(&pc, entries[15]->value, sizeof pc);
    EXPECT_EQ(pc, 0xBEEF);

    // The host keeps the pointers: they stay valid across Init and Reset.
    p->Init(0, 0);
    p->Reset();
    // Asking for index 0 first puts the cursor at 1, which the -1 calls below depend on.
    EXPECT_EQ(p->GetRegister(0), entries[0]);
    for (size_t i = 1; i < 16; ++i)
        EXPECT_EQ(p->GetRegister(-1), entries[i]) << i;
    // The old value pointer must still lead to live memory, not just compare equal.
    Wr(0xE0, 0x66, 'D');
    EXPECT_EQ(entries[0]->value[0], 0x66);
}

TEST_F(ProcessorInterfaceTest, BankRelativeRegistersFollowThePswBank)
{
    RegisterEntry* r3 = p->GetRegister(10);
    ASSERT_NE(r3, nullptr);
    ASSERT_STREQ(r3->name, "R3");
    for (uint8_t bank = 0; bank < 4; ++bank) {
        // PSW bits 3 and 4 select the bank. Bank 2 writes 0x10 and yields offset 16; R3 is then at
        // 13H, which value[16] reaches because the pointer itself stays on bank 0.
        Wr(0xD0, uint8_t(bank << 3), 'D');
        int32_t offset = p->GetRegisterBankOffset(0);
        EXPECT_EQ(offset, bank * 8);
        Wr(uint32_t(offset + 3), uint8_t(0x40 + bank), 'D');
        EXPECT_EQ(r3->value[offset], 0x40 + bank);
    }
    // 0xE6 sets PSW bits on both sides of the bank field but leaves bits 3 and 4 clear, so the
    // offset is 0. 0xFE sets both and gives 0x18. The argument 123 has no effect on the result.
    Wr(0xD0, 0xE6, 'D');
    EXPECT_EQ(p->GetRegisterBankOffset(123), 0);
    Wr(0xD0, 0xFE, 'D');
    EXPECT_EQ(p->GetRegisterBankOffset(0), 0x18);
}

TEST_F(ProcessorInterfaceTest, RegisterCursor)
{
    // Turns the null at the end of the table into a string, so a miss can be compared like a name.
    auto name = [this](int32_t index) -> std::string {
        RegisterEntry* e = p->GetRegister(index);
        return e ? e->name : "(null)";
    };
    // A completed enumeration leaves the cursor at 0.
    for (int guard = 0; guard < 100 && p->GetRegister(-1); ++guard) {
    }
    EXPECT_EQ(name(0), "AKKU");
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(name(-1), kRegisters[i].name) << i;
    // The end is reported once as null, and the next -1 starts over at the first entry.
    EXPECT_EQ(name(-1), "(null)");
    EXPECT_EQ(name(-1), "AKKU");

    // An explicit index moves the cursor behind it.
    EXPECT_EQ(name(5), "P2");
    EXPECT_EQ(name(-1), "DPTR");
    EXPECT_EQ(name(15), "PC");
    EXPECT_EQ(name(-1), "(null)");
    EXPECT_EQ(name(-1), "AKKU");

    // A miss at an explicit index resets the cursor too.
    EXPECT_EQ(name(8), "R1");
    // 16 is one past the last entry. If the miss left the cursor alone, the next call would return
    // R2, the entry behind R1.
    EXPECT_EQ(name(16), "(null)");
    EXPECT_EQ(name(-1), "AKKU");
}

TEST_F(ProcessorInterfaceTest, StepOverAddressSkipsCallsOnly)
{
    // 0x12 is LCALL, three bytes long, so execution resumes at 0x0103.
    Load(0x0100, {0x12, 0x20, 0x00});
    EXPECT_EQ(p->GetStepOverAddress(0x0100), 0x0103u);
    // The eight ACALL opcodes: the top three bits carry part of the target address, so each 2K
    // page has its own opcode. The instruction is two bytes long.
    for (uint8_t op : {0x11, 0x31, 0x51, 0x71, 0x91, 0xB1, 0xD1, 0xF1}) {
        Load(0x0200, {op, 0x10});
        EXPECT_EQ(p->GetStepOverAddress(0x0200), 0x0202u) << std::hex << int(op);
    }
    // For anything but a call the address itself comes back, meaning there is nothing to step
    // over. AJMP 0x01 differs from ACALL 0x11 in a single bit, and RET and the jumps do not count
    // as calls.
    for (uint8_t op : {0x02, 0x01, 0x00, 0x10, 0x22, 0x80, 0xB4, 0x73}) {
        Load(0x0300, {op, 0x10, 0x20});
        EXPECT_EQ(p->GetStepOverAddress(0x0300), 0x0300u) << std::hex << int(op);
    }
    // The code byte decides, whatever flags the address carries.
    p->SetCodePoint(0x0100, CPF_BREAK, MS_CODE);
    EXPECT_EQ(p->GetStepOverAddress(0x0100), 0x0103u);
}

TEST_F(ProcessorInterfaceTest, ReturnInstructions)
{
    // 0x22 is RET and 0x32 is RETI. The checks below also cover 0x0405, which was not loaded and
    // holds the 0xFF fill.
    Load(0x0400, {0x22, 0x32, 0x02, 0x00, 0xA5});
    EXPECT_EQ(p->IsReturnInstruction(0x0400), 1);
    EXPECT_EQ(p->IsReturnInstruction(0x0401), 1);
    for (uint32_t a : {0x0402u, 0x0403u, 0x0404u, 0x0405u})
        EXPECT_EQ(p->IsReturnInstruction(a), 0) << std::hex << a;
    p->SetCodePoint(0x0400, CPF_BREAK | CPF_DISABLED, MS_CODE);
    p->SetCodePoint(0x0401, CPF_TEMP, MS_CODE);
    EXPECT_EQ(p->IsReturnInstruction(0x0400), 1);
    EXPECT_EQ(p->IsReturnInstruction(0x0401), 1);
}

TEST_F(ProcessorInterfaceTest, CycleCounterAndItsReset)
{
    Load(0x0000, {0x00, 0xA4, 0x00});  // NOP, MUL AB, NOP
    p->Execute();
    EXPECT_EQ(p->GetCycles(0), 12u);
    p->Execute();
    // The counter runs in clocks, 12 per machine cycle. NOP takes one cycle and MUL AB four, so 12
    // + 48 = 60. A nonzero argument returns the count and then clears it.
    EXPECT_EQ(p->GetCycles(1), 60u);
    EXPECT_EQ(p->GetCycles(0), 0u);
    p->Execute();
    EXPECT_EQ(p->GetCycles(0), 12u);
}

// ReadPointer: a pointer variable lies at *address in some space; the result is
// where it points.
class ProcessorInterfaceReadPointerTest : public ProcessorInterfaceTest {
protected:
    // Everything ReadPointer hands back. The upper 16 bits of targetSpace give the space of the
    // pointer variable, the lower 16 the space it points into.
    struct Result {
        int32_t ok;
        uint32_t address;
        uint32_t value;
        int32_t targetSpace;
        uint16_t memoryType;
    };
    // The type record doubles as input and output. For pointers, count carries the encoding and
    // offset the memory type, which ReadPointer may overwrite, so offset is read back after the
    // call.
    Result Deref(int32_t kind, uint32_t address, int32_t space, int32_t size = 0, int32_t encoding = 0,
                 uint16_t memoryType = 0)
    {
        TypeDescriptorFields type;
        type.kind = kind;
        type.size = size;
        type.count = encoding;
        type.offset = memoryType;
        Result r{};
        r.address = address;
        // These presets, like 0x7777 below, are values no test expects, so an output that was
        // never stored fails its comparison.
        r.value = 0xDEADBEEF;
        r.targetSpace = 0x7777;
        r.ok = p->ReadPointer(&r.address, &r.value, &type, space, &r.targetSpace);
        r.memoryType = type.offset;
        return r;
    }
    // Stores byte by byte through Write, so it works in any space, unlike LoadCode.
    void Place(uint32_t address, int32_t space, std::vector<uint8_t> bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            Wr(address + uint32_t(i), bytes[i], space);
    }
};

TEST_F(ProcessorInterfaceReadPointerTest, GenericPointerByMemoryType)
{
    struct Case {
        uint8_t memoryType;
        int32_t target;
        uint32_t value;
    };
    // The stored pointer is a type byte, then the high and low address bytes. XDATA and CODE use
    // the full 0x1234; the other three targets have 8-bit addresses and keep 0x34.
    const Case cases[] = {
        {1, MS_IDATA, 0x34}, {2, MS_XDATA, 0x1234}, {3, MS_PDATA, 0x34}, {4, MS_DATA, 0x34}, {5, MS_CODE, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.memoryType));
        Place(0x0100, 'X', {c.memoryType, 0x12, 0x34});
        Result r = Deref('!', 0x0100, MS_XDATA);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.targetSpace, (MS_XDATA << 16) | c.target);
        EXPECT_EQ(r.memoryType, c.memoryType);
        EXPECT_EQ(r.address, 0x0100u);
    }
    // Types outside 1 to 5 make the call fail, yet the stored byte is still reported as the memory
    // type.
    for (uint8_t bad : {0x00, 0x06, 0xFF}) {
        Place(0x0100, 'X', {bad, 0x12, 0x34});
        Result r = Deref('!', 0x0100, MS_XDATA);
        EXPECT_EQ(r.ok, 0) << int(bad);
        EXPECT_EQ(r.memoryType, bad);
    }
}

TEST_F(ProcessorInterfaceReadPointerTest, SecondGenericEncodingTranslatesTheMemoryType)
{
    struct Case {
        uint8_t stored;
        uint16_t memoryType;
        int32_t target;
        uint32_t value;
    };
    // With encoding 1 the stored bytes 0x00, 0x01, 0xFE and 0xFF translate to types 4, 2, 3 and 5.
    // A byte that is already a valid type, such as 0x02 or 0x04, stays as it is.
    const Case cases[] = {
        {0x00, 4, MS_DATA, 0x34},   {0x01, 2, MS_XDATA, 0x1234}, {0xFE, 3, MS_PDATA, 0x34},
        {0xFF, 5, MS_CODE, 0x1234}, {0x02, 2, MS_XDATA, 0x1234}, {0x04, 4, MS_DATA, 0x34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        Place(0x40, 'D', {c.stored, 0x12, 0x34});
        Result r = Deref('(', 0x40, MS_DATA, 24, 1);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.targetSpace, (MS_DATA << 16) | c.target);
        EXPECT_EQ(r.memoryType, c.memoryType);
    }
    // 0x80 has no translation and is no valid type, so the call fails and reports the raw byte.
    Place(0x40, 'D', {0x80, 0x12, 0x34});
    Result r = Deref('(', 0x40, MS_DATA, 24, 1);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.memoryType, 0x80);

    Place(0x40, 'D', {0x01, 0x12, 0x34});
    // With encoding 0 this class is refused, and the memory type passed in, 0x55, stays untouched.
    r = Deref('(', 0x40, MS_DATA, 24, 0, 0x55);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.memoryType, 0x55);
}

TEST_F(ProcessorInterfaceReadPointerTest, MemorySpecificPointerSizesAndTargets)
{
    Place(0x30, 'I', {0x12, 0x34, 0x56, 0x78});
    struct SizeCase {
        int32_t size;
        uint32_t value;
    };
    // The size selects how many bytes are read, high byte first: 1 and 8 mean one byte, 2 and 16
    // two, 24 three, and 4 four.
    const SizeCase sizes[] = {{1, 0x12}, {8, 0x12}, {2, 0x1234}, {16, 0x1234}, {24, 0x123456}, {4, 0x12345678}};
    for (const auto& c : sizes) {
        // This class stores no type byte; the target space comes from the descriptor, here type 2
        // for XDATA.
        Result r = Deref('\'', 0x30, MS_IDATA, c.size, 0, 2);
        EXPECT_EQ(r.ok, 1) << c.size;
        EXPECT_EQ(r.value, c.value) << c.size;
        EXPECT_EQ(r.targetSpace, (MS_IDATA << 16) | MS_XDATA) << c.size;
    }
    // 32 is refused although 16 and 24 are accepted as bit counts; a four-byte pointer has size 4.
    for (int32_t size : {0, 3, 5, 32}) {
        EXPECT_EQ(Deref('\'', 0x30, MS_IDATA, size, 0, 2).ok, 0) << size;
    }

    struct TargetCase {
        uint16_t memoryType;
        int32_t target;
    };
    const TargetCase targets[] = {{1, MS_IDATA}, {2, MS_XDATA}, {3, MS_PDATA}, {4, MS_DATA}, {5, MS_CODE}};
    for (const auto& c : targets) {
        Result r = Deref('\'', 0x30, MS_IDATA, 1, 0, c.memoryType);
        EXPECT_EQ(r.ok, 1) << c.memoryType;
        EXPECT_EQ(r.targetSpace, (MS_IDATA << 16) | c.target) << c.memoryType;
        EXPECT_EQ(r.memoryType, c.memoryType);
    }
    for (uint16_t bad : {0, 6, 0x100})
        EXPECT_EQ(Deref('\'', 0x30, MS_IDATA, 1, 0, bad).ok, 0) << bad;
}

TEST_F(ProcessorInterfaceReadPointerTest, UnknownClassesAndFailedReads)
{
    // The bytes, size, encoding and memory type would all suit a valid pointer class, so the
    // failures below come from the kind alone.
    Place(0x30, 'D', {0x02, 0x12, 0x34});
    for (int32_t kind : {int32_t('X'), int32_t(TK_ARRAY), int32_t(TK_STRUCT), 0})
        EXPECT_EQ(Deref(kind, 0x30, MS_DATA, 2, 1, 2).ok, 0) << kind;
    // A pointer variable outside its space cannot be read.
    EXPECT_EQ(Deref('\'', 0x130, MS_DATA, 1, 0, 2).ok, 0);
    EXPECT_EQ(Deref('!', 0x130, MS_DATA).ok, 0);
}

TEST_F(ProcessorInterfaceReadPointerTest, UpperHalfOfSpaceIsIgnoredButReported)
{
    Place(0x30, 'D', {0x04, 0x00, 0x77});
    // The lookup uses the low half, MS_DATA. The 5 passed in the upper half does not come back:
    // the result's upper half is the space the variable was read from.
    Result r = Deref('!', 0x30, 0x00050000 | MS_DATA);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.value, 0x77u);
    EXPECT_EQ(r.targetSpace, (MS_DATA << 16) | MS_DATA);
}

TEST_F(ProcessorInterfaceReadPointerTest, PdataVariableIsAddressedThroughP2)
{
    Wr(0xA0, 0x05, 'D');
    Place(0x0534, 'X', {0x02, 0xAB, 0xCD});
    // A decoy in page 0: ignoring P2 would yield a DATA pointer with value 0x11 instead of the
    // expected XDATA pointer.
    Place(0x0034, 'X', {0x04, 0x00, 0x11});
    // Just the low byte of 0x1234 counts. With P2 at 0x05 the variable is at 0x0534, and that
    // resolved address is written back.
    Result r = Deref('!', 0x1234, MS_PDATA);
    EXPECT_EQ(r.address, 0x0534u);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.value, 0xABCDu);
    EXPECT_EQ(r.targetSpace, (MS_PDATA << 16) | MS_XDATA);
}

}  // namespace

namespace {

// The register window writes through the table's pointers; P must follow ACC
// by the time the host looks at PSW or runs again.
TEST(ParityThroughRegisterPointers, FollowsAccWrittenThroughThePointer)
{
    CProcessor* p = testhost::FreshProcessor();
    RegisterEntry* acc = p->GetRegister(0);
    RegisterEntry* pswEntry = p->GetRegister(2);
    ASSERT_STREQ(acc->name, "AKKU");
    ASSERT_STREQ(pswEntry->name, "PSW");
    struct Case {
        uint8_t value;
        uint8_t parity;
    };
    // P is 1 when ACC holds an odd number of set bits: one bit in 0x01 and 0x80 gives 1, while two
    // in 0x03, eight in 0xFF and none in 0x00 give 0.
    for (Case c : {Case{0x01, 1}, Case{0x03, 0}, Case{0x80, 1}, Case{0xFF, 0}, Case{0x00, 0}}) {
        *acc->value = c.value;
        *pswEntry->value = uint8_t(*pswEntry->value ^ 0x01);  // a stale P
        // Called for its side effect; the result is dropped. The pointer writes above bypass
        // Write, so P stays stale until a query like this one recomputes it from ACC.
        p->GetRegisterBankOffset(0);
        EXPECT_EQ(*pswEntry->value & 1, c.parity) << int(c.value);
        *pswEntry->value = uint8_t(*pswEntry->value ^ 0x01);
        // P is made wrong again first, so this shows that GetPC refreshes it by itself.
        p->GetPC();
        EXPECT_EQ(*pswEntry->value & 1, c.parity) << int(c.value);
    }
}

}  // namespace
