// The pin command of the plug-in's command language: the user's outside
// signal on the port pins.
//
//   $pin P3.2=0        drives P3.2 low from outside
//   $pin INT0=1        releases it (names: INT0 INT1 T0 T1 T2 T2EX RXD TXD)
//   $pin P1=F0         the outside signal of a whole port, in hexadecimal
//   $pin P3.4=0 T1=1   several at once, separated by blanks
//   $pin P3  / $pin    shows latch, outside signal and pins (of P3 / of all)
//
// A pin reads as latch AND outside signal; the registers show the latch.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/PinCommand.h"
#include "shell/PluginCore.h"

namespace {

struct NamedPin {
    const char* name;
    unsigned port;
    unsigned bit;
};
constexpr NamedPin kNamedPins[] = {
    {"RXD", 3, 0}, {"TXD", 3, 1}, {"INT0", 3, 2}, {"INT1", 3, 3},
    {"T0", 3, 4},  {"T1", 3, 5},  {"T2EX", 1, 1}, {"T2", 1, 0},
};

bool SameWord(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != b[i])
            return false;
    return true;
}

// "P3.2", "P1", "INT0": the port and the mask of the pins named; false when
// it names none.
bool ParsePins(const std::string& text, unsigned& port, uint8_t& mask)
{
    for (const NamedPin& p : kNamedPins) {
        if (SameWord(text, p.name)) {
            port = p.port;
            mask = uint8_t(1u << p.bit);
            return true;
        }
    }
    if (text.size() < 2 || std::toupper(uint8_t(text[0])) != 'P' || text[1] < '0' || text[1] > '3')
        return false;
    port = unsigned(text[1] - '0');
    if (text.size() == 2) {
        mask = 0xFF;
        return true;
    }
    if (text.size() == 4 && text[2] == '.' && text[3] >= '0' && text[3] <= '7') {
        mask = uint8_t(1u << (text[3] - '0'));
        return true;
    }
    return false;
}

bool ParseHexByte(const std::string& text, uint8_t& value)
{
    if (text.empty() || text.size() > 4)
        return false;
    unsigned v = 0;
    size_t i = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 2 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!std::isxdigit(uint8_t(text[i])))
            return false;
        v = v * 16 +
            unsigned(std::isdigit(uint8_t(text[i])) ? text[i] - '0' : std::toupper(uint8_t(text[i])) - 'A' + 10);
    }
    if (v > 0xFF)
        return false;
    value = uint8_t(v);
    return true;
}

std::string PortLine(unsigned port)
{
    static constexpr uint8_t kLatch[4] = {sfr::P0, sfr::P1, sfr::P2, sfr::P3};
    char line[80];
    const uint8_t latch = SfrValue(kLatch[port]);
    const uint8_t outside = gCore.Outside(port);
    std::snprintf(line, sizeof line, "P%u: latch %2.2XH, outside %2.2XH, pins %2.2XH", port, unsigned(latch),
                  unsigned(outside), unsigned(latch & outside));
    return line;
}

void AddLine(std::string& text, const std::string& line)
{
    if (!text.empty())
        text += '\n';
    text += line;
}

}  // namespace

int PinCommand(const char* arguments)
{
    std::string shown;
    bool any = false;
    const char* at = arguments;
    for (;;) {
        while (*at == ' ' || *at == '\t')
            ++at;
        if (*at == 0)
            break;
        const char* end = at;
        while (*end && *end != ' ' && *end != '\t')
            ++end;
        const std::string word(at, end);
        at = end;
        any = true;
        const size_t equals = word.find('=');
        unsigned port = 0;
        uint8_t mask = 0;
        if (!ParsePins(word.substr(0, equals), port, mask)) {
            PluginMessage("$pin", ("unknown pin: " + word).c_str(), 1);
            return -1;
        }
        if (equals == std::string::npos) {
            AddLine(shown, PortLine(port));
            continue;
        }
        const std::string value = word.substr(equals + 1);
        uint8_t level = 0;
        if (mask != 0xFF && (value == "0" || value == "1")) {
            level = value == "1" ? mask : 0;
        } else if (mask != 0xFF || !ParseHexByte(value, level)) {
            PluginMessage("$pin", ("not a level: " + word + " (0 or 1 for a pin, two hex digits for a port)").c_str(),
                          1);
            return -1;
        }
        gCore.DriveOutside(port, mask, level);
    }
    if (!any)
        for (unsigned port = 0; port < 4; ++port)
            AddLine(shown, PortLine(port));
    if (!shown.empty())
        PluginMessage("$pin", shown.c_str(), 0);
    return 0;
}
