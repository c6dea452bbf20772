// The declared C type of a value, read from SDCC's debug file
// (tests/fixtures/sdcc/shapes): basic types, structures, arrays of them,
// two-dimensional arrays, pointers into each space, pointers to functions.
#include "expr/TypeName.h"

#include "tests/expr/SdccProgram.h"

#include <gtest/gtest.h>

namespace {

TEST(TypeName, DeclaredTypesOfTheProgram)
{
    SdccProgram program("shapes/shapes");
    ASSERT_TRUE(program.loaded);
    const struct {
        const char* expression;
        const char* type;
    } cases[] = {
        {"d_char", "signed char"},
        {"d_int", "int"},
        {"d_long", "long"},
        {"d_float", "float"},
        {"x_char", "unsigned char"},
        {"x_int", "unsigned int"},
        {"x_long", "unsigned long"},
        {"flag", "__bit"},
        {"shapes", "struct shape [3]"},
        {"shapes[1]", "struct shape"},
        {"shapes[1].origin", "struct point"},
        {"shapes[1].origin.y", "int"},
        {"shapes[1].next", "struct shape *"},
        {"grid", "int [3][4]"},
        {"grid[2]", "int [4]"},
        {"banner", "unsigned char [7]"},
        {"g_to_code", "unsigned char *"},
        {"x_ptr", "unsigned int __xdata *"},
        {"c_ptr", "unsigned char __code *"},
        {"d_ptr", "unsigned char __data *"},
        {"i_ptr", "int __idata *"},
        {"p_ptr", "unsigned char __pdata *"},
        {"shape_ptr", "struct shape __xdata *"},
        {"area_fn", "unsigned int (*)()"},
    };
    for (const auto& c : cases) {
        ExprValue value;
        ASSERT_TRUE(program.Evaluate(c.expression, value)) << c.expression;
        EXPECT_EQ(CTypeName(value.type), c.type) << c.expression;
    }
}

// C's bool and long long, which SDCC writes with codes of their own.
TEST(TypeName, BoolAndLongLong)
{
    SdccProgram program("cvalues/small/cvalues");
    ASSERT_TRUE(program.loaded);
    for (const auto& [expression, type] : {std::pair{"ready", "bool"}, std::pair{"ll", "long long"}}) {
        ExprValue value;
        ASSERT_TRUE(program.Evaluate(expression, value)) << expression;
        EXPECT_EQ(CTypeName(value.type), type) << expression;
    }
}

// Descriptors the debug file does not produce, built by hand: a pointer to
// an array, a pointer kept in XDATA, a bit field, no type at all, and a chain
// that refers to itself.
TEST(TypeName, DeclaratorsInsideOut)
{
    DebugDatabase db;
    CTypdesc* array = db.CreateTypdesc(TK_ARRAY);
    array->count = 4;
    array->size = 1;
    array->type = TypeRef::Basic(BT_SINT);
    CTypdesc* toArray = db.PointerTypeTo(TypeRef::Of(array), TK_POINTER, 0);
    EXPECT_EQ(CTypeName(TypeRef::Of(toArray)), "int (*)[4]");

    CTypdesc* toChar = db.PointerTypeTo(TypeRef::Basic(BT_UCHAR), TK_SPACED_POINTER, 4);
    CTypdesc* toPointer = db.PointerTypeTo(TypeRef::Of(toChar), TK_SPACED_POINTER, 2);
    EXPECT_EQ(CTypeName(TypeRef::Of(toPointer)), "unsigned char __data * __xdata *");
    EXPECT_EQ(CTypeName(TypeRef::Of(db.PointerTypeTo(TypeRef(), TK_POINTER, 0))), "void *");

    CTypdesc* field = db.CreateTypdesc(TK_BITFIELD);
    field->size = 3;
    field->count = 1;
    EXPECT_EQ(CTypeName(TypeRef::Of(field)), "unsigned int : 3");

    EXPECT_EQ(CTypeName(TypeRef()), "");
    EXPECT_EQ(CTypeName(TypeRef::Basic(BT_CODE_LABEL)), "");
    EXPECT_EQ(CTypeName(TypeRef::Of(db.CreateTypdesc(TK_LIST))), "");

    CTypdesc* loop = db.CreateTypdesc(TK_ARRAY);
    loop->count = 2;
    loop->type = TypeRef::Of(loop);
    EXPECT_EQ(CTypeName(TypeRef::Of(loop)), "");
}

}  // namespace
