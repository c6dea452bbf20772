/*
 * Evaluates C-like expressions against the memory and registers of an 8051 target, with names and
 * types taken from the debug database. EvaluateExpression swaps type casts for numbered markers,
 * strips white space and starts a recursive descent: ParseExpression joins operands by precedence,
 * ParseUnary takes one operand with its prefixes, ParsePostfix its indexes and members. These
 * levels share one ExpressionContext, whose cursor moves through the text and whose value holds
 * the operand in hand. Names pass through ResolveSymbolPath to ReadLocated, which sets type, place
 * and value together. The parse functions need c.state, which EvaluateExpression sets for one call
 * only.
 */
#include "Expression.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "DebugDatabase.h"
#include "common/Processor.h"

namespace {

// Deep enough for any expression a person writes, shallow enough that the
// recursion stays far from the stack's end even under the sanitizers.
constexpr int kMaxDepth = 200;

// Characters that end an operand. The dot is not among them, so "a.b" stays one operand; '-' and
// '>' are, so the scanners test for "->" before they ask here. strchr also matches the terminating
// zero, so a NUL in the text counts as a break.
bool IsBreak(char c)
{
    return std::strchr("-+*/%([)]|^=!&~><", c) != nullptr;
}

bool IsHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Needs a character that IsHexDigit accepts, since nothing is checked here. 'b' gives 'B' - 'A' +
// 10 = 11.
uint32_t HexValue(char c)
{
    return IsDigit(c) ? uint32_t(c - '0') : uint32_t(std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
}

// A float is carried in ExprValue::value as its bit pattern, not as a converted number: 1.5 is
// held as 0x3FC00000. This helper and BitsFloat are the two directions.
uint32_t FloatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

float BitsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Two type codes share the 4-byte float form. A test for BT_FLOAT alone would take the bits of the
// other for an integer.
bool IsFloatCode(int code)
{
    return code == BT_FLOAT || code == BT_FLOAT_ALT;
}

// Turns a value of a basic type into a number according to its type code. Codes not named here,
// and constants without a type, are read as signed 32-bit integers.
double ValueAsDouble(const ExprValue& v)
{
    int code = v.type.BasicCode();
    if (IsFloatCode(code))
        return BitsFloat(v.value);
    // A double does not fit in value alone: valueHigh has the upper 32 bits and value the lower,
    // the same split that ReadTypedValue and ApplyBinaryOperator write.
    if (code == BT_DOUBLE)
        return std::bit_cast<double>(uint64_t(v.valueHigh) << 32 | v.value);
    if (code == BT_ULONG || code == BT_U32)
        return double(v.value);
    // Only a value that did not come out of arithmetic is still in its narrow form. 0xFF of type
    // BT_SCHAR is -1 when read from memory, but the result 255 when computed is 1.
    if (v.computed != 1 && code == BT_SCHAR)
        return double(int8_t(v.value));
    if (v.computed != 1 && code == BT_SINT)
        return double(int16_t(v.value));
    return double(int32_t(v.value));
}

// Float to integer without undefined behaviour for values out of range.
int32_t DoubleToInt(double d)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(d))
        return 0;
    // Out-of-range values stick at the nearest limit, so 3e9 gives 2147483647. In range, the cast
    // drops the fraction: -2.9 gives -2.
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

int32_t ValueAsInt(const ExprValue& v)
{
    // Floats and doubles are converted to a whole number; for other types the stored 32 bits are
    // taken as they are, without widening by type.
    int code = v.type.BasicCode();
    if (IsFloatCode(code) || code == BT_DOUBLE)
        return DoubleToInt(ValueAsDouble(v));
    return int32_t(v.value);
}

// The integer value as C promotes it: signed chars and ints read from
// memory widen with their sign; results of arithmetic are whole already.
uint32_t PromotedValue(const ExprValue& v)
{
    // Arithmetic keeps the left operand's type even when the result no longer fits it. 200 + 100
    // on an unsigned char is 300 with type BT_UCHAR, and computed == 1 is what keeps later steps
    // from cutting or widening it again.
    if (v.computed == 1)
        return v.value;
    switch (v.type.BasicCode()) {
    case BT_SCHAR: return uint32_t(int32_t(int8_t(v.value)));
    case BT_SINT: return uint32_t(int32_t(int16_t(v.value)));
    default: return v.value;
    }
}

// A 16-bit unsigned type is not counted, because all its values fit in a signed 32-bit integer and
// compare and divide correctly there.
bool IsUnsigned32(const ExprValue& v)
{
    int code = v.type.BasicCode();
    return code == BT_ULONG || code == BT_U32;
}

// Counts one level of recursion for as long as it lives. ParseExpression and ParseUnary each hold
// one, so a pair of parentheses costs two levels: with 2 for the outermost operand, 99 nested
// pairs reach 200 and the next one is refused.
struct DepthGuard {
    explicit DepthGuard(ExpressionContext& c) : state(c.state) { ok = state != nullptr && ++state->depth <= kMaxDepth; }
    ~DepthGuard()
    {
        // The constructor has counted the level even when it refused it, so the count is taken
        // back whether ok is true or not.
        if (state != nullptr)
            --state->depth;
    }
    EvaluationState* state;
    bool ok;
};

// Reads count bytes of a value, least significant first when from
// registers; from memory in address order.
bool ReadPlacedBytes(const TargetAccess& acc, const ExprValue& v, int count, uint8_t* out)
{
    if (acc.processor == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        uint32_t b = 0;
        // Registers are read through their direct addresses in MS_DATA. Bytes beyond the last
        // register count as zero, so an int kept in one register reads with a high byte of 0
        // instead of failing.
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
    // The two paths differ in byte order: ReadTypedValue follows the target's order in memory,
    // while the register path below takes the first register as the lowest byte whatever the
    // target's order is.
    if (v.registerCount == 0)
        return ReadTypedValue(acc, v, v.location, v.space, basicType);
    int count = basicType == BT_SCHAR || basicType == BT_UCHAR ? 1
                : basicType == BT_SINT || basicType == BT_UINT  ? 2
                : basicType >= BT_SLONG && basicType <= BT_FLOAT_ALT ? 4
                                                                    : 0;
    if (count == 0)
        return false;  // bits and labels are never kept in registers
    uint8_t bytes[4];
    if (!ReadPlacedBytes(acc, v, count, bytes))
        return false;
    uint32_t value = 0;
    // Registers holding 0x34 and 0x12, in that order, give 0x1234.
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
    // The bits are tested from the top, and the first that decides wins: tag 0x80 is code whatever
    // its other bits say, 0x00 is external data, 0x60 paged data, and 0x40 internal RAM.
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
    // The space the pointer itself is kept in must be saved before v.space is replaced by the
    // target's, since taking the pointer's address later needs it. Pointers in registers count as
    // lying in MS_DATA.
    int32_t own = v.registerCount > 0 ? MS_DATA : v.space & 0xFFFF;
    if (!acc.SdccLayout()) {
        if (v.registerCount > 0)
            return false;
        // ReadPointer gets the address of a local copy, so v.location still tells where the
        // pointer lies after the call.
        uint32_t address = v.location, target = 0;
        int32_t targetSpace = 0;
        if (cpu->ReadPointer(&address, &target, const_cast<CTypdesc*>(&d), v.space, &targetSpace) != 1)
            return false;
        v.value = target;
        v.space = targetSpace;
        return true;
    }
    // A generic pointer has two address bytes and a tag byte. A pointer into a named space has no
    // tag, only one or two address bytes as its size says. Any other kind gives 0 and fails.
    int count = d.kind == TK_POINTER ? 3 : d.kind == TK_SPACED_POINTER ? (d.size == 2 ? 2 : 1) : 0;
    uint8_t bytes[3] = {};
    if (count == 0 || !ReadPlacedBytes(acc, v, count, bytes))
        return false;
    // The low address byte comes first. Bytes 34 12 00 of a generic pointer give address 0x1234
    // with tag 0x00, which is external data; without a tag the space comes from the descriptor's
    // offset field.
    uint32_t address = count == 1 ? bytes[0] : uint32_t(bytes[0] | bytes[1] << 8);
    int32_t target = d.kind == TK_POINTER ? SdccGenericSpace(bytes[2], address) : SpaceOfPointerTarget(d.offset);
    v.value = address;
    v.space = own << 16 | target;
    return true;
}

// Reads the value of type t stored at loc (space), or in the registers
// given, into v.
bool ReadLocated(const TargetAccess& acc, ExprValue& v, TypeRef t, uint32_t loc, int32_t space, bool wantAddress,
                 const uint8_t* registers = nullptr, int registerCount = 0)
{
    // The place is filled in before anything is read, because ReadPlaced and ReadPointerValue take
    // location, space and registers from v. computed = 0 marks the value as raw, so that
    // PromotedValue will still widen it.
    v.type = t;
    v.location = loc;
    v.space = space;
    v.isAddress = 0;
    v.valueHigh = 0;
    v.computed = 0;
    v.registerCount = uint8_t(registerCount);
    for (int i = 0; i < registerCount && i < 4; ++i)
        v.registerAddress[i] = registers[i];
    CTypdesc* d = t.Descriptor();
    if (d == nullptr)
        return ReadPlaced(acc, v, t.BasicCode());
    if (IsPointerKind(d->kind)) {
        // When "&" asks for the pointer's own address there is no need to read what it points at,
        // so an address can be had even where the pointer could not be read.
        if (wantAddress) {
            v.value = loc;
            return true;
        }
        return ReadPointerValue(acc, v, *d);
    }
    if (d->kind == TK_BITFIELD) {
        // The whole storage unit is read into a copy, so v keeps the bit field's descriptor as its
        // type and its own location while only the cut-out bits become its value.
        ExprValue unit = v;
        int bytes = BitFieldUnitBytes(*d);
        if (!ReadPlaced(acc, unit, bytes == 1 ? BT_UCHAR : bytes == 2 ? BT_UINT : BT_ULONG))
            return false;
        int width = d->size, offset = int16_t(d->offset);
        // These limits keep the shifts below defined; a descriptor with a width or offset outside
        // them makes the read fail.
        if (width <= 0 || width > 32 || offset < 0 || offset >= 32)
            return false;
        // The mask is built in 64 bits because a width of 32 would shift a 32-bit one by its full
        // size. Width 3 at offset 2 of unit 0xB4: 0xB4 >> 2 is 0x2D, and masked with 7 it gives 5.
        uint64_t mask = (uint64_t(1) << width) - 1;
        v.value = uint32_t((uint64_t(unit.value) >> offset) & mask);
        return true;
    }
    if (registerCount > 0)
        return false;  // structures and arrays live in memory
    // The value of a structure or array is its own address. SelectMember and ApplyIndex add their
    // offsets to value and rely on this.
    v.value = loc;
    return true;
}

// The comparison is exact, case included, and the first member of that name wins. Null entries in
// the list are passed over.
const CTypdesc* FindMember(const CTypdesc* list, const std::string& name)
{
    for (const CTypdesc* member : list->members)
        if (member != nullptr && member->name == name)
            return member;
    return nullptr;
}

// One member selection: "." (arrow false) or "->".
bool SelectMember(const TargetAccess& cpu, ExprValue& v, bool arrow, const std::string& name, bool wantAddress)
{
    // An address made by "&" keeps the type of the object it was taken from, so isAddress must be
    // tested too, or a selection would treat it as the object itself.
    const CTypdesc* d = v.type.Descriptor();
    if (d == nullptr || v.isAddress || name.empty())
        return false;
    TypeRef structure;
    if (arrow) {
        if (!IsPointerKind(d->kind))
            return false;
        structure = d->type;
    } else {
        structure = v.type;
    }
    const CTypdesc* s = structure.Descriptor();
    if (s == nullptr || s->kind != TK_STRUCT)
        return false;
    const CTypdesc* list = StructureMembers(structure);
    if (list == nullptr)
        return false;
    const CTypdesc* member = FindMember(list, name);
    if (member == nullptr)
        return false;
    // One sum serves both forms: for "." value is the structure's own address, for "->" it is the
    // pointer's target. Address and space are worked out before ReadLocated overwrites v.
    return ReadLocated(cpu, v, member->type, v.value + member->offset, v.TargetSpace(), wantAddress);
}

// Applies a member path such as ".a->b.c" from position i of text.
bool ApplyMemberPath(const TargetAccess& cpu, ExprValue& v, const std::string& text, size_t i, bool wantAddress)
{
    while (i < text.size()) {
        bool arrow;
        if (text[i] == '.') {
            arrow = false;
            ++i;
        } else if (text.compare(i, 2, "->") == 0) {
            arrow = true;
            i += 2;
        } else {
            return false;
        }
        size_t end = i;
        // A name runs to the next "." or "->". An empty one, as in "a..b", is refused by
        // SelectMember.
        while (end < text.size() && text[end] != '.' && text.compare(end, 2, "->") != 0)
            ++end;
        // Only the last member may be left unread for its address. In "&a.p->q" the pointer p must
        // really be read, since q is found through its value.
        if (!SelectMember(cpu, v, arrow, text.substr(i, end - i), wantAddress && end == text.size()))
            return false;
        i = end;
    }
    return true;
}

bool ApplyIndex(const TargetAccess& cpu, ExprValue& v, const ExprValue& index)
{
    const CTypdesc* array = v.type.Descriptor();
    if (array == nullptr || array->kind != TK_ARRAY || v.isAddress)
        return false;
    // The index is used as a plain integer, so its type code must not lie above BT_ULONG. A
    // constant, which has no type, passes as well.
    if (index.type.IsDescriptor() || index.type.BasicCode() > BT_ULONG)
        return false;
    int32_t i = int32_t(index.value);
    TypeRef element = array->type;
    uint32_t size = uint32_t(SizeOfType(element));
    // The sum wraps at 32 bits, which lets a negative index work: index -1 with 2-byte elements
    // adds 0xFFFFFFFE, that is, steps back 2 bytes.
    uint32_t at = v.value + size * uint32_t(i);
    // An inner array has no value to read yet, so only the place moves and the next "[" goes on
    // from there. With rows of 8 bytes and elements of 2, m[1][2] adds 8 here and then 4 in the
    // read below.
    if (KindOf(element) == TK_ARRAY) {
        v.type = element;
        v.value = v.location = at;
        v.space = v.TargetSpace();
        return true;
    }
    return ReadLocated(cpu, v, element, at, v.TargetSpace(), false);
}

bool Dereference(const TargetAccess& cpu, ExprValue& v)
{
    const CTypdesc* d = v.type.Descriptor();
    // Only a real pointer can be followed. The result of "&" is refused, because its type is that
    // of the object and not a pointer to it.
    if (d == nullptr || !IsPointerKind(d->kind) || v.isAddress)
        return false;
    TypeRef target = d->type;
    if (target.IsNone())
        return false;  // nothing to read through a pointer to void
    if (target.IsBasic() || IsPointerType(target))
        return ReadLocated(cpu, v, target, v.value, v.TargetSpace(), false);
    // A pointer to a structure or an array stays the pointer; members and
    // elements are reached through "->" and the expansion of the row.
    return true;
}

// Raw memory reference "{0x<hex>,<space>}".
bool ReadRawReference(ExpressionContext& c)
{
    const std::string& t = c.text;
    // The scan starts after "{0x", which EvaluateExpression has already checked before it calls
    // this function.
    size_t i = 3, digits = 0;
    uint32_t address = 0;
    while (i < t.size() && IsHexDigit(t[i])) {
        // More than eight digits would push the first ones out of the 32-bit address, so such a
        // reference is refused rather than read somewhere else.
        if (++digits > 8)
            return false;
        address = address << 4 | HexValue(t[i]);
        ++i;
    }
    // The comma and at least one digit are required: an address read from
    // nothing would silently show memory at 0.
    if (digits == 0 || i >= t.size() || t[i] != ',' || i + 1 >= t.size())
        return false;
    int32_t space;
    // Only the first letter after the comma counts, in either case. Letters other than D, I, P and
    // X select code memory.
    switch (std::toupper(static_cast<unsigned char>(t[i + 1]))) {
    case 'D': space = MS_DATA; break;
    case 'I': space = MS_IDATA; break;
    case 'P': space = MS_PDATA; break;
    case 'X': space = MS_XDATA; break;
    default: space = MS_CODE; break;
    }
    // Whatever follows the space letter is skipped. Without this the caller would see text left
    // over and report the expression as unbalanced.
    c.cursor = t.size();
    ExprValue v;
    if (!ReadTypedValue(c.processor, v, address, space, BT_UCHAR))
        return false;
    // ReadTypedValue fills in the value alone, so type and place are set here to give the caller a
    // complete result that shows one unsigned byte.
    v.type = TypeRef::Basic(BT_UCHAR);
    v.location = address;
    v.space = space;
    c.value = v;
    return true;
}

// Evaluates a sub-expression at the cursor with the given pending
// precedence, leaving the context's own value and precedence untouched.
bool SubExpression(ExpressionContext& c, int precedence, ExprValue& out)
{
    // Cursor, bracket count and c.op are not saved: the cursor has to move on past the
    // sub-expression, and a caller that needs its operator afterwards must have copied it before
    // the call, as ParseExpression does.
    ExprValue saved = c.value;
    int savedPrecedence = c.pendingPrecedence;
    c.value = ExprValue();
    c.pendingPrecedence = precedence;
    bool ok = ParseExpression(c);
    out = c.value;
    c.value = saved;
    c.pendingPrecedence = savedPrecedence;
    return ok;
}

// Consumes the closing token expected after a "(" or "[" sub-expression.
bool Close(ExpressionContext& c, char expected)
{
    // At the end of the text the parse goes on as if the bracket had been closed, but the flag
    // makes EvaluateExpression return EXPR_UNBALANCED in the end.
    if (c.cursor >= c.text.size()) {
        c.state->unbalanced = true;  // reported as -2 once everything else was legal
        return true;
    }
    if (c.text[c.cursor] != expected) {
        c.state->unbalanced = true;
        return false;
    }
    ++c.cursor;
    // Only a bracket that was really closed is counted down, so the number left at the end is that
    // of the brackets still open.
    --c.state->brackets;
    return true;
}

// Index and member selections after a primary operand.
bool ParsePostfix(ExpressionContext& c)
{
    for (;;) {
        if (c.cursor >= c.text.size())
            return true;
        char ch = c.text[c.cursor];
        if (ch == '[') {
            ++c.cursor;
            ++c.state->brackets;
            ExprValue index;
            // The array stays in c.value while the index is evaluated, because SubExpression puts
            // it back. Precedence 100 lets the index be any expression up to its closing bracket.
            if (!SubExpression(c, 100, index) || !Close(c, ']'))
                return false;
            if (!ApplyIndex(AccessOf(c), c.value, index))
                return false;
        } else if (ch == '.' || c.text.compare(c.cursor, 2, "->") == 0) {
            // With a buffer given, ReadOperandToken only cuts the path out of the text and
            // evaluates nothing; the path is then applied to the value already in c.value.
            std::string path;
            if (!ReadOperandToken(c, &path) || path.empty())
                return false;
            if (!ApplyMemberPath(AccessOf(c), c.value, path, 0, false))
                return false;
        } else {
            return true;
        }
    }
}

// The value as the C type of the cast: integers cut to the type's width,
// floats converted, addresses and numbers made pointers into the named space.
bool ApplyCast(ExpressionContext& c, const CastType& cast, ExprValue& v)
{
    // An address made by "&" is treated as having no descriptor: its type is that of the object,
    // and the object's kind must not decide how the address is cast.
    const CTypdesc* d = v.isAddress ? nullptr : v.type.Descriptor();
    bool fromPointer = d != nullptr && IsPointerKind(d->kind);
    bool fromAggregate = d != nullptr && !fromPointer && d->kind != TK_BITFIELD;
    int sourceCode = v.type.BasicCode();
    bool fromFloat = !fromPointer && (IsFloatCode(sourceCode) || sourceCode == BT_DOUBLE);
    ExprValue result;
    // 2 differs from the 1 of arithmetic: a cast result is in the narrow form of its type and must
    // still be widened. (signed char)200 holds 0xC8, and PromotedValue then makes it -56.
    result.computed = 2;
    if (cast.pointerDepth == 0) {
        if (fromAggregate || cast.isVoid || !cast.structTag.empty())
            return false;  // no structure or array is a number
        int code = cast.basic;
        if (code == BT_SCHAR && cast.plainChar && AccessOf(c).SdccLayout())
            code = BT_UCHAR;  // SDCC's char is unsigned
        if (code == BT_FLOAT) {
            // An unsigned 32-bit source is converted as it stands; other integers are widened with
            // their sign first. Without the distinction 0xFFFFFFFF of type BT_ULONG would become
            // -1 instead of 4294967295.
            double x = fromFloat ? ValueAsDouble(v) : (sourceCode == BT_ULONG || sourceCode == BT_U32)
                                                          ? double(v.value)
                                                          : double(int32_t(PromotedValue(v)));
            result.value = FloatBits(float(x));
        } else {
            // A float goes to 32 bits with DoubleToInt's limits first and is cut to the target's
            // width afterwards: 300.7 becomes 300, and as an unsigned char 300 & 0xFF = 44.
            uint32_t n = fromFloat ? uint32_t(DoubleToInt(ValueAsDouble(v))) : fromPointer ? v.value : PromotedValue(v);
            switch (code) {
            // A bit tells whether the number is not zero, not what its lowest bit is: 0x10 gives
            // 1.
            case BT_BIT: n = n != 0; break;
            case BT_SCHAR:
            case BT_UCHAR: n &= 0xFF; break;
            case BT_SINT:
            case BT_UINT: n &= 0xFFFF; break;
            default: break;
            }
            result.value = n;
        }
        result.type = TypeRef::Basic(code);
        v = result;
        return true;
    }
    // Floats and bit fields hold no address, so they cannot become pointers. Structures and arrays
    // can, as their value is their address.
    if (fromFloat || (d != nullptr && d->kind == TK_BITFIELD))
        return false;
    TypeRef target;
    if (!cast.structTag.empty()) {
        CTypdesc* s = c.database != nullptr ? c.database->StructureByTag(cast.structTag) : nullptr;
        if (s == nullptr)
            return false;
        target = TypeRef::Of(s);
    } else if (!cast.isVoid) {
        int code = cast.basic;
        if (code == BT_SCHAR && cast.plainChar && AccessOf(c).SdccLayout())
            code = BT_UCHAR;
        target = TypeRef::Basic(code);
    }
    // The pointer type is a descriptor that the database supplies, so a pointer cast needs a
    // database even when its target is a basic type.
    if (c.database == nullptr)
        return false;
    // The innermost pointer points into the named space; pointers to
    // pointers are generic.
    CTypdesc* pointer = cast.memorySpace != 0 ? c.database->PointerTypeTo(target, TK_SPACED_POINTER, cast.memorySpace)
                                              : c.database->PointerTypeTo(target, TK_POINTER, 0);
    // One level is made already; each further star wraps it once more. With two stars and a named
    // space, the inner pointer goes to that space and the outer one is generic.
    for (int i = 1; i < cast.pointerDepth; ++i)
        pointer = c.database->PointerTypeTo(TypeRef::Of(pointer), TK_POINTER, 0);
    // Indexed by the space numbers 1 to 5 that MarkCasts assigns, in the same order as
    // SpaceOfPointerTarget. The three must change together. Entry 0 stands for no named space and
    // is kept out by the test below.
    static const int32_t kSpaceOfCode[6] = {MS_XDATA, MS_IDATA, MS_XDATA, MS_PDATA, MS_DATA, MS_CODE};
    uint32_t address = fromPointer || v.isAddress || fromAggregate ? v.value : PromotedValue(v);
    int32_t space;
    // The named space describes the target of the innermost pointer, so it applies to the value
    // only when there is a single star. Otherwise an address keeps the space it had, and a plain
    // number gets one from its tag byte or the default.
    if (cast.pointerDepth == 1 && cast.memorySpace != 0)
        space = kSpaceOfCode[cast.memorySpace];
    else if (fromPointer || v.isAddress || fromAggregate)
        space = v.TargetSpace();
    else if (AccessOf(c).SdccLayout())
        space = SdccGenericSpace(uint8_t(address >> 16), address & 0xFFFF);  // a number with its tag byte
    else
        space = MS_XDATA;
    result.type = TypeRef::Of(pointer);
    // Pointers hold 8 or 16 bits here and higher bits are dropped. With SDCC, 0x801234 cast to a
    // generic pointer has had its tag 0x80 read as code above and keeps address 0x1234.
    result.value = pointer->kind == TK_SPACED_POINTER && pointer->size == 1 ? address & 0xFF : address & 0xFFFF;
    result.space = space;
    v = result;
    return true;
}

// One operand with its prefix operators and postfix selections.
bool ParseUnary(ExpressionContext& c, bool wantAddress)
{
    DepthGuard guard(c);
    if (!guard.ok || c.cursor >= c.text.size())
        return false;
    char ch = c.text[c.cursor];
    // MarkCasts has replaced a cast by a parenthesis, the marker and a number. This must be tested
    // before the ordinary "(", which would try to evaluate the marker as an operand.
    if (ch == '(' && c.cursor + 1 < c.text.size() && c.text[c.cursor + 1] == kCastMarker) {
        size_t i = c.cursor + 2;
        size_t index = 0;
        while (i < c.text.size() && IsDigit(c.text[i]))
            index = index * 10 + size_t(c.text[i++] - '0');
        // The number must name a recorded cast. If the text contained the marker from the start,
        // MarkCasts recorded none, and the expression fails here instead of reading past the list.
        if (i >= c.text.size() || c.text[i] != ')' || index >= c.state->casts.size())
            return false;
        c.cursor = i + 1;
        // A cast binds to the operand after it, as a prefix operator does.
        return ParseUnary(c, false) && ApplyCast(c, c.state->casts[index], c.value);
    }
    if (ch == '(') {
        ++c.cursor;
        ++c.state->brackets;
        ExprValue inner;
        // 100 is above the precedence of every operator and of the closing tokens, so inside the
        // parentheses all binary operators are taken until ")" or "]" stops the parse.
        if (!SubExpression(c, 100, inner) || !Close(c, ')'))
            return false;
        c.value = inner;
        return ParsePostfix(c);
    }
    if (ch == '&') {
        ++c.cursor;
        if (!ParseUnary(c, true) || c.value.registerCount > 0)
            return false;  // a register has no address
        // The operand's place becomes its value, and the space it lies in replaces the one it may
        // point to. The type stays that of the object, so isAddress is the only sign that this is
        // an address.
        c.value.value = c.value.location;
        c.value.space = c.value.OwnSpace();
        c.value.isAddress = 1;
        return true;
    }
    if (ch == '*') {
        ++c.cursor;
        return ParseUnary(c, false) && Dereference(AccessOf(c), c.value);
    }
    if (ch == '~') {
        ++c.cursor;
        ExprValue rest;
        if (!SubExpression(c, 100, rest) || !ComplementValue(rest))
            return false;
        c.value = rest;
        return true;
    }
    // A break character where an operand belongs (other than the signs an
    // operand may start with) leaves the operand without a value.
    if (IsBreak(ch) && ch != '+' && ch != '-')
        return false;
    // The operand's own name evaluation needs to know whether "&" asked for it.
    c.op = wantAddress ? '&' : 0;
    if (!ReadOperandToken(c, nullptr))
        return false;
    return ParsePostfix(c);
}

// Scans the operand text at the cursor without evaluating it.
std::string ScanOperand(ExpressionContext& c, bool* unterminatedSizeof)
{
    // The cursor ends behind the operand and the text passed over is returned. A sign at the very
    // start belongs to the operand; later, "->" is stepped over as a pair because both its
    // characters are breaks.
    const std::string& t = c.text;
    size_t start = c.cursor, i = start;
    bool numeric = i < t.size() && (IsDigit(t[i]) || t[i] == '+');
    // Hex constants are told apart because E is a digit in them. "1E+5" is one float constant,
    // while "0x1E+5" ends at the plus and adds 5 to 30, giving 35.
    bool hex = t.compare(start, 2, "0x") == 0 || t.compare(start, 2, "0X") == 0;
    while (i < t.size()) {
        char ch = t[i];
        if (ch == '-' && i + 1 < t.size() && t[i + 1] == '>') {
            i += 2;
            continue;
        }
        if ((ch == '+' || ch == '-') && i == start) {
            ++i;
            continue;
        }
        // The sign of a float's exponent belongs to the constant.
        if ((ch == '+' || ch == '-') && numeric && !hex && i > start && (t[i - 1] == 'E' || t[i - 1] == 'e')) {
            ++i;
            continue;
        }
        // Exactly six characters before the "(" make this the operator and not a longer name. The
        // parentheses go into the operand, so the path inside them is not parsed as a
        // sub-expression.
        if (ch == '(' && i - start == 6 && strncasecmp(t.c_str() + start, "sizeof", 6) == 0) {
            size_t close = t.find(')', i);
            if (close == std::string::npos) {
                *unterminatedSizeof = true;
                i = t.size();
                break;
            }
            i = close + 1;
            break;
        }
        if (IsBreak(ch))
            break;
        ++i;
    }
    c.cursor = i;
    return t.substr(start, i - start);
}

// An empty range gives false, so "0x" with no digits after it is not taken for the constant 0.
bool AllOf(const std::string& s, size_t from, bool (*pred)(char))
{
    if (from >= s.size())
        return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!pred(s[i]))
            return false;
    return true;
}

bool IsFloatChar(char c)
{
    return IsDigit(c) || c == 'E' || c == 'e' || c == '+' || c == '-' || c == '.';
}

// The tests run from the narrowest form to the widest: sizeof, hex, decimal, float, and finally a
// symbol name. The operand must not be empty, which ReadOperandToken sees to, since its first
// character is looked at here.
bool EvaluateOperandText(ExpressionContext& c, const std::string& operand, bool wantAddress)
{
    ExprValue v;
    // sizeof, spelt with a lower-case s and the rest in either case.
    if (operand.size() > 6 && operand[0] == 's' && strncasecmp(operand.c_str(), "sizeof", 6) == 0) {
        // The parentheses are optional. White space is gone by now, so "sizeof x" arrives as
        // "sizeofx" and the name is whatever follows the sixth character.
        std::string name = operand.substr(6);
        if (name.size() >= 2 && name.front() == '(' && name.back() == ')')
            name = name.substr(1, name.size() - 2);
        ExprValue named;
        // The name is resolved as for "&", so a pointer is not read just to learn its size.
        if (name.empty() || !ResolveSymbolPath(c, name, named, nullptr, true))
            return false;
        v.value = uint32_t(SizeOfType(named.type));
        c.value = v;
        return true;
    }
    if ((operand.compare(0, 2, "0x") == 0 || operand.compare(0, 2, "0X") == 0) && AllOf(operand, 2, IsHexDigit)) {
        // Wider constants keep their low 32 bits, as a 32-bit register would.
        uint32_t n = 0;
        for (size_t i = 2; i < operand.size(); ++i)
            n = n << 4 | HexValue(operand[i]);
        v.value = n;
        c.value = v;
        return true;
    }
    // Digits alone are decimal even with a leading zero: "010" is 10. The sum wraps at 32 bits, so
    // 4294967296 gives 0. Integer constants are left without a type.
    if (AllOf(operand, 0, IsDigit)) {
        uint32_t n = 0;
        for (char ch : operand)
            n = n * 10 + uint32_t(ch - '0');
        v.value = n;
        c.value = v;
        return true;
    }
    // Whole numbers were taken above, so this sees what has a point, an exponent or a leading
    // plus. "+5" therefore becomes the float 5.0.
    if ((IsDigit(operand[0]) || operand[0] == '+') && (operand.size() == 1 || AllOf(operand, 1, IsFloatChar))) {
        char* end = nullptr;
        double d = std::strtod(operand.c_str(), &end);
        // The character test lets malformed text through, so strtod must also have used all of it.
        if (end != operand.c_str() + operand.size())
            return false;  // a lone "+", "1.2.3", "1E"
        v.type = TypeRef::Basic(BT_FLOAT);
        v.value = FloatBits(static_cast<float>(d));
        c.value = v;
        return true;
    }
    if (!ResolveSymbolPath(c, operand, v, nullptr, wantAddress))
        return false;
    c.value = v;
    return true;
}

}  // namespace

// Maps the space number kept in a pointer descriptor to a memory space. Numbers other than 1 to 4
// mean code memory.
int32_t SpaceOfPointerTarget(uint32_t code)
{
    switch (code) {
    case 1: return MS_IDATA;
    case 2: return MS_XDATA;
    case 3: return MS_PDATA;
    case 4: return MS_DATA;
    default: return MS_CODE;
    }
}

// Gives the smallest unsigned type that holds the value: 255 is a BT_UCHAR, 256 a BT_UINT, 65536 a
// BT_ULONG. ComplementValue uses it to decide how many bits of an untyped constant to turn over.
TypeRef TypeByMagnitude(uint32_t value)
{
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
        // Null is returned for a type that is neither a list nor a structure, and SelectMember
        // then refuses the selection.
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
    // With an SDCC program the layout decides and the processor is not asked. Without one and
    // without a processor the answer is false, that is, highest byte first.
    if (SdccLayout())
        return true;
    return processor != nullptr && processor->IsLittleEndian() != 0;
}

bool TargetAccess::SdccLayout() const
{
    return database != nullptr && database->layout == ProgramLayout::Sdcc;
}

// Writes the lowest count bytes of value in the target's order. 0x1234 with a count of 2 goes out
// as 34 12 on a little-endian target and as 12 34 otherwise. The count must not exceed 4, or the
// shift would reach the full width of value.
bool WriteBytesAt(const TargetAccess& access, uint32_t address, int32_t space, uint32_t value, int count)
{
    if (access.processor == nullptr)
        return false;
    bool little = access.LittleEndian();
    for (int i = 0; i < count; ++i) {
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
    // Registers are filled from the lowest byte up, matching the order in ReadPlaced. Bytes for
    // which there is no register are dropped.
    for (int i = 0; i < count && i < where.registerCount; ++i) {
        uint8_t b = uint8_t(value >> (8 * i));
        access.processor->Write(where.registerAddress[i], &b, MS_DATA);
    }
    return true;
}

bool ReadTypedValue(CProcessor* cpu, ExprValue& out, uint32_t address, int32_t space, int basicType)
{
    // With no database given, the byte order comes from the processor alone.
    return ReadTypedValue(TargetAccess{cpu, nullptr}, out, address, space, basicType);
}

bool ReadTypedValue(const TargetAccess& access, ExprValue& out, uint32_t address, int32_t space, int basicType)
{
    CProcessor* cpu = access.processor;
    out.valueHigh = 0;
    // Nothing is read for these types: the address is itself the value, which also works without a
    // processor.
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
        b &= 0xFF;
        return true;
    };
    // Multi-byte integers follow the processor's byte order. Floats use the
    // same order: the compiler lays a float out like a 4-byte integer of the
    // target, and the watch editor writes them back the same way.
    bool little = access.LittleEndian();
    // The result is stored only after all bytes have been read, so a failure halfway leaves
    // out.value as it was. Bytes 12 34 give 0x3412 on a little-endian target and 0x1234 otherwise.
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
        // Bit addresses below 0x80 lie in the bytes from 0x20 up, eight to a byte; higher ones
        // belong to the register whose address is the bit address with its low three bits cleared.
        // Bit 0x0B is bit 3 of byte 0x21, and bit 0xD7 is bit 7 of 0xD0.
        uint32_t byteAddress = address < 0x80 ? address / 8 + 0x20 : address & 0xF8;
        uint32_t b = 0;
        if (cpu->Read(byteAddress, &b, MS_DATA) != 1)
            return false;
        out.value = (b >> (address & 7)) & 1;
        return true;
    }
    case BT_SCHAR:
    case BT_UCHAR:
        return multi(1);
    case BT_SINT:
    case BT_UINT:
        return multi(2);
    case BT_SLONG:
    case BT_ULONG:
    case BT_FLOAT:
    case BT_FLOAT_ALT:
        return multi(4);
    case BT_DOUBLE: {
        uint64_t bits = 0;
        // The first byte read is the highest, so the first four end up in valueHigh and the last
        // four in value, as ValueAsDouble expects them.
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

bool ResolveSymbolPath(ExpressionContext& c, const std::string& text, ExprValue& out,
                       const ExprValue* memberContext, bool wantAddress)
{
    // With a context given, the text is nothing but a member path applied to a copy of it. No
    // symbol is looked up and no database is needed.
    if (memberContext != nullptr) {
        out = *memberContext;
        return ApplyMemberPath(AccessOf(c), out, text, 0, wantAddress);
    }
    if (c.database == nullptr)
        return false;
    const DebugDatabase& db = *c.database;
    // The name ends where the member path begins.
    size_t pathStart = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.' || text.compare(i, 2, "->") == 0) {
            pathStart = i;
            break;
        }
    }
    std::string qualified = text.substr(0, pathStart);
    std::string parts[3];
    int count = 0;
    size_t from = 0;
    for (;;) {
        size_t colon = qualified.find(':', from);
        // Tested before the part is stored, so a fourth part fails instead of being written past
        // the end of the array.
        if (count == 3)
            return false;
        parts[count++] = qualified.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    // An empty part, as in ":x" or "a::b", is refused here rather than looked up as an empty name.
    for (int i = 0; i < count; ++i)
        if (parts[i].empty())
            return false;

    SymbolInfo* symbol = nullptr;
    if (count == 1) {
        // With C scopes known, a plain name is what the code executing sees.
        if (db.layout == ProgramLayout::Sdcc && c.processor != nullptr)
            symbol = db.FindVisibleSymbol(parts[0], c.processor->GetPC());
        else
            symbol = db.FindSymbol(parts[0], -1, nullptr);
    } else if (count == 2) {
        ModuleInfo* module = nullptr;
        // The first of two parts is tried as a module and only then as a procedure, so a module
        // name takes precedence over a procedure of the same name elsewhere.
        int index = db.ModuleIndexByName(parts[0], &module);
        if (index != -1) {
            ProcedureInfo* procedure = db.ProcedureByName(parts[0], module);
            symbol = db.FindSymbol(parts[1], index, procedure);
        } else {
            // A procedure of the module the program counter is in.
            if (c.processor == nullptr)
                return false;
            module = db.ModuleForAddress(c.processor->GetPC());
            if (module == nullptr)
                return false;
            ProcedureInfo* procedure = db.ProcedureByName(parts[0], module);
            if (procedure == nullptr)
                return false;
            symbol = db.FindSymbol(parts[1], module->index, procedure);
        }
    } else {
        ModuleInfo* module = nullptr;
        // With three parts each has a fixed role: module, procedure in that module, symbol in that
        // procedure. A part that is not found fails, with no other reading tried.
        int index = db.ModuleIndexByName(parts[0], &module);
        if (index == -1)
            return false;
        ProcedureInfo* procedure = db.ProcedureByName(parts[1], module);
        if (procedure == nullptr)
            return false;
        symbol = db.FindSymbol(parts[2], index, procedure);
    }
    if (symbol == nullptr)
        return false;

    out = ExprValue();
    bool last = pathStart == text.size();
    uint32_t location = symbol->address;
    int32_t space = symbol->space;
    uint8_t registers[kMaxSymbolRegisters] = {};
    int registerCount = 0;
    if (symbol->storage != SS_MEMORY) {
        if (c.processor == nullptr)
            return false;
        uint32_t byte = 0;
        if (symbol->storage == SS_REGISTERS) {
            // R0-R7 of the bank PSW selects now.
            if (c.processor->Read(0xD0, &byte, MS_DATA) != 1)
                return false;
            // Bits 3 and 4 of PSW are at once the bank number and the bank's first address: PSW
            // 0x08 selects the bank at 8, so R7 is at 0x0F. Codes of 8 and above are direct
            // addresses and do not move with the bank.
            uint8_t bank = uint8_t(byte & 0x18);
            registerCount = std::min<int>(symbol->registerCount, kMaxSymbolRegisters);
            for (int i = 0; i < registerCount; ++i) {
                uint8_t code = symbol->registerCodes[i];
                registers[i] = code < 8 ? uint8_t(bank + code) : code;
            }
        } else {
            // The frame of the reentrant function executing, in IDATA or in
            // the page of XDATA that holds the external stack.
            const bool external = symbol->storage == SS_XSTACK;
            const int32_t pointer = external ? db.externalFramePointerAddress : db.framePointerAddress;
            // A negative address means that no frame pointer is known, and the symbol cannot be
            // located.
            if (pointer < 0 || c.processor->Read(uint32_t(pointer), &byte, MS_DATA) != 1)
                return false;
            // The offset is signed and the sum stays within 8 bits, as the frame pointer byte
            // does. Frame 0x40 with offset -3 gives 0x3D.
            location = (byte + uint32_t(int32_t(symbol->stackOffset))) & 0xFF;
            space = external ? MS_PDATA : MS_IDATA;
        }
    }
    // The symbol may be left unread for its address only if no member path follows; with one, a
    // pointer's value is needed to go on.
    if (!ReadLocated(AccessOf(c), out, symbol->type, location, space, wantAddress && last, registers, registerCount))
        return false;
    return ApplyMemberPath(AccessOf(c), out, text, pathStart, wantAddress);
}

bool ComplementValue(ExprValue& v)
{
    if (v.type.IsDescriptor())
        return false;
    // A constant has no type yet and gets the smallest that holds it, so ~5 is 0xFA and not
    // 0xFFFFFFFA. The width chosen here stays as the type of the result.
    if (v.type.IsNone())
        v.type = TypeByMagnitude(v.value);
    switch (v.type.BasicCode()) {
    case BT_SCHAR:
    case BT_UCHAR:
        v.value = (v.value & ~0xFFu) | (~v.value & 0xFFu);
        return true;
    case BT_SINT:
    case BT_UINT:
    case BT_CODE_LABEL:
        v.value = (v.value & ~0xFFFFu) | (~v.value & 0xFFFFu);
        return true;
    case BT_SLONG:
    case BT_ULONG:
    case BT_U32:
        v.value = ~v.value;
        return true;
    default:
        return false;  // bits and floats have no complement
    }
}

bool ApplyBinaryOperator(ExprValue& left, const ExprValue& right, char op, char op2)
{
    // The result replaces left. Structures, arrays and bit fields are refused on either side, and
    // a pointer is accepted only on the left. After a false return left may be half changed and
    // must not be used.
    const CTypdesc* ld = left.isAddress ? nullptr : left.type.Descriptor();
    if (ld != nullptr && !IsPointerKind(ld->kind))
        return false;
    if (!right.isAddress && right.type.IsDescriptor())
        return false;

    // Comparisons and logical operators give a BT_BIT of 0 or 1. isAddress is cleared because the
    // left side may have been an address, which the answer is not.
    auto setBool = [&](bool b) {
        left.value = b ? 1 : 0;
        left.valueHigh = 0;
        left.type = TypeRef::Basic(BT_BIT);
        left.isAddress = 0;
        return true;
    };

    if (ld != nullptr && (op == '+' || op == '-') && op2 == 0) {
        // The number counts objects, not bytes: adding 2 to a pointer to a 2-byte type moves it by
        // 4. The type and space stay, so the result can be dereferenced.
        uint32_t step = uint32_t(SizeOfType(ld->type)) * uint32_t(ValueAsInt(right));
        left.value = op == '+' ? left.value + step : left.value - step;
        left.computed = 1;
        left.registerCount = 0;
        return true;
    }

    // An address is a plain number whatever the type of what it points at;
    // so is a pointer's value.
    ExprValue l = left, r = right;
    if (l.isAddress || ld != nullptr)
        l.type = TypeRef();
    if (r.isAddress)
        r.type = TypeRef();
    // Whatever follows is a new value of no place of its own.
    left.computed = 1;
    // Without this the result would still name the left operand's registers, and a later write
    // through WriteValueBytes would go to them.
    left.registerCount = 0;
    int lc = l.type.BasicCode(), rc = r.type.BasicCode();
    bool leftFloat = IsFloatCode(lc) || lc == BT_DOUBLE;
    bool rightFloat = IsFloatCode(rc) || rc == BT_DOUBLE;

    // Both sides have been evaluated by the time this runs, so there is no short circuit: in "p &&
    // p->x" a failed read on the right fails the whole expression.
    if (op == '&' && op2 == '&')
        return setBool(ValueAsDouble(l) != 0 && ValueAsDouble(r) != 0);
    if (op == '|' && op2 == '|')
        return setBool(ValueAsDouble(l) != 0 || ValueAsDouble(r) != 0);

    // The second character separates "<" and "<=" from the shift "<<", which has both characters
    // alike; ">" works the same way.
    bool comparison = ((op == '<' || op == '>') && op2 != op) || (op == '=' && op2 == '=') ||
                      (op == '!' && op2 == '=');
    bool arithmetic = op2 == 0 && (op == '+' || op == '-' || op == '*' || op == '/');

    if (leftFloat || rightFloat) {
        // Remainders, shifts and bit operations have no meaning for floats.
        if (!comparison && !arithmetic)
            return false;
        // An integer meeting a float is converted to a float (not taken as
        // its bits).
        bool useDouble = lc == BT_DOUBLE || rc == BT_DOUBLE;
        double a = ValueAsDouble(l), b = ValueAsDouble(r);
        // Without a double taking part, both sides are rounded to float precision, as the result
        // is. 16777217 then compares equal to the float 16777216, since a float cannot hold the
        // difference.
        if (!useDouble) {
            a = float(a);
            b = float(b);
        }
        if (comparison) {
            switch (op) {
            case '<': return setBool(op2 == '=' ? a <= b : a < b);
            case '>': return setBool(op2 == '=' ? a >= b : a > b);
            case '=': return setBool(a == b);
            default: return setBool(a != b);
            }
        }
        double result;
        switch (op) {
        case '+': result = a + b; break;
        case '-': result = a - b; break;
        case '*': result = a * b; break;
        default:
            // A zero divisor makes the expression fail instead of giving an infinity; the integer
            // branch below does the same.
            if (b == 0)
                return false;
            result = a / b;
            break;
        }
        left.isAddress = 0;
        if (useDouble) {
            left.type = TypeRef::Basic(BT_DOUBLE);
            uint64_t bits = std::bit_cast<uint64_t>(result);
            left.value = uint32_t(bits);
            left.valueHigh = uint32_t(bits >> 32);
        } else {
            left.type = leftFloat ? l.type : TypeRef::Basic(BT_FLOAT);
            left.value = FloatBits(float(result));
            left.valueHigh = 0;
        }
        return true;
    }

    // Integers: 32-bit signed, unless an unsigned 32-bit operand takes part,
    // where a signed reading would turn large values negative. Signed chars
    // and ints read from memory widen with their sign, as C promotes them.
    uint32_t a = PromotedValue(l), b = PromotedValue(r);
    bool unsignedOp = IsUnsigned32(l) || IsUnsigned32(r);
    int32_t sa = int32_t(a), sb = int32_t(b);
    if (comparison) {
        switch (op) {
        case '<': return setBool(op2 == '=' ? (unsignedOp ? a <= b : sa <= sb) : (unsignedOp ? a < b : sa < sb));
        case '>': return setBool(op2 == '=' ? (unsignedOp ? a >= b : sa >= sb) : (unsignedOp ? a > b : sa > sb));
        case '=': return setBool(a == b);
        default: return setBool(a != b);
        }
    }
    uint32_t result;
    switch (op) {
    case '+': result = a + b; break;
    case '-': result = a - b; break;
    case '*': result = a * b; break;
    case '/':
        if (b == 0)
            return false;
        if (unsignedOp)
            result = a / b;
        else
            result = (sa == INT32_MIN && sb == -1) ? a : uint32_t(sa / sb);
        break;
    case '%':
        if (b == 0)
            return false;
        if (unsignedOp)
            result = a % b;
        else
            result = sb == -1 ? 0 : uint32_t(sa % sb);
        break;
    case '<':  // "<<"
        // The count is kept within 0 to 31, because shifting by 32 or more is undefined in C++. 1
        // << 33 thus becomes 1 << 1 = 2.
        result = a << (b & 31);
        break;
    case '>':  // ">>", sign-extending unless unsigned 32-bit
        result = unsignedOp ? a >> (b & 31) : uint32_t(sa >> (b & 31));
        break;
    case '&': result = a & b; break;
    case '|': result = a | b; break;
    case '^': result = a ^ b; break;
    default: return false;
    }
    left.value = result;
    left.valueHigh = 0;
    return true;
}

// Returns the operator's precedence, where a smaller number binds tighter, and leaves its
// characters in c.op and c.op2. Closing brackets get 20 and 21, above every binary operator, so
// they end any level. On -1 the cursor has not moved.
int ReadOperatorToken(ExpressionContext& c)
{
    c.op = c.op2 = 0;
    if (c.cursor >= c.text.size())
        return -1;
    char ch = c.text[c.cursor];
    char next = c.cursor + 1 < c.text.size() ? c.text[c.cursor + 1] : 0;
    auto one = [&](int precedence) {
        c.op = ch;
        ++c.cursor;
        return precedence;
    };
    auto two = [&](int precedence) {
        c.op = ch;
        c.op2 = next;
        c.cursor += 2;
        return precedence;
    };
    switch (ch) {
    case '(': return one(0);
    case '.':
    case '[': return one(1);
    case '-': return next == '>' ? two(1) : one(4);
    case '*':
    case '/': return one(2);
    case '%': return one(3);
    case '+': return one(4);
    case '<': return next == '<' ? two(5) : next == '=' ? two(6) : one(6);
    case '>': return next == '>' ? two(5) : next == '=' ? two(6) : one(6);
    case '=': return next == '=' ? two(7) : -1;
    case '!': return next == '=' ? two(7) : -1;
    case '&': return next == '&' ? two(11) : one(8);
    case '^': return one(9);
    case '|': return next == '|' ? two(12) : one(10);
    case ')': return one(20);
    case ']': return one(21);
    default: return -1;
    }
}

bool ReadOperandToken(ExpressionContext& c, std::string* nameBuffer)
{
    bool unterminated = false;
    if (nameBuffer != nullptr) {
        // Member names after an index: the path ".m->n" up to the next break.
        size_t start = c.cursor, i = start;
        const std::string& t = c.text;
        // The path may begin with "." or "->" and is returned with it, since ApplyMemberPath
        // expects a selector in front of each name.
        while (i < t.size()) {
            if (t.compare(i, 2, "->") == 0) {
                i += 2;
                continue;
            }
            if (IsBreak(t[i]))
                break;
            ++i;
        }
        c.cursor = i;
        *nameBuffer = t.substr(start, i - start);
        return true;
    }
    // ParseUnary sets c.op just before the call for this test. It has to, because after "a & b"
    // has been split c.op would still hold the binary "&", and b would be taken for an operand
    // whose address is wanted.
    bool wantAddress = c.op == '&';
    size_t start = c.cursor;
    std::string operand = ScanOperand(c, &unterminated);
    if (unterminated) {
        c.state->unbalanced = true;
        return false;
    }
    if (operand.empty()) {
        // A break character: consumed, the operand has no type.
        if (start < c.text.size())
            c.cursor = start + 1;
        c.value = ExprValue();
        return true;
    }
    return EvaluateOperandText(c, operand, wantAddress);
}

bool ParseExpression(ExpressionContext& c)
{
    DepthGuard guard(c);
    if (!guard.ok)
        return false;
    if (!ParseUnary(c, false))
        return false;
    for (;;) {
        size_t at = c.cursor;
        if (at >= c.text.size())
            return true;
        int precedence = ReadOperatorToken(c);
        if (precedence < 0)
            return false;  // an unknown operator, a lone "!" or "="
        // Stopping at equal precedence makes operators group from the left. In "10-4-3" the right
        // side of the first "-" ends at the second, which gives 6 and then 3; in "2+3*4" the "*"
        // is taken into the right side, giving 14.
        if (precedence >= 20 || precedence >= c.pendingPrecedence) {
            c.cursor = at;  // for the enclosing level
            return true;
        }
        if (precedence <= 1)
            return false;  // a call, or a selection on something that has none
        // The operator must be copied before the right side is parsed, since parsing it overwrites
        // c.op and c.op2.
        char op = c.op, op2 = c.op2;
        ExprValue right;
        if (!SubExpression(c, precedence, right))
            return false;
        if (!ApplyBinaryOperator(c.value, right, op, op2))
            return false;
    }
}

std::string MarkCasts(const std::string& text, std::vector<CastType>& casts)
{
    std::string out;
    out.reserve(text.size());
    auto isWord = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        // A text that already contains the marker is copied unchanged, so that no foreign marker
        // can be mistaken for one of the numbers given out here.
        if (ch != '(' || text.find(kCastMarker) != std::string::npos) {
            out.push_back(ch);
            ++i;
            continue;
        }
        // Words and stars up to the closing parenthesis.
        std::vector<std::string> words;
        size_t j = i + 1;
        bool closed = false;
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
        CastType cast;
        bool any = false, ok = closed && !words.empty();
        bool isUnsigned = false, isSigned = false;
        int longs = 0;
        enum { None, Char, Short, Int, Float, Bit } base = None;
        for (size_t k = 0; ok && k < words.size(); ++k) {
            const std::string& w = words[k];
            // The numbers 1 to 5 are those that ApplyCast's table and SpaceOfPointerTarget use.
            int space = w == "__idata" || w == "idata"                       ? 1
                        : w == "__xdata" || w == "xdata" || w == "__far"    ? 2
                        : w == "__pdata" || w == "pdata"                    ? 3
                        : w == "__data" || w == "data" || w == "__near"     ? 4
                        : w == "__code" || w == "code"                      ? 5
                                                                            : 0;
            if (w == "*") {
                ++cast.pointerDepth;
            } else if (space != 0) {
                // After a star it is where the pointer itself is kept.
                if (cast.pointerDepth == 0)
                    cast.memorySpace = space;
            } else if (cast.pointerDepth > 0 && w != "const" && w != "volatile") {
                ok = false;
            } else if (w == "unsigned") {
                isUnsigned = any = true;
            } else if (w == "signed") {
                isSigned = any = true;
            } else if (w == "char" || w == "short" || w == "int" || w == "float" || w == "double" || w == "bit" ||
                       w == "__bit" || w == "void") {
                // A second base type rules the cast out, except for "short int", where base stays
                // Short. "void" does not set base, so the test after the loop can refuse it next
                // to another type.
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
        // At least one type word is needed, so "(data)" with only a space name stays an
        // expression, as a variable may have that name. "long long" and "signed unsigned" are
        // refused as well.
        ok = ok && any && longs <= 1 && !(isSigned && isUnsigned);
        if (ok && (cast.isVoid || !cast.structTag.empty()))
            ok = base == None && longs == 0 && !isSigned && !isUnsigned && (cast.isVoid ? cast.pointerDepth > 0 : true);
        if (ok && (base == Float || base == Bit) && (isSigned || isUnsigned || longs))
            ok = false;
        if (!ok) {
            // Only the parenthesis is copied and the scan goes on right behind it, so in
            // "((char)x)" the inner cast is still found.
            out.push_back(ch);
            ++i;
            continue;
        }
        // "long" is tested first because it may stand with or without "int". A lone "signed" or
        // "unsigned" gives the 16-bit integer, and plainChar records that a char had no sign word,
        // which ApplyCast needs for SDCC.
        if (longs)
            cast.basic = isUnsigned ? BT_ULONG : BT_SLONG;
        else if (base == Char)
            cast.basic = isUnsigned ? BT_UCHAR : BT_SCHAR, cast.plainChar = !isSigned && !isUnsigned;
        else if (base == Float)
            cast.basic = BT_FLOAT;
        else if (base == Bit)
            cast.basic = BT_BIT;
        else if (base != None || isSigned || isUnsigned)
            cast.basic = isUnsigned ? BT_UINT : BT_SINT;
        casts.push_back(cast);
        out += '(';
        out += kCastMarker;
        // The marker holds the cast's position in the list, which ParseUnary reads back as its
        // index.
        out += std::to_string(casts.size() - 1);
        out += ')';
        i = j + 1;
    }
    return out;
}

int EvaluateExpression(ExpressionContext& c)
{
    EvaluationState state;
    // Casts must be marked before white space is removed, as "unsigned char" would otherwise run
    // together into one unknown word.
    const std::string marked = MarkCasts(c.text, state.casts);
    std::string compact;
    compact.reserve(marked.size());
    for (char ch : marked)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            compact.push_back(ch);
    // The caller's text is replaced by the marked, compact form and stays so after the call; a
    // caller that wants the original must keep a copy.
    c.text.swap(compact);

    c.state = &state;
    c.cursor = 0;
    c.value = ExprValue();
    c.pendingPrecedence = 100;
    c.op = c.op2 = 0;
    // Remembered now because parsing overwrites c.op. It is put back at the end, so the caller can
    // see whether the text began with "&" or "~".
    char prefix = !c.text.empty() && (c.text[0] == '&' || c.text[0] == '~') ? c.text[0] : 0;

    bool ok;
    if (c.text.size() >= 3 && c.text[0] == '{' && c.text[1] == '0' && (c.text[2] == 'x' || c.text[2] == 'X')) {
        ok = ReadRawReference(c);
    } else {
        ok = !c.text.empty() && ParseExpression(c);
        if (ok && c.cursor < c.text.size()) {
            // Only a closing token stops the top level early.
            state.unbalanced = true;
            ok = false;
        }
    }
    // state lives on this function's stack, so the pointer must not outlast the call.
    c.state = nullptr;
    c.op = prefix;
    c.op2 = 0;
    // Bracket errors are reported ahead of others: "(a]" makes the parse fail as well, but returns
    // EXPR_UNBALANCED and not EXPR_ILLEGAL.
    if (state.unbalanced)
        return EXPR_UNBALANCED;
    if (!ok)
        return EXPR_ILLEGAL;
    return state.brackets != 0 ? EXPR_UNBALANCED : EXPR_OK;
}
