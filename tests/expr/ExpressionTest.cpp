#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/TypedProgram.h"

namespace {

class Expressions : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpu = FreshPluginProcessor();
        ASSERT_TRUE(LoadTypedProgram(db, cpu));
        cpu->SetPC(0x100);
    }
    int Eval(const std::string& text, ExprValue* out = nullptr)
    {
        ExpressionContext c(text, db, cpu);
        int result = EvaluateExpression(c);
        if (out != nullptr)
            *out = c.value;
        return result;
    }
    CProcessor* cpu = nullptr;
    DebugDatabase db;
};

// Type column: a basic code, or the descriptor kind.
int TypeCode(const ExprValue& v)
{
    return v.type.IsDescriptor() ? v.type.Descriptor()->kind : v.type.BasicCode();
}

struct ValueCase {
    const char* text;
    int type;
    uint32_t value;
    int space;         // -1: not checked
    int64_t location;  // -1: not checked
};

TEST_F(Expressions, OperandsAndPathsReadTheProcessorsMemory)
{
    const ValueCase cases[] = {
        {"c", 3, 0x41, 2, 0x30},
        {"&c", 3, 0x30, 2, -1},
        {"i", 4, 0x1234, 1, 0x100},  // most significant byte first
        {"flag", 1, 1, 4, 0x0B},     // bit 3 of DATA 0x21
        {"r.v", 4, 0x1234, 2, 0x40},
        {"r.in.c", 2, 0xFE, 2, 0x45},
        {"r.in.d", 3, 7, 2, 0x46},
        {"r.flags", TK_BITFIELD, 5, 2, 0x47},
        {"r.on", TK_BITFIELD, 1, 2, 0x47},
        {"r.next->d", 3, 0x22, 2, 0x51},  // through a 3-byte pointer into DATA
        {"p->v", 4, 0x1234, 2, 0x40},
        {"p->next->c", 2, 0x21, 2, 0x50},
        {"(p)->in.d", 3, 7, 2, 0x46},
        {"r", TK_STRUCT, 0x40, 2, 0x40},
        {"r.in", TK_STRUCT, 0x45, 2, 0x45},
        {"p", TK_SPACED_POINTER, 0x40, 2, 0x38},
        {"&p", TK_SPACED_POINTER, 0x38, 2, -1},
        {"*xp", 4, 0x1234, 1, 0x100},
        {"*(xp)", 4, 0x1234, 1, 0x100},
        {"**pp", 4, 0x1234, 1, 0x100},
        {"*gp", 3, 0x41, 2, 0x30},          // encoded memory type 0 is DATA
        {"a[1]", TK_ARRAY, 0x48, 1, 0x48},  // second row of four ints
        {"a[1][2]", 4, 0x0102, 1, 0x4C},
        {"a[2][3]", 4, 0x0203, 1, 0x56},
        {"a[0x1][1+1]", 4, 0x0102, 1, 0x4C},
        {"name[1]", 2, 'K', 2, 0x35},
        {"big[0x12B]", 3, 0x2B, 1, 0x52B},
        {"&r.in.d", 3, 0x46, 2, -1},
        {"&a[1][2]", 4, 0x4C, 1, -1},
        {"xp+1", TK_SPACED_POINTER, 0x102, -1, -1},  // int pointer: 2 bytes per step
        {"q+1", TK_SPACED_POINTER, 0x66, -1, -1},    // pointer to int[3]: 6 bytes
        {"xp-1", TK_SPACED_POINTER, 0xFE, -1, -1},
        {"recs[1].v", 4, 0xBEEF, 1, 0x608},
        {"{0x30,D}", 3, 0x41, 2, 0x30},
        {"{0x30,d}", 3, 0x41, 2, 0x30},
        {"{0x100,X}", 3, 0x12, 1, 0x100},
        {"{0x100,x}+1", 3, 0x12, 1, 0x100},  // the rest after the letter is ignored
        {"{0x0,C}", 3, 0xFF, 0, 0},          // any other letter is CODE
        {"sizeof(r)", 0, 8, -1, -1},
        {"sizeofr", 0, 8, -1, -1},  // "sizeof r" once spaces are gone
        {"sIZEOF(a)", 0, 24, -1, -1},
        {"sizeof(p)", 0, 1, -1, -1},
        {"sizeof(gp)", 0, 3, -1, -1},
        {"sizeof(recs)+1", 5, 25, -1, -1},  // sizeof is an unsigned int
        {"sizeof(r.in)", 0, 2, -1, -1},
        {"count", 3, 5, 2, 0x70},       // two of that name: the first registered
        {"prog:count", 3, 9, 2, 0x71},  // the latest in the module
        {"prog:main:count", 3, 5, 2, 0x70},
        {"prog:other:count", 3, 9, 2, 0x71},
        {"other:count", 3, 9, 2, 0x71},  // procedure of the PC's module
        {"MAIN:count", 3, 3, 2, 0x72},   // module with a procedure of its name
        {"lbl", 10, 0x105, 0, 0x105},    // a code label is its address
        {"c+1", 4, 0x42, -1, -1},        // promoted to int
        {"c == 0x41", 1, 1, -1, -1},
        {"l > 1", 1, 1, -1, -1},  // unsigned long stays unsigned
        {"l/16", 7, 0x0FFFFFFF, -1, -1},
        {"~c", 4, 0xFFBE, -1, -1},  // promoted first: -66
    };
    PutBytes(cpu, 0x608, {0xBE, 0xEF}, MS_XDATA);
    for (const ValueCase& k : cases) {
        ExprValue v;
        ASSERT_EQ(Eval(k.text, &v), 0) << k.text;
        EXPECT_EQ(TypeCode(v), k.type) << k.text;
        EXPECT_EQ(v.value, k.value) << k.text;
        if (k.space >= 0) {
            EXPECT_EQ(v.TargetSpace(), k.space) << k.text;
        }
        if (k.location >= 0) {
            EXPECT_EQ(v.location, uint32_t(k.location)) << k.text;
        }
    }
}

TEST_F(Expressions, AddressAndPointerSpaces)
{
    ExprValue v;
    ASSERT_EQ(Eval("&c", &v), 0);
    EXPECT_EQ(v.isAddress, 1);
    ASSERT_EQ(Eval("xp", &v), 0);
    // Low half the target's space, high half the pointer variable's own.
    EXPECT_EQ(v.space, MS_DATA << 16 | MS_XDATA);
    EXPECT_EQ(v.OwnSpace(), MS_DATA);
    ASSERT_EQ(Eval("r.next", &v), 0);
    // The processor leaves the memory type it found in the descriptor.
    EXPECT_EQ(v.type.Descriptor()->offset, 4);
    ExpressionContext c("~c", db, cpu);
    ASSERT_EQ(EvaluateExpression(c), 0);
    EXPECT_EQ(c.op, '~');
}

struct ArithmeticCase {
    const char* text;
    int type;
    uint32_t value;
};

TEST_F(Expressions, PrecedenceAndArithmetic)
{
    // Constants are ints (4) when they fit, then longs (6) or unsigned longs
    // (7), and operators compute in C's types with the 8051's sizes.
    const ArithmeticCase cases[] = {
        {"1+2*3", 4, 7},
        {"1 + 2 * 3", 4, 7},
        {"7-2-1", 4, 4},
        {"8%3*2", 4, 2},  // "*" binds tighter than "%"
        {"8/2/2", 4, 2},
        {"(1+2)*3", 4, 9},
        {"2*(3+4)*2", 4, 28},
        {"1<<4", 4, 16},
        {"0-16>>2", 4, 0xFFFC},  // arithmetic shift of the int -16
        {"1<<33", 4, 0},         // beyond the width: shifted out
        {"6&3", 4, 2},
        {"6|3", 4, 7},
        {"6^3", 4, 5},
        {"1+6&3", 4, 3},
        {"3<5", 1, 1},
        {"5>=3", 1, 1},
        {"5<=3", 1, 0},
        {"0-1<1", 1, 1},  // signed
        {"4==4", 1, 1},
        {"4!=4", 1, 0},
        {"2&&0", 1, 0},
        {"2||0", 1, 1},
        {"1||0&&0", 1, 1},
        {"~0x12", 4, 0xFFED},
        {"~0x1234", 4, 0xEDCB},
        {"~0x12345", 6, 0xFFFEDCBA},
        {"~1+1", 4, 0xFFFF},  // "~" binds to its operand, as in C
        {"(~1)+1", 4, 0xFFFF},
        {"0xFFFFFFFF+1", 7, 0},
        {"4294967295", 0, 0xFFFFFFFF},  // a constant alone keeps no type
        {"0-0x80000000/(0-1)", 7, 0},   // (unsigned long)-1 divides to 0
        {"-7/2", 4, 0xFFFD},            // toward zero: -3
        {"-7%2", 4, 0xFFFF},
        {"!0", 1, 1},
        {"'A'+1", 4, 0x42},
        {"'\\n'", 0, 10},
        {"1?2:3", 4, 2},
        {"0 ? 2 : 3", 4, 3},
        {"0?1/0:5", 4, 5},  // the branch left out is not computed
        {"0&&1/0", 1, 0},
        {"40000", 0, 40000},
        {"40000+0", 6, 40000},   // a decimal constant above 32767 is a long
        {"0x9C40+0", 5, 40000},  // a hexadecimal one an unsigned int
        {"010", 0, 8},           // octal
        {"5u-6", 5, 0xFFFF},
        {"5L-6", 6, 0xFFFFFFFF},
        {"60000u+60000u", 5, 54464},  // unsigned int wraps at 16 bits
        {"0-2<60000u", 1, 0},         // the int becomes unsigned
        {"(long)300*300", 6, 90000},
        {"300*300", 4, uint32_t(uint16_t(90000))},
    };
    for (const ArithmeticCase& k : cases) {
        ExprValue v;
        ASSERT_EQ(Eval(k.text, &v), 0) << k.text;
        EXPECT_EQ(TypeCode(v), k.type) << k.text;
        EXPECT_EQ(v.value, k.value) << k.text;
    }
}

struct FloatCase {
    const char* text;
    float value;
};

// Casts on a program whose types come from an object file, read in the
// processor's byte order (most significant byte first).
TEST_F(Expressions, CastsOnAnObjectFileProgram)
{
    const ValueCase cases[] = {
        {"(unsigned char)i", 3, 0x34, -1, -1},
        {"(long)r.in.c", 6, uint32_t(-2), -1, -1},  // widened with its sign
        {"*(int __xdata *)0x0100", 4, 0x1234, MS_XDATA, 0x100},
        {"((struct rec __data *)0x40)->in.d", 3, 7, MS_DATA, 0x46},
        {"((struct inner *)&n)->d", 3, 0x22, -1, 0x51},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        ExprValue v;
        ASSERT_EQ(Eval(c.text, &v), EXPR_OK);
        EXPECT_EQ(TypeCode(v), c.type);
        EXPECT_EQ(v.value, c.value);
        if (c.space != -1) {
            EXPECT_EQ(v.TargetSpace(), c.space);
        }
        if (c.location != -1) {
            EXPECT_EQ(v.location, uint32_t(c.location));
        }
    }
    EXPECT_EQ(Eval("(struct none *)0"), EXPR_ILLEGAL);
}

TEST_F(Expressions, Floats)
{
    const FloatCase cases[] = {
        {"2.5*2", 5.0f}, {".5*4", 2.0f}, {"1.5f", 1.5f},  {"1.5e2", 150.0f}, {"1E+2", 100.0f},
        {"fl", 2.5f},    {"fl*2", 5.0f}, {"3+0.5", 3.5f},  // an integer meets a float: converted, not its bits
        {"fl-1", 1.5f},  {"7/fl", 2.8f},
    };
    for (const FloatCase& k : cases) {
        ExprValue v;
        ASSERT_EQ(Eval(k.text, &v), 0) << k.text;
        EXPECT_EQ(v.type.BasicCode(), 8) << k.text;
        EXPECT_FLOAT_EQ(std::bit_cast<float>(v.value), k.value) << k.text;
    }
    ExprValue v;
    ASSERT_EQ(Eval("fl>2", &v), 0);
    EXPECT_EQ(v.value, 1u);
}

struct FailureCase {
    const char* text;
    int result;
};

TEST_F(Expressions, IllegalAndUnbalanced)
{
    const FailureCase cases[] = {
        {"", -1},
        {"nothere", -1},
        {"Sizeof(c)", -1},  // only a lower-case s starts sizeof
        {"sizeof(nothere)", -1},
        {"c!", -1},
        {"c=1", -1},
        {"&&c", -1},  // no address of an address
        {"&(c+1)", -1},
        {"&5", -1},
        {"1?2", -1},
        {"'ab'", -1},
        {"09", -1},  // no 9 in octal
        {"12abc", -1},
        {"99999999999999999999999999", -1},  // does not fit in 32 bits
        {"0x123456789", -1},
        {"c.v", -1},   // "." on a non-structure
        {"r->v", -1},  // "->" on a non-pointer
        {"r.nothere", -1},
        {"r.", -1},
        {"c[1]", -1},   // only arrays are indexed
        {"a[fl]", -1},  // a float index
        {"a[r]", -1},
        {"1/0", -1},
        {"1%0", -1},
        {"fl/0", -1},
        {"~fl", -1},

        {"~r", -1},
        {"*c", -1},   // "*" on something that is no pointer
        {"r+1", -1},  // structures take no arithmetic
        {"1+r", -1},
        {"fl%2", -1},
        {"fl<<1", -1},
        {"c(1)", -1},
        {"nomodule:x:count", -1},
        {"prog:nothere:count", -1},
        {"nothere:count", -1},  // no such procedure in the PC's module
        {"a:b:c:d", -1},
        {"prog::count", -1},
        {"{0x30}", -1},  // the comma is required
        {"{0x,D}", -1},
        {"{0xZZ,D}", -1},
        {"{0x123456789,D}", -1},
        {"{0x100,D}", -1},  // above DATA's limit: the read is refused
        {"*gpbad", -1},
        {"1.2.3", -1},
        {"(1+2", -2},
        {"1+2)", -2},
        {"((1)", -2},
        {"a[1", -2},
        {"a[1)", -2},
        {"(1]", -2},
        {"sizeof(c", -2},
        {"(nothere", -1},  // an illegal part is reported first
    };
    for (const FailureCase& k : cases)
        EXPECT_EQ(Eval(k.text), k.result) << k.text;
}

TEST_F(Expressions, ProcedureQualifierNeedsThePcInAModule)
{
    cpu->SetPC(0x5000);
    EXPECT_EQ(Eval("other:count"), -1);
    EXPECT_EQ(Eval("prog:other:count"), 0);
}

TEST_F(Expressions, PointerWithUnknownMemoryTypeFailsButItsAddressDoesNot)
{
    PutBytes(cpu, 0x42, {9}, MS_DATA);  // r.next's memory type byte
    EXPECT_EQ(Eval("r.next"), -1);
    EXPECT_EQ(Eval("r.next->c"), -1);
    ExprValue v;
    ASSERT_EQ(Eval("&r.next", &v), 0);
    EXPECT_EQ(v.value, 0x42u);
}

TEST_F(Expressions, DeepNestingIsRefusedNotOverflowed)
{
    std::string deep(100000, '(');
    EXPECT_NE(Eval(deep + "1"), 0);
    std::string tildes(100000, '~');
    EXPECT_EQ(Eval(tildes + "1"), -1);
    std::string shallow = std::string(20, '(') + "1" + std::string(20, ')');
    EXPECT_EQ(Eval(shallow), 0);
}

TEST(ReadTypedValueOrder, FollowsTheProcessorsByteOrder)
{
    CProcessor* cpu = FreshPluginProcessor();
    ASSERT_EQ(cpu->IsLittleEndian(), 0);
    PutBytes(cpu, 0x200, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, MS_XDATA);
    ExprValue v;
    ASSERT_TRUE(ReadTypedValue(cpu, v, 0x200, MS_XDATA, 6));
    EXPECT_EQ(v.value, 0x11223344u);
    ASSERT_TRUE(ReadTypedValue(cpu, v, 0x200, MS_XDATA, 5));
    EXPECT_EQ(v.value, 0x1122u);
    ASSERT_TRUE(ReadTypedValue(cpu, v, 0x200, MS_XDATA, 12));
    EXPECT_EQ(v.valueHigh, 0x11223344u);
    EXPECT_EQ(v.value, 0x55667788u);
    // A bit from 80H on is a bit of the SFR at its address AND F8H.
    PutBytes(cpu, 0x88, {0x01}, MS_DATA);
    ASSERT_TRUE(ReadTypedValue(cpu, v, 0x88, MS_BIT, 1));
    EXPECT_EQ(v.value, 1u);
    ASSERT_TRUE(ReadTypedValue(cpu, v, 0x89, MS_BIT, 1));
    EXPECT_EQ(v.value, 0u);
    EXPECT_FALSE(ReadTypedValue(cpu, v, 0x100, MS_DATA, 3));
}

// The SDCC build of two modules: symbols without type records read as
// unsigned chars and ints at the addresses SDCC gave them.
TEST(SdccProgram, NamesOfTheBuiltProgram)
{
    CProcessor* cpu = FreshPluginProcessor();
    DebugDatabase db;
    db.SetProcessor(cpu);
    ASSERT_EQ(db.ReadAbsoluteFile(FIXTURE_DIR "/debuginfo/multi/main.omf"), 1);
    const SymbolInfo* samples = db.FindSymbol("samples", -1, nullptr);
    ASSERT_NE(samples, nullptr);
    const SymbolInfo* product = db.LookupQualifiedSymbol("util:scale:product");
    ASSERT_NE(product, nullptr);
    PutBytes(cpu, samples->address, {0x5A}, samples->space);
    PutBytes(cpu, product->address, {0x12, 0x34}, product->space);
    const ProcedureInfo* scale = db.ProcedureByName("scale");
    ASSERT_NE(scale, nullptr);

    auto eval = [&](const char* text, ExprValue& v) {
        ExpressionContext c(text, db, cpu);
        int r = EvaluateExpression(c);
        v = c.value;
        return r;
    };
    ExprValue v;
    ASSERT_EQ(eval("samples", v), 0);
    EXPECT_EQ(v.value, 0x5Au);
    EXPECT_EQ(v.location, samples->address);
    ASSERT_EQ(eval("util:scale:product", v), 0);
    EXPECT_EQ(v.type.BasicCode(), 5);  // an int without type records
    EXPECT_EQ(v.value, 0x1234u);
    ASSERT_EQ(eval("samples+1", v), 0);
    EXPECT_EQ(v.value, 0x5Bu);
    // The procedure qualifier alone needs the PC inside the module.
    cpu->SetPC(scale->start);
    ASSERT_EQ(eval("scale:product", v), 0);
    EXPECT_EQ(v.location, product->address);
    cpu->SetPC(db.ProcedureByName("main")->start);
    EXPECT_EQ(eval("scale:product", v), -1);
    EXPECT_EQ(eval("main:i", v), 0);
    EXPECT_EQ(eval("{0x8,D}", v), 0);
    EXPECT_EQ(v.value, 0x5Au);
}

}  // namespace
