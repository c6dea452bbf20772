// One hexadecimal digit, for every reader of hexadecimal text in both
// deliverables.
#pragma once

// The digit's value (either case), or -1 for any other character.
constexpr int HexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
