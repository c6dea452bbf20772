// One-line assembler text of the instruction at a CODE address, formed from
// the text forms of the opcode table.
#include <cstdio>
#include <cstring>

#include "common/HostExports.h"
#include "core/ControllerCore.h"
#include "core/OpcodeTable.h"

namespace {

// Appends with a bound; the host's buffer holds 200 characters.
struct TextBuffer {
    char* out;
    size_t used = 0;
    static constexpr size_t kCapacity = 200;

    void Append(const char* s)
    {
        while (*s && used + 1 < kCapacity)
            out[used++] = *s++;
        out[used] = 0;
    }
    void Format(const char* format, unsigned value)
    {
        char tmp[16];
        std::snprintf(tmp, sizeof tmp, format, value);
        Append(tmp);
    }
};

}  // namespace

int32_t CControllerCore::Disassemble(uint32_t address, char* text, int32_t symbolic)
{
    const uint16_t at = uint16_t(address);
    const uint8_t op = uint8_t(code[at]);
    const OpcodeInfo& info = kOpcodes[op];
    if (!text)
        return info.length;
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i)
        bytes[i] = uint8_t(code[uint16_t(at + i)]);
    const uint16_t next = uint16_t(at + info.length);

    TextBuffer out{text};
    text[0] = 0;
    char label[256];
    auto codeLabel = [&](unsigned target) {
        label[0] = 0;
        FindLabel(target, label, 0, 3, 4);
        label[sizeof label - 1] = 0;
        out.Append(label);
    };

    for (const char* p = info.text; *p; ++p) {
        if (*p != '%') {
            const char one[2] = {*p, 0};
            out.Append(one);
            continue;
        }
        ++p;
        if (*p == 'N') {
            out.Format("%u", op & 7u);
            continue;
        }
        if (*p == 'I') {
            out.Format("%u", op & 1u);
            continue;
        }
        const int index = *p - '0';
        const uint8_t v = bytes[index];
        const char kind = *++p;
        switch (kind) {
        case 'd':
        case 'n': {
            bool named = false;
            if (kind == 'd' && symbolic) {
                label[0] = 0;
                if (FindLabel(v, label, 2, 1, 2) == 1) {
                    label[sizeof label - 1] = 0;
                    out.Append(label);
                    named = true;
                }
            }
            if (!named) {
                if (v >= 0x80)
                    out.Append(kSfrNames[v - 0x80]);
                else
                    out.Format("%2.2XH", v);
            }
            break;
        }
        case 'b':
            if (v >= 0x80) {
                out.Append(kBitNames[v - 0x80]);
            } else {
                out.Format("%2.2XH", 0x20u + v / 8u);
                out.Format(".%u", v & 7u);
            }
            break;
        case 'h': out.Format("%2.2XH", v); break;
        case 'x': out.Format("%2.2X", v); break;
        case 'W': out.Format("%4.4XH", unsigned(v) << 8 | bytes[index + 1]); break;
        case 'L': codeLabel(unsigned(v) << 8 | bytes[index + 1]); break;
        case 'A': codeLabel((next & 0xF800u) | ((op & 0xE0u) << 3) | v); break;
        case 'R': codeLabel(uint16_t(next + int8_t(v))); break;
        case 'r': out.Format("%4.4XH", uint16_t(next + int8_t(v))); break;
        default: break;
        }
    }
    return info.length;
}
