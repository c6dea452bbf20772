#include "ValueFormat.h"

#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/Processor.h"

namespace {

std::string Printf(const char* format, auto... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string Binary8(uint32_t value)
{
    std::string s;
    for (int bit = 7; bit >= 0; --bit)
        s.push_back((value >> bit) & 1 ? '1' : '0');
    return s + "B";
}

// A computed value wider than a byte: as many whole bytes as it needs.
std::string BinaryWide(uint32_t value)
{
    int top = 7;
    while (top < 31 && (value >> (top + 1)) != 0)
        top += 8;
    std::string s;
    for (int bit = top; bit >= 0; --bit)
        s.push_back((value >> bit) & 1 ? '1' : '0');
    return s + "B";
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
    switch (space) {
    case MS_CODE: return "CD:";
    case MS_XDATA: return "XD:";
    case MS_DATA: return "D: ";
    case MS_IDATA: return "ID:";
    case MS_BIT: return "B: ";
    case MS_PDATA: return "PD:";
    default: return "CD:";
    }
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
    int width = maxWidth > 128 ? 80 : maxWidth;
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
            else
                out = Printf(BitFieldUnitBytes(*d) == 1 ? "0x%2.2X" : "0x%4.4X", v.value);
            return;
        }
        out = AddressText(cpu, false, v.TargetSpace(), v.value);
        return;
    }

    uint32_t n = v.value;
    // Arithmetic keeps the type of its left operand but not its width: the
    // whole 32-bit result is shown, in the type's signedness.
    if (v.computed == 1 && !v.type.IsNone()) {
        int code = type.BasicCode();
        bool isSigned = code == BT_SCHAR || code == BT_SINT;
        if (code >= BT_SCHAR && code <= BT_UINT) {
            int digits = code <= BT_UCHAR ? 2 : 4;
            if (format == WF_DECIMAL)
                out = isSigned ? Printf("%+d", int(int32_t(n))) : Printf("%u", unsigned(n));
            else if (format == WF_BINARY && code <= BT_UCHAR)
                out = BinaryWide(n);
            else
                out = Printf("0x%.*X", digits, unsigned(n));
            return;
        }
    }
    switch (type.BasicCode()) {
    case BT_BIT:
        out = n != 0 ? "TRUE" : "FALSE";
        return;
    case BT_SCHAR:
        if (format == WF_DECIMAL) {
            out = Printf("%+1.1d ", int(int8_t(n & 0xFF)));
        } else if (format == WF_BINARY) {
            out = Binary8(n);
        } else {
            out = Printf("0x%2.2X ", n & 0xFF);
            if (context.op != '~' && cpu != nullptr) {
                // The text string that starts at the char.
                out += '"';
                bool closed = false;
                for (uint32_t i = 0; int(out.size()) < width - 3; ++i) {
                    uint32_t b = 0;
                    if (cpu->Read(v.location + i, &b, v.TargetSpace()) != 1)
                        break;
                    if ((b & 0xFF) == 0) {
                        closed = true;
                        break;
                    }
                    out.push_back(char(b & 0xFF));
                }
                if (closed)
                    out += '"';
            }
        }
        return;
    case BT_UCHAR:
        out = format == WF_DECIMAL ? Printf("%1.1d", int(n & 0xFF))
              : format == WF_BINARY ? Binary8(n)
                                    : Printf("0x%2.2X", n & 0xFF);
        return;
    case BT_SINT:
        out = format == WF_DECIMAL ? Printf("%+d", int(int16_t(n & 0xFFFF))) : Printf("0x%4.4X", n & 0xFFFF);
        return;
    case BT_UINT:
    case BT_CODE_LABEL:
        out = format == WF_DECIMAL ? Printf("%u", n & 0xFFFF) : Printf("0x%4.4X", n & 0xFFFF);
        return;
    case BT_SLONG:
        out = format == WF_DECIMAL ? Printf("%+ld", long(int32_t(n))) : Printf("0x%8.8X", n);
        return;
    case BT_ULONG:
    case BT_U32:
        out = format == WF_DECIMAL ? Printf("%lu", (unsigned long)n) : Printf("0x%8.8X", n);
        return;
    case BT_FLOAT:
    case BT_FLOAT_ALT:
        out = Printf("%G", double(std::bit_cast<float>(n)));
        return;
    case BT_DOUBLE:
        out = Printf("%G", std::bit_cast<double>(uint64_t(v.valueHigh) << 32 | n));
        return;
    default:
        out = Printf("0x%8.8X", n);
        return;
    }
}

bool ParseNumberText(const std::string& raw, uint32_t& out)
{
    size_t a = 0, b = raw.size();
    while (a < b && std::isspace(static_cast<unsigned char>(raw[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(raw[b - 1])))
        --b;
    std::string t = raw.substr(a, b - a);
    if (t.empty())
        return false;
    auto all = [&](size_t from, size_t to, auto pred) {
        if (from >= to)
            return false;
        for (size_t i = from; i < to; ++i)
            if (!pred(static_cast<unsigned char>(t[i])))
                return false;
        return true;
    };
    auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (!all(2, t.size(), [](unsigned char c) { return std::isxdigit(c) != 0; }) || t.size() > 10)
            return false;
        out = uint32_t(std::strtoul(t.c_str() + 2, nullptr, 16));
        return true;
    }
    if (t.back() == 'B' || t.back() == 'b') {
        if (!all(0, t.size() - 1, [](unsigned char c) { return c == '0' || c == '1'; }) || t.size() > 33)
            return false;
        out = uint32_t(std::strtoul(t.substr(0, t.size() - 1).c_str(), nullptr, 2));
        return true;
    }
    size_t from = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (!all(from, t.size(), isDigit) || t.size() - from > 10)
        return false;
    long long n = std::strtoll(t.c_str(), nullptr, 10);
    if (n > 0xFFFFFFFFLL || n < -0x80000000LL)
        return false;
    out = uint32_t(n);
    return true;
}

bool WriteValueText(const ExpressionContext& context, const std::string& text)
{
    const ExprValue& v = context.value;
    CProcessor* cpu = context.processor;
    const TargetAccess access = AccessOf(context);
    if (cpu == nullptr || v.isAddress || v.computed || context.op == '~')
        return false;
    const CTypdesc* d = v.type.Descriptor();
    if (d != nullptr && IsPointerKind(d->kind)) {
        uint32_t address;
        if (!ParseNumberText(text, address))
            return false;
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
            if (!TruthText(text, on))
                return false;
            number = on ? 1 : 0;
        } else if (!ParseNumberText(text, number)) {
            return false;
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
    case BT_BIT: {
        bool on;
        if (!TruthText(text, on))
            return false;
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
        uint32_t number;
        if (!ParseNumberText(text, number))
            return false;
        int code = v.type.BasicCode();
        int bytes = code <= BT_UCHAR ? 1 : code <= BT_UINT ? 2 : 4;
        return WriteValueBytes(access, v, number, bytes);
    }
    case BT_FLOAT: {
        char* end = nullptr;
        std::string t = text;
        float f = std::strtof(t.c_str(), &end);
        if (end == t.c_str())
            return false;
        while (*end != 0 && std::isspace(static_cast<unsigned char>(*end)))
            ++end;
        if (*end != 0)
            return false;
        // Same byte order as ReadTypedValue reads floats in.
        return WriteValueBytes(access, v, std::bit_cast<uint32_t>(f), 4);
    }
    default:
        return false;  // 9, 12 and the rest are shown only
    }
}
