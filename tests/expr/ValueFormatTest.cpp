#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "debuginfo/DebugDatabase.h"
#include "expr/ValueFormat.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/TypedProgram.h"

namespace {

class Values : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpu = FreshPluginProcessor();
        ASSERT_TRUE(LoadTypedProgram(db, cpu));
    }
    std::string Text(const std::string& expression, int format, int width = 100)
    {
        ExpressionContext c(expression, db, cpu);
        if (EvaluateExpression(c) != 0)
            return "illegal";
        std::string out;
        FormatValue(out, c, width, format);
        return out;
    }
    bool Write(const std::string& expression, const std::string& text)
    {
        ExpressionContext c(expression, db, cpu);
        if (EvaluateExpression(c) != 0)
            return false;
        return WriteValueText(c, text);
    }
    uint32_t Byte(uint32_t address, int space)
    {
        uint32_t b = 0;
        cpu->Read(address, &b, space);
        return b;
    }
    CProcessor* cpu = nullptr;
    DebugDatabase db;
};

struct FormatCase {
    const char* expression;
    const char* decimal;
    const char* hexadecimal;
    const char* binary;
};

TEST_F(Values, TextsOfEveryKind)
{
    const FormatCase cases[] = {
        {"c", "65", "0x41", "01000001B"},
        // A signed char shows the character it is, never memory after it.
        {"name[0]", "+79", "0x4F 'O'", "01001111B"},
        {"r.in.c", "-2", "0xFE", "11111110B"},
        {"~name[0]", "-80", "0xFFB0", "1111111110110000B"},  // promoted to int first
        {"i", "+4660", "0x1234", "0001001000110100B"},
        {"lbl", "261", "0x0105", "0000000100000101B"},
        {"l", "4294967280", "0xFFFFFFF0", "11111111111111111111111111110000B"},
        {"0-2", "-2", "0xFFFE", "1111111111111110B"},  // an int, as C computes it
        {"1", "1", "0x01", "00000001B"},               // a constant alone: by magnitude
        {"0x1234", "4660", "0x1234", "0001001000110100B"},
        {"0x12345", "74565", "0x00012345", "00000000000000010010001101000101B"},
        {"fl", "2.5", "2.5", "2.5"},
        {"fl*1000000", "2.5E+06", "2.5E+06", "2.5E+06"},
        {"flag", "TRUE", "TRUE", "TRUE"},
        {"3>5", "FALSE", "FALSE", "FALSE"},
        {"r.on", "TRUE", "TRUE", "TRUE"},
        {"r.flags", "5", "0x05", "0101B"},
        {"&c", "D: {0x30}", "D: {0x30}", "D: {0x30}"},
        {"&i", "XD:{0x0100}", "XD:{0x0100}", "XD:{0x0100}"},
        {"&lbl", "CD:{0x0105}", "CD:{0x0105}", "CD:{0x0105}"},
        {"r", "D: {0x40}", "D: {0x40}", "D: {0x40}"},
        {"a", "XD:{0x0040}", "XD:{0x0040}", "XD:{0x0040}"},
        {"name", "D: {0x34} \"OK\"", "D: {0x34} \"OK\"", "D: {0x34} \"OK\""},  // a char array's text
        {"a[2]", "XD:{0x0050}", "XD:{0x0050}", "XD:{0x0050}"},
        {"p", "->D: 0x40", "->D: 0x40", "->D: 0x40"},
        {"xp", "->XD:0x0100", "->XD:0x0100", "->XD:0x0100"},
        {"r.next", "->D: 0x50", "->D: 0x50", "->D: 0x50"},
        {"gp", "->D: 0x30", "->D: 0x30", "->D: 0x30"},
        {"&p", "D: {0x38}", "D: {0x38}", "D: {0x38}"},
    };
    for (const FormatCase& k : cases) {
        EXPECT_EQ(Text(k.expression, WF_DECIMAL), k.decimal) << k.expression;
        EXPECT_EQ(Text(k.expression, WF_HEX), k.hexadecimal) << k.expression;
        EXPECT_EQ(Text(k.expression, WF_BINARY), k.binary) << k.expression;
    }
}

TEST_F(Values, CharArrayTextStopsAtTheWidth)
{
    // Bytes that do not print are escaped; a long text is cut with "...".
    for (uint32_t k = 0; k < 100; ++k)
        PutBytes(cpu, 0x400 + k, {'x'}, MS_XDATA);
    PutBytes(cpu, 0x400, {'a', 0xE9, '"'}, MS_XDATA);
    CTypdesc* array = db.CreateTypdesc(TK_ARRAY);
    array->count = 100;
    array->size = 1;
    array->type = TypeRef::Basic(2);
    db.AddSymbol(0x400, "text", SK_PUBLIC, MS_XDATA, 1, nullptr, TypeRef::Of(array));
    const std::string wide = Text("text", WF_HEX, 200);
    EXPECT_EQ(wide.substr(0, 22), "XD:{0x0400} \"a\\xE9\\\"xx");
    EXPECT_EQ(wide.substr(wide.size() - 4), "x...");
    EXPECT_LE(wide.size(), 80u);  // widths above 128 count as 80
    EXPECT_GT(Text("text", WF_HEX, 100).size(), wide.size());
    EXPECT_EQ(Text("text", WF_HEX | WF_PLAIN, 200), "XD:{0x0400}");
}

TEST_F(Values, WritesFollowTheType)
{
    EXPECT_TRUE(Write("c", "0x55"));
    EXPECT_EQ(Byte(0x30, MS_DATA), 0x55u);
    EXPECT_TRUE(Write("c", "66"));
    EXPECT_EQ(Byte(0x30, MS_DATA), 66u);
    EXPECT_TRUE(Write("c", "00001111B"));
    EXPECT_EQ(Byte(0x30, MS_DATA), 0x0Fu);
    EXPECT_TRUE(Write("c", "-1"));
    EXPECT_EQ(Byte(0x30, MS_DATA), 0xFFu);
    EXPECT_FALSE(Write("c", "zz"));
    EXPECT_FALSE(Write("c", "12x"));
    EXPECT_EQ(Byte(0x30, MS_DATA), 0xFFu);

    EXPECT_TRUE(Write("i", "0xABCD"));  // most significant byte first
    EXPECT_EQ(Byte(0x100, MS_XDATA), 0xABu);
    EXPECT_EQ(Byte(0x101, MS_XDATA), 0xCDu);
    EXPECT_TRUE(Write("l", "-2"));
    EXPECT_EQ(Byte(0x114, MS_XDATA), 0xFFu);
    EXPECT_EQ(Byte(0x117, MS_XDATA), 0xFEu);

    EXPECT_TRUE(Write("fl", "1.25"));
    EXPECT_EQ(Text("fl", WF_HEX), "1.25");  // written in the order floats are read
    EXPECT_FALSE(Write("fl", "abc"));
    EXPECT_EQ(Text("fl", WF_HEX), "1.25");

    EXPECT_FALSE(Write("&c", "1"));
    EXPECT_FALSE(Write("~c", "1"));
    EXPECT_FALSE(Write("r", "1"));
    EXPECT_FALSE(Write("lbl", "1"));
}

TEST_F(Values, BitsAndBitFieldsTakeTruthTexts)
{
    EXPECT_TRUE(Write("flag", "FALSE"));
    EXPECT_EQ(Byte(0x21, MS_DATA), 0x00u);
    EXPECT_TRUE(Write("flag", " true "));
    EXPECT_EQ(Byte(0x21, MS_DATA), 0x08u);
    EXPECT_FALSE(Write("flag", "yes"));
    EXPECT_TRUE(Write("flag", "0"));
    EXPECT_EQ(Byte(0x21, MS_DATA), 0x00u);
    EXPECT_FALSE(Write("flag", "2"));
    EXPECT_EQ(Byte(0x21, MS_DATA), 0x00u);

    // flags : 4 at bit 2 and on : 1 at bit 6 share the byte at 0x47 (0x54).
    EXPECT_TRUE(Write("r.flags", "3"));
    EXPECT_EQ(Byte(0x47, MS_DATA), 0x4Cu);
    EXPECT_FALSE(Write("r.flags", "0x1F"));  // wider than the field: refused
    EXPECT_EQ(Byte(0x47, MS_DATA), 0x4Cu);
    EXPECT_TRUE(Write("r.on", "FALSE"));
    EXPECT_EQ(Byte(0x47, MS_DATA), 0x0Cu);
    EXPECT_FALSE(Write("r.on", "5"));
    EXPECT_EQ(Text("r.flags", WF_HEX), "0x03");
}

TEST_F(Values, PointerWritesLeaveTheMemoryTypeByte)
{
    EXPECT_TRUE(Write("xp", "0x0200"));
    EXPECT_EQ(Byte(0x3A, MS_DATA), 0x02u);
    EXPECT_EQ(Byte(0x3B, MS_DATA), 0x00u);
    EXPECT_TRUE(Write("p", "0x50"));
    EXPECT_EQ(Byte(0x38, MS_DATA), 0x50u);
    EXPECT_TRUE(Write("r.next", "0x51"));
    EXPECT_EQ(Byte(0x42, MS_DATA), 4u);
    EXPECT_EQ(Byte(0x43, MS_DATA), 0u);
    EXPECT_EQ(Byte(0x44, MS_DATA), 0x51u);
    EXPECT_TRUE(Write("gp", "0x31"));
    EXPECT_EQ(Byte(0x5A, MS_DATA), 0u);
    EXPECT_EQ(Byte(0x5C, MS_DATA), 0x31u);
    EXPECT_EQ(Text("gp", WF_HEX), "->D: 0x31");
}

TEST(NumberTexts, Forms)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0x1F", true, 0x1F},
        {"31", true, 31},
        {"+31", true, 31},
        {"-1", true, 0xFFFFFFFF},
        {"101B", true, 5},
        {"0x", false, 0},
        {"", false, 0},
        {"12B", false, 0},
        {"1.5", false, 0},
        {"99999999999", false, 0},
        {"0x123456789", false, 0},
    };
    for (const Case& k : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ParseNumberText(k.text, v), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(v, k.value) << k.text;
        }
    }
}

}  // namespace
