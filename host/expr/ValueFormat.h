// Texts of watch values and the writes behind editing them.
#pragma once

#include <cstdint>
#include <string>

#include "Expression.h"

enum WatchFormat : int {
    WF_DECIMAL = 1,
    WF_HEX = 2,
    WF_BINARY = 4,
};

// "CD:", "XD:", "D: ", "ID:", "PD:" (and "B: " for the bit space).
const char* SpacePrefix(int space);
// Hexadecimal digits of an address in a space: 2, 4 or 8 by its limit.
int AddressDigits(CProcessor* processor, int space);

// The value text of an evaluated expression (context.value; context.op '~'
// tells a complemented expression). maxWidth bounds the string shown after
// a signed char; widths above 128 count as 80.
void FormatValue(std::string& out, const ExpressionContext& context, int maxWidth, int format);

// A typed number: "0x" hexadecimal, digits decimal, a sign and digits
// signed decimal, binary digits with a final "B". False for anything else.
bool ParseNumberText(const std::string& text, uint32_t& out);

// Writes an edited value text to the location of the evaluated value, as its
// type asks. False when nothing was written (a text the type does not take,
// a type that cannot be written).
bool WriteValueText(const ExpressionContext& context, const std::string& text);
