/*
 * Evaluates a C expression over the debugged 8051 program, parsing and computing in one pass.
 * EvaluateExpression turns the typed text into a compact form with casts as numbered markers;
 * ParseBinary, ParseUnary and ParsePostfix then walk it with c.cursor and pass results on in
 * c.value. Names are resolved by the debug database, and bytes are read from the processor's
 * memory spaces or registers. Arithmetic goes through Number, which computes at the target's
 * widths, and ValueOf turns the outcome back into an ExprValue. The steps share one
 * EvaluationState, which holds the first failure, the open brackets and the count of operands
 * being skipped.
 */
#include "expr/Expression.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "common/MemorySpaces.h"
#include "common/PlainText.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/ValueFormat.h"

namespace {

// Deep enough for any expression a person writes, shallow enough that the
// recursion stays far from the stack's end even under the sanitizers.
constexpr int kMaxDepth = 200;

bool IsHexDigit(char c)
{
    // The cast is needed because the ctype functions are undefined for negative arguments, which a
    // plain char above 0x7F can be.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' || c == '@';
}

// ParseNumber uses this set too, to reject what follows a constant directly, so a character added
// here also changes which numbers are invalid.
bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c);
}

// Expects a character that IsHexDigit accepts and checks nothing itself; 'b' and 'B' both give 'B'
// - 'A' + 10 = 11.
uint32_t HexValue(char c)
{
    return IsDigit(c) ? uint32_t(c - '0') : uint32_t(std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
}

uint32_t FloatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

float BitsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// A double as the nearest float, infinite beyond float's range (where the
// plain conversion is undefined).
float ToFloat(double d)
{
    // NaN fails both comparisons and goes through the plain conversion, which keeps it a NaN.
    if (d > 3.4028234663852886e38)
        return std::numeric_limits<float>::infinity();
    if (d < -3.4028234663852886e38)
        return -std::numeric_limits<float>::infinity();
    return float(d);
}

// ---------------------------------------------------------------------------
// C's arithmetic with the 8051's sizes.

// An arithmetic value after the integer promotions: an integer of 16, 32 or
// 64 bits (two's complement, cut to its width), or a float.
struct Number {
    enum Kind { Integer, Float, Double } kind = Integer;
    int bits = 16;
    bool isSigned = true;
    // Holds no bits above its width: IntegerNumber cuts them off, and the operators cut again
    // after computing. IsZero and the unsigned comparison rely on that; -1 in 16 bits is 0xFFFF
    // here, not 64 ones.
    uint64_t raw = 0;
    // Serves both float kinds. A Float is rounded through ToFloat after arithmetic and
    // conversions, so it carries no more precision than its 4 bytes can hold.
    double real = 0;

    // Sign-extends raw from its width: 0xFFFE is -2 with 16 bits but 65534 with 32. It does so
    // whatever isSigned says, so callers test that flag first.
    int64_t Signed() const
    {
        switch (bits) {
        case 16: return int16_t(uint16_t(raw));
        case 32: return int32_t(uint32_t(raw));
        default: return int64_t(raw);
        }
    }
    double AsDouble() const { return kind != Integer ? real : isSigned ? double(Signed()) : double(raw); }
    bool IsZero() const { return kind == Integer ? raw == 0 : real == 0; }
    // The value as a signed 64-bit count or index (unsigned values above
    // INT64_MAX do not occur below 64 bits).
    int64_t Count() const { return isSigned ? Signed() : int64_t(raw); }
};

uint64_t Cut(uint64_t raw, int bits)
{
    // Shifting a 64-bit one by 64 is undefined in C++, so the full width returns before the mask
    // is built. For 16 bits the mask is 0xFFFF, which turns 0x12345 into 0x2345.
    return bits >= 64 ? raw : raw & ((uint64_t(1) << bits) - 1);
}

// Takes raw with any upper bits, a sign extension included, so callers can pass a negative int64_t
// cast to unsigned.
Number IntegerNumber(int bits, bool isSigned, uint64_t raw)
{
    Number n;
    n.bits = bits;
    n.isSigned = isSigned;
    n.raw = Cut(raw, bits);
    return n;
}

// The type C gives an integer constant: int if it fits, then (for
// hexadecimal and octal) unsigned int, long, unsigned long.
int ConstantType(uint64_t value, bool decimal, bool isUnsigned, bool isLong)
{
    // The tests go from the narrowest type up and the first match wins. Without a suffix 40000 is
    // too large for int and becomes long, while 0x9C40, the same number, becomes unsigned int;
    // 40000u is unsigned int as well, and 5L is long.
    if (!isUnsigned && !isLong && value <= 0x7FFF)
        return BT_SINT;
    if (!isLong && value <= 0xFFFF && (isUnsigned || !decimal))
        return BT_UINT;
    if (!isUnsigned && value <= 0x7FFFFFFF)
        return BT_SLONG;
    return BT_ULONG;
}

// The integer promotions (and the float types as they are); false for a
// value that is no arithmetic value (structures, arrays, pointers).
bool ToNumber(const ExprValue& v, Number& n)
{
    // An address keeps the type of its object in the type field, so without this test &x of an int
    // x would add and compare like an int.
    if (v.isAddress)
        return false;
    if (const CTypdesc* d = v.type.Descriptor()) {
        if (d->kind != TK_BITFIELD)
            return false;
        // An unsigned field narrower than int promotes to int.
        const int width = d->size;
        // Each width gets the first type that holds every value of an unsigned field that wide: up
        // to 15 bits int, 16 unsigned int, 17 to 31 long, 32 unsigned long.
        n = width < 16    ? IntegerNumber(16, true, v.value)
            : width == 16 ? IntegerNumber(16, false, v.value)
                          : IntegerNumber(32, width < 32, v.value);
        return true;
    }
    int code = v.type.BasicCode();
    // A constant from the parser brings its own type. A typeless value without one is sized as a
    // hexadecimal constant would be, so 0x8000 becomes unsigned int.
    if (v.type.IsNone())
        code = v.constantType != 0 ? v.constantType : ConstantType(v.value, false, false, false);
    switch (code) {
    case BT_BIT:
    case BT_BOOL: n = IntegerNumber(16, true, v.value != 0 ? 1 : 0); return true;
    case BT_UCHAR: n = IntegerNumber(16, true, v.value & 0xFF); return true;
    // The casts extend the sign of the low byte: a stored 0xFE becomes -2, which is 0xFFFE once
    // cut to 16 bits.
    case BT_SCHAR: n = IntegerNumber(16, true, uint64_t(int64_t(int8_t(v.value)))); return true;
    case BT_SINT: n = IntegerNumber(16, true, v.value); return true;
    case BT_UINT:
    case BT_CODE_LABEL: n = IntegerNumber(16, false, v.value); return true;
    case BT_SLONG: n = IntegerNumber(32, true, v.value); return true;
    case BT_ULONG:
    case BT_U32: n = IntegerNumber(32, false, v.value); return true;
    case BT_SLLONG:
    case BT_ULLONG: n = IntegerNumber(64, code == BT_SLLONG, uint64_t(v.valueHigh) << 32 | v.value); return true;
    case BT_FLOAT:
    case BT_FLOAT_ALT:
        n.kind = Number::Float;
        n.real = BitsFloat(v.value);
        return true;
    case BT_DOUBLE:
        n.kind = Number::Double;
        n.real = std::bit_cast<double>(uint64_t(v.valueHigh) << 32 | v.value);
        return true;
    default: return false;
    }
}

// A float converted to an integer type: truncated toward zero, and held at
// the ends of the range where C leaves the result open.
uint64_t DoubleToRaw(double d, int bits, bool isSigned)
{
    // Converting a NaN to an integer is undefined in C++, so it is settled before any cast.
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    if (isSigned) {
        // Powers of two are exact as doubles, so these bounds keep the cast to int64_t in range.
        // For 16 bits top is 32768: 40000.7 truncates to 40000 and is held at 0x7FFF, and -40000
        // is held at 0x8000.
        const double top = std::ldexp(1.0, bits - 1);
        const uint64_t lowest = uint64_t(1) << (bits - 1);
        if (d >= top)
            return Cut(lowest - 1, bits);
        if (d < -top)
            return Cut(lowest, bits);
        return Cut(uint64_t(int64_t(d)), bits);
    }
    // -1.5 truncates to -1 and wraps to 0xFFFF in 16 unsigned bits, while -0.5 truncates to zero
    // and does not come here. The max below keeps very large negative values within int64_t.
    if (d <= -1) {
        // What the compiler's conversion routine gives: through the signed type.
        const double low = -std::ldexp(1.0, 63);
        return Cut(uint64_t(int64_t(std::max(d, low))), bits);
    }
    const double top = std::ldexp(1.0, bits);
    // Large values are held at the top and do not wrap: 70000.0 in 16 unsigned bits gives 0xFFFF.
    if (d >= top)
        return Cut(~uint64_t(0), bits);
    return Cut(uint64_t(d), bits);
}

// n converted to the integer type (bits, isSigned).
Number ConvertInteger(const Number& n, int bits, bool isSigned)
{
    if (n.kind != Number::Integer)
        return IntegerNumber(bits, isSigned, DoubleToRaw(n.real, bits, isSigned));
    // A signed source is extended to 64 bits before the cut, which preserves its value when
    // widening: int 0xFFFF (-1) becomes 0xFFFFFFFF as unsigned long, whereas unsigned int 0xFFFF
    // becomes 0x0000FFFF.
    return IntegerNumber(bits, isSigned, n.isSigned ? uint64_t(n.Signed()) : n.raw);
}

// type serves as a pattern only: its kind, width and sign are used, its raw and real are not read.
Number ConvertTo(const Number& n, const Number& type)
{
    if (type.kind == Number::Integer)
        return ConvertInteger(n, type.bits, type.isSigned);
    Number r;
    r.kind = type.kind;
    r.real = type.kind == Number::Float ? double(ToFloat(n.AsDouble())) : n.AsDouble();
    return r;
}

// The usual arithmetic conversions: the type both operands are converted to.
Number CommonType(const Number& a, const Number& b)
{
    Number t;
    // Checked from the strongest kind down: one double operand makes the operation double,
    // otherwise one float makes it float, however wide the integer beside it is.
    if (a.kind == Number::Double || b.kind == Number::Double) {
        t.kind = Number::Double;
        return t;
    }
    if (a.kind == Number::Float || b.kind == Number::Float) {
        t.kind = Number::Float;
        return t;
    }
    t.bits = std::max(a.bits, b.bits);
    // With int and unsigned int the result is unsigned, so -1 takes part as 65535. With long and
    // unsigned int it stays signed, since 32 signed bits hold 0 to 65535.
    if (a.bits == b.bits)
        t.isSigned = a.isSigned && b.isSigned;
    else
        // The wider type holds every value of the narrower one.
        t.isSigned = a.bits > b.bits ? a.isSigned : b.isSigned;
    return t;
}

int IntegerCode(int bits, bool isSigned)
{
    switch (bits) {
    case 16: return isSigned ? BT_SINT : BT_UINT;
    case 32: return isSigned ? BT_SLONG : BT_ULONG;
    default: return isSigned ? BT_SLLONG : BT_ULLONG;
    }
}

// Makes a result without a home: computed is set, which lets AddressOf refuse it, and location
// stays 0. Integers come out as int or wider, so ApplyCast replaces the type afterwards when it
// needs a char, bit or bool.
ExprValue ValueOf(const Number& n)
{
    ExprValue v;
    v.computed = 1;
    switch (n.kind) {
    case Number::Integer:
        v.type = TypeRef::Basic(IntegerCode(n.bits, n.isSigned));
        v.value = uint32_t(n.raw);
        v.valueHigh = n.bits == 64 ? uint32_t(n.raw >> 32) : 0;
        break;
    case Number::Float:
        v.type = TypeRef::Basic(BT_FLOAT);
        v.value = FloatBits(ToFloat(n.real));
        break;
    case Number::Double: {
        v.type = TypeRef::Basic(BT_DOUBLE);
        const uint64_t bits = std::bit_cast<uint64_t>(n.real);
        v.value = uint32_t(bits);
        v.valueHigh = uint32_t(bits >> 32);
        break;
    }
    }
    return v;
}

// The result is a bit and not C's int, but ToNumber promotes it to an int 0 or 1 as soon as it
// takes part in arithmetic, so (a < b) + 1 works as expected.
ExprValue TruthValue(bool truth)
{
    ExprValue v;
    v.type = TypeRef::Basic(BT_BIT);
    v.value = truth ? 1 : 0;
    v.computed = 1;
    return v;
}

// +, -, *, /, %, shifts and the bit operators on promoted operands. The
// reason is set when the operation has no result.
bool Arithmetic(char op, char op2, const Number& left, const Number& right, Number& out, std::string& reason)
{
    const bool shift = (op == '<' || op == '>') && op2 == op;
    // Shifts are handled before CommonType because their operands are not brought to one type: 1
    // << 2L stays a 16-bit int.
    if (shift) {
        if (left.kind != Number::Integer || right.kind != Number::Integer) {
            reason = "shifts need integer operands";
            return false;
        }
        // The result has the promoted left type; a count beyond its width
        // shifts everything out, as the compiler's shift loop does.
        const int64_t count = right.Count();
        out = left;
        // C++ leaves a shift by the full width or more undefined, so it is answered without
        // shifting: a negative value shifted right leaves all ones, anything else 0. A negative
        // count is treated alike. In range, 1 << 15 gives 0x8000 and -8 >> 1 gives 0xFFFC, which
        // is -4.
        if (count < 0 || count >= left.bits)
            out.raw = op == '>' && left.isSigned && left.Signed() < 0 ? Cut(~uint64_t(0), left.bits) : 0;
        else if (op == '<')
            out.raw = Cut(left.raw << count, left.bits);
        else
            out.raw = left.isSigned ? Cut(uint64_t(left.Signed() >> count), left.bits) : left.raw >> count;
        return true;
    }
    const Number type = CommonType(left, right);
    const Number a = ConvertTo(left, type), b = ConvertTo(right, type);
    if (type.kind != Number::Integer) {
        if (op != '+' && op != '-' && op != '*' && op != '/') {
            reason = std::string("'") + op + "' needs integer operands";
            return false;
        }
        if (op == '/' && b.real == 0) {
            reason = "division by zero";
            return false;
        }
        double r = op == '+'   ? a.real + b.real
                   : op == '-' ? a.real - b.real
                   : op == '*' ? a.real * b.real
                               : a.real / b.real;
        out = type;
        // Float operands are computed in double and rounded once here; a result beyond float's
        // range becomes infinite in ToFloat.
        out.real = type.kind == Number::Float ? double(ToFloat(r)) : r;
        return true;
    }
    out = type;
    uint64_t r = 0;
    // Addition, subtraction and multiplication of the raw words give the right low bits for signed
    // operands too, so one formula serves both signs. The cut at the end does the wrapping: 200 *
    // 200 = 40000 in a 16-bit int reads back as -25536.
    switch (op) {
    case '+': r = a.raw + b.raw; break;
    case '-': r = a.raw - b.raw; break;
    case '*': r = a.raw * b.raw; break;
    case '/':
    case '%': {
        // The remainder needs this test as much as the quotient, since both are undefined in C++
        // for a zero divisor. Whether the reason becomes an error is decided by the caller.
        if (b.raw == 0) {
            reason = "division by zero";
            return false;
        }
        // Unlike the operators above, division needs the sign extended first: -7 / 2 gives -3 and
        // -7 % 2 gives -1, where the raw word 0xFFF9 divided by 2 would give 32764.
        if (type.isSigned) {
            const int64_t x = a.Signed(), y = b.Signed();
            // The true quotient, 2 to the power 63, does not fit in int64_t, so C++ leaves this
            // one pair undefined.
            if (x == INT64_MIN && y == -1)
                r = op == '/' ? uint64_t(x) : 0;  // wraps, as the 64-bit routine does
            else
                r = uint64_t(op == '/' ? x / y : x % y);  // toward zero, as C
        } else {
            r = op == '/' ? a.raw / b.raw : a.raw % b.raw;
        }
        break;
    }
    case '&': r = a.raw & b.raw; break;
    case '|': r = a.raw | b.raw; break;
    case '^': r = a.raw ^ b.raw; break;
    default: reason = "unknown operator"; return false;
    }
    out.raw = Cut(r, type.bits);
    return true;
}

// <, >, <=, >=, ==, != after the usual arithmetic conversions.
bool Compare(char op, char op2, const Number& left, const Number& right)
{
    // The common type decides the outcome: -1 < 1u compares 65535 with 1 and is false, while -1 <
    // 1L compares as long and is true.
    const Number type = CommonType(left, right);
    const Number a = ConvertTo(left, type), b = ConvertTo(right, type);
    int order;
    // A NaN on either side gives 2, which matches none of the orders tested below, so only !=
    // holds for it.
    if (type.kind != Number::Integer)
        order = a.real < b.real ? -1 : a.real > b.real ? 1 : a.real == b.real ? 0 : 2;  // 2: unordered
    else if (type.isSigned)
        order = a.Signed() < b.Signed() ? -1 : a.Signed() > b.Signed() ? 1 : 0;
    else
        order = a.raw < b.raw ? -1 : a.raw > b.raw ? 1 : 0;
    switch (op) {
    case '<': return op2 == '=' ? (order == -1 || order == 0) : order == -1;
    case '>': return op2 == '=' ? (order == 1 || order == 0) : order == 1;
    case '=': return order == 0;
    default: return order != 0;  // "!="
    }
}

// ---------------------------------------------------------------------------
// Evaluation state and failures.

struct DepthGuard {
    // The count goes up even when the limit is passed, so the destructor can always take it back
    // and depth is right again while an error unwinds. ParseBinary and ParseUnary each hold a
    // guard, so a pair of parentheses costs two levels and about 100 nested pairs reach the limit.
    explicit DepthGuard(ExpressionContext& c) : state(c.state) { ok = state != nullptr && ++state->depth <= kMaxDepth; }
    ~DepthGuard()
    {
        if (state != nullptr)
            --state->depth;
    }
    EvaluationState* state;
    bool ok;
};

// Records the first reason of a failed evaluation; always false.
bool Fail(ExpressionContext& c, ExprError kind, std::string reason)
{
    // Failures that follow from the first one leave it alone, so the message names the original
    // trouble.
    if (c.state != nullptr && c.state->error == ExprError::None) {
        c.state->error = kind;
        c.state->reason = std::move(reason);
    }
    return false;
}

std::string Quoted(const std::string& name)
{
    return "'" + name + "'";
}

std::string Prepare(const std::string& text, std::vector<CastType>& casts, std::vector<uint32_t>* columns,
                    const DebugDatabase* database);

// Column (from 1) of the compact text's position in the text as typed.
uint32_t ColumnAt(const ExpressionContext& c, size_t at)
{
    std::vector<uint32_t>& columns = c.state->columns;
    // The column table is built only when an error needs it, by running Prepare once more over the
    // typed text. The casts found this time go into a scratch list, because state->casts is
    // already filled.
    if (columns.empty() && c.state->original != nullptr) {
        std::vector<CastType> casts;
        Prepare(*c.state->original, casts, &columns, c.database);
    }
    // A position past the end, where something is missing, counts as one behind the last character
    // kept; an empty text gives column 1.
    if (at < columns.size())
        return columns[at];
    return columns.empty() ? 1 : columns.back() + 1;
}

bool SyntaxError(ExpressionContext& c, const std::string& what, size_t at)
{
    return Fail(c, ExprError::Syntax, what + " at column " + std::to_string(ColumnAt(c, at)));
}

bool Unexpected(ExpressionContext& c)
{
    if (c.cursor >= c.text.size())
        return Fail(c, ExprError::Syntax, "the expression ends where an operand belongs");
    char ch = c.text[c.cursor];
    // The two markers are internal characters, so the message shows what was typed in their place.
    std::string shown = ch == kCastMarker ? "(" : ch == kElseMarker ? ":" : std::string(1, ch);
    return SyntaxError(c, "unexpected '" + shown + "'", c.cursor);
}

// A failure of a value C would compute at run time (a division by zero, a
// refused read): inside an operand that is not evaluated (sizeof, the
// branch ?: leaves out) it yields a zero of type int instead.
bool ValueFailure(ExpressionContext& c, ExprValue& v, std::string reason)
{
    // The zero keeps the parse going, so the rest of an unwanted operand is still checked: with a
    // at 0, a != 0 && 10 / a gives 0 and no division error. Failures that go to Fail directly are
    // reported even while skipping.
    if (c.state->skipping > 0) {
        v = ValueOf(IntegerNumber(16, true, 0));
        return true;
    }
    return Fail(c, ExprError::Value, std::move(reason));
}

// Reads count bytes of a value, least significant first when from
// registers; from memory in address order.
bool ReadPlacedBytes(const TargetAccess& acc, const ExprValue& v, int count, uint8_t* out)
{
    if (acc.processor == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        uint32_t b = 0;
        // Bytes beyond the registers given count as zero without a read, so a 4-byte value
        // described by two registers comes out with its upper half clear.
        bool ok = v.registerCount > 0
                      ? (i >= v.registerCount || acc.processor->Read(v.registerAddress[i], &b, MS_DATA) == 1)
                      : acc.processor->Read(v.location + uint32_t(i), &b, v.space) == 1;
        if (!ok)
            return false;
        out[i] = uint8_t(b);
    }
    return true;
}

// A basic value where v says it lives (registers or memory).
bool ReadPlaced(const TargetAccess& acc, ExprValue& v, int basicType)
{
    // Memory is read in the target's byte order by ReadTypedValue. Registers are already listed
    // least significant first, so the assembly further down does not ask for the byte order.
    if (v.registerCount == 0)
        return ReadTypedValue(acc, v, v.location, v.space, basicType);
    // The range covers the codes 6 to 9, both longs and both float codes. The 8-byte types fall to
    // 0 and are refused, as four bytes are the most that registerAddress holds.
    int count = basicType == BT_SCHAR || basicType == BT_UCHAR || basicType == BT_BOOL ? 1
                : basicType == BT_SINT || basicType == BT_UINT                         ? 2
                : basicType >= BT_SLONG && basicType <= BT_FLOAT_ALT                   ? 4
                                                                                       : 0;
    if (count == 0)
        return false;  // bits and labels are never kept in registers
    uint8_t bytes[4];
    if (!ReadPlacedBytes(acc, v, count, bytes))
        return false;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint32_t(bytes[i]) << (8 * i);
    v.value = value;
    v.valueHigh = 0;
    return true;
}

// Space of an SDCC generic pointer's tag byte, as its library tells them
// apart: bit 7 code, bit 6 clear external data, bit 5 paged data, else
// internal RAM (shown as DATA below 80H, where both name the same bytes).
int32_t SdccGenericSpace(uint8_t tag, uint32_t address)
{
    // The order of the tests matters, because each bit counts only when the ones before it left
    // the question open: tag 0x80 is code, 0x00 XDATA, 0x60 PDATA and 0x40 internal RAM.
    if (tag & 0x80)
        return MS_CODE;
    if (!(tag & 0x40))
        return MS_XDATA;
    if (tag & 0x20)
        return MS_PDATA;
    return address < 0x80 ? MS_DATA : MS_IDATA;
}

// The pointer at v's place: value = target address, space = target space
// with the pointer's own space in the upper half.
bool ReadPointerValue(const TargetAccess& acc, ExprValue& v, const CTypdesc& d)
{
    CProcessor* cpu = acc.processor;
    if (cpu == nullptr)
        return false;
    // Registers are addressed through DATA, so that is the own space of a pointer kept in them.
    int32_t own = v.registerCount > 0 ? MS_DATA : v.space & 0xFFFF;
    // For other layouts the processor decodes the pointer from its memory address with the help of
    // the descriptor, which is why a pointer in registers is refused here.
    if (!acc.SdccLayout()) {
        if (v.registerCount > 0)
            return false;
        uint32_t address = v.location, target = 0;
        int32_t targetSpace = 0;
        if (cpu->ReadPointer(&address, &target, const_cast<CTypdesc*>(&d), v.space, &targetSpace) != 1)
            return false;
        v.value = target;
        v.space = targetSpace;
        return true;
    }
    // A generic pointer is two address bytes and a tag byte. A pointer into a named space is two
    // bytes or one, and its space comes from the descriptor's offset field. Any other kind gives 0
    // and fails.
    int count = d.kind == TK_POINTER ? 3 : d.kind == TK_SPACED_POINTER ? (d.size == 2 ? 2 : 1) : 0;
    uint8_t bytes[3] = {};
    if (count == 0 || !ReadPlacedBytes(acc, v, count, bytes))
        return false;
    // The low byte comes first: the bytes 0x34, 0x12, 0x80 make address 0x1234, and the tag 0x80
    // places it in code memory.
    uint32_t address = count == 1 ? bytes[0] : uint32_t(bytes[0] | bytes[1] << 8);
    int32_t target = d.kind == TK_POINTER ? SdccGenericSpace(bytes[2], address) : SpaceOfPointerTarget(d.offset);
    v.value = address;
    // TargetSpace and OwnSpace take the halves apart again; AddressOf needs the upper one to say
    // where the pointer variable itself lies.
    v.space = own << 16 | target;
    return true;
}

// Reads the value of type t stored at loc (space), or in the registers
// given, into v.
bool ReadLocated(const TargetAccess& acc, ExprValue& v, TypeRef t, uint32_t loc, int32_t space, bool wantAddress,
                 const uint8_t* registers = nullptr, int registerCount = 0)
{
    // Each field is set anew because callers pass in the operand that the new value was derived
    // from. A stale registerCount would send later reads to the wrong place, and a stale computed
    // would make AddressOf refuse a real object.
    v.type = t;
    v.location = loc;
    v.space = space;
    v.isAddress = 0;
    v.valueHigh = 0;
    v.computed = 0;
    v.constantType = 0;
    v.registerCount = uint8_t(registerCount);
    for (int i = 0; i < registerCount && i < 4; ++i)
        v.registerAddress[i] = registers[i];
    CTypdesc* d = t.Descriptor();
    if (d == nullptr)
        return ReadPlaced(acc, v, t.BasicCode());
    if (IsPointerKind(d->kind)) {
        // For & only the place of the pointer matters, so its address can be taken even when its
        // bytes cannot be read.
        if (wantAddress) {
            v.value = loc;
            return true;
        }
        return ReadPointerValue(acc, v, *d);
    }
    if (d->kind == TK_BITFIELD) {
        // The whole storage unit is read and the field cut out of it. With a unit of 0xA8, offset
        // 3 and width 5, 0xA8 >> 3 is 0x15 and the mask 0x1F leaves 21.
        ExprValue unit = v;
        int bytes = BitFieldUnitBytes(*d);
        if (!ReadPlaced(acc, unit, bytes == 1 ? BT_UCHAR : bytes == 2 ? BT_UINT : BT_ULONG))
            return false;
        int width = d->size, offset = int16_t(d->offset);
        // Descriptors come from the loaded program, so width and offset are checked before they
        // are used as shift counts. A width of 32 is allowed, which is why the mask is built in 64
        // bits.
        if (width <= 0 || width > 32 || offset < 0 || offset >= 32)
            return false;
        uint64_t mask = (uint64_t(1) << width) - 1;
        v.value = uint32_t((uint64_t(unit.value) >> offset) & mask);
        return true;
    }
    if (registerCount > 0)
        return false;  // structures and arrays live in memory
    // A structure or array is not read as a whole: its value is its address, which SelectMember
    // and IndexValue then add to.
    v.value = loc;
    return true;
}

std::string Hex(uint64_t n)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(n));
    return text;
}

std::string MemoryText(int32_t space, uint32_t address)
{
    return std::string(SpacePrefix(space & 0xFFFF)) + Hex(address);
}

// Reads the value of type t at loc in space into v, with the reason of a
// refused read.
bool ReadAt(ExpressionContext& c, ExprValue& v, TypeRef t, uint32_t loc, int32_t space, bool wantAddress)
{
    if (ReadLocated(AccessOf(c), v, t, loc, space, wantAddress))
        return true;
    return ValueFailure(c, v, "cannot read memory at " + MemoryText(space, loc));
}

// A value that C treats as a pointer: a pointer, an address ("&x"), or an
// array, which stands for the address of its first element.
struct PointerView {
    uint32_t address = 0;
    int32_t space = 0;
    TypeRef target;
    bool keepsType = false;  // a pointer: results keep its descriptor
};

bool AsPointer(const ExprValue& v, PointerView& p)
{
    // Tested before the descriptor because an address keeps its object's type: for &p with a
    // pointer p, the target is p itself and not what p points to.
    if (v.isAddress) {
        p.address = v.value;
        p.space = v.space & 0xFFFF;
        p.target = v.type;
        return true;
    }
    const CTypdesc* d = v.type.Descriptor();
    // No error is recorded for a value of another kind, since ApplyBinary and others go on to try
    // it as a number.
    if (d == nullptr || (!IsPointerKind(d->kind) && d->kind != TK_ARRAY))
        return false;
    p.address = v.value;
    // For a pointer that was read this is the space it points into; for an array, whose upper half
    // is empty, it is the space the array lies in.
    p.space = v.TargetSpace();
    p.target = d->type;
    p.keepsType = d->kind != TK_ARRAY;
    return true;
}

// The pointer p moved to address: a pointer keeps its type, an address or
// an array gives the address of an element.
ExprValue MovedPointer(const ExprValue& from, const PointerView& p, uint32_t address)
{
    ExprValue v;
    v.computed = 1;
    v.space = p.space;
    if (p.keepsType) {
        v.type = from.type;
        const CTypdesc* d = from.type.Descriptor();
        // The result wraps at the pointer's own width: a one-byte pointer at 0xFF plus 1 gives
        // 0x00, and the wider ones wrap after 0xFFFF.
        v.value = d->kind == TK_SPACED_POINTER && d->size == 1 ? address & 0xFF : address & 0xFFFF;
    } else {
        v.type = p.target;
        v.isAddress = 1;
        v.value = address;
    }
    return v;
}

// The highest address of a space, or -1 when the processor does not say.
int64_t SpaceLimit(const ExpressionContext& c, int32_t space)
{
    if (c.processor == nullptr)
        return -1;
    const int32_t limit = c.processor->GetSpaceLimit(space & 0xFFFF);
    // A limit of 0 or less counts as unknown, which turns off the upper check in ElementAddress
    // instead of refusing each index.
    return limit > 0 ? int64_t(uint32_t(limit)) : -1;
}

// An element of size bytes at base + index * size, refused when it lies
// outside the space.
bool ElementAddress(ExpressionContext& c, uint32_t base, int64_t index, int32_t size, int32_t space, uint32_t& at)
{
    // Far beyond any space: refused before the product could overflow.
    constexpr int64_t kFar = int64_t(1) << 40;
    const int64_t address = index > kFar || index < -kFar ? -1 : int64_t(base) + index * int64_t(size);
    const int64_t limit = SpaceLimit(c, space);
    // The last byte of the element has to fit as well. With a limit of 0xFF, base 0xFC and size 2,
    // index 1 covers 0xFE to 0xFF and passes, while index 2 would start at 0x100 and is refused. A
    // negative index is fine as long as the address stays at 0 or above.
    if (address < 0 || (limit >= 0 && address + std::max(size, 1) - 1 > limit)) {
        ExprValue ignored;
        return ValueFailure(c, ignored, "index " + std::to_string(index) + " lies outside the memory space");
    }
    at = uint32_t(address);
    return true;
}

// Null entries are passed over, and of several members with the same name the first one wins.
const CTypdesc* FindMember(const CTypdesc* list, const std::string& name)
{
    for (const CTypdesc* member : list->members)
        if (member != nullptr && member->name == name)
            return member;
    return nullptr;
}

// One member selection: "." (arrow false) or "->".
bool SelectMember(ExpressionContext& c, ExprValue& v, bool arrow, const std::string& name, bool wantAddress)
{
    TypeRef structure;
    uint32_t base = v.value;
    int32_t space = v.TargetSpace();
    if (arrow) {
        // AsPointer accepts arrays and addresses too, so tab->x reads from the first element and
        // (&s)->x means the same as s.x.
        PointerView p;
        if (!AsPointer(v, p) || KindOf(p.target) != TK_STRUCT)
            return Fail(c, ExprError::Value, "'->" + name + "' needs a pointer to a structure on its left");
        structure = p.target;
        base = p.address;
        space = p.space;
    } else {
        if (v.isAddress || KindOf(v.type) != TK_STRUCT)
            return Fail(c, ExprError::Value, "'." + name + "' needs a structure on its left");
        structure = v.type;
    }
    const CTypdesc* list = StructureMembers(structure);
    const CTypdesc* member = list != nullptr ? FindMember(list, name) : nullptr;
    if (member == nullptr)
        return Fail(c, ExprError::Value, "the structure has no member " + Quoted(name));
    // An object at 0x30 with a member at offset 4 is read at 0x34. ReadAt overwrites v, the
    // structure, with the member, which is why base and space were copied out before.
    return ReadAt(c, v, member->type, base + member->offset, space, wantAddress);
}

bool IndexValue(ExpressionContext& c, ExprValue& v, const ExprValue& index, bool wantAddress)
{
    Number i;
    if (!ToNumber(index, i) || i.kind != Number::Integer)
        return Fail(c, ExprError::Value, "an index must be an integer");
    const CTypdesc* d = v.isAddress ? nullptr : v.type.Descriptor();
    if (d != nullptr && d->kind == TK_ARRAY) {
        const int64_t n = i.Count();
        // A count of 0 means that the length is not known, and then only the end of the memory
        // space limits the index. For a count of 10 the indexes 0 to 9 pass.
        if (d->count > 0 && (n < 0 || n >= d->count)) {
            ExprValue ignored;
            if (!ValueFailure(c, ignored,
                              "index " + std::to_string(n) + " is outside the array of " + std::to_string(d->count) +
                                  " elements"))
                return false;
            // ValueFailure returned true, so this operand is being skipped and its zero takes the
            // place of the element.
            v = ignored;
            return true;
        }
        TypeRef element = d->type;
        uint32_t at = 0;
        if (!ElementAddress(c, v.value, n, SizeOfType(element), v.TargetSpace(), at))
            return false;
        const int32_t space = v.TargetSpace();
        // An element that is an array itself is not read: row stands for it at its address, and
        // the next index goes on from there. In a 3 by 4 array of int, a[1][2] adds 1 * 8 and then
        // 2 * 2 bytes.
        if (KindOf(element) == TK_ARRAY) {
            ExprValue row;
            row.type = element;
            row.value = row.location = at;
            row.space = space;
            v = row;
            return true;
        }
        return ReadAt(c, v, element, at, space, wantAddress);
    }
    // p[i] is *(p + i).
    PointerView p;
    if (!AsPointer(v, p))
        return Fail(c, ExprError::Value, "only arrays and pointers can be indexed");
    const int32_t size = SizeOfType(p.target);
    // Stricter than p + i, where void steps by one byte: reading an element needs a type to read
    // it as.
    if (p.target.IsNone() || size <= 0)
        return Fail(c, ExprError::Value, "the pointer points to a type of no size");
    uint32_t at = 0;
    if (!ElementAddress(c, p.address, i.Count(), size, p.space, at))
        return false;
    return ReadAt(c, v, p.target, at, p.space, wantAddress);
}

bool Dereference(ExpressionContext& c, ExprValue& v)
{
    PointerView p;
    if (!AsPointer(v, p))
        return Fail(c, ExprError::Value, "'*' needs a pointer");
    if (p.target.IsNone())
        return Fail(c, ExprError::Value, "a pointer to void cannot be dereferenced");
    if (KindOf(p.target) == TK_FUNCTION)
        return Fail(c, ExprError::Value, "a pointer to a function cannot be dereferenced here");
    return ReadAt(c, v, p.target, p.address, p.space, false);
}

bool AddressOf(ExpressionContext& c, ExprValue& v)
{
    if (v.isAddress)
        return Fail(c, ExprError::Value, "an address has no address of its own");
    // Constants and sizeof results have no type, and results of operators and casts have computed
    // set; neither kind has a place in memory.
    if (v.type.IsNone() || v.computed != 0)
        return Fail(c, ExprError::Value, "only an object in memory has an address");
    if (v.registerCount > 0)
        return Fail(c, ExprError::Value, "a value kept in registers has no address");
    if (KindOf(v.type) == TK_BITFIELD)
        return Fail(c, ExprError::Value, "a bit-field has no address");
    // The place was noted in location when the object was read. OwnSpace matters for &(p): the
    // parentheses make p be read first, and from then on the low half of its space names what p
    // points into.
    v.value = v.location;
    v.space = v.OwnSpace();
    v.isAddress = 1;
    return true;
}

// Raw memory reference "{0x<hex>,<space>}".
bool ReadRawReference(ExpressionContext& c)
{
    const std::string& t = c.text;
    // Scanning starts at 3 because the caller has already checked the opening {0x.
    size_t i = 3, digits = 0;
    uint32_t address = 0;
    while (i < t.size() && IsHexDigit(t[i])) {
        // Eight digits fill the 32 bits of address; a ninth would push the first one out.
        if (++digits > 8)
            return Fail(c, ExprError::Syntax, "the address of a memory reference has more than 8 digits");
        address = address << 4 | HexValue(t[i]);
        ++i;
    }
    // The comma and at least one digit are required: an address read from
    // nothing would silently show memory at 0.
    if (digits == 0 || i >= t.size() || t[i] != ',' || i + 1 >= t.size())
        return Fail(c, ExprError::Syntax, "a memory reference is written {0xADDRESS,SPACE}");
    // D, I, P or X; any other letter reads code memory.
    int32_t space = SpaceOfLetter(t[i + 1]);
    // Bit space has no bytes to show, so its letter is treated like an unknown one.
    if (space < 0 || space == MS_BIT)
        space = MS_CODE;
    c.cursor = t.size();
    ExprValue v;
    if (!ReadTypedValue(c.processor, v, address, space, BT_UCHAR))
        return Fail(c, ExprError::Value, "cannot read memory at " + MemoryText(space, address));
    v.type = TypeRef::Basic(BT_UCHAR);
    v.location = address;
    v.space = space;
    c.value = v;
    return true;
}

// ---------------------------------------------------------------------------
// Names.

// The symbol a name with up to two qualifiers (module:function:name) stands
// for, as the code executing sees it.
SymbolInfo* FindNamed(ExpressionContext& c, const std::string* parts, int count)
{
    const DebugDatabase& db = *c.database;
    const std::string& name = parts[count - 1];
    SymbolInfo* symbol = nullptr;
    if (count == 1) {
        // With C scopes known, a plain name is what the code executing sees.
        if (db.layout == ProgramLayout::Sdcc && (c.processor != nullptr || c.checkOnly))
            symbol = db.FindVisibleSymbol(name, c.checkOnly ? c.scopeAddress : c.processor->GetPC());
        else
            symbol = db.FindSymbol(name, -1, nullptr);
        if (symbol == nullptr) {
            // This second lookup only chooses the message: a name that the program has elsewhere
            // is reported as out of scope and not as unknown.
            const auto* named = db.SymbolsNamed(name);
            if (named != nullptr && !named->empty())
                Fail(c, ExprError::NotInScope, Quoted(name) + " is not in scope here");
            else
                Fail(c, ExprError::UnknownName, "unknown name " + Quoted(name));
        }
        return symbol;
    }
    ModuleInfo* module = nullptr;
    if (count == 2) {
        // With one qualifier a module name wins over a function name. The module's function of the
        // same name is passed along as well, so main:i can also find a local of main in module
        // main.
        int index = db.ModuleIndexByName(parts[0], &module);
        if (index != -1) {
            ProcedureInfo* procedure = db.ProcedureByName(parts[0], module);
            symbol = db.FindSymbol(name, index, procedure);
        } else {
            // A function of the module the program counter is in.
            module = c.checkOnly              ? db.ModuleForAddress(c.scopeAddress)
                     : c.processor != nullptr ? db.ModuleForAddress(c.processor->GetPC())
                                              : nullptr;
            if (module == nullptr) {
                Fail(c, ExprError::UnknownName,
                     "no module " + Quoted(parts[0]) + ", and the program counter is in no module");
                return nullptr;
            }
            // Functions are searched only in the module of the program counter, or of the scope
            // address during a check. A function of another module needs the form
            // module:function:name.
            ProcedureInfo* procedure = db.ProcedureByName(parts[0], module);
            if (procedure == nullptr) {
                Fail(c, ExprError::UnknownName, "no module or function " + Quoted(parts[0]));
                return nullptr;
            }
            symbol = db.FindSymbol(name, module->index, procedure);
        }
    } else {
        int index = db.ModuleIndexByName(parts[0], &module);
        if (index == -1) {
            Fail(c, ExprError::UnknownName, "no module " + Quoted(parts[0]));
            return nullptr;
        }
        ProcedureInfo* procedure = db.ProcedureByName(parts[1], module);
        if (procedure == nullptr) {
            Fail(c, ExprError::UnknownName, "module " + Quoted(parts[0]) + " has no function " + Quoted(parts[1]));
            return nullptr;
        }
        symbol = db.FindSymbol(name, index, procedure);
    }
    if (symbol == nullptr)
        Fail(c, ExprError::UnknownName,
             "unknown name " + Quoted(parts[0] + ":" + (count == 3 ? parts[1] + ":" : "") + name));
    return symbol;
}

// Reads a symbol's value from where it lives now: memory, the registers of
// the bank in force, or the frame of the reentrant function executing.
bool ReadSymbol(ExpressionContext& c, const SymbolInfo& symbol, bool wantAddress, ExprValue& out)
{
    // The two kinds of failure are kept apart because FailedValueText shows each with a text of
    // its own.
    if (symbol.storage == SS_OPTIMISED)
        return Fail(c, ExprError::OptimisedOut, Quoted(symbol.name) + " is optimised out here");
    if (symbol.storage == SS_UNPLACED)
        return Fail(c, ExprError::NotAvailable, Quoted(symbol.name) + " has no address in the debug information");
    uint32_t location = symbol.address;
    int32_t space = symbol.space;
    uint8_t registers[kMaxSymbolRegisters] = {};
    int registerCount = 0;
    if (symbol.storage != SS_MEMORY) {
        uint32_t byte = 0;
        if (c.processor == nullptr) {
            const std::string reason = "no processor to read " + Quoted(symbol.name) + " from";
            // A check has to accept register and stack symbols even without a processor, so there
            // the missing read yields the zero of a skipped operand.
            return c.checkOnly ? ValueFailure(c, out, reason) : Fail(c, ExprError::Value, reason);
        }
        if (symbol.storage == SS_REGISTERS) {
            // R0-R7 of the bank PSW selects now.
            if (c.processor->Read(0xD0, &byte, MS_DATA) != 1)
                return Fail(c, ExprError::Value, "cannot read PSW");
            // Bits 3 and 4 of PSW select the bank and, masked in place, already are its start
            // address: with PSW at 0x08, R3 lies at 0x08 + 3 = 0x0B. Codes of 8 and above are used
            // as DATA addresses directly.
            uint8_t bank = uint8_t(byte & 0x18);
            registerCount = std::min<int>(symbol.registerCount, kMaxSymbolRegisters);
            for (int i = 0; i < registerCount; ++i) {
                uint8_t code = symbol.registerCodes[i];
                registers[i] = code < 8 ? uint8_t(bank + code) : code;
            }
        } else {
            // The frame of the reentrant function executing, in IDATA or in
            // the page of XDATA that holds the external stack.
            const bool external = symbol.storage == SS_XSTACK;
            const int32_t pointer =
                external ? c.database->externalFramePointerAddress : c.database->framePointerAddress;
            // A negative address stands for a program without this frame pointer.
            if (pointer < 0 || c.processor->Read(uint32_t(pointer), &byte, MS_DATA) != 1)
                return Fail(c, ExprError::Value, "cannot read the frame pointer for " + Quoted(symbol.name));
            // The offset may be negative, and the sum wraps within 8 bits: frame 0x20 with offset
            // -3 gives 0x1D, and frame 0xFE with offset 4 gives 0x02.
            location = (byte + uint32_t(int32_t(symbol.stackOffset))) & 0xFF;
            space = external ? MS_PDATA : MS_IDATA;
        }
    }
    if (ReadLocated(AccessOf(c), out, symbol.type, location, space, wantAddress, registers, registerCount))
        return true;
    return ValueFailure(c, out, "cannot read " + Quoted(symbol.name));
}

// True when the name before a ":" is a module or a function, so that the
// ":" qualifies a name rather than closes a "?".
bool IsScopeName(const ExpressionContext& c, const std::string& name)
{
    // Needs a database; ParseName has made sure of one before it asks.
    const DebugDatabase& db = *c.database;
    return db.ModuleIndexByName(name) != -1 || db.ProcedureByName(name) != nullptr;
}

// ---------------------------------------------------------------------------
// Operators.

bool ParseBinary(ExpressionContext& c, int limit);
bool ParseUnary(ExpressionContext& c, bool wantAddress);

bool Invalid(ExpressionContext& c, const char* op)
{
    return Fail(c, ExprError::Value, std::string("invalid operands to '") + op + "'");
}

std::string OperatorText(char op, char op2)
{
    std::string text(1, op);
    if (op2 != 0)
        text.push_back(op2);
    return text;
}

// Applies a binary operator (other than && || ?:) to left and right; the
// result replaces left.
bool ApplyBinary(ExpressionContext& c, ExprValue& left, const ExprValue& right, char op, char op2)
{
    const std::string name = OperatorText(op, op2);
    // A lone < or > leaves op2 at 0, and <=, >=, == and != set it to '='. Only << and >> repeat
    // the character, which keeps them among the arithmetic operators.
    const bool comparison = ((op == '<' || op == '>') && op2 != op) || op2 == '=';
    PointerView lp, rp;
    const bool leftPointer = AsPointer(left, lp), rightPointer = AsPointer(right, rp);
    Number a, b;
    // Both readings of both operands are taken before anything is decided. An operand that is
    // neither a pointer nor a number, such as a structure, ends in Invalid further down.
    const bool leftNumber = ToNumber(left, a), rightNumber = ToNumber(right, b);
    if (leftPointer || rightPointer) {
        if (comparison) {
            // Addresses compare as unsigned numbers; an integer (0 above all)
            // stands for an address.
            if ((leftPointer || (leftNumber && a.kind == Number::Integer)) &&
                (rightPointer || (rightNumber && b.kind == Number::Integer))) {
                Number x = leftPointer ? IntegerNumber(32, false, lp.address) : ConvertInteger(a, 32, false);
                Number y = rightPointer ? IntegerNumber(32, false, rp.address) : ConvertInteger(b, 32, false);
                left = TruthValue(Compare(op, op2, x, y));
                return true;
            }
            return Invalid(c, name.c_str());
        }
        if (op == '-' && op2 == 0 && leftPointer && rightPointer) {
            const int32_t size = SizeOfType(lp.target);
            if (size <= 0 || size != SizeOfType(rp.target))
                return Fail(c, ExprError::Value, "the pointers point to different types");
            // The difference counts elements, not bytes: 0x108 - 0x100 with 2-byte elements gives
            // 4. The result is an int, hence the 16 bits.
            const int64_t difference = (int64_t(lp.address) - int64_t(rp.address)) / size;
            left = ValueOf(IntegerNumber(16, true, uint64_t(difference)));
            return true;
        }
        if ((op == '+' || op == '-') && op2 == 0 && (leftPointer != rightPointer)) {
            const PointerView& p = leftPointer ? lp : rp;
            const Number& n = leftPointer ? b : a;
            const bool numberOk = leftPointer ? rightNumber : leftNumber;
            // 3 + p is as good as p + 3, but 3 - p has no meaning, so a minus needs the pointer on
            // its left.
            if (!numberOk || n.kind != Number::Integer || (op == '-' && !leftPointer))
                return Invalid(c, name.c_str());
            // Steps count elements: a pointer to long at 0x100 plus 3 moves by 3 * 4 bytes to
            // 0x10C. Pointers to void step by single bytes.
            const int32_t size = p.target.IsNone() ? 1 : SizeOfType(p.target);
            if (size <= 0)
                return Fail(c, ExprError::Value, "the pointer points to a type of no size");
            const int64_t count = std::clamp<int64_t>(n.Count(), -(int64_t(1) << 40), int64_t(1) << 40);
            const int64_t step = count * size;
            const uint32_t address = uint32_t(op == '+' ? int64_t(p.address) + step : int64_t(p.address) - step);
            // MovedPointer takes the type from the pointer operand, which in 3 + p is the right
            // one.
            left = MovedPointer(leftPointer ? left : right, p, address);
            return true;
        }
        return Invalid(c, name.c_str());
    }
    if (!leftNumber || !rightNumber)
        return Invalid(c, name.c_str());
    if (comparison) {
        left = TruthValue(Compare(op, op2, a, b));
        return true;
    }
    Number result;
    std::string reason;
    // With left passed on, a skipped division by zero leaves an int 0 in place of the operand and
    // the parse goes on.
    if (!Arithmetic(op, op2, a, b, result, reason))
        return ValueFailure(c, left, reason);
    left = ValueOf(result);
    return true;
}

// Whether a scalar value counts as true; false (with a reason) for values
// that are neither numbers nor pointers.
bool Truth(ExpressionContext& c, const ExprValue& v, bool& truth)
{
    PointerView p;
    // Pointers are judged by their address alone. Arrays and & addresses come this way too and are
    // true unless they lie at address 0.
    if (AsPointer(v, p)) {
        truth = p.address != 0;
        return true;
    }
    Number n;
    if (!ToNumber(v, n))
        return Fail(c, ExprError::Value, "a structure has no truth value");
    truth = !n.IsZero();
    return true;
}

bool ApplyUnary(ExpressionContext& c, char op)
{
    ExprValue& v = c.value;
    if (op == '!') {
        bool truth = false;
        if (!Truth(c, v, truth))
            return false;
        v = TruthValue(!truth);
        return true;
    }
    // Going through Number promotes the operand: ~ of an unsigned char 0x0F works on 16 bits and
    // gives 0xFFF0, and a plain + already turns a char into an int.
    Number n;
    if (!ToNumber(v, n))
        return Fail(c, ExprError::Value, std::string("invalid operand to '") + op + "'");
    switch (op) {
    case '+': break;
    case '-':
        // Inverting and adding 1 negates in two's complement without a signed overflow; -32768 in
        // 16 bits comes back as itself, 0x8000.
        if (n.kind == Number::Integer)
            n.raw = Cut(~n.raw + 1, n.bits);
        else
            n.real = -n.real;
        break;
    default:  // '~'
        if (n.kind != Number::Integer)
            return Fail(c, ExprError::Value, "'~' needs an integer operand");
        n.raw = Cut(~n.raw, n.bits);
        break;
    }
    v = ValueOf(n);
    return true;
}

// The value as the C type of the cast: integers cut to the type's width,
// floats converted, addresses and numbers made pointers into the named space.
bool ApplyCast(ExpressionContext& c, const CastType& cast, ExprValue& v)
{
    PointerView source;
    const bool fromPointer = AsPointer(v, source);
    Number n;
    const bool fromNumber = ToNumber(v, n);
    if (!fromPointer && !fromNumber)
        return Fail(c, ExprError::Value, "a structure cannot be cast");
    if (cast.pointerDepth == 0) {
        if (cast.isVoid || !cast.structTag.empty())
            return Fail(c, ExprError::Value, "a value cannot be cast to a structure or to void");
        int code = cast.basic;
        // plainChar tells char from signed char: (char)200 reads as 200 under SDCC and as -56
        // elsewhere, while (signed char)200 is -56 in both.
        if (code == BT_SCHAR && cast.plainChar && AccessOf(c).SdccLayout())
            code = BT_UCHAR;  // SDCC's char is unsigned
        // Cast to an integer, a pointer is its bare address; the space is dropped.
        if (fromPointer)
            n = IntegerNumber(32, false, source.address);
        ExprValue result;
        switch (code) {
        case BT_FLOAT: {
            Number f;
            f.kind = Number::Float;
            result = ValueOf(ConvertTo(n, f));
            break;
        }
        case BT_BIT:
        case BT_BOOL:
            // The conversion tests for zero and does not cut bits, so 256 and 0.5 both become 1.
            result = ValueOf(IntegerNumber(16, true, n.IsZero() ? 0 : 1));
            result.type = TypeRef::Basic(code);
            break;
        case BT_SCHAR:
        case BT_UCHAR:
            // The value is computed as an int, cut to one byte and only then given its type: 300
            // becomes 300 & 0xFF = 44. The sign is applied when ToNumber reads the byte back.
            result = ValueOf(ConvertInteger(n, 16, true));
            result.value &= 0xFF;
            result.type = TypeRef::Basic(code);
            break;
        case BT_SINT:
        case BT_UINT: result = ValueOf(ConvertInteger(n, 16, code == BT_SINT)); break;
        case BT_SLONG:
        case BT_ULONG: result = ValueOf(ConvertInteger(n, 32, code == BT_SLONG)); break;
        // Only the two 8-byte integer codes are left here, as void and structures were refused
        // above.
        default: result = ValueOf(ConvertInteger(n, 64, code == BT_SLLONG)); break;
        }
        v = result;
        return true;
    }
    if (!fromPointer && n.kind != Number::Integer)
        return Fail(c, ExprError::Value, "a float cannot be cast to a pointer");
    // Pointer descriptors come from the database, so a pointer cast needs a loaded program even
    // when it points to a basic type.
    if (c.database == nullptr)
        return Fail(c, ExprError::Value, "no program is loaded");
    TypeRef target;
    if (!cast.structTag.empty()) {
        CTypdesc* s = c.database->StructureByTag(cast.structTag);
        if (s == nullptr)
            return Fail(c, ExprError::UnknownName, "no structure " + Quoted(cast.structTag));
        target = TypeRef::Of(s);
    } else if (!cast.isVoid) {
        int code = cast.basic;
        if (code == BT_SCHAR && cast.plainChar && AccessOf(c).SdccLayout())
            code = BT_UCHAR;
        target = TypeRef::Basic(code);
    }
    // The innermost pointer points into the named space; pointers to
    // pointers are generic.
    CTypdesc* pointer = cast.memorySpace != 0 ? c.database->PointerTypeTo(target, TK_SPACED_POINTER, cast.memorySpace)
                                              : c.database->PointerTypeTo(target, TK_POINTER, 0);
    // For char xdata ** the descriptor made above is the pointer into XDATA, and each further star
    // wraps it in a generic pointer.
    for (int i = 1; i < cast.pointerDepth; ++i)
        pointer = c.database->PointerTypeTo(TypeRef::Of(pointer), TK_POINTER, 0);
    // Indexed by the space codes that MarkCasts assigns: 1 idata, 2 xdata, 3 pdata, 4 data, 5
    // code. Entry 0 only fills the gap, because code 0 is tested for before the table is used.
    static const int32_t kSpaceOfCode[6] = {MS_XDATA, MS_IDATA, MS_XDATA, MS_PDATA, MS_DATA, MS_CODE};
    const uint32_t address = fromPointer ? source.address : uint32_t(n.raw);
    int32_t space;
    // A named space decides only for a single star. Otherwise a pointer keeps the space it had,
    // and a number under SDCC carries it in bits 16 to 23: 0x800123 becomes address 0x0123 in code
    // memory.
    if (cast.pointerDepth == 1 && cast.memorySpace != 0)
        space = kSpaceOfCode[cast.memorySpace];
    else if (fromPointer)
        space = source.space;
    else if (AccessOf(c).SdccLayout())
        space = SdccGenericSpace(uint8_t(address >> 16), address & 0xFFFF);  // a number with its tag byte
    else
        space = MS_XDATA;
    ExprValue result;
    result.computed = 1;
    result.type = TypeRef::Of(pointer);
    result.value = pointer->kind == TK_SPACED_POINTER && pointer->size == 1 ? address & 0xFF : address & 0xFFFF;
    result.space = space;
    v = result;
    return true;
}

// Size of the type of an evaluated operand, as sizeof gives it.
int32_t SizeOfValue(const ExprValue& v)
{
    if (v.isAddress) {
        // A pointer into the object's own space.
        const int32_t space = v.space & 0xFFFF;
        // Addresses in XDATA and CODE need 16 bits, those in the other spaces fit in one byte.
        return space == MS_XDATA || space == MS_CODE ? 2 : 1;
    }
    if (v.type.IsNone()) {
        // A constant has no stored type, but ToNumber gives it the one C would: 5 is an int of 2
        // bytes, 70000 a long of 4.
        Number n;
        ToNumber(v, n);
        return n.bits / 8;
    }
    return SizeOfType(v.type);
}

int32_t SizeOfCast(const ExpressionContext& c, const CastType& cast)
{
    if (cast.pointerDepth > 0) {
        // Follows the same rule as ApplyCast: a named space counts only for a single star, and
        // other pointers are generic with 3 bytes. Of the named spaces, 2 (xdata) and 5 (code)
        // take two bytes and the rest one.
        if (cast.pointerDepth > 1 || cast.memorySpace == 0)
            return 3;
        return cast.memorySpace == 2 || cast.memorySpace == 5 ? 2 : 1;
    }
    if (!cast.structTag.empty()) {
        const CTypdesc* s = c.database != nullptr ? c.database->StructureByTag(cast.structTag) : nullptr;
        return s != nullptr ? TypeByteSize(TypeRef::Of(const_cast<CTypdesc*>(s))) : 0;
    }
    if (cast.isVoid)
        return 0;
    return SizeOfType(TypeRef::Basic(cast.basic));
}

// ---------------------------------------------------------------------------
// Scanning and parsing.

// Consumes the closing token expected after a "(" or "[" sub-expression.
bool Close(ExpressionContext& c, char expected)
{
    // Running out of text is tolerated: returning true lets the callers finish with the value they
    // have, and EvaluateExpression later turns the unbalanced flag into its own result code.
    if (c.cursor >= c.text.size()) {
        // Reported as -2 once everything else was legal.
        c.state->unbalanced = true;
        if (c.state->error == ExprError::None) {
            c.state->error = ExprError::Syntax;
            c.state->reason = std::string("'") + expected + "' is missing at the end";
        }
        return true;
    }
    if (c.text[c.cursor] != expected) {
        // A closing token of the wrong kind, as in (a], counts as unbalanced; any other character
        // here is a plain syntax error.
        if (c.text[c.cursor] == ')' || c.text[c.cursor] == ']')
            c.state->unbalanced = true;
        return SyntaxError(c, std::string("'") + expected + "' expected", c.cursor);
    }
    ++c.cursor;
    // Undoes the increment the caller made at the opening token. The paths above leave the count
    // raised.
    --c.state->brackets;
    return true;
}

// Tells whether a selection follows the operand just parsed. In &p->x the pointer p has to be read
// although an address is wanted, and only x, the last step, may stay unread.
bool MorePostfix(const ExpressionContext& c)
{
    const std::string& t = c.text;
    size_t i = c.cursor;
    return i < t.size() && (t[i] == '[' || t[i] == '.' || t.compare(i, 2, "->") == 0);
}

// Index and member selections after a primary operand. With wantAddress a
// pointer at the end is not read (its address is asked for).
bool ParsePostfix(ExpressionContext& c, bool wantAddress)
{
    for (;;) {
        if (c.cursor >= c.text.size())
            return true;
        const char ch = c.text[c.cursor];
        if (ch == '[') {
            ++c.cursor;
            ++c.state->brackets;
            // The index is an expression of its own and overwrites c.value, so the object being
            // indexed is set aside and put back afterwards.
            ExprValue base = c.value;
            c.value = ExprValue();
            // The limit 100 lies above the precedences that PeekBinary returns, so everything up
            // to the closing bracket belongs to the index.
            if (!ParseBinary(c, 100) || !Close(c, ']'))
                return false;
            ExprValue index = c.value;
            c.value = base;
            if (!IndexValue(c, c.value, index, wantAddress && !MorePostfix(c)))
                return false;
        } else if (ch == '.' || c.text.compare(c.cursor, 2, "->") == 0) {
            const bool arrow = ch == '-';
            const size_t at = c.cursor;
            c.cursor += arrow ? 2 : 1;
            const size_t start = c.cursor;
            while (c.cursor < c.text.size() && IsNameChar(c.text[c.cursor]))
                ++c.cursor;
            if (c.cursor == start)
                return SyntaxError(c, std::string("a member name is missing after '") + (arrow ? "->" : ".") + "'", at);
            const std::string member = c.text.substr(start, c.cursor - start);
            if (!SelectMember(c, c.value, arrow, member, wantAddress && !MorePostfix(c)))
                return false;
        } else if (ch == '(') {
            return Fail(c, ExprError::Value, "functions cannot be called here");
        } else {
            return true;
        }
    }
}

// An integer or floating constant at the cursor.
bool ParseNumber(ExpressionContext& c)
{
    const std::string& t = c.text;
    const size_t start = c.cursor;
    size_t i = start;
    // Takes in the whole run of name characters and dots, so that the message shows 12ab and not
    // just 12.
    auto invalid = [&] {
        size_t end = i;
        while (end < t.size() && (IsNameChar(t[end]) || t[end] == '.'))
            ++end;
        return SyntaxError(c, "invalid number '" + t.substr(start, end - start) + "'", start);
    };
    ExprValue v;
    const bool hex = t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0;
    bool isFloat = false;
    // This is settled before the base is chosen, so 010.5 is a decimal float although 010 is
    // octal.
    if (!hex) {
        size_t j = i;
        while (j < t.size() && IsDigit(t[j]))
            ++j;
        isFloat = j < t.size() && (t[j] == '.' || t[j] == 'e' || t[j] == 'E');
    }
    if (isFloat) {
        size_t j = i;
        // Dots are collected loosely and strtod decides: for 1.2.3 it stops before the second dot,
        // short of the end, and the number is reported as invalid. The same happens to 1e without
        // digits.
        while (j < t.size() && (IsDigit(t[j]) || t[j] == '.'))
            ++j;
        if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
            ++j;
            if (j < t.size() && (t[j] == '+' || t[j] == '-'))
                ++j;
            while (j < t.size() && IsDigit(t[j]))
                ++j;
        }
        const std::string text = t.substr(i, j - i);
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        i = j;
        if (end != text.c_str() + text.size())
            return invalid();
        if (i < t.size() && (t[i] == 'f' || t[i] == 'F'))
            ++i;
        if (i < t.size() && (IsNameChar(t[i]) || t[i] == '.'))
            return invalid();
        // Constants with a fraction or an exponent are 4-byte floats, with or without the f
        // suffix.
        v.type = TypeRef::Basic(BT_FLOAT);
        v.value = FloatBits(ToFloat(d));
        c.cursor = i;
        c.value = v;
        return true;
    }
    uint64_t n = 0;
    // A lone 0 takes the octal path and gives 0; its digit also satisfies the test for missing
    // digits below.
    const int base = hex ? 16 : t[i] == '0' ? 8 : 10;
    if (hex)
        i += 2;
    const size_t digits = i;
    bool tooLarge = false;
    while (i < t.size() && (base == 16 ? IsHexDigit(t[i]) : IsDigit(t[i]))) {
        const uint32_t d = HexValue(t[i]);
        if (base == 8 && d >= 8)
            return SyntaxError(c, std::string("digit '") + t[i] + "' in an octal constant", i);
        n = n * uint64_t(base) + d;
        // The flag has to stick, because with many digits n itself wraps round and may fall below
        // the limit again.
        tooLarge = tooLarge || n > 0xFFFFFFFFull;
        ++i;
    }
    if (i == digits)
        return invalid();
    bool isUnsigned = false, isLong = false;
    while (i < t.size() && (t[i] == 'u' || t[i] == 'U' || t[i] == 'l' || t[i] == 'L')) {
        bool& flag = (t[i] == 'u' || t[i] == 'U') ? isUnsigned : isLong;
        // Each suffix may come once, in either order and case: 5ul and 5LU pass, 5ll does not.
        if (flag)
            return invalid();
        flag = true;
        ++i;
    }
    if (i < t.size() && (IsNameChar(t[i]) || t[i] == '.'))
        return invalid();
    // Size is judged last, so a malformed number is reported as malformed even when it is also too
    // large.
    if (tooLarge)
        return Fail(c, ExprError::Value, "the constant " + t.substr(start, i - start) + " does not fit in 32 bits");
    v.value = uint32_t(n);
    v.constantType = uint8_t(ConstantType(n, base == 10, isUnsigned, isLong));
    c.cursor = i;
    c.value = v;
    return true;
}

// A character constant such as 'A', '\n' or '\x41': an int.
bool ParseCharacter(ExpressionContext& c)
{
    const std::string& t = c.text;
    const size_t start = c.cursor;
    size_t i = start + 1;
    if (i >= t.size() || t[i] == '\'')
        return SyntaxError(c, "an empty character constant", start);
    uint32_t value = 0;
    if (t[i] != '\\') {
        // Going through unsigned char makes characters above 0x7F count from 128 to 255 instead of
        // turning negative.
        value = static_cast<unsigned char>(t[i]);
        ++i;
    } else {
        ++i;
        if (i >= t.size())
            return SyntaxError(c, "an unfinished character constant", start);
        const char e = t[i];
        static const char kEscapes[] = "n\nt\tr\r0\0a\ab\bf\fv\v\\\\''\"\"??";
        const char* known = nullptr;
        // kEscapes holds pairs, the letter of an escape and the character it stands for. A 0
        // followed by another octal digit is left out, so '\012' goes to the octal branch and
        // gives 10 instead of a NUL.
        for (size_t k = 0; k + 1 < sizeof kEscapes - 1; k += 2)
            if (kEscapes[k] == e && !(e == '0' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '7'))
                known = &kEscapes[k];
        if (known != nullptr) {
            value = static_cast<unsigned char>(known[1]);
            ++i;
        } else if (e == 'x' || e == 'X') {
            ++i;
            size_t digits = 0;
            // Two digits at most: '\x41' gives 4 * 16 + 1 = 65, and a third digit then fails the
            // test for the closing quote.
            while (i < t.size() && IsHexDigit(t[i]) && digits < 2) {
                value = value << 4 | HexValue(t[i++]);
                ++digits;
            }
            if (digits == 0)
                return SyntaxError(c, "'\\x' without hexadecimal digits", start);
        } else if (e >= '0' && e <= '7') {
            size_t digits = 0;
            while (i < t.size() && t[i] >= '0' && t[i] <= '7' && digits < 3) {
                value = value * 8 + uint32_t(t[i++] - '0');
                ++digits;
            }
            // Three octal digits can reach 511, more than the one byte a character has.
            if (value > 0xFF)
                return SyntaxError(c, "an octal escape above 377", start);
        } else {
            return SyntaxError(c, std::string("unknown escape '\\") + e + "'", start);
        }
    }
    if (i >= t.size() || t[i] != '\'')
        return SyntaxError(c, "a character constant holds one character", start);
    c.cursor = i + 1;
    ExprValue v;
    v.value = value;
    v.constantType = BT_SINT;
    c.value = v;
    return true;
}

bool AtCast(const ExpressionContext& c)
{
    // MarkCasts puts the marker right behind the parenthesis; without it the parenthesis opens an
    // ordinary sub-expression.
    return c.cursor + 1 < c.text.size() && c.text[c.cursor] == '(' && c.text[c.cursor + 1] == kCastMarker;
}

// The marker "(" kCastMarker index ")" MarkCasts left for a type name.
bool ReadCast(ExpressionContext& c, size_t& index)
{
    const std::string& t = c.text;
    size_t i = c.cursor + 2;
    index = 0;
    while (i < t.size() && IsDigit(t[i]))
        index = index * 10 + size_t(t[i++] - '0');
    // The index is checked against the list because a marker that was part of the typed text has
    // no cast behind it.
    if (i >= t.size() || t[i] != ')' || index >= c.state->casts.size())
        return Unexpected(c);
    c.cursor = i + 1;
    return true;
}

// "sizeof" with the cursor after the keyword: a type in parentheses or an
// operand, which is not evaluated beyond its type.
bool ParseSizeof(ExpressionContext& c, size_t keyword)
{
    const std::string& t = c.text;
    int32_t size = 0;
    size_t index = 0;
    // A type in parentheses is the whole operand, so nothing after it is parsed here: sizeof (int)
    // * 2 is 2 * 2 = 4.
    if (AtCast(c)) {
        if (!ReadCast(c, index))
            return false;
        const CastType& cast = c.state->casts[index];
        size = SizeOfCast(c, cast);
        if (size <= 0)
            return Fail(c, cast.structTag.empty() ? ExprError::Value : ExprError::UnknownName,
                        cast.structTag.empty() ? "the type has no size" : "no structure " + Quoted(cast.structTag));
    } else {
        if (c.cursor >= t.size())
            return SyntaxError(c, "'sizeof' needs an operand", keyword);
        // While skipping is raised, refused reads and divisions by zero in the operand become
        // zeros. It is lowered before ok is tested, so that a failure leaves the count balanced
        // too.
        ++c.state->skipping;
        const bool ok = ParseUnary(c, false);
        --c.state->skipping;
        if (!ok)
            return false;
        size = SizeOfValue(c.value);
        if (size <= 0)
            return Fail(c, ExprError::Value, "the operand of 'sizeof' has no size");
    }
    ExprValue v;
    v.value = uint32_t(size);
    // The size is an unsigned int, as in C, so sizeof x - 3 with an x of 2 bytes gives 65535 and
    // not -1.
    v.constantType = BT_UINT;
    c.value = v;
    return true;
}

// A name, with its qualifiers, at the cursor; sizeof when it is that word.
bool ParseName(ExpressionContext& c, bool wantAddress)
{
    const std::string& t = c.text;
    const size_t start = c.cursor;
    size_t i = start;
    while (i < t.size() && IsNameChar(t[i]))
        ++i;
    if (c.database == nullptr)
        return Fail(c, ExprError::UnknownName, "no program is loaded");
    std::string parts[3];
    int count = 1;
    parts[0] = t.substr(start, i - start);
    // sizeof: a lower-case s and the rest in either case; "sizeof x" is
    // "sizeofx" once the spaces are gone.
    if (parts[0].size() >= 6 && parts[0][0] == 's' && strncasecmp(parts[0].c_str(), "sizeof", 6) == 0 &&
        (parts[0].size() == 6 || c.database->SymbolsNamed(parts[0]) == nullptr)) {
        // Only the keyword is consumed, and the x of sizeofx is parsed again as the operand. A
        // symbol really named sizeofx is kept whole by the lookup above.
        c.cursor = start + 6;
        return ParseSizeof(c, start);
    }
    // A colon qualifies only when a name can start behind it, so x ? y:1 ends the name y here.
    // m:f:x gives the three parts m, f and x; inside ?: the test below allows one qualifier at
    // most.
    while (i + 1 < t.size() && t[i] == ':' && IsNameStart(t[i + 1])) {
        // Inside "?" a ":" closes it unless a module or function precedes.
        if (c.state->conditionals > 0 && (count > 1 || !IsScopeName(c, parts[0])))
            break;
        if (count == 3)
            return SyntaxError(c, "a name has at most two qualifiers", i);
        size_t j = i + 1;
        while (j < t.size() && IsNameChar(t[j]))
            ++j;
        parts[count++] = t.substr(i + 1, j - i - 1);
        i = j;
    }
    if (i < t.size() && t[i] == ':' && i + 1 < t.size() && t[i + 1] == ':')
        return SyntaxError(c, "a qualifier is empty", i);
    c.cursor = i;
    const SymbolInfo* symbol = FindNamed(c, parts, count);
    if (symbol == nullptr)
        return false;
    ExprValue v;
    // The pointer may stay unread only when nothing is selected from it, since an index or ->
    // needs its target.
    if (!ReadSymbol(c, *symbol, wantAddress && !MorePostfix(c), v))
        return false;
    c.value = v;
    return ParsePostfix(c, wantAddress);
}

// One operand with its prefix operators and postfix selections.
bool ParseUnary(ExpressionContext& c, bool wantAddress)
{
    DepthGuard guard(c);
    if (!guard.ok)
        return Fail(c, ExprError::Syntax, "the expression nests too deeply");
    if (c.cursor >= c.text.size())
        return Unexpected(c);
    const std::string& t = c.text;
    const char ch = t[c.cursor];
    // Has to come before the switch, which would take the parenthesis of a cast for a
    // sub-expression.
    if (AtCast(c)) {
        size_t index = 0;
        // A cast binds to the operand after it, as a prefix operator does.
        return ReadCast(c, index) && ParseUnary(c, false) && ApplyCast(c, c.state->casts[index], c.value);
    }
    switch (ch) {
    case '(': {
        ++c.cursor;
        ++c.state->brackets;
        if (!ParseBinary(c, 100) || !Close(c, ')'))
            return false;
        // More can be selected from a parenthesised value, as in (*p).x, so the postfix loop runs
        // here as it does after a name.
        return ParsePostfix(c, wantAddress);
    }
    // Only & passes true down, so that a pointer operand is located but not read; the other prefix
    // operators need the value itself.
    case '&': ++c.cursor; return ParseUnary(c, true) && AddressOf(c, c.value);
    case '*': ++c.cursor; return ParseUnary(c, false) && Dereference(c, c.value);
    case '-':
    case '+':
    case '~':
    case '!': ++c.cursor; return ParseUnary(c, false) && ApplyUnary(c, ch);
    case '\'': return ParseCharacter(c);
    default: break;
    }
    if (IsDigit(ch) || (ch == '.' && c.cursor + 1 < t.size() && IsDigit(t[c.cursor + 1])))
        return ParseNumber(c);
    if (IsNameStart(ch))
        return ParseName(c, wantAddress);
    return Unexpected(c);
}

// The binary operator at the cursor and its precedence (lower binds
// tighter), or -1 for none.
int PeekBinary(const ExpressionContext& c, char& op, char& op2)
{
    const std::string& t = c.text;
    op = op2 = 0;
    if (c.cursor >= t.size())
        return -1;
    const char ch = t[c.cursor];
    const char next = c.cursor + 1 < t.size() ? t[c.cursor + 1] : 0;
    op = ch;
    // Sets op2 along with choosing the precedence. For one-character operators op2 stays 0, and
    // ParseBinary uses that to know how far to advance.
    auto two = [&](int precedence) {
        op2 = next;
        return precedence;
    };
    switch (ch) {
    case '*':
    case '/': return 2;
    case '%': return 3;
    case '+': return 4;
    // The > belongs to an arrow here, which is for ParsePostfix to handle and is no subtraction.
    case '-': return next == '>' ? -1 : 4;
    case '<': return next == '<' ? two(5) : next == '=' ? two(6) : 6;
    case '>': return next == '>' ? two(5) : next == '=' ? two(6) : 6;
    // A single = is no operator, so an assignment such as a = 1 stops here and is reported as an
    // unexpected character.
    case '=': return next == '=' ? two(7) : -1;
    case '!': return next == '=' ? two(7) : -1;
    case '&': return next == '&' ? two(11) : 8;
    case '^': return 9;
    case '|': return next == '|' ? two(12) : 10;
    case '?': return 13;
    default: return -1;
    }
}

// "cond ? a : b" with the cursor after the "?"; the condition in c.value.
bool ParseConditional(ExpressionContext& c)
{
    bool truth = false;
    if (!Truth(c, c.value, truth))
        return false;
    // While this count is raised, ParseName is wary of colons, as one may close this ?. It is
    // lowered before the else part, where a qualified name is unambiguous again unless an outer ?
    // is still open.
    ++c.state->conditionals;
    // Both branches are parsed, because the cursor has to pass them and both types shape the
    // result; the one not chosen is merely skipped.
    if (!truth)
        ++c.state->skipping;
    bool ok = ParseBinary(c, 100);
    ExprValue first = c.value;
    if (!truth)
        --c.state->skipping;
    --c.state->conditionals;
    if (!ok)
        return false;
    // Either colon will do, the plain one or the marker that Prepare puts for a colon beside a
    // space.
    if (c.cursor >= c.text.size() || (c.text[c.cursor] != ':' && c.text[c.cursor] != kElseMarker))
        return c.cursor >= c.text.size() ? Fail(c, ExprError::Syntax, "':' of '?' is missing at the end")
                                         : SyntaxError(c, "':' of '?' expected", c.cursor);
    ++c.cursor;
    if (truth)
        ++c.state->skipping;
    ok = ParseBinary(c, 14);  // right to left: the else part may be another "?:"
    ExprValue second = c.value;
    if (truth)
        --c.state->skipping;
    if (!ok)
        return false;
    // Two arithmetic operands meet in their common type.
    Number a, b;
    if (ToNumber(first, a) && ToNumber(second, b)) {
        // The type does not depend on the branch chosen: 1 ? 2 : 3.0 gives the float 2.0, as in C.
        const Number type = CommonType(a, b);
        c.value = ValueOf(ConvertTo(truth ? a : b, type));
    } else {
        c.value = truth ? first : second;
    }
    return true;
}

// Operators that bind tighter than limit, applied left to right from the
// operand at the cursor.
bool ParseBinary(ExpressionContext& c, int limit)
{
    DepthGuard guard(c);
    if (!guard.ok)
        return Fail(c, ExprError::Syntax, "the expression nests too deeply");
    if (!ParseUnary(c, false))
        return false;
    for (;;) {
        char op, op2;
        const int precedence = PeekBinary(c, op, op2);
        // Stopping at equal precedence makes operators group from the left. In 10 - 4 - 3 the
        // right operand of the first minus is parsed with limit 4 and ends before the second
        // minus, so the loop computes 6 and then 6 - 3 = 3.
        if (precedence < 0 || precedence >= limit)
            return true;
        c.cursor += op2 != 0 ? 2 : 1;
        if (op == '?') {
            if (!ParseConditional(c))
                return false;
            continue;
        }
        ExprValue left = c.value;
        if (op2 == op && (op == '&' || op == '|')) {
            // && and || leave out their right operand once the left decides.
            bool leftTruth = false;
            if (!Truth(c, left, leftTruth))
                return false;
            const bool decided = op == '&' ? !leftTruth : leftTruth;
            // skipping is a count and not a flag, so that leaving an inner skipped operand does
            // not end the skipping of an outer one.
            if (decided)
                ++c.state->skipping;
            const bool ok = ParseBinary(c, precedence);
            if (decided)
                --c.state->skipping;
            if (!ok)
                return false;
            bool rightTruth = false;
            if (!Truth(c, c.value, rightTruth))
                return false;
            c.value = TruthValue(op == '&' ? leftTruth && rightTruth : leftTruth || rightTruth);
            continue;
        }
        // The right operand is parsed into c.value too, which is why left holds a copy.
        // ApplyBinary leaves its result in c.value again, where the next round finds its left
        // operand.
        c.value = ExprValue();
        if (!ParseBinary(c, precedence))
            return false;
        ExprValue right = c.value;
        c.value = left;
        if (!ApplyBinary(c, c.value, right, op, op2))
            return false;
    }
}

}  // namespace

int32_t SpaceOfPointerTarget(uint32_t code)
{
    // The same numbering as the space codes MarkCasts gives a cast, which ApplyCast hands to
    // PointerTypeTo. Code 5, like any number not listed, means code memory.
    switch (code) {
    case 1: return MS_IDATA;
    case 2: return MS_XDATA;
    case 3: return MS_PDATA;
    case 4: return MS_DATA;
    default: return MS_CODE;
    }
}

TypeRef TypeByMagnitude(uint32_t value)
{
    // The narrowest unsigned type that holds the value: 255 gives unsigned char, 256 unsigned int
    // and 65536 unsigned long.
    return TypeRef::Basic(value <= 0xFF ? BT_UCHAR : value <= 0xFFFF ? BT_UINT : BT_ULONG);
}

int BitFieldUnitBytes(const CTypdesc& bitField)
{
    // The base type is 0 for a byte and 1 for a word; compilers that store
    // a basic type code there get the size of that type.
    switch (bitField.count) {
    case 0: return 1;
    case 1: return 2;
    case BT_SCHAR:
    case BT_UCHAR: return 1;
    case BT_SINT:
    case BT_UINT: return 2;
    case BT_SLONG:
    case BT_ULONG: return 4;
    default: return 1;
    }
}

const CTypdesc* StructureMembers(TypeRef type)
{
    const CTypdesc* d = type.Descriptor();
    // A member list member stands for its type; a structure holds its list
    // in type. A few steps cover both, and a cycle in a bad file ends here.
    for (int steps = 0; d != nullptr && steps < 4; ++steps) {
        if (d->kind == TK_LIST)
            return d;
        if (d->kind != TK_STRUCT)
            return nullptr;
        d = d->type.Descriptor();
    }
    return nullptr;
}

int32_t SizeOfType(TypeRef type)
{
    // TypeByteSize has 0 for a bit and for code 11, so these two are answered here; a size of 0
    // would make indexing and pointer steps fail.
    if (type.IsBasic()) {
        switch (type.BasicCode()) {
        case BT_BIT: return 1;  // a bit takes no byte of its own; count it as one element
        case BT_U32: return 4;
        default: return TypeByteSize(type);
        }
    }
    return TypeByteSize(type);
}

bool TargetAccess::LittleEndian() const
{
    // The SDCC layout is little endian whatever the processor reports, so it is tested first.
    // Without a processor any other layout counts as big endian.
    if (SdccLayout())
        return true;
    return processor != nullptr && processor->IsLittleEndian() != 0;
}

bool TargetAccess::SdccLayout() const
{
    return database != nullptr && database->layout == ProgramLayout::Sdcc;
}

bool WriteBytesAt(const TargetAccess& access, uint32_t address, int32_t space, uint32_t value, int count)
{
    if (access.processor == nullptr)
        return false;
    bool little = access.LittleEndian();
    for (int i = 0; i < count; ++i) {
        // For the value 0x1234 and count 2, little endian writes 0x34 and then 0x12, big endian
        // the other way round.
        int shift = little ? 8 * i : 8 * (count - 1 - i);
        uint8_t b = uint8_t(value >> shift);
        access.processor->Write(address + uint32_t(i), &b, space);
    }
    return true;
}

bool WriteValueBytes(const TargetAccess& access, const ExprValue& where, uint32_t value, int count)
{
    if (where.registerCount == 0)
        return WriteBytesAt(access, where.location, where.TargetSpace(), value, count);
    if (access.processor == nullptr)
        return false;
    // Registers are listed least significant first, so the byte order plays no part. Bytes beyond
    // the registers are dropped, which matches ReadPlacedBytes, where they read as zero.
    for (int i = 0; i < count && i < where.registerCount; ++i) {
        uint8_t b = uint8_t(value >> (8 * i));
        access.processor->Write(where.registerAddress[i], &b, MS_DATA);
    }
    return true;
}

bool ReadTypedValue(CProcessor* cpu, ExprValue& out, uint32_t address, int32_t space, int basicType)
{
    // Without a database the layout does not count as SDCC, so multi-byte values follow the
    // processor's own byte order.
    return ReadTypedValue(TargetAccess{cpu, nullptr}, out, address, space, basicType);
}

bool ReadTypedValue(const TargetAccess& access, ExprValue& out, uint32_t address, int32_t space, int basicType)
{
    CProcessor* cpu = access.processor;
    out.valueHigh = 0;
    // Something without a type and a code label have no contents to fetch: the value is the
    // address itself, even without a processor.
    if (basicType == BT_NONE || basicType == BT_CODE_LABEL) {
        out.value = address;
        return true;
    }
    if (cpu == nullptr)
        return false;
    auto byte = [&](uint32_t a, uint32_t& b) {
        b = 0;
        if (cpu->Read(a, &b, space) != 1)
            return false;
        // Bytes are merged by or-ing them together, so stray upper bits from Read would spoil
        // their neighbours.
        b &= 0xFF;
        return true;
    };
    // Multi-byte integers follow the processor's byte order. Floats use the
    // same order: the compiler lays a float out like a 4-byte integer of the
    // target, and the watch editor writes them back the same way.
    bool little = access.LittleEndian();
    auto multi = [&](int count) {
        uint32_t result = 0;
        for (int i = 0; i < count; ++i) {
            uint32_t b;
            if (!byte(address + uint32_t(i), b))
                return false;
            if (little)
                result |= b << (8 * i);
            else
                result = result << 8 | b;
        }
        out.value = result;
        return true;
    };
    switch (basicType) {
    case BT_BIT: {
        // Bit addresses below 0x80 number the bits of DATA from 0x20 up, eight to a byte: bit 0x0A
        // is bit 2 of byte 0x21. Higher ones name the byte in their upper five bits, so 0xD7 is
        // bit 7 of 0xD0.
        uint32_t byteAddress = address < 0x80 ? address / 8 + 0x20 : address & 0xF8;
        uint32_t b = 0;
        if (cpu->Read(byteAddress, &b, MS_DATA) != 1)
            return false;
        out.value = (b >> (address & 7)) & 1;
        return true;
    }
    case BT_SCHAR:
    case BT_UCHAR:
    case BT_BOOL: return multi(1);
    case BT_SINT:
    case BT_UINT: return multi(2);
    case BT_SLONG:
    case BT_ULONG:
    case BT_FLOAT:
    case BT_FLOAT_ALT: return multi(4);
    case BT_SLLONG:
    case BT_ULLONG: {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t b;
            if (!byte(address + i, b))
                return false;
            bits = little ? bits | uint64_t(b) << (8 * i) : bits << 8 | b;
        }
        out.value = uint32_t(bits);
        out.valueHigh = uint32_t(bits >> 32);
        return true;
    }
    case BT_DOUBLE: {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t b;
            if (!byte(address + i, b))
                return false;
            bits = bits << 8 | b;
        }
        out.value = uint32_t(bits);
        out.valueHigh = uint32_t(bits >> 32);
        return true;
    }
    default:
        // Type 11 has no memory form of its own: the value is left as it was.
        return true;
    }
}

std::string MarkCasts(const std::string& text, std::vector<CastType>& casts, std::vector<uint32_t>* columns,
                      const DebugDatabase* database)
{
    std::string out;
    out.reserve(text.size());
    // Each character written gets one column entry, so the text and its columns stay in step;
    // Prepare uses the position in one as the index into the other.
    auto put = [&](char ch, size_t at) {
        out.push_back(ch);
        if (columns != nullptr)
            columns->push_back(uint32_t(at + 1));
    };
    auto isWord = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        if (ch == '\'') {
            // A character constant, copied as it is (a "(" or a space in it).
            size_t end = i + 1;
            // A backslash takes the character after it along, so '\'' does not end at its second
            // quote. That step, or a missing closing quote, can carry end past the text, which the
            // min corrects.
            while (end < text.size() && text[end] != '\'')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            for (; i < end; ++i)
                put(text[i], i);
            continue;
        }
        // When the typed text contains the marker itself, no cast is marked at all, so a typed
        // marker cannot be confused with one that refers to the list.
        if (ch != '(' || text.find(kCastMarker) != std::string::npos) {
            put(ch, i);
            ++i;
            continue;
        }
        // Words and stars up to the closing parenthesis.
        std::vector<std::string> words;
        size_t j = i + 1;
        bool closed = false;
        // Any character other than a space, a star or a word character ends the scan, so (a + b)
        // leaves closed false and is not a cast. j stays on the character that stopped it, the
        // closing parenthesis of a cast.
        while (j < text.size()) {
            char w = text[j];
            if (std::isspace(static_cast<unsigned char>(w))) {
                ++j;
            } else if (w == '*') {
                words.emplace_back("*");
                ++j;
            } else if (isWord(w)) {
                size_t k = j;
                while (k < text.size() && isWord(text[k]))
                    ++k;
                words.push_back(text.substr(j, k - j));
                j = k;
            } else {
                closed = w == ')';
                break;
            }
        }
        // A type name of the program stands for the words of its type; one
        // may be defined through another, a few levels deep.
        for (int level = 0; closed && database != nullptr && level < 8; ++level) {
            // Each round replaces the names once, and the loop ends as soon as a round replaces
            // nothing. The limit of 8 thus matters only for a very long or circular chain of
            // definitions.
            std::vector<std::string> expanded;
            bool any = false;
            for (const std::string& w : words) {
                const std::string* type = w == "*" ? nullptr : database->TypedefText(w);
                if (type == nullptr) {
                    expanded.push_back(w);
                    continue;
                }
                any = true;
                for (std::string& part : DeclarationWords(*type))
                    expanded.push_back(std::move(part));
            }
            words.swap(expanded);
            if (!any)
                break;
        }
        CastType cast;
        bool any = false, ok = closed && !words.empty();
        bool isUnsigned = false, isSigned = false;
        int longs = 0;
        enum { None, Char, Short, Int, Float, Bit, Bool } base = None;
        // The words are collected in whatever order they come, so long unsigned int works like
        // unsigned long; whether the combination makes a type is judged after the loop.
        for (size_t k = 0; ok && k < words.size(); ++k) {
            const std::string& w = words[k];
            int space = w == "__idata" || w == "idata"                   ? 1
                        : w == "__xdata" || w == "xdata" || w == "__far" ? 2
                        : w == "__pdata" || w == "pdata"                 ? 3
                        : w == "__data" || w == "data" || w == "__near"  ? 4
                        : w == "__code" || w == "code"                   ? 5
                                                                         : 0;
            if (w == "*") {
                ++cast.pointerDepth;
            } else if (space != 0) {
                // After a star it is where the pointer itself is kept.
                if (cast.pointerDepth == 0)
                    cast.memorySpace = space;
            } else if (cast.pointerDepth > 0 && w != "const" && w != "volatile") {
                // Behind a star only more stars, space words, const and volatile are allowed, so
                // (char * x) is not taken for a cast.
                ok = false;
            } else if (w == "unsigned") {
                isUnsigned = any = true;
            } else if (w == "signed") {
                isSigned = any = true;
            } else if (w == "char" || w == "short" || w == "int" || w == "float" || w == "double" || w == "bit" ||
                       w == "__bit" || w == "void" || w == "bool" || w == "_Bool") {
                // Two base words exclude each other, except for short int.
                if (base != None && !(base == Short && w == "int"))
                    ok = false;
                if (w == "char")
                    base = Char;
                else if (w == "short")
                    base = Short;
                else if (w == "int" && base != Short)
                    base = Int;
                else if (w == "float" || w == "double")
                    base = Float;
                else if (w == "void")
                    cast.isVoid = true;
                else if (w == "bool" || w == "_Bool")
                    base = Bool;
                else if (w != "int")
                    base = Bit;
                any = true;
            } else if (w == "long") {
                ++longs;
                any = true;
            } else if ((w == "struct" || w == "union") && k + 1 < words.size() && words[k + 1] != "*") {
                cast.structTag = words[++k];
                any = true;
            } else if (w != "const" && w != "volatile") {
                ok = false;  // a name: this is a parenthesised expression
            }
        }
        // any demands a real type word, since (const), (xdata) and (*) pass the loop without
        // naming a type.
        ok = ok && any && longs <= 2 && !(isSigned && isUnsigned) && !(longs > 0 && (base == Char || base == Short));
        // void needs a star to be a cast, and neither void nor a structure goes together with a
        // base word, long or a sign.
        if (ok && (cast.isVoid || !cast.structTag.empty()))
            ok = base == None && longs == 0 && !isSigned && !isUnsigned && (cast.isVoid ? cast.pointerDepth > 0 : true);
        if (ok && (base == Float || base == Bit || base == Bool) && (isSigned || isUnsigned || longs))
            ok = false;
        if (!ok) {
            // Only the parenthesis is copied and scanning resumes right behind it, so that a cast
            // further inside, as in ((char)x), is still found.
            put(ch, i);
            ++i;
            continue;
        }
        // long outranks int, and a bare unsigned or signed means an int. plainChar records that no
        // sign was written, so that ApplyCast can choose it by the layout.
        if (longs == 2)
            cast.basic = isUnsigned ? BT_ULLONG : BT_SLLONG;
        else if (longs)
            cast.basic = isUnsigned ? BT_ULONG : BT_SLONG;
        else if (base == Char)
            cast.basic = isUnsigned ? BT_UCHAR : BT_SCHAR, cast.plainChar = !isSigned && !isUnsigned;
        else if (base == Float)
            cast.basic = BT_FLOAT;
        else if (base == Bit)
            cast.basic = BT_BIT;
        else if (base == Bool)
            cast.basic = BT_BOOL;
        else if (base != None || isSigned || isUnsigned)
            cast.basic = isUnsigned ? BT_UINT : BT_SINT;
        casts.push_back(cast);
        // The first cast of a text, such as (unsigned char), becomes a parenthesis, the marker,
        // the digit 0 and a closing parenthesis. The closing one carries its own typed column and
        // the rest the column of the opening one, so error columns stay true.
        put('(', i);
        put(kCastMarker, i);
        for (char digit : std::to_string(casts.size() - 1))
            put(digit, i);
        put(')', j);
        i = j + 1;
    }
    return out;
}

namespace {

// The text as the parser reads it: casts marked, spaces gone except in
// character constants, and a ":" beside a space made the else of "?:" (never
// a qualifier). With columns, the column (from 1) of each character left.
std::string Prepare(const std::string& text, std::vector<CastType>& casts, std::vector<uint32_t>* columns,
                    const DebugDatabase* database)
{
    // Two tables are chained: MarkCasts gives the typed column of each marked character, and the
    // loop below passes on those of the characters it keeps.
    std::vector<uint32_t> markedColumns;
    const std::string marked = MarkCasts(text, casts, columns != nullptr ? &markedColumns : nullptr, database);
    std::string compact;
    compact.reserve(marked.size());
    bool quoted = false;
    for (size_t i = 0; i < marked.size(); ++i) {
        char ch = marked[i];
        // A quote behind a backslash does not close the constant, unless that backslash is itself
        // escaped, as in '\\'.
        if (ch == '\'' && (i == 0 || marked[i - 1] != '\\' || (i >= 2 && marked[i - 2] == '\\')))
            quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(ch)))
            continue;
        // The spacing settles what x ? a : b means, whereas x ? a:b is left to ParseName, which
        // asks whether a is a module or function.
        if (!quoted && ch == ':' &&
            ((i > 0 && std::isspace(static_cast<unsigned char>(marked[i - 1]))) ||
             (i + 1 < marked.size() && std::isspace(static_cast<unsigned char>(marked[i + 1])))))
            ch = kElseMarker;
        compact.push_back(ch);
        if (columns != nullptr)
            columns->push_back(markedColumns[i]);
    }
    return compact;
}

}  // namespace

int EvaluateExpression(ExpressionContext& c)
{
    EvaluationState state;
    // After the swap c.text is the compact text that the cursor counts in, and prepared holds the
    // typed one. c.text stays compact when the call ends, with casts reduced to markers whose list
    // goes away with state.
    std::string prepared = Prepare(c.text, state.casts, nullptr, c.database);
    c.text.swap(prepared);
    // The text as typed, for the columns of a syntax error.
    state.original = &prepared;

    c.state = &state;
    if (c.checkOnly)
        state.skipping = 1;  // no operand is evaluated, so none can fail to be
    c.cursor = 0;
    c.value = ExprValue();
    c.error = ExprError::None;
    c.reason.clear();
    // Only the very first character counts; an & or ~ further inside the expression is not passed
    // on in c.op.
    const char prefix = !c.text.empty() && (c.text[0] == '&' || c.text[0] == '~') ? c.text[0] : 0;

    bool ok;
    if (c.text.size() >= 3 && c.text[0] == '{' && c.text[1] == '0' && (c.text[2] == 'x' || c.text[2] == 'X')) {
        ok = ReadRawReference(c);
    } else if (c.text.empty()) {
        ok = Fail(c, ExprError::Syntax, "the expression is empty");
    } else {
        ok = ParseBinary(c, 100);
        if (ok && c.cursor < c.text.size()) {
            // Only a closing token stops the top level early.
            const char ch = c.text[c.cursor];
            if (ch == ')' || ch == ']')
                state.unbalanced = true;
            ok = Unexpected(c);
        }
    }
    // state is a local of this call, so the pointer to it must not outlive the call.
    c.state = nullptr;
    c.op = prefix;
    // An unbalanced text is reported as such even when the parse has failed as well. The bracket
    // count is the last test, for a parse that succeeded but left one open.
    const int result = state.unbalanced      ? EXPR_UNBALANCED
                       : !ok                 ? EXPR_ILLEGAL
                       : state.brackets != 0 ? EXPR_UNBALANCED
                                             : EXPR_OK;
    if (result != EXPR_OK) {
        c.error = state.error == ExprError::None ? ExprError::Syntax : state.error;
        // The reason recorded during the parse names the spot; the general texts stand in only
        // when there is none.
        c.reason = !state.reason.empty()       ? state.reason
                   : result == EXPR_UNBALANCED ? "the parentheses or brackets do not balance"
                                               : kIllegalExpressionText;
    }
    return result;
}

const char* FailedValueText(const ExpressionContext& context)
{
    // These two failures say something about the variable and not about the expression, so they
    // get texts of their own; all other errors, unknown names included, share the general one.
    switch (context.error) {
    case ExprError::OptimisedOut: return "<optimised out>";
    case ExprError::NotAvailable: return "<not available>";
    default: return kIllegalExpressionText;
    }
}
