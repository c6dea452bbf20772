#include "app/VcdRecording.h"

#include <cctype>
#include <cstdlib>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/ExprValue.h"
#include "expr/Expression.h"

namespace {

VcdSignal Signal(const char* name, uint8_t source, uint16_t address, int bit = -1)
{
    VcdSignal s;
    s.scope = "chip";
    s.name = name;
    s.signal.source = source;
    s.signal.bytes = 1;
    s.signal.bit = int8_t(bit);
    s.signal.address = address;
    return s;
}

// VCD names hold no blanks.
std::string VcdName(const std::string& text)
{
    std::string name;
    for (char c : text)
        name += std::isgraph(static_cast<unsigned char>(c)) && c != '$' ? c : '_';
    return name.empty() ? std::string("_") : name;
}

bool MemorySignal(const std::string& text, VcdSignal& out, std::string& error)
{
    if (text.size() < 3 || text[1] != ':')
        return false;
    const char space = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (space != 'C' && space != 'D' && space != 'I' && space != 'X')
        return false;
    const std::string number = text.substr(2);
    char* end = nullptr;
    const unsigned long address = std::strtoul(number.c_str(), &end, 0);
    const unsigned long limit = space == 'C' || space == 'X' ? 0xFFFF : 0xFF;
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0])) || !end || *end != 0 ||
        address > limit) {
        error = "the address of " + text + " is not a number up to " + (limit == 0xFF ? "0xFF" : "0xFFFF");
        return true;
    }
    out = Signal("",
                 space == 'C'   ? WS_CODE
                 : space == 'X' ? WS_XDATA
                 : space == 'I' ? WS_IDATA
                                : WS_DIRECT,
                 uint16_t(address));
    out.scope = "program";
    out.name = VcdName(text);
    return true;
}

}  // namespace

std::vector<VcdSignal> DefaultVcdSignals()
{
    std::vector<VcdSignal> s;
    const char* pins[] = {"P0", "P1", "P2", "P3"};
    const char* latches[] = {"P0_latch", "P1_latch", "P2_latch", "P3_latch"};
    for (int p = 0; p < 4; ++p) {
        s.push_back(Signal(pins[p], WS_PINS, uint16_t(0x80 + 0x10 * p)));
        s.push_back(Signal(latches[p], WS_DIRECT, uint16_t(0x80 + 0x10 * p)));
    }
    s.push_back(Signal("TXD", WS_TXD, 0xB0, 1));
    s.push_back(Signal("RXD", WS_PINS, 0xB0, 0));
    s.push_back(Signal("IE0", WS_DIRECT, 0x88, 1));
    s.push_back(Signal("TF0", WS_DIRECT, 0x88, 5));
    s.push_back(Signal("IE1", WS_DIRECT, 0x88, 3));
    s.push_back(Signal("TF1", WS_DIRECT, 0x88, 7));
    s.push_back(Signal("RI", WS_DIRECT, 0x98, 0));
    s.push_back(Signal("TI", WS_DIRECT, 0x98, 1));
    s.push_back(Signal("TF2", WS_DIRECT, 0xC8, 7));
    s.push_back(Signal("EXF2", WS_DIRECT, 0xC8, 6));
    return s;
}

bool ResolveVcdSignal(const std::string& text, DebugDatabase& database, CProcessor* processor, VcdSignal& out,
                      std::string& error)
{
    error.clear();
    if (MemorySignal(text, out, error))
        return error.empty();
    ExpressionContext context(text, database, processor);
    if (EvaluateExpression(context) != 0) {
        error = text + ": " + (context.reason.empty() ? std::string(kIllegalExpressionText) : context.reason);
        return false;
    }
    const ExprValue& v = context.value;
    if (v.computed || v.isAddress || context.op != 0 ||
        (v.registerCount == 0 && v.type.BasicCode() == 0 && !v.type.IsDescriptor())) {
        error = text + ": not a variable (give a variable, or SPACE:ADDRESS for a byte of memory)";
        return false;
    }
    if (v.registerCount != 0) {
        error = text + ": kept in registers, where its bytes change meaning with the code that runs";
        return false;
    }
    const int basic = v.type.BasicCode();
    int bytes = 0;
    switch (basic) {
    case BT_BIT: bytes = 1; break;
    case BT_SCHAR:
    case BT_UCHAR:
    case BT_BOOL: bytes = 1; break;
    case BT_SINT:
    case BT_UINT: bytes = 2; break;
    case BT_SLONG:
    case BT_ULONG:
    case BT_FLOAT:
    case BT_FLOAT_ALT:
    case BT_U32: bytes = 4; break;
    default: break;
    }
    if (bytes == 0) {
        error = text + ": not of a basic type of up to 4 bytes (a char, int, long, bool, bit or float)";
        return false;
    }
    VcdSignal s;
    s.scope = "program";
    s.name = VcdName(text);
    s.signal.bytes = uint8_t(bytes);
    s.signal.bit = -1;
    const int32_t space = v.OwnSpace();
    const uint32_t at = v.location;
    if (basic == BT_BIT) {
        s.signal.source = WS_DIRECT;
        s.signal.address = uint16_t(at < 0x80 ? 0x20 + (at >> 3) : at & 0xF8);
        s.signal.bit = int8_t(at & 7);
    } else if (space == MS_DATA && at + uint32_t(bytes) <= 0x100) {
        s.signal.source = WS_DIRECT;
        s.signal.address = uint16_t(at);
    } else if (space == MS_IDATA && at + uint32_t(bytes) <= 0x100) {
        s.signal.source = WS_IDATA;
        s.signal.address = uint16_t(at);
    } else if ((space == MS_XDATA || space == MS_CODE) && at + uint32_t(bytes) <= 0x10000) {
        s.signal.source = space == MS_XDATA ? WS_XDATA : WS_CODE;
        s.signal.address = uint16_t(at);
    } else {
        error = text + ": in a memory space the waveform cannot follow";
        return false;
    }
    out = s;
    return true;
}

std::string VcdHeader(std::vector<VcdSignal>& signals)
{
    std::string header = "$version zemo $end\n$timescale 1ps $end\n";
    std::string scope;
    for (size_t i = 0; i < signals.size(); ++i) {
        // Identifiers of printable characters, counted in base 94.
        std::string id;
        for (size_t n = i;; n = n / 94 - 1) {
            id.insert(id.begin(), char('!' + n % 94));
            if (n < 94)
                break;
        }
        WaveSignal& w = signals[i].signal;
        std::snprintf(w.id, sizeof w.id, "%s", id.c_str());
        if (signals[i].scope != scope) {
            if (!scope.empty())
                header += "$upscope $end\n";
            scope = signals[i].scope;
            header += "$scope module " + scope + " $end\n";
        }
        const int width = w.bit >= 0 ? 1 : 8 * w.bytes;
        const bool driven = w.source == WS_PINS || w.source == WS_TXD;
        header += std::string("$var ") + (driven ? "wire " : "reg ") + std::to_string(width) + " " + id + " " +
                  signals[i].name + " $end\n";
    }
    if (!scope.empty())
        header += "$upscope $end\n";
    header += "$enddefinitions $end\n";
    return header;
}
