// The typed result of an expression.
#pragma once

#include <cstdint>

#include "debuginfo/TypeDescriptor.h"

struct ExprValue {
    // None (a plain number), a basic code, or a descriptor.
    TypeRef type;
    // An integer, the bits of a 4-byte float, or an address for pointers,
    // arrays and structures.
    uint32_t value = 0;
    uint32_t valueHigh = 0;  // upper half of an 8-byte float
    // Space of the value when it is an address, else of the location. After
    // a pointer was read the low 16 bits hold the target's space and the
    // high 16 bits the pointer variable's own space.
    int32_t space = 0;
    uint32_t location = 0;  // where the value was read from
    int isAddress = 0;      // the operand's address ("&" prefix)
    // A value kept in registers: the DATA addresses of its bytes, least
    // significant first; location and space then mean nothing.
    uint8_t registerCount = 0;
    uint8_t registerAddress[4] = {};
    // Nonzero for the result of an operator or a cast: a value of its C type
    // (cut to its width) with no location to write to.
    uint8_t computed = 0;
    // For a constant (type none): the basic code C gives it (int, unsigned
    // int, long or unsigned long); the value alone still shows by magnitude.
    uint8_t constantType = 0;

    int32_t TargetSpace() const { return space & 0xFFFF; }
    // The space the value's own location lies in.
    int32_t OwnSpace() const { return (space >> 16) != 0 ? (space >> 16) & 0xFFFF : space & 0xFFFF; }
};

// Basic type codes.
enum BasicType : int {
    BT_NONE = 0,
    BT_BIT = 1,
    BT_SCHAR = 2,
    BT_UCHAR = 3,
    BT_SINT = 4,
    BT_UINT = 5,
    BT_SLONG = 6,
    BT_ULONG = 7,
    BT_FLOAT = 8,
    BT_FLOAT_ALT = 9,
    BT_CODE_LABEL = 10,
    BT_U32 = 11,
    BT_DOUBLE = 12,
    BT_BOOL = 13,    // C's bool: one byte holding 0 or 1
    BT_SLLONG = 14,  // long long, 8 bytes
    BT_ULLONG = 15,
};

inline bool IsPointerKind(int kind)
{
    return kind == TK_POINTER || kind == TK_SPACED_POINTER || kind == TK_GENERIC_POINTER;
}

inline bool IsPointerType(TypeRef type)
{
    const CTypdesc* d = type.Descriptor();
    return d != nullptr && IsPointerKind(d->kind);
}

inline int KindOf(TypeRef type)
{
    const CTypdesc* d = type.Descriptor();
    return d != nullptr ? d->kind : 0;
}
