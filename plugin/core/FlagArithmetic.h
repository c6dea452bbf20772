// The one place where the carry, auxiliary-carry and overflow flags are formed.
#pragma once

#include <cstdint>

#include "core/ControllerCore.h"

struct AluResult {
    uint8_t value;
    uint8_t flags;  // psw::CY | psw::AC | psw::OV as produced
};

constexpr uint8_t kArithFlags = psw::CY | psw::AC | psw::OV;

// CY, AC and OV of an 8-bit addition or subtraction, from its operands and
// its result r taken wider than a byte: x = a ^ b ^ r holds the carry (or
// borrow) into every bit, bit 8 being the carry out of bit 7. So CY is bit 8
// of x, AC bit 4, and OV is the carry into bit 7 differing from the carry out
// of it (bits 7 and 8). Bits 4 to 8 of x pick the three flags from a table of
// 32: no branch and few operations, on every ADD, ADDC and SUBB.
struct CarryFlagTable {
    uint8_t flags[32];
    constexpr CarryFlagTable() : flags{}
    {
        for (unsigned i = 0; i < 32; ++i) {
            const bool ac = i & 0x01, in7 = i & 0x08, out7 = i & 0x10;
            flags[i] = uint8_t((out7 ? psw::CY : 0) | (ac ? psw::AC : 0) | (in7 != out7 ? psw::OV : 0));
        }
    }
};
inline constexpr CarryFlagTable kCarryFlags;

constexpr uint8_t ArithFlags(unsigned a, unsigned b, unsigned r)
{
    return kCarryFlags.flags[((a ^ b ^ r) >> 4) & 0x1F];
}

// a + b + carryIn with the flags of ADD/ADDC.
constexpr AluResult Add8(uint8_t a, uint8_t b, unsigned carryIn)
{
    const unsigned r = unsigned(a) + b + carryIn;
    return {uint8_t(r), ArithFlags(a, b, r)};
}

// a - b - borrowIn with the flags of SUBB; the difference wraps, so a borrow
// out of bit 7 sets bit 8 as a carry would.
constexpr AluResult Sub8(uint8_t a, uint8_t b, unsigned borrowIn)
{
    const unsigned r = unsigned(a) - b - borrowIn;
    return {uint8_t(r), ArithFlags(a, b, r)};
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
