// The rows of the listings and the hover texts, built without widgets over a
// module made for the case and the real controller's code memory.
#include <gtest/gtest.h>

#include "app/ProcessorBinding.h"
#include "debuginfo/DebugDatabase.h"
#include "views/HoverText.h"
#include "views/ListingRows.h"

namespace {

class QuietMessages : public AppMessages {
public:
    BoxAnswer ShowMessage(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        return BoxAnswer::Ok;
    }
};

class ListingRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binding.LoadProcessorLibrary(PLUGIN_PATH));
        cpu = binding.Processor();
        cpu->Init(0, 0);
        // NOPs (1 byte) everywhere, one LJMP (3 bytes) at 0x0104.
        const uint8_t code[] = {0x02, 0x01, 0x00};
        cpu->LoadCode(0x0104, code, 3, MS_CODE);
        db.SetProcessor(cpu);
        module = db.AddModule("demo", "");
        db.AddProcedure(module, "work", 0x0100, 0x010F, nullptr);
        db.AddProcedure(module, "CONST", 0x0200, 0x0203, nullptr);
        db.AddSymbol(0x0100, "work", SK_PUBLIC, MS_CODE, module->index, nullptr, TypeRef());
    }
    void TearDown() override
    {
        const uint8_t zero[3] = {0, 0, 0};
        cpu->LoadCode(0x0104, zero, 3, MS_CODE);
    }
    void Line(uint32_t line, uint32_t address) { db.AddLineRecord(address, line, module->index); }

    QuietMessages messages;
    ProcessorBinding binding{messages};
    CProcessor* cpu = nullptr;
    DebugDatabase db;
    ModuleInfo* module = nullptr;
    ListingRows rows;
};

TEST_F(ListingRowsTest, HllRowsKindsAndTheLastOfLinesSharingAnAddress)
{
    Line(2, 0x0100);
    Line(3, 0x0102);
    Line(4, 0x0102);  // lines 3 and 4 share an address: only 4 is a code row
    Line(5, 0x0104);
    rows.BuildSourceRows({"/* head", "a();", "b(", ");", "c();", "}"}, *module);
    ASSERT_EQ(rows.Count(), 6);
    EXPECT_EQ(rows.At(0).kind, LRK_TEXT);
    EXPECT_EQ(rows.At(0).flags, LLF_COMMENT_OPEN);
    EXPECT_EQ(rows.At(1).kind, LRK_CODE);
    EXPECT_EQ(rows.At(1).flags, LLF_COMMENT_OPEN | LLF_CODE_ROW);  // the comment is still open
    EXPECT_EQ(rows.At(2).flags & LLF_CODE_ROW, 0);
    EXPECT_EQ(rows.At(3).flags & LLF_CODE_ROW, LLF_CODE_ROW);
    EXPECT_EQ(rows.At(5).address, 0u);
    // A line's address finds its code row; an address inside a line finds
    // the row with the greatest address below it.
    EXPECT_EQ(rows.LocateAddress(0x0102), 3);
    EXPECT_EQ(rows.LocateAddress(0x0103), 3);
    EXPECT_EQ(rows.LocateAddress(0x00FF), -1);
    // F9 on a line without code goes on to the next code row.
    bool moved = false;
    EXPECT_EQ(rows.CodePointRow(2, &moved), 3);
    EXPECT_TRUE(moved);
    EXPECT_EQ(rows.CodePointRow(5), -1);
}

TEST_F(ListingRowsTest, MixRowsDisassemblyUnderTheLinesAndTheTail)
{
    Line(1, 0x0100);
    Line(2, 0x0102);
    Line(3, 0x0102);  // line 2 becomes a text row with line 3's address
    Line(4, 0x0104);
    rows.BuildMixedRows({"a", "b", "c", "d", "}"}, *module, *cpu, db);
    std::vector<std::pair<int, uint32_t>> shape;
    for (const ListingRow& r : rows.Rows())
        shape.emplace_back(r.kind, r.address);
    const std::vector<std::pair<int, uint32_t>> expected = {
        {LRK_CODE, 0x0100},        {LRK_DISASSEMBLY, 0x0100},
        {LRK_DISASSEMBLY, 0x0101}, {LRK_TEXT, 0x0102},
        {LRK_CODE, 0x0102},        {LRK_DISASSEMBLY, 0x0102},
        {LRK_DISASSEMBLY, 0x0103}, {LRK_CODE, 0x0104},
        {LRK_DISASSEMBLY, 0x0104},  // the last line: one instruction, then the tail
        {LRK_DISASSEMBLY, 0x0107}, {LRK_DISASSEMBLY, 0x0108},
        {LRK_DISASSEMBLY, 0x0109}, {LRK_DISASSEMBLY, 0x010A},
        {LRK_DISASSEMBLY, 0x010B}, {LRK_DISASSEMBLY, 0x010C},
        {LRK_DISASSEMBLY, 0x010D}, {LRK_DISASSEMBLY, 0x010E},
        {LRK_DISASSEMBLY, 0x010F}, {LRK_TEXT, 0},
    };
    EXPECT_EQ(shape, expected);
    EXPECT_EQ(rows.At(4).label, "L3:");
    EXPECT_EQ(rows.At(4).flags, LLF_CODE_ROW | LLF_SOURCE_ROW);
    EXPECT_EQ(rows.At(3).flags, LLF_SOURCE_ROW);
    EXPECT_EQ(rows.At(1).flags, LLF_CODE_ROW);
    EXPECT_EQ(rows.At(1).label, "    0100");
    EXPECT_EQ(rows.At(8).text.substr(0, 4), "ljmp") << rows.At(8).text;
    // The program counter shows on disassembly rows only; F9 on a source
    // row acts on the line's first instruction, on the next line's when the
    // line has none.
    EXPECT_EQ(rows.LocateAddress(0x0102), 5);
    bool moved = true;
    EXPECT_EQ(rows.CodePointRow(4, &moved), 5);
    EXPECT_FALSE(moved);
    EXPECT_EQ(rows.CodePointRow(3, &moved), 5);
    EXPECT_TRUE(moved);
    EXPECT_EQ(rows.CodePointRow(5), 5);
    EXPECT_EQ(rows.CodePointRow(rows.Count() - 1), -1);
}

// A line with a second address range (a for statement's increment after the
// body) shows that code under itself, not under the line before it.
TEST_F(ListingRowsTest, MixRowsShowEveryRangeUnderItsLine)
{
    Line(1, 0x0100);
    Line(2, 0x0102);
    Line(1, 0x0107);
    Line(3, 0x0108);
    rows.BuildMixedRows({"a", "b", "c", "}"}, *module, *cpu, db);
    std::vector<std::pair<int, uint32_t>> shape;
    for (const ListingRow& r : rows.Rows())
        shape.emplace_back(r.kind, r.address);
    std::vector<std::pair<int, uint32_t>> expected = {
        {LRK_CODE, 0x0100},        {LRK_DISASSEMBLY, 0x0100}, {LRK_DISASSEMBLY, 0x0101},
        {LRK_DISASSEMBLY, 0x0107}, {LRK_CODE, 0x0102},        {LRK_DISASSEMBLY, 0x0102},
        {LRK_DISASSEMBLY, 0x0103}, {LRK_DISASSEMBLY, 0x0104}, {LRK_CODE, 0x0108},
    };
    for (uint32_t a = 0x0108; a <= 0x010F; ++a)
        expected.emplace_back(LRK_DISASSEMBLY, a);
    expected.emplace_back(LRK_TEXT, 0);
    EXPECT_EQ(shape, expected);
}

TEST_F(ListingRowsTest, AsmRowsSkipConstBlocksAndShowBytes)
{
    rows.BuildAsmRows(*module, *cpu, db);
    ASSERT_EQ(rows.Count(), 14);  // 0x100..0x10F with one 3-byte instruction
    EXPECT_EQ(rows.At(4).address, 0x0104u);
    EXPECT_EQ(rows.At(4).bytes, "02 01 00 ");
    EXPECT_EQ(rows.At(0).label, "work");
    EXPECT_EQ(rows.At(1).label, "    0101");
    EXPECT_EQ(rows.LocateAddress(0x0105), 5);  // the first row not below
    // A breakpoint's bytes are read as the program's, not as the break.
    cpu->SetCodePoint(0x0104, CPF_BREAK, MS_CODE);
    rows.BuildAsmRows(*module, *cpu, db);
    EXPECT_EQ(rows.At(4).bytes, "02 01 00 ");
    cpu->ClearCodePoint(0x0104, MS_CODE);

    ModuleInfo* constants = db.AddModule("tables", "");
    db.AddProcedure(constants, "CONST", 0x0300, 0x0310, nullptr);
    rows.BuildAsmRows(*constants, *cpu, db);
    EXPECT_EQ(rows.Count(), 0);
}

TEST(ListingTextTest, CommentStateAndPieces)
{
    struct Case {
        uint16_t state;
        const char* line;
        uint16_t next;
    };
    const Case cases[] = {
        {0, "int a; /* open", 1}, {0, "/* closed */", 0}, {0, "/** doc", 0},         {0, "x = 1;", 0},
        {1, "still inside", 1},   {1, "end */ x;", 0},    {1, "end */ /* again", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextCommentState(c.state, c.line), c.next) << c.line;

    const std::string line = "a = 1; /* one */ b; // rest";
    std::vector<std::pair<std::string, bool>> pieces;
    for (const TextPiece& p : CommentPieces(line, false))
        pieces.emplace_back(line.substr(p.start, p.length), p.comment);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"a = 1; ", false}, {"/* one */", true}, {" b; ", false}, {"// rest", true}};
    EXPECT_EQ(pieces, expected);
    const std::vector<TextPiece> inside = CommentPieces("tail */ x", true);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_TRUE(inside[0].comment);
    EXPECT_EQ(inside[0].length, 7u);
}

TEST(ListingTextTest, WordsEndAtTheUnderscoreUnlessTheModuleKeepsCNames)
{
    size_t start = 0;
    ModuleInfo upperCase;
    EXPECT_EQ(WordAt("x = my_var;", 5, &upperCase, &start), "my");
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(WordAt("x = my_var;", 7, &upperCase, &start), "var");
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(WordAt("x = my_var;", 1, &upperCase), "");
    ModuleInfo c;
    c.extendedDebug = 1;
    EXPECT_EQ(WordAt("x = my_var;", 8, &c, &start), "my_var");
    EXPECT_EQ(start, 4u);
}

}  // namespace
