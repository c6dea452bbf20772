#include "app/RegisterTable.h"

#include <cstdio>
#include <cstring>

RegisterFormat FormatOfRegisterKind(int32_t kind)
{
    // The first kind bit that matches decides, in this order.
    if (kind & RK_BYTE)
        return RegisterFormat::Byte;
    if (kind & RK_WORD_HOST_ORDER)
        return RegisterFormat::Word;
    if (kind & RK_LONG_HOST_ORDER)
        return RegisterFormat::Long;
    if (kind & RK_WORD_LOW_FIRST)
        return RegisterFormat::WordLowFirst;
    if (kind & RK_LONG_LOW_FIRST)
        return RegisterFormat::LongLowFirst;
    if (kind & RK_FLAG_BITS)
        return RegisterFormat::Bits8;
    if (kind & RK_FLAG_BITS16)
        return RegisterFormat::Bits16;
    if (kind & RK_FLAG_BITS32)
        return RegisterFormat::Bits32;
    return RegisterFormat::Unknown;
}

int RegisterFormatSize(RegisterFormat format)
{
    switch (format) {
    case RegisterFormat::Byte:
    case RegisterFormat::Bits8: return 1;
    case RegisterFormat::Word:
    case RegisterFormat::WordLowFirst:
    case RegisterFormat::Bits16: return 2;
    case RegisterFormat::Long:
    case RegisterFormat::LongLowFirst:
    case RegisterFormat::Bits32: return 4;
    case RegisterFormat::Unknown: break;
    }
    return 0;
}

std::string FormatRegisterValue(RegisterFormat format, const uint8_t* value)
{
    char text[48];
    switch (format) {
    case RegisterFormat::Byte: std::snprintf(text, sizeof text, "0x%2.2X", value[0]); break;
    case RegisterFormat::Word: {
        uint16_t w;
        std::memcpy(&w, value, 2);
        std::snprintf(text, sizeof text, "0x%4.4X", w);
        break;
    }
    case RegisterFormat::Long: {
        uint32_t d;
        std::memcpy(&d, value, 4);
        std::snprintf(text, sizeof text, "0x%8.8X", d);
        break;
    }
    case RegisterFormat::WordLowFirst: std::snprintf(text, sizeof text, "0x%2.2X%2.2X", value[1], value[0]); break;
    case RegisterFormat::LongLowFirst:
        std::snprintf(text, sizeof text, "0x%2.2X%2.2X%2.2X%2.2X", value[3], value[2], value[1], value[0]);
        break;
    case RegisterFormat::Bits8:
    case RegisterFormat::Bits16:
    case RegisterFormat::Bits32: {
        const int bits = RegisterFormatSize(format) * 8;
        uint32_t v = 0;
        std::memcpy(&v, value, size_t(bits / 8));
        int n = 0;
        for (int b = bits - 1; b >= 0; --b)
            text[n++] = (v >> b) & 1 ? '1' : '0';
        text[n++] = 'B';
        text[n] = 0;
        break;
    }
    case RegisterFormat::Unknown: std::snprintf(text, sizeof text, "xxxERROR"); break;
    }
    return text;
}

RegisterTable::RegisterTable(CProcessor& processor)
{
    for (RegisterEntry* e = processor.GetRegister(0); e; e = processor.GetRegister(-1))
        rows_.push_back({e, FormatOfRegisterKind(e->kind)});
}

std::string RegisterTable::Name(int row) const
{
    if (row < 0 || row >= Count())
        return {};
    const RegisterEntry& e = *rows_[size_t(row)].entry;
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

RegisterFormat RegisterTable::Format(int row) const
{
    return row >= 0 && row < Count() ? rows_[size_t(row)].format : RegisterFormat::Unknown;
}

uint8_t* RegisterTable::Bytes(CProcessor& processor, int row) const
{
    if (row < 0 || row >= Count())
        return nullptr;
    const RegisterEntry& e = *rows_[size_t(row)].entry;
    if (e.value == nullptr)
        return nullptr;
    return e.value + ((e.bankRelative & REG_BANK_RELATIVE) != 0 ? processor.GetRegisterBankOffset(0) : 0);
}

std::string RegisterTable::Text(CProcessor& processor, int row) const
{
    const uint8_t* bytes = Bytes(processor, row);
    const RegisterFormat format = Format(row);
    return bytes || format == RegisterFormat::Unknown ? FormatRegisterValue(format, bytes) : std::string();
}

bool RegisterTable::Write(CProcessor& processor, int row, const std::string& text, std::string* why) const
{
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    const RegisterFormat format = Format(row);
    const int bytes = RegisterFormatSize(format);
    uint8_t* p = Bytes(processor, row);
    if (bytes == 0 || p == nullptr) {
        reason = row >= 0 && row < Count() ? "the register cannot be written" : "no such register";
        return false;
    }
    const std::optional<TypedNumber> n = ReadTypedNumber(text, kRegisterForms);
    if (!n) {
        reason = "'" + text + "' is no number (decimal, 0x hexadecimal, or binary digits and B)";
        return false;
    }
    if ((bytes < 4 && n->magnitude >> (8 * bytes) != 0) || n->magnitude > 0xFFFFFFFFull) {
        reason = text + " does not fit in " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
        return false;
    }
    const uint32_t v = uint32_t(n->magnitude);
    if (format == RegisterFormat::WordLowFirst || format == RegisterFormat::LongLowFirst || bytes == 1) {
        for (int i = 0; i < bytes; ++i)
            p[i] = uint8_t(v >> (8 * i));
    } else if (bytes == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
    return true;
}

std::vector<RegisterRow> ReadRegisterTable(CProcessor& processor)
{
    const RegisterTable table(processor);
    std::vector<RegisterRow> rows;
    for (int r = 0; r < table.Count(); ++r) {
        RegisterRow row;
        row.name = table.Name(r);
        row.format = table.Format(r);
        row.value = table.Bytes(processor, r);
        row.text = table.Text(processor, r);
        rows.push_back(std::move(row));
    }
    return rows;
}
