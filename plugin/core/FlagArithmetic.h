// The one place where the carry, auxiliary-carry and overflow flags are formed.
#pragma once

#include <cstdint>

#include "ControllerCore.h"

struct AluResult {
    uint8_t value;
    uint8_t flags;  // psw::CY | psw::AC | psw::OV as produced
};

constexpr uint8_t kArithFlags = psw::CY | psw::AC | psw::OV;

// a + b + carryIn with the flags of ADD/ADDC.
constexpr AluResult Add8(uint8_t a, uint8_t b, unsigned carryIn)
{
    unsigned r = unsigned(a) + b + carryIn;
    uint8_t f = 0;
    if (r & 0x100)
        f |= psw::CY;
    if (((a & 0x0F) + (b & 0x0F) + carryIn) & 0x10)
        f |= psw::AC;
    if (~(a ^ b) & (a ^ r) & 0x80)
        f |= psw::OV;
    return {uint8_t(r), f};
}

// a - b - borrowIn with the flags of SUBB.
constexpr AluResult Sub8(uint8_t a, uint8_t b, unsigned borrowIn)
{
    int r = int(a) - int(b) - int(borrowIn);
    uint8_t f = 0;
    if (r < 0)
        f |= psw::CY;
    if (int(a & 0x0F) - int(b & 0x0F) - int(borrowIn) < 0)
        f |= psw::AC;
    if ((a ^ b) & (a ^ unsigned(r)) & 0x80)
        f |= psw::OV;
    return {uint8_t(r), f};
}

// Decimal adjust: the carry is only ever set, never cleared.
constexpr AluResult DecimalAdjust(uint8_t a, uint8_t psw)
{
    unsigned v = a;
    bool cy = psw & psw::CY;
    if ((v & 0x0F) > 9 || (psw & psw::AC)) {
        v += 0x06;
        if (v > 0xFF)
            cy = true;
        v &= 0xFF;
    }
    if ((v >> 4) > 9 || cy) {
        v += 0x60;
        if (v > 0xFF)
            cy = true;
        v &= 0xFF;
    }
    return {uint8_t(v), uint8_t(cy ? psw::CY : 0)};
}

inline void SetArithFlags(CControllerCore& c, uint8_t flags, uint8_t which = kArithFlags)
{
    c.direct[sfr::PSW] = uint8_t((c.direct[sfr::PSW] & ~which) | (flags & which));
}
