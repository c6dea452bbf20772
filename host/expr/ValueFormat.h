// Texts of watch values and the writes behind editing them.
#pragma once

#include <cstdint>
#include <string>

#include "expr/Expression.h"

enum WatchFormat : int {
    WF_DECIMAL = 1,
    WF_HEX = 2,
    WF_BINARY = 4,
    // With a format: the number alone, without the character or the text a
    // char or a char array shows beside it.
    WF_PLAIN = 8,
};

// "CD:", "XD:", "D: ", "ID:", "PD:" (and "B: " for the bit space).
const char* SpacePrefix(int space);
// Hexadecimal digits of an address in a space: 2, 4 or 8 by its limit.
int AddressDigits(CProcessor* processor, int space);

// The value text of an evaluated expression (context.value). maxWidth
// bounds the text shown beside a char array; widths above 128 count as 80.
void FormatValue(std::string& out, const ExpressionContext& context, int maxWidth, int format);

// A typed number: "0x" hexadecimal, digits decimal, a sign and digits
// signed decimal, binary digits with a final "B". False for anything else.
bool ParseNumberText(const std::string& text, uint32_t& out);

// Writes an edited value text to the location of the evaluated value, as its
// type asks. False when nothing was written (a text the type does not take
// or a number that does not fit it, a type that cannot be written, code
// memory); reason then says why.
bool WriteValueText(const ExpressionContext& context, const std::string& text, std::string* reason = nullptr);
