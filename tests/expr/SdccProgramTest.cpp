// C values of SDCC programs, read through their debug files.
#include "tests/expr/SdccProgram.h"
#include "expr/HoverName.h"

namespace {

class ShapesProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.loaded);
        // P1 = checksum, and one instruction on into the endless loop.
        ASSERT_TRUE(program.RunToLine("shapes", 119));
        program.cpu->Execute();
    }
    SdccProgram program{"shapes/shapes"};
};

TEST_F(ShapesProgram, GlobalsOfEverySpaceReadLeastSignificantByteFirst)
{
    struct Case {
        const char* expression;
        int format;
        const char* text;
    } cases[] = {
        {"checksum", WF_HEX, "0x0138"},
        {"d_char", WF_DECIMAL, "-5"},
        {"d_int", WF_HEX, "0x1234"},
        {"d_long", WF_DECIMAL, "+100000"},
        {"d_float", WF_HEX, "1.5"},
        {"i_char", WF_HEX, "0x41"},
        {"i_int", WF_DECIMAL, "-2"},
        {"x_char", WF_HEX, "0x7E"},
        {"x_int", WF_HEX, "0xBEEF"},
        {"x_long", WF_HEX, "0x12345678"},
        {"x_float", WF_HEX, "-0.25"},
        {"p_char", WF_HEX, "0x5A"},
        {"p_int", WF_DECIMAL, "+4660"},
        {"c_char", WF_HEX, "0xC3"},
        {"c_int", WF_HEX, "0x0102"},
        {"flag", WF_HEX, "TRUE"},
        {"ready", WF_HEX, "TRUE"},
        {"shape_count", WF_DECIMAL, "3"},
        // Special function registers and their bits, by their C names.
        {"P1", WF_HEX, "0x38"},
        {"EA", WF_HEX, "FALSE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program.Text(c.expression, c.format), c.text) << c.expression;
}

TEST_F(ShapesProgram, StructuresArraysAndTwoDimensions)
{
    ExprValue v;
    ASSERT_TRUE(program.Evaluate("shapes[1].origin.y", v));
    EXPECT_EQ(int16_t(v.value), 300);
    EXPECT_EQ(program.Text("shapes[1].origin.y", WF_DECIMAL), "+300");
    EXPECT_EQ(program.Text("shapes[2].origin.x", WF_DECIMAL), "-16");
    EXPECT_EQ(program.Text("shapes[0].area", WF_DECIMAL), "10");
    EXPECT_EQ(program.Text("shapes[1]"), "XD:{0x000F}");
    EXPECT_EQ(program.Text("shapes[0].next->kind"), "0x02");
    EXPECT_EQ(program.Text("shapes[0].next->next->origin.x", WF_DECIMAL), "-16");
    EXPECT_EQ(program.Text("grid[2][3]", WF_DECIMAL), "+23");
    EXPECT_EQ(program.Text("grid[1]"), "XD:{0x002D}");
    EXPECT_EQ(program.Text("sizeof(shapes)", WF_DECIMAL), "30");
    EXPECT_EQ(program.Text("banner[1]"), "0x48");
}

TEST_F(ShapesProgram, PointersOfEveryKindShowTheirSpaceAndDereferenceIntoIt)
{
    struct Case {
        const char* expression;
        const char* text;
    } cases[] = {
        {"g_to_code", "->CD:0x0314"},  {"*g_to_code", "0x53"},  // 'S' of "SHAPES", read from code memory
        {"g_to_data", "->D: 0x21"},    {"*g_to_data", "0xFB"},
        {"g_to_idata", "->D: 0x0B"},   {"*g_to_idata", "0x41"},
        {"g_to_xdata", "->XD:0x003D"}, {"*g_to_xdata", "0x7E"},
        {"g_to_pdata", "->PD:0x01"},   {"*g_to_pdata", "0x5A"},
        {"x_ptr", "->XD:0x003E"},      {"*x_ptr", "0xBEEF"},
        {"c_ptr", "->CD:0x0311"},      {"*c_ptr", "0xC3"},
        {"d_ptr", "->D: 0x22"},        {"*d_ptr", "0x34"},  // the low byte of d_int comes first
        {"i_ptr", "->ID:0x0C"},        {"*i_ptr", "0xFFFE"},
        {"p_ptr", "->PD:0x01"},        {"shape_ptr->origin.y", "0x012C"},
        {"g_shape_ptr->kind", "0x04"}, {"area_fn", "->CD:0x02BD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program.Text(c.expression), c.text) << c.expression;
}

TEST_F(ShapesProgram, ArithmeticIsNotCutToTheLeftOperandsWidth)
{
    // Both promote to int, and the result is an int.
    EXPECT_EQ(program.Text("i_char+0x100"), "0x0141");
    EXPECT_EQ(program.Text("shape_count*100", WF_DECIMAL), "+300");
    // Signed operands widen with their sign, as C promotes them.
    EXPECT_EQ(program.Text("d_char*2", WF_DECIMAL), "-10");
    EXPECT_EQ(program.Text("i_int<0", WF_HEX), "TRUE");
}

TEST_F(ShapesProgram, CastsAsACProgrammerTypesThem)
{
    struct Case {
        const char* expression;
        int format;
        const char* text;
    } cases[] = {
        {"(unsigned int)d_long", WF_HEX, "0x86A0"},
        {"(int)d_long", WF_DECIMAL, "-31072"},
        {"(unsigned long)d_int", WF_HEX, "0x00001234"},
        {"(long) d_char", WF_DECIMAL, "-5"},
        {"(int)d_float", WF_DECIMAL, "+1"},
        {"(float)d_int", WF_HEX, "4660"},
        {"(unsigned char)(i_char+0x100)", WF_HEX, "0x41"},
        {"(char)0x141", WF_HEX, "0x41"},  // SDCC's plain char is unsigned
        {"*(unsigned int __xdata *)0x3E", WF_HEX, "0xBEEF"},
        {"*(unsigned int xdata*)0x3E", WF_HEX, "0xBEEF"},
        {"*(__data unsigned char *)0x2C", WF_HEX, "0x03"},
        {"(unsigned int __xdata *)0x10", WF_HEX, "->XD:0x0010"},
        {"((struct shape __xdata *)0x000F)->origin.y", WF_DECIMAL, "+300"},
        {"((struct shape __xdata *)0x0005)->area", WF_HEX, "0x000A"},
        {"((struct shape *)&shapes[2])->kind", WF_HEX, "0x04"},
        {"(char *)banner", WF_HEX, "->CD:0x0314"},
        {"*(char *)banner", WF_HEX, "0x53"},
        {"*(char *)0x800315", WF_HEX, "0x48"},  // a generic pointer's number carries its tag
        {"(shape_count)", WF_HEX, "0x03"},      // a name in parentheses is no cast
        {"(struct nosuch *)0", WF_HEX, "illegal expression"},
        {"(struct shape)shapes[0]", WF_HEX, "illegal expression"},
        {"(int)shapes", WF_HEX, "0x0005"},  // the array stands for its address
        {"(unsigned signed)1", WF_HEX, "illegal expression"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program.Text(c.expression, c.format), c.text) << c.expression;
    // A cast value has no place of its own; what it points at has.
    EXPECT_FALSE(program.Write("(int)d_int", "1"));
    ASSERT_TRUE(program.Write("*(unsigned int __xdata *)0x3E", "0x0102"));
    EXPECT_EQ(program.Text("x_int"), "0x0102");
}

TEST_F(ShapesProgram, EditsWriteLeastSignificantByteFirst)
{
    ASSERT_TRUE(program.Write("d_int", "0x1122"));
    EXPECT_EQ(program.Byte(0x22, MS_DATA), 0x22);
    EXPECT_EQ(program.Byte(0x23, MS_DATA), 0x11);
    EXPECT_EQ(program.Text("d_int"), "0x1122");
    ASSERT_TRUE(program.Write("x_ptr", "0x0040"));
    EXPECT_EQ(program.Text("*x_ptr"), "0x5678");
    ASSERT_TRUE(program.Write("g_to_xdata", "0x003E"));
    EXPECT_EQ(program.Text("g_to_xdata"), "->XD:0x003E");
    // A computed value has no place to be written to.
    EXPECT_FALSE(program.Write("d_int+1", "5"));
}

TEST_F(ShapesProgram, FileStaticsOfTwoModulesStayApart)
{
    EXPECT_EQ(program.Text("counter"), "0x03");  // main is in shapes
    EXPECT_EQ(program.Text("shapes:counter"), "0x03");
    EXPECT_EQ(program.Text("geometry:counter"), "0x23");
    // A function's static and locals only through its name while elsewhere.
    EXPECT_EQ(program.Text("calls"), "illegal expression");
    EXPECT_EQ(program.Text("shapes:sum_areas:calls"), "0x0001");
    EXPECT_EQ(program.Text("sum_areas:calls"), "0x0001");
    EXPECT_EQ(program.Text("x"), "illegal expression");
}

TEST_F(ShapesProgram, HoverNamesKeepTheirCase)
{
    ModuleInfo* shapes = nullptr;
    ASSERT_NE(program.db.ModuleIndexByName("shapes", &shapes), -1);
    const std::string line = "    shape_count++; counter = P1;";
    EXPECT_EQ(HoverWordAt(line, 7, shapes), "shape_count");
    EXPECT_EQ(HoverWordAt(line, 3, shapes), "");
    ModuleInfo objectModule;  // a module of an object file without C names
    EXPECT_EQ(HoverWordAt(line, 7, &objectModule), "shape");
    EXPECT_EQ(HoverLookupName(program.db, program.cpu, shapes, "shape_count"), "shape_count");
    EXPECT_EQ(HoverLookupName(program.db, program.cpu, shapes, "shapes:counter"), "shapes:counter");
    EXPECT_EQ(HoverLookupName(program.db, program.cpu, shapes, "acc"), "ACC");  // a register name
    EXPECT_EQ(HoverLookupName(program.db, program.cpu, shapes, "Shape_Count"), "");
    EXPECT_EQ(HoverLookupName(program.db, program.cpu, &objectModule, "shape_count"), "");
}

TEST(SdccProgramScopes, LocalsAndRegistersWhileTheirFunctionRuns)
{
    SdccProgram program("shapes/shapes");
    ASSERT_TRUE(program.RunToLine("geometry", 20));  // return w * kind, first shape
    EXPECT_EQ(program.Text("w", WF_DECIMAL), "10");
    EXPECT_EQ(program.Text("s"), "->XD:0x0005");
    EXPECT_EQ(program.Text("s->origin.y", WF_DECIMAL), "+20");
    EXPECT_EQ(program.Text("counter"), "0x21");  // geometry's own
    EXPECT_EQ(program.Text("&w"), "illegal expression");
    // Edited in its registers, least significant first.
    ASSERT_TRUE(program.Write("w", "0x0203"));
    EXPECT_EQ(program.Text("w"), "0x0203");
    EXPECT_EQ(program.Byte(0x02, MS_DATA), 0x03);
    EXPECT_EQ(program.Byte(0x03, MS_DATA), 0x02);
    ASSERT_TRUE(program.RunToLine("geometry", 20));
    EXPECT_EQ(program.Text("w", WF_DECIMAL), "100");
}

TEST(SdccProgramScopes, RegisterLocalsReadTheBankInForce)
{
    SdccProgram program("reentrant/reentrant");
    ASSERT_TRUE(program.loaded);
    for (unsigned tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(program.RunToLine("reentrant", 28)) << tick;  // isr_sum += step, using bank 1
        EXPECT_EQ(program.Byte(0xD0, MS_DATA) & 0x18, 0x08);
        EXPECT_EQ(program.Text("step", WF_DECIMAL), std::to_string(tick * 3 + 1));
        EXPECT_EQ(program.Text("ticks", WF_DECIMAL), std::to_string(tick));
    }
}

TEST(SdccProgramScopes, ReentrantLocalsAreReadFromTheirFrame)
{
    SdccProgram program("reentrant/reentrant");
    ASSERT_TRUE(program.loaded);
    EXPECT_EQ(program.db.framePointerAddress, 0x18);
    ASSERT_TRUE(program.RunToLine("reentrant", 17));  // the deepest call
    EXPECT_EQ(program.Text("n", WF_DECIMAL), "1");
    // On the way back up each frame holds the value of the call below it.
    const char* below[] = {"1", "2", "6", "24", "120"};
    for (const char* expected : below) {
        ASSERT_TRUE(program.RunToLine("reentrant", 21));
        EXPECT_EQ(program.Text("below", WF_DECIMAL), expected);
    }
    ASSERT_TRUE(program.RunToLine("reentrant", 43));
    EXPECT_EQ(program.Text("result", WF_DECIMAL), "720");
}

// Built with --xstack: the parameter and the local of each call are read
// from its frame on the external stack (xstack.map: _bpx at 09H).
TEST(SdccProgramScopes, ExternalStackLocalsAreReadFromTheirFrame)
{
    SdccProgram program("xstack/xstack");
    ASSERT_TRUE(program.loaded);
    EXPECT_EQ(program.db.externalFramePointerAddress, 0x09);
    EXPECT_EQ(program.db.framePointerAddress, -1);
    // return n + below: the deepest call first, then each caller with the
    // sum of the calls below it.
    for (const char* below : {"+0", "+0", "+1", "+3", "+6", "+10"}) {
        ASSERT_TRUE(program.RunToLine("xstack", 13)) << below;
        EXPECT_EQ(program.Text("below", WF_DECIMAL), below);
        EXPECT_EQ(program.Text("step", WF_DECIMAL), "1") << below;
    }
    // Edited in its frame, least significant byte first.
    ASSERT_TRUE(program.Write("below", "0x0203"));
    EXPECT_EQ(program.Text("below"), "0x0203");
    const uint8_t frame = program.Byte(0x09, MS_DATA);
    EXPECT_EQ(program.Byte(frame, MS_PDATA), 0x03);
    EXPECT_EQ(program.Byte(uint8_t(frame + 1), MS_PDATA), 0x02);
}

}  // namespace
