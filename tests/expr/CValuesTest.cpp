// C's answers on an SDCC program (tests/fixtures/sdcc/cvalues), built in
// several models: operators, the integer promotions and conversions with the
// 8051's sizes, bool, scopes, picked names and the value texts.
#include <algorithm>

#include "expr/HoverName.h"
#include "expr/Locals.h"
#include "expr/QuickWatch.h"
#include "expr/WatchList.h"
#include "tests/expr/SdccProgram.h"
#include "tests/expr/StoppedRuns.h"

namespace {

// Stops an SDCC-built program at a known source line, evaluates C expressions there and compares
// the resulting texts, errors and reasons with what C gives for the 8051's sizes. The CValues
// tests pass tables of expression, format and text through Check and repeat in every listed build,
// so an expected text must hold in all of them. The CScopes tests use the stackauto build alone
// and pick their own stopping lines, since the line decides which locals are visible. Some tests
// also write to the stopped program, so reads that expect the original values come before the
// writes.
struct TextCase {
    const char* expression;
    // WF_ flags: a radix, to which WF_PLAIN can be added. Truth values and floats ignore the
    // hexadecimal radix, so their cases simply pass WF_HEX.
    int format;
    const char* text;
};

// A program run to the endless loop at the end of main.
class CValues : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.loaded);
        ASSERT_TRUE(program.RunToLine("cvalues", 96));
    }
    // Uses EXPECT, so one wrong text does not hide the cases after it. The message names the build
    // because the same table runs in several.
    void Check(const TextCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(program.Text(cases[i].expression, cases[i].format), cases[i].text)
                << cases[i].expression << " in the " << GetParam() << " build";
    }
    // The parameter is the build's directory: "small" gives cvalues/small/cvalues.
    SdccProgram program{std::string("cvalues/") + GetParam() + "/cvalues"};
};

TEST_P(CValues, OperatorsCProgrammersType)
{
    // A signed decimal result carries its sign, "+8", while an unsigned one such as 60000 or a
    // sizeof has none. uc is 65 and is promoted before the minus, so -uc is the int -65, 0xFFBF,
    // and sizeof(uc+1) is 2. Pointer differences count elements, not bytes: p - &a[0] is 2
    // although each int takes two bytes. A pointer's size follows its declaration: two bytes into
    // __xdata, three for a generic one.
    const TextCase cases[] = {
        {"-uc", WF_HEX, "0xFFBF"},
        {"-uc", WF_DECIMAL, "-65"},
        {"-7/2", WF_DECIMAL, "-3"},
        {"!uc", WF_HEX, "FALSE"},
        {"!idle", WF_HEX, "TRUE"},
        {"uc != 'A'", WF_HEX, "FALSE"},
        {"ch == 'Z'", WF_HEX, "TRUE"},
        {"'\\x41' == uc", WF_HEX, "TRUE"},
        {"uc > 0x40 ? 1 : 2", WF_DECIMAL, "+1"},
        {"uc > 0x41 ? 1 : i_neg", WF_DECIMAL, "-2"},
        {"uc?ui:0", WF_DECIMAL, "60000"},
        {"xp[0]", WF_DECIMAL, "+8"},
        {"xp[-1]", WF_DECIMAL, "+7"},
        {"xp[1]", WF_DECIMAL, "+9"},
        {"cp[0]", WF_HEX, "0x02"},
        {"cp[2]", WF_HEX, "0x08"},
        {"gp[1] == 'E'", WF_HEX, "TRUE"},
        {"p[-1]", WF_DECIMAL, "+20"},
        {"sp[1].id", WF_HEX, "0x03"},
        {"sp->value", WF_DECIMAL, "+200"},
        {"(*sp).id", WF_HEX, "0x02"},
        {"(*sp).on", WF_HEX, "FALSE"},
        {"*&i_pos", WF_HEX, "0x012C"},
        {"*a", WF_DECIMAL, "+10"},
        {"*(a+3)", WF_DECIMAL, "+40"},
        {"sizeof(int)", WF_DECIMAL, "2"},
        {"sizeof(unsigned long)", WF_DECIMAL, "4"},
        {"sizeof(long long)", WF_DECIMAL, "8"},
        {"sizeof(struct item)", WF_DECIMAL, "5"},
        {"sizeof(char __xdata *)", WF_DECIMAL, "2"},
        {"sizeof(char *)", WF_DECIMAL, "3"},
        {"sizeof(items[0])", WF_DECIMAL, "5"},
        {"sizeof items", WF_DECIMAL, "15"},
        {"sizeof(a[0])", WF_DECIMAL, "2"},
        {"sizeof(uc+1)", WF_DECIMAL, "2"},
        {"sizeof(*sp)", WF_DECIMAL, "5"},
        {"p - &a[0]", WF_DECIMAL, "+2"},
        {"&a[3] - p", WF_DECIMAL, "+1"},
        {"p == &a[2]", WF_HEX, "TRUE"},
        {"sp != 0", WF_HEX, "TRUE"},
        {"((struct item *)sp)->value", WF_DECIMAL, "+200"},
        {"&&uc", WF_HEX, "illegal expression"},
        {"ui(1)", WF_HEX, "illegal expression"},
    };
    Check(cases, std::size(cases));
    ExprValue v;
    // Evaluated directly because the kind of the type is wanted here, not its text.
    ASSERT_TRUE(program.Evaluate("*sp", v));
    EXPECT_EQ(KindOf(v.type), TK_STRUCT);  // the structure, not the pointer
}

TEST_P(CValues, IntegerPromotionsAndConversionsWithThe8051Sizes)
{
    // Results wrap at the width of the promoted type. ui + ui is 120000 - 65536 = 54464, and i_pos
    // * i_pos is 90000 - 65536 = 24464 until a cast makes it a long. In i_neg < ui the -2 becomes
    // 65534, which is not below 60000; with ui cast to long, both sides keep their values and the
    // answer turns. Dividing -5 by 2 goes toward zero, -2, but shifting it right by 1 rounds down,
    // -3.
    const TextCase cases[] = {
        {"0-7", WF_DECIMAL, "-7"},
        {"0-7", WF_HEX, "0xFFF9"},
        {"uc - 100", WF_DECIMAL, "-35"},
        {"ui + ui", WF_DECIMAL, "54464"},  // unsigned int wraps at 16 bits
        {"i_neg < ui", WF_HEX, "FALSE"},   // the int becomes unsigned
        {"i_neg < (long)ui", WF_HEX, "TRUE"},
        {"~uc", WF_DECIMAL, "-66"},
        {"i_neg * ui", WF_DECIMAL, "11072"},
        {"uc + 0x100", WF_HEX, "0x0141"},
        {"(long)i_pos * i_pos", WF_DECIMAL, "+90000"},
        {"i_pos * i_pos", WF_DECIMAL, "+24464"},
        {"ul / 3", WF_DECIMAL, "1000000000"},
        {"ul + 1", WF_HEX, "0xB2D05E01"},
        {"sc / 2", WF_DECIMAL, "-2"},  // toward zero
        {"sc % 2", WF_DECIMAL, "-1"},
        {"sc >> 1", WF_DECIMAL, "-3"},
        {"ui >> 15", WF_DECIMAL, "1"},
        {"1 << 15", WF_HEX, "0x8000"},
        {"uc << 8", WF_HEX, "0x4100"},
        {"fl * 2", WF_HEX, "3"},
        {"uc + fl", WF_HEX, "66.5"},
        {"i_neg * 1.5", WF_HEX, "-3"},
        {"ll", WF_DECIMAL, "-5"},
        {"ll + 1", WF_DECIMAL, "-4"},
        {"ll * 2", WF_HEX, "0xFFFFFFFFFFFFFFF6"},
        {"l_big", WF_DECIMAL, "-225534"},
        {"40000", WF_DECIMAL, "40000"},
        {"-32768 - 1", WF_DECIMAL, "-32769"},  // 32768 is a long
        {"(unsigned char)300", WF_HEX, "0x2C"},
        {"(signed char)200", WF_DECIMAL, "-56"},
        {"(int)fl", WF_DECIMAL, "+1"},
        {"(unsigned int)-1", WF_DECIMAL, "65535"},
        {"(long)ui", WF_DECIMAL, "+60000"},
        {"99999999999999999999999999", WF_HEX, "illegal expression"},
        {"1/0", WF_HEX, "illegal expression"},
        {"1e39", WF_HEX, "INF"},  // beyond float: infinite
        {"1e39 > fl", WF_HEX, "TRUE"},
        {"xp[ll * 2000000000000000]", WF_HEX, "illegal expression"},
    };
    Check(cases, std::size(cases));
}

TEST_P(CValues, BoolValuesAndStructureMembers)
{
    // A bool takes part in arithmetic as 0 or 1, so ready + 1 is an int 2, and a cast of 5 gives
    // TRUE.
    const TextCase cases[] = {
        {"ready", WF_HEX, "TRUE"},           {"idle", WF_HEX, "FALSE"},
        {"items[0].on", WF_HEX, "TRUE"},     {"items[1].on", WF_HEX, "FALSE"},
        {"ready + 1", WF_DECIMAL, "+2"},     {"sizeof(ready)", WF_DECIMAL, "1"},
        {"(bool)5", WF_HEX, "TRUE"},         {"items[2].flags", WF_HEX, "0x06"},
        {"items[2].flags", WF_DECIMAL, "6"}, {"items[2].flags", WF_BINARY, "110B"},
        {"items[2].id", WF_HEX, "0x03"},     {"items[2].value", WF_DECIMAL, "+300"},
    };
    Check(cases, std::size(cases));
    // The writes follow the table, which expects ready to be TRUE and items[1].on to be FALSE.
    EXPECT_TRUE(program.Write("ready", "FALSE"));
    EXPECT_EQ(program.Text("ready"), "FALSE");
    // Unlike the cast of 5 above, a write does not turn a nonzero number into TRUE: a bool takes
    // 0, 1 or the words.
    EXPECT_FALSE(program.Write("ready", "2"));
    EXPECT_TRUE(program.Write("items[1].on", "1"));
    EXPECT_EQ(program.Text("items[1].on"), "TRUE");
}

TEST_P(CValues, ValueTexts)
{
    // Binary texts of integers keep their leading zeros to the full width: 300 is 0x012C and
    // prints sixteen digits. The signed char -5 shows its one byte in hexadecimal, 256 - 5 = 0xFB,
    // not the promoted 0xFFFB.
    const TextCase cases[] = {
        {"sc", WF_HEX, "0xFB"},
        {"sc", WF_DECIMAL, "-5"},
        {"sc", WF_HEX | WF_PLAIN, "0xFB"},
        {"i_pos", WF_BINARY, "0000000100101100B"},
        {"l_big", WF_BINARY, "11111111111111001000111100000010B"},
        {"mode", WF_DECIMAL, "3"},
    };
    Check(cases, std::size(cases));
    const std::string banner = program.Text("banner");
    // Only the part from the quote on is compared, so what stands before it may differ between
    // builds.
    EXPECT_EQ(banner.substr(banner.find(" \"")), " \"HELLO\"") << banner;
    const std::string raw = program.Text("raw");
    // A byte that is no printable ASCII character appears as an escape: 233 is \xE9.
    EXPECT_EQ(raw.substr(raw.find(" \"")), " \"H\\xE9\"") << raw;
    // WF_PLAIN leaves out the quoted string.
    EXPECT_EQ(program.Text("banner", WF_HEX | WF_PLAIN).find('"'), std::string::npos);
    // The elements stay as they are.
    EXPECT_EQ(program.Text("(int)banner[1]", WF_DECIMAL), "+69");
}

TEST_P(CValues, SetRefusesWhatDoesNotFitAndCodeMemory)
{
    // The context must be evaluated first: WriteValueText works on the evaluated expression and
    // puts the cause of a refusal in reason.
    ExpressionContext c("uc", program.db, program.cpu);
    ASSERT_EQ(EvaluateExpression(c), EXPR_OK);
    std::string reason;
    // 300 needs nine bits. A refused write must leave the old value, which the text of uc then
    // shows.
    EXPECT_FALSE(WriteValueText(c, "300", &reason));
    EXPECT_EQ(reason, "300 does not fit in 1 byte");
    EXPECT_EQ(program.Text("uc"), "0x41");
    EXPECT_TRUE(program.Write("uc", "255"));
    EXPECT_TRUE(program.Write("uc", "-1"));  // the same bits
    // Two bytes take values from -32768 up to 65535, so 70000 is refused and the lowest int is
    // accepted.
    EXPECT_FALSE(program.Write("i_pos", "70000"));
    EXPECT_TRUE(program.Write("i_pos", "-32768"));
    EXPECT_EQ(program.Text("i_pos", WF_DECIMAL), "-32768");
    // This value needs more than 32 bits, so it shows that a write to a long long is not cut to
    // its low half.
    EXPECT_TRUE(program.Write("ll", "0x123456789A"));
    EXPECT_EQ(program.Text("ll"), "0x000000123456789A");

    ExpressionContext code("table[0]", program.db, program.cpu);
    ASSERT_EQ(EvaluateExpression(code), EXPR_OK);
    EXPECT_FALSE(WriteValueText(code, "9", &reason));
    EXPECT_EQ(reason, "it is in code memory, which the program cannot write");
    EXPECT_EQ(program.Text("table[0]"), "0x01");
    // The memory pointed to decides here, not where the pointer lies.
    EXPECT_FALSE(program.Write("*cp", "9"));
    // The pointer itself lies in data memory.
    EXPECT_TRUE(program.Write("cp", "0x0010"));
}

TEST_P(CValues, ReasonsOfFailures)
{
    // Columns count from 1 and include blanks: in "uc + )" the parenthesis is the sixth character.
    // An array index is checked against the array's size, whereas xp has no size and its index is
    // checked against the memory space. The constant 4294967296 is 2 to the power 32 and fails as
    // a constant, before the bounds of history matter.
    const struct {
        const char* expression;
        ExprError error;
        const char* reason;
    } cases[] = {
        {"uc / (ui - 60000)", ExprError::Value, "division by zero"},
        {"shadow_cout", ExprError::UnknownName, "unknown name 'shadow_cout'"},
        {"uc + )", ExprError::Syntax, "unexpected ')' at column 6"},
        {"(uc", ExprError::Syntax, "')' is missing at the end"},
        {"history[8]", ExprError::Value, "index 8 is outside the array of 8 elements"},
        {"history[4294967296]", ExprError::Value, "the constant 4294967296 does not fit in 32 bits"},
        {"xp[40000]", ExprError::Value, "index 40000 lies outside the memory space"},
        {"uc.x", ExprError::Value, "'.x' needs a structure on its left"},
        {"items[0].nothere", ExprError::Value, "the structure has no member 'nothere'"},
        {"uc = 1", ExprError::Syntax, "unexpected '=' at column 4"},
        {"99999999999999999999999999", ExprError::Value,
         "the constant 99999999999999999999999999 does not fit in 32 bits"},
    };
    for (const auto& k : cases) {
        // A new context for each case, so that no error or reason is carried over from the one
        // before.
        ExpressionContext c(k.expression, program.db, program.cpu);
        EXPECT_NE(EvaluateExpression(c), EXPR_OK) << k.expression;
        EXPECT_EQ(c.error, k.error) << k.expression;
        EXPECT_EQ(c.reason, k.reason) << k.expression;
        // These three error kinds share one displayed text; only the reason tells them apart.
        EXPECT_STREQ(FailedValueText(c), "illegal expression");
    }
}

// Each name is a build directory, and each of the six CValues tests runs once in each, 24 runs in
// all.
INSTANTIATE_TEST_SUITE_P(Builds, CValues, ::testing::Values("small", "large", "stackauto", "schar"));

// Casts and sizeof with the program's own type names, read from its source.
TEST(CValuesTypedefs, CastsAndSizesWithTypeNames)
{
    SdccProgram program("cvalues/small/cvalues");
    ASSERT_TRUE(program.RunToLine("cvalues", 96));
    // The type names come from the source text and must be added to the database before the cases
    // are evaluated, since the casts and sizes name them.
    std::vector<uint8_t> source;
    ASSERT_TRUE(ReadFileImage(FIXTURE_DIR "/sdcc/cvalues/cvalues.c", source));
    std::vector<std::pair<std::string, std::string>> names;
    ReadSourceTypedefs(std::string(source.begin(), source.end()), names);
    for (const auto& [name, text] : names)
        program.db.AddTypedef(name, text);
    // (byte)300 keeps the low eight bits, 300 - 256 = 44 = 0x2C, which shows that byte stands for
    // an unsigned char.
    const TextCase cases[] = {
        {"sizeof(Item)", WF_DECIMAL, "5"},
        {"sizeof(byte)", WF_DECIMAL, "1"},
        {"((Item *)sp)->value", WF_DECIMAL, "+200"},
        {"((Item __xdata *)&items[2])->id", WF_HEX, "0x03"},
        {"(byte)300", WF_HEX, "0x2C"},
        {"*(byte *)gp", WF_HEX, "0x48"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(program.Text(c.expression, c.format), c.text) << c.expression;
}

// A function's static bit that no listing places is kept, shown as not
// available, rather than left out.
TEST(CValuesUnplaced, AStaticBitWithoutAnAddressIsNotAvailable)
{
    // The S record declares the bit lost in function f, but the L records give addresses to f
    // alone, its start 100 and its end 11F.
    const std::string text =
        "M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "S:Lm.f$lost$1_0$1({1}SB0$1:U),H,0,0\nL:G$f$0$0:100\nL:XG$f$0$0:11F\n";
    DebugDatabase db;
    ApplyCdb(db, ParseCdb(text.data(), text.size()));
    const SymbolInfo* lost = db.FindSymbol("lost", -1, nullptr);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->storage, SS_UNPLACED);
    CProcessor* cpu = FreshPluginProcessor();
    // The full name of module, function and symbol reaches the local without the program being
    // stopped in f.
    ExpressionContext c("m:f:lost", db, cpu);
    EXPECT_EQ(EvaluateExpression(c), EXPR_ILLEGAL);
    EXPECT_EQ(c.error, ExprError::NotAvailable);
    EXPECT_STREQ(FailedValueText(c), "<not available>");
}

TEST(CValuesSignedChar, PlainCharIsSignedWithFsignedChar)
{
    SdccProgram program("cvalues/schar/cvalues");
    ASSERT_TRUE(program.RunToLine("cvalues", 96));
    // A signed char shows the character it holds.
    EXPECT_EQ(program.Text("ch"), "0x5A 'Z'");
    // 'H' is 72 and 'A' is 65.
    EXPECT_EQ(program.Text("banner[0] - 'A'", WF_DECIMAL), "+7");
    EXPECT_EQ(program.Text("raw[1]", WF_DECIMAL), "233");  // raw is unsigned char
    EXPECT_EQ(program.Text("banner[1]"), "0x45 'E'");
}

// Locals, names and scopes in the reentrant build, where locals live in
// registers and on the stack, and some nowhere.
class CScopes : public ::testing::Test {
protected:
    // Runs to no line yet: each test chooses its own stop, because the visible locals depend on
    // it.
    void SetUp() override { ASSERT_TRUE(program.loaded); }
    std::vector<std::string> Locals()
    {
        // The list is built anew on each call, so the rows belong to the current stop and not to
        // an earlier one.
        LocalsList locals(program.db);
        locals.RefreshLocals(StoppedRuns(program.cpu).Stopped());
        std::vector<std::string> rows;
        // The list's last row is left out, so four rows give three texts. Written as i + 1 <
        // count, the test also holds for an empty list.
        for (int i = 0; i + 1 < locals.List().RowCount(); ++i)
            rows.push_back(locals.List().Row(i)->label + "=" + locals.List().Row(i)->valueText);
        return rows;
    }
    SdccProgram program{"cvalues/stackauto/cvalues"};
};

TEST_F(CScopes, BlockLocalsOnlyWhileTheirBlockIsOpen)
{
    ASSERT_TRUE(program.RunToLine("cvalues", 53));  // inside the block
    EXPECT_EQ(program.Text("o", WF_DECIMAL), "+8");
    std::vector<std::string> rows = Locals();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 2), "n=");  // its registers hold total by now
    EXPECT_EQ(rows[1], "o=0x0008");
    EXPECT_EQ(rows[2], "total=<optimised out>");
    ASSERT_TRUE(program.RunToLine("cvalues", 55));  // after it
    ExpressionContext c("o", program.db, program.cpu);
    EXPECT_EQ(EvaluateExpression(c), EXPR_ILLEGAL);
    // Not the same as an unknown name: o exists in the debug information, but its block is closed.
    EXPECT_EQ(c.error, ExprError::NotInScope);
    EXPECT_EQ(c.reason, "'o' is not in scope here");
    rows = Locals();
    // With o gone, total moves up from row 2 to row 1.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "total=<optimised out>");
}

TEST_F(CScopes, AnOptimisedOutLocalHidesTheGlobal)
{
    ASSERT_TRUE(program.RunToLine("cvalues", 65));
    // Falling back to the global of the same name would show 777 for a variable the source does
    // not mean here.
    ExpressionContext c("shadow", program.db, program.cpu);
    EXPECT_EQ(EvaluateExpression(c), EXPR_ILLEGAL);
    EXPECT_EQ(c.error, ExprError::OptimisedOut);
    EXPECT_EQ(c.reason, "'shadow' is optimised out here");
    EXPECT_STREQ(FailedValueText(c), "<optimised out>");
    // The static bit is placed by its label; the compiler's temporaries are
    // no locals of the program.
    EXPECT_EQ(Locals(), (std::vector<std::string>{"n=0x0D", "seen=FALSE", "shadow=<optimised out>"}));
    // The watch list must give the same answer as the expression.
    WatchList watch(program.db, true);
    watch.AddWatchRow(StoppedRuns(program.cpu).Stopped(), "shadow", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(watch.Row(0)->valueText, "<optimised out>");
    // Out of the function the global is seen again.
    ASSERT_TRUE(program.RunToLine("cvalues", 96));
    EXPECT_EQ(program.Text("shadow", WF_DECIMAL), "+777");
    EXPECT_EQ(program.Text("seen"), "illegal expression");  // a local of hidden
    EXPECT_EQ(program.Text("cvalues:hidden:seen"), "TRUE");
}

TEST_F(CScopes, CompilerTemporariesAreNotListed)
{
    ASSERT_TRUE(program.RunToLine("cvalues", 71));
    const std::vector<std::string> rows = Locals();
    // The exact count is what shows that no temporary is listed; of y and z only the names are
    // compared.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "x=0xFFFE");
    EXPECT_EQ(rows[1].substr(0, 2), "y=");
    EXPECT_EQ(rows[2].substr(0, 2), "z=");
}

TEST_F(CScopes, APickedWordIsQualifiedOnlyForALocalOfItsFunction)
{
    ASSERT_TRUE(program.RunToLine("cvalues", 65));
    ModuleInfo* module = program.db.ModuleAt(program.db.ModuleIndexByName("cvalues"));
    ProcedureInfo* hidden = program.db.ProcedureByName("hidden", module);
    ASSERT_NE(hidden, nullptr);
    // shadow_count begins with the name of the local shadow, so this holds only if whole names are
    // compared.
    EXPECT_EQ(PickedName("shadow_count", module, hidden, program.db), "shadow_count");
    EXPECT_EQ(PickedName("items", module, hidden, program.db), "items");
    EXPECT_EQ(PickedName("n", module, hidden, program.db), "cvalues:hidden:n");
    // Quick Watch of a global picked inside a function shows it; an array
    // opens closed (it may be long), a click opens it.
    const StoppedRuns runs(program.cpu);
    QuickWatch quick(program.db, runs.Stopped(), PickedName("items", module, hidden, program.db));
    EXPECT_EQ(quick.List().Row(0)->state, WS_COLLAPSED);
    EXPECT_EQ(quick.List().RowCount(), 2);
    // Opening the row puts the elements directly below it, so row 1 becomes the first element.
    ASSERT_TRUE(quick.List().ExpandRow(runs.Stopped(), 0));
    EXPECT_EQ(quick.List().Row(1)->label, "[0x00]");
    // The qualified name leads back to the same local: the value equals the n=0x0D that the locals
    // list shows at this line.
    QuickWatch local(program.db, runs.Stopped(), PickedName("n", module, hidden, program.db));
    EXPECT_EQ(local.List().Row(0)->valueText, "0x0D");
}

}  // namespace
