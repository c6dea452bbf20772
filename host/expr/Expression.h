// The watch expression language: a small C-like language over the symbols of
// the loaded program, evaluated while it is scanned (no syntax tree), with
// operator-precedence climbing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExprValue.h"

class CProcessor;
class DebugDatabase;

enum ExpressionResult : int {
    EXPR_OK = 0,
    EXPR_ILLEGAL = -1,
    EXPR_UNBALANCED = -2,
};

// A C type name in parentheses, "(unsigned int __xdata *)": a basic type
// code or a structure tag, then how many "*" follow it and the space keyword
// of the pointed-to object.
struct CastType {
    int basic = 0;            // basic code; 0 with a tag or void
    std::string structTag;    // "shape" for "struct shape"
    bool isVoid = false;
    int pointerDepth = 0;
    int memorySpace = 0;      // 1 IDATA, 2 XDATA, 3 PDATA, 4 DATA, 5 CODE; 0 generic
    bool plainChar = false;   // "char" without signed or unsigned
};

// Shared by every nested sub-expression of one evaluation.
struct EvaluationState {
    int brackets = 0;          // open "(" and "[" not yet closed
    bool unbalanced = false;   // a closing token was missing or did not match
    int depth = 0;             // nesting, bounded so no text can exhaust the stack
    // The casts of the text, which stand in it as "(" kCastMarker index ")"
    // once the spaces that separate their words are gone.
    std::vector<CastType> casts;
};

inline constexpr char kCastMarker = '\x01';

// Finds the casts in an expression text before its spaces are removed and
// puts a marker in place of each. Text that is no type name stays as it is.
std::string MarkCasts(const std::string& text, std::vector<CastType>& casts);

struct ExpressionContext {
    ExpressionContext() = default;
    ExpressionContext(std::string expression, DebugDatabase& db, CProcessor* cpu)
        : text(std::move(expression)), database(&db), processor(cpu)
    {
    }

    std::string text;  // spaces are removed in place by EvaluateExpression
    size_t cursor = 0;
    ExprValue value;
    int pendingPrecedence = 100;
    // First character of the pending or prefix operator; after a complete
    // evaluation "&" or "~" when the expression began with that prefix.
    char op = 0;
    char op2 = 0;  // second character of a two-character operator

    DebugDatabase* database = nullptr;
    CProcessor* processor = nullptr;
    EvaluationState* state = nullptr;  // set by EvaluateExpression
};

// How values are laid out in target memory: the program's debug information
// decides where it knows (SDCC programs are least significant byte first and
// have their own pointer forms), else the processor's byte order.
struct TargetAccess {
    CProcessor* processor = nullptr;
    const DebugDatabase* database = nullptr;

    bool LittleEndian() const;
    bool SdccLayout() const;
};

inline TargetAccess AccessOf(const ExpressionContext& context)
{
    return TargetAccess{context.processor, context.database};
}

// 0 evaluated (result in context.value), -1 illegal, -2 unbalanced brackets.
int EvaluateExpression(ExpressionContext& context);

// Parses from the cursor up to the end, a closing ")" or "]", or an operator
// that binds no tighter than the pending precedence (left at the cursor).
bool ParseExpression(ExpressionContext& context);

// Scans one operand. With a name buffer only its text is copied (member
// names after an index); otherwise the operand is evaluated into the value.
bool ReadOperandToken(ExpressionContext& context, std::string* nameBuffer);

// Reads the operator at the cursor and returns its precedence (lower binds
// tighter), or -1 at the end or for a character that is no operator.
int ReadOperatorToken(ExpressionContext& context);

// Reads a value of a basic type from target memory one byte at a time.
// False when the processor refuses a read. The first form takes the
// processor's byte order.
bool ReadTypedValue(CProcessor* processor, ExprValue& out, uint32_t address, int32_t space, int basicType);
bool ReadTypedValue(const TargetAccess& access, ExprValue& out, uint32_t address, int32_t space, int basicType);

// Writes count bytes of value where the evaluated value lives (its
// registers, or its location and space), in the program's byte order.
bool WriteValueBytes(const TargetAccess& access, const ExprValue& where, uint32_t value, int count);
bool WriteBytesAt(const TargetAccess& access, uint32_t address, int32_t space, uint32_t value, int count);

// Resolves a name with qualifiers and member path. With a member context the
// text is a member path (".m", "->m"...) applied to that value. With
// wantAddress a pointer at the end of the path is not dereferenced.
bool ResolveSymbolPath(ExpressionContext& context, const std::string& text, ExprValue& out,
                       const ExprValue* memberContext, bool wantAddress = false);

// Applies one binary operator (op, op2 as ReadOperatorToken leaves them);
// the result replaces left. False makes the expression illegal.
bool ApplyBinaryOperator(ExprValue& left, const ExprValue& right, char op, char op2);

// "~": a value without type gets one by magnitude first; bits, floats and
// descriptors cannot be complemented.
bool ComplementValue(ExprValue& value);

// Size in bytes of a type, as sizeof and pointer arithmetic see it.
int32_t SizeOfType(TypeRef type);

// Building blocks the watch model shares.
TypeRef TypeByMagnitude(uint32_t value);
// The member list of a structure type, following type links (and one
// structure-in-structure level); null when the type has none.
const CTypdesc* StructureMembers(TypeRef type);
// The bytes of the storage unit a bit field is read with.
int BitFieldUnitBytes(const CTypdesc& bitField);
// The space a pointer of a fixed memory type points into, by its type's
// memory-type code: 1 IDATA, 2 XDATA, 3 PDATA, 4 DATA, anything else CODE.
int32_t SpaceOfPointerTarget(uint32_t code);
