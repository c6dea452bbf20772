#include "expr/ValueFormat.h"

#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/MemorySpaces.h"
#include "common/PlainText.h"
#include "common/Processor.h"

namespace {

std::string Printf(const char* format, auto... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// "bits" binary digits, most significant first, and "B".
std::string Binary(uint64_t value, int bits)
{
    std::string s;
    s.reserve(size_t(bits) + 1);
    for (int bit = bits - 1; bit >= 0; --bit)
        s.push_back((value >> bit) & 1 ? '1' : '0');
    return s + "B";
}

// A byte as C writes it inside quotes: itself when printable, else an escape.
void AppendEscaped(std::string& out, uint8_t b, char quote)
{
    switch (b) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case 0: out += "\\0"; return;
    default: break;
    }
    if (b == uint8_t(quote) || b == '\\') {
        out.push_back('\\');
        out.push_back(char(b));
    } else if (b >= 0x20 && b < 0x7F) {
        out.push_back(char(b));
    } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%2.2X", unsigned(b));
        out += hex;
    }
}

// The string form of a char array: its bytes up to the first 0 or its end,
// cut with "..." where the text would pass width.
std::string ArrayString(CProcessor* cpu, uint32_t address, int32_t space, int32_t count, int width)
{
    std::string s = "\"";
    for (int32_t i = 0; count <= 0 || i < count; ++i) {
        uint32_t b = 0;
        if (cpu == nullptr || cpu->Read(address + uint32_t(i), &b, space) != 1)
            break;
        if ((b & 0xFF) == 0)
            break;
        if (int(s.size()) >= width) {
            s += "...";
            return s;
        }
        AppendEscaped(s, uint8_t(b), '"');
    }
    return s + "\"";
}

bool IsCharType(TypeRef type)
{
    return type.BasicCode() == BT_SCHAR || type.BasicCode() == BT_UCHAR;
}

// "->XD:0x0012" for pointers, "XD:{0x0012}" for addresses.
std::string AddressText(CProcessor* cpu, bool pointer, int space, uint32_t address)
{
    int digits = AddressDigits(cpu, space);
    if (pointer)
        return std::string("->") + SpacePrefix(space) + Printf("0x%.*X", digits, address);
    return std::string(SpacePrefix(space)) + Printf("{0x%.*X}", digits, address);
}

bool TruthText(const std::string& text, bool& value)
{
    std::string t;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            t.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    if (t == "FALSE" || t == "0") {
        value = false;
        return true;
    }
    if (t == "TRUE" || t == "1") {
        value = true;
        return true;
    }
    return false;
}

bool ReadUnit(const TargetAccess& access, uint32_t address, int32_t space, int count, uint32_t& value)
{
    ExprValue v;
    int type = count == 1 ? BT_UCHAR : count == 2 ? BT_UINT : BT_ULONG;
    if (!ReadTypedValue(access, v, address, space, type))
        return false;
    value = v.value;
    return true;
}

}  // namespace

const char* SpacePrefix(int space)
{
    const MemorySpaceName* name = FindMemorySpace(space);
    return name ? name->prefix : "CD:";
}

int AddressDigits(CProcessor* cpu, int space)
{
    int32_t limit = cpu != nullptr ? cpu->GetSpaceLimit(space) : -1;
    if (limit == 0xFF)
        return 2;
    if (limit == 0xFFFF)
        return 4;
    return 8;
}

void FormatValue(std::string& out, const ExpressionContext& context, int maxWidth, int format)
{
    const ExprValue& v = context.value;
    CProcessor* cpu = context.processor;
    const int width = maxWidth > 128 ? 80 : maxWidth;
    const bool plain = (format & WF_PLAIN) != 0;
    format &= ~WF_PLAIN;
    TypeRef type = v.type.IsNone() ? TypeByMagnitude(v.value) : v.type;

    if (v.isAddress) {
        out = AddressText(cpu, false, v.OwnSpace(), v.value);
        return;
    }
    if (const CTypdesc* d = type.Descriptor()) {
        if (IsPointerKind(d->kind)) {
            // Reading the pointer (or the cast that made it) found its
            // target's space already.
            if (AccessOf(context).SdccLayout() || v.computed != 0) {
                out = AddressText(cpu, true, v.TargetSpace(), v.value);
                return;
            }
            uint32_t code = d->offset;
            if (d->kind == TK_POINTER) {
                // The memory type is the pointer variable's first byte.
                uint32_t b = 0;
                if (cpu == nullptr || cpu->Read(v.location, &b, v.OwnSpace()) != 1) {
                    out = "illegal memspec";
                    return;
                }
                code = b & 0xFF;
            }
            out = AddressText(cpu, true, SpaceOfPointerTarget(code), v.value);
            return;
        }
        if (d->kind == TK_BITFIELD) {
            if (d->size == 1)
                out = v.value != 0 ? "TRUE" : "FALSE";
            else if (format == WF_DECIMAL)
                out = Printf("%u", unsigned(v.value));
            else if (format == WF_BINARY)
                out = Binary(v.value, d->size);
            else
                out = Printf(BitFieldUnitBytes(*d) == 1 ? "0x%2.2X" : "0x%4.4X", v.value);
            return;
        }
        out = AddressText(cpu, false, v.TargetSpace(), v.value);
        // A char array shows its text as well as its elements.
        if (d->kind == TK_ARRAY && IsCharType(d->type) && !plain)
            out += " " + ArrayString(cpu, v.value, v.TargetSpace(), d->count, width - int(out.size()) - 4);
        return;
    }

    const uint32_t n = v.value;
    const uint64_t wide = uint64_t(v.valueHigh) << 32 | n;
    switch (type.BasicCode()) {
    case BT_BIT:
    case BT_BOOL: out = n != 0 ? "TRUE" : "FALSE"; return;
    case BT_SCHAR:
        if (format == WF_DECIMAL) {
            out = Printf("%+d", int(int8_t(n & 0xFF)));
        } else if (format == WF_BINARY) {
            out = Binary(n, 8);
        } else {
            out = Printf("0x%2.2X", n & 0xFF);
            // The character it is, when it prints.
            const uint8_t b = uint8_t(n);
            if (!plain && b >= 0x20 && b < 0x7F) {
                out += " '";
                AppendEscaped(out, b, '\'');
                out += "'";
            }
        }
        return;
    case BT_UCHAR:
        out = format == WF_DECIMAL  ? Printf("%1.1d", int(n & 0xFF))
              : format == WF_BINARY ? Binary(n, 8)
                                    : Printf("0x%2.2X", n & 0xFF);
        return;
    case BT_SINT:
        out = format == WF_DECIMAL  ? Printf("%+d", int(int16_t(n & 0xFFFF)))
              : format == WF_BINARY ? Binary(n, 16)
                                    : Printf("0x%4.4X", n & 0xFFFF);
        return;
    case BT_UINT:
    case BT_CODE_LABEL:
        out = format == WF_DECIMAL  ? Printf("%u", n & 0xFFFF)
              : format == WF_BINARY ? Binary(n, 16)
                                    : Printf("0x%4.4X", n & 0xFFFF);
        return;
    case BT_SLONG:
        out = format == WF_DECIMAL  ? Printf("%+ld", long(int32_t(n)))
              : format == WF_BINARY ? Binary(n, 32)
                                    : Printf("0x%8.8X", n);
        return;
    case BT_ULONG:
    case BT_U32:
        out = format == WF_DECIMAL  ? Printf("%lu", (unsigned long)n)
              : format == WF_BINARY ? Binary(n, 32)
                                    : Printf("0x%8.8X", n);
        return;
    case BT_SLLONG:
    case BT_ULLONG:
        out = format == WF_BINARY             ? Binary(wide, 64)
              : format != WF_DECIMAL          ? Printf("0x%16.16llX", (unsigned long long)wide)
              : type.BasicCode() == BT_SLLONG ? Printf("%+lld", (long long)int64_t(wide))
                                              : Printf("%llu", (unsigned long long)wide);
        return;
    case BT_FLOAT:
    case BT_FLOAT_ALT: out = Printf("%G", double(std::bit_cast<float>(n))); return;
    case BT_DOUBLE: out = Printf("%G", std::bit_cast<double>(wide)); return;
    default: out = Printf("0x%8.8X", n); return;
    }
}

// A typed number as a user writes a value: "0x" hexadecimal, decimal with
// an optional sign, binary digits with a final "B"; blanks around it.
constexpr unsigned kValueForms = kNumberHexPrefix | kNumberDecimal | kNumberSign | kNumberBinarySuffix;

bool ParseNumberText(const std::string& raw, uint32_t& out)
{
    const std::optional<TypedNumber> n = ReadTypedNumber(TrimView(raw), kValueForms);
    if (!n || n->magnitude > (n->negative ? 0x80000000ull : 0xFFFFFFFFull))
        return false;
    out = n->negative ? uint32_t(0) - uint32_t(n->magnitude) : uint32_t(n->magnitude);
    return true;
}

namespace {

// The bits of a number for an integer of the width given: a number fits when
// the signed or the unsigned type of that width holds it.
bool FitNumber(const std::string& text, int bits, uint64_t& out, std::string& reason)
{
    const std::optional<TypedNumber> n = ReadTypedNumber(TrimView(text), kValueForms);
    if (!n) {
        reason = "'" + text + "' is no number (0x hexadecimal, decimal, or binary digits and B)";
        return false;
    }
    const uint64_t magnitude = n->magnitude;
    const bool negative = n->negative;
    const uint64_t top = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    const uint64_t lowest = uint64_t(1) << (bits - 1);
    if ((!negative && magnitude > top) || (negative && magnitude > lowest)) {
        reason = text + " does not fit in " + std::to_string(bits / 8) + (bits == 8 ? " byte" : " bytes");
        return false;
    }
    out = negative ? ~magnitude + 1 : magnitude;
    return true;
}

}  // namespace

bool WriteValueText(const ExpressionContext& context, const std::string& text, std::string* why)
{
    std::string ignored;
    std::string& reason = why != nullptr ? *why : ignored;
    const ExprValue& v = context.value;
    CProcessor* cpu = context.processor;
    const TargetAccess access = AccessOf(context);
    if (cpu == nullptr || v.isAddress || v.computed || context.op == '~') {
        reason = "the value is computed and has no place to write to";
        return false;
    }
    const CTypdesc* d = v.type.Descriptor();
    // The chip cannot write its code memory.
    const int32_t own = d != nullptr && IsPointerKind(d->kind) ? v.OwnSpace() : v.TargetSpace();
    if (own == MS_CODE && v.registerCount == 0) {
        reason = "it is in code memory, which the program cannot write";
        return false;
    }
    if (d != nullptr && IsPointerKind(d->kind)) {
        uint64_t wide = 0;
        if (!FitNumber(text, 16, wide, reason))
            return false;
        const uint32_t address = uint32_t(wide);
        int target = v.TargetSpace();
        int bytes = target == MS_XDATA || target == MS_CODE ? 2 : 1;
        if (access.SdccLayout()) {
            // The address bytes come first, low byte first; a generic
            // pointer's tag byte after them stays.
            bytes = d->kind == TK_SPACED_POINTER ? (d->size == 2 ? 2 : 1) : 2;
            ExprValue where = v;
            where.space = v.OwnSpace();
            return WriteValueBytes(access, where, address, bytes);
        }
        uint32_t at = v.location;
        // Generic pointers keep their memory-type byte first; the address
        // goes into the bytes after it, low byte last.
        if (d->kind != TK_SPACED_POINTER)
            at += bytes == 2 ? 1 : 2;
        return WriteBytesAt(access, at, v.OwnSpace(), address, bytes);
    }
    if (d != nullptr && d->kind == TK_BITFIELD) {
        int unitBytes = BitFieldUnitBytes(*d);
        int width = d->size, offset = int16_t(d->offset);
        if (width <= 0 || width > 32 || offset < 0 || offset + width > unitBytes * 8)
            return false;
        uint32_t number;
        if (width == 1) {
            bool on;
            if (!TruthText(text, on)) {
                reason = "a one-bit field takes TRUE, FALSE, 1 or 0";
                return false;
            }
            number = on ? 1 : 0;
        } else {
            uint64_t wide = 0;
            if (!ParseNumberText(text, number) || !FitNumber(text, 32, wide, reason))
                return false;
            if (number >> width != 0 && width < 32) {
                reason = text + " does not fit in a field of " + std::to_string(width) + " bits";
                return false;
            }
        }
        uint32_t unit;
        if (!ReadUnit(access, v.location, v.TargetSpace(), unitBytes, unit))
            return false;
        uint32_t mask = uint32_t(((uint64_t(1) << width) - 1) << offset);
        unit = (unit & ~mask) | (uint32_t(uint64_t(number) << offset) & mask);
        return WriteBytesAt(access, v.location, v.TargetSpace(), unit, unitBytes);
    }
    if (d != nullptr)
        return false;

    switch (v.type.BasicCode()) {
    case BT_BOOL: {
        bool on;
        if (!TruthText(text, on)) {
            reason = "a bool takes TRUE, FALSE, 1 or 0";
            return false;
        }
        return WriteValueBytes(access, v, on ? 1 : 0, 1);
    }
    case BT_BIT: {
        bool on;
        if (!TruthText(text, on)) {
            reason = "a bit takes TRUE, FALSE, 1 or 0";
            return false;
        }
        // The byte and bit of the bit address, as reading finds them.
        uint32_t bit = v.location;
        uint32_t byteAddress = bit < 0x80 ? bit / 8 + 0x20 : bit & 0xF8;
        uint32_t b = 0;
        if (cpu->Read(byteAddress, &b, MS_DATA) != 1)
            return false;
        uint8_t mask = uint8_t(1u << (bit & 7));
        uint8_t nb = uint8_t(on ? (b | mask) : (b & ~mask));
        cpu->Write(byteAddress, &nb, MS_DATA);
        return true;
    }
    case BT_SCHAR:
    case BT_UCHAR:
    case BT_SINT:
    case BT_UINT:
    case BT_SLONG:
    case BT_ULONG: {
        int code = v.type.BasicCode();
        int bytes = code <= BT_UCHAR ? 1 : code <= BT_UINT ? 2 : 4;
        uint64_t number = 0;
        if (!FitNumber(text, bytes * 8, number, reason))
            return false;
        return WriteValueBytes(access, v, uint32_t(number), bytes);
    }
    case BT_SLLONG:
    case BT_ULLONG: {
        uint64_t number = 0;
        if (!FitNumber(text, 64, number, reason) || v.registerCount > 0)
            return false;
        const bool little = access.LittleEndian();
        return WriteBytesAt(access, v.location + (little ? 0 : 4), v.TargetSpace(), uint32_t(number), 4) &&
               WriteBytesAt(access, v.location + (little ? 4 : 0), v.TargetSpace(), uint32_t(number >> 32), 4);
    }
    case BT_FLOAT: {
        char* end = nullptr;
        std::string t = text;
        float f = std::strtof(t.c_str(), &end);
        const bool read = end != t.c_str();
        while (read && *end != 0 && std::isspace(static_cast<unsigned char>(*end)))
            ++end;
        if (!read || *end != 0) {
            reason = "'" + text + "' is no number";
            return false;
        }
        // Same byte order as ReadTypedValue reads floats in.
        return WriteValueBytes(access, v, std::bit_cast<uint32_t>(f), 4);
    }
    default: reason = "a value of this type is shown only"; return false;  // 9, 12 and the rest are shown only
    }
}
