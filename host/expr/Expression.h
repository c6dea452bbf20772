// The watch expression language: C's expressions (without assignments and
// calls) over the symbols of the loaded program, evaluated while they are
// scanned (no syntax tree), with operator-precedence climbing, by C's rules
// with the 8051's sizes: char 8, int 16, long 32, long long 64 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/ExprValue.h"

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
    int basic = 0;          // basic code; 0 with a tag or void
    std::string structTag;  // "shape" for "struct shape"
    bool isVoid = false;
    int pointerDepth = 0;
    int memorySpace = 0;     // 1 IDATA, 2 XDATA, 3 PDATA, 4 DATA, 5 CODE; 0 generic
    bool plainChar = false;  // "char" without signed or unsigned
};

// Why an evaluation failed, for the front ends that have room to say so.
enum class ExprError : int {
    None = 0,
    Syntax,        // the text is no expression
    UnknownName,   // no symbol of that name
    NotInScope,    // a local of a block or function not executing
    OptimisedOut,  // a local the compiler keeps nowhere at this point
    NotAvailable,  // a symbol the debug information gives no address
    Value,         // a legal text whose value cannot be computed or read
};

// Shared by every nested sub-expression of one evaluation.
struct EvaluationState {
    int brackets = 0;         // open "(" and "[" not yet closed
    bool unbalanced = false;  // a closing token was missing or did not match
    int depth = 0;            // nesting, bounded so no text can exhaust the stack
    int skipping = 0;         // inside an operand C does not evaluate (sizeof, the
                              // branch ?: or && || leave out): only its type counts
    int conditionals = 0;     // open "?" waiting for their ":"
    // The casts of the text, which stand in it as "(" kCastMarker index ")"
    // once the spaces that separate their words are gone.
    std::vector<CastType> casts;
    // The text as typed, and the column (from 1) in it of each character
    // left, worked out when an error is reported.
    const std::string* original = nullptr;
    std::vector<uint32_t> columns;
    ExprError error = ExprError::None;
    std::string reason;
};

inline constexpr char kCastMarker = '\x01';
// A ":" written with a space beside it: the else of "?:", never a qualifier.
inline constexpr char kElseMarker = '\x02';

// Finds the casts in an expression text before its spaces are removed and
// puts a marker in place of each. Text that is no type name stays as it is.
// With columns given, it receives the column (from 1) of each character out.
// With a database its type names (typedefs) are known too.
std::string MarkCasts(const std::string& text, std::vector<CastType>& casts, std::vector<uint32_t>* columns = nullptr,
                      const DebugDatabase* database = nullptr);

struct ExpressionContext {
    ExpressionContext() = default;
    ExpressionContext(std::string expression, DebugDatabase& db, CProcessor* cpu)
        : text(std::move(expression)), database(&db), processor(cpu)
    {
    }

    std::string text;  // spaces are removed in place by EvaluateExpression
    size_t cursor = 0;
    ExprValue value;
    // After a complete evaluation "&" or "~" when the expression began with
    // that prefix.
    char op = 0;

    DebugDatabase* database = nullptr;
    CProcessor* processor = nullptr;
    EvaluationState* state = nullptr;  // set by EvaluateExpression

    // A check of the text alone, before the code it is meant for runs (a
    // breakpoint's condition as it is set): nothing is read, a value is a
    // zero int, and names are looked up as the code at scopeAddress sees
    // them. Give no processor. A failure of kind Syntax or UnknownName is
    // then the text's own fault; the others can only be decided later.
    bool checkOnly = false;
    uint32_t scopeAddress = 0;

    // After a failed evaluation: what kind of failure, and the reason as a
    // person reads it ("division by zero", "unknown name 'x'").
    ExprError error = ExprError::None;
    std::string reason;
};

inline constexpr const char* kIllegalExpressionText = "illegal expression";

// The value text of a failed evaluation: "illegal expression", or
// "<optimised out>" and "<not available>" for a local without a place.
const char* FailedValueText(const ExpressionContext& context);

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
// On failure context.error and context.reason say why.
int EvaluateExpression(ExpressionContext& context);

// Reads a value of a basic type from target memory one byte at a time.
// False when the processor refuses a read. The first form takes the
// processor's byte order.
bool ReadTypedValue(CProcessor* processor, ExprValue& out, uint32_t address, int32_t space, int basicType);
bool ReadTypedValue(const TargetAccess& access, ExprValue& out, uint32_t address, int32_t space, int basicType);

// Writes count bytes of value where the evaluated value lives (its
// registers, or its location and space), in the program's byte order.
bool WriteValueBytes(const TargetAccess& access, const ExprValue& where, uint32_t value, int count);
bool WriteBytesAt(const TargetAccess& access, uint32_t address, int32_t space, uint32_t value, int count);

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
