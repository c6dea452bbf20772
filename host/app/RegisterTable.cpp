#include "RegisterTable.h"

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

std::vector<RegisterRow> ReadRegisterTable(CProcessor& processor)
{
    std::vector<RegisterRow> rows;
    for (RegisterEntry* e = processor.GetRegister(0); e; e = processor.GetRegister(-1)) {
        RegisterRow row;
        row.name.assign(e->name, strnlen(e->name, sizeof e->name));
        row.format = FormatOfRegisterKind(e->kind);
        row.value = e->value;
        if (e->bankRelative & REG_BANK_RELATIVE)
            row.value += processor.GetRegisterBankOffset(0);
        row.text = FormatRegisterValue(row.format, row.value);
        rows.push_back(std::move(row));
    }
    return rows;
}
