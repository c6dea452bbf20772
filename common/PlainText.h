// White space, letter case and numbers of what a user typed or a file holds,
// handled alike by every reader in the host and the plug-in.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/HexDigit.h"

// White space: blank, tab, the line ends, vertical tab, form feed, and 0x1A,
// the old end-of-file mark that files from other systems still carry. Fixed,
// not the locale's, so a line reads the same under every locale.
inline bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

// The text without the white space at either end.
inline std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

inline std::string Trim(const std::string& text)
{
    return std::string(TrimView(text));
}

// Equal but for the case of the letters A to Z.
inline bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The digits of a base (2, 10 or 16) from text[from] on: how many there are,
// their value in 64 bits (wrapped past them) and whether it went past them.
struct DigitRun {
    size_t count = 0;
    uint64_t value = 0;
    bool overflow = false;
};

inline DigitRun ReadDigits(std::string_view text, size_t from, int base)
{
    DigitRun run;
    for (size_t i = from; i < text.size(); ++i) {
        const int d = HexDigitValue(static_cast<unsigned char>(text[i]));
        if (d < 0 || d >= base)
            break;
        if (run.value > (~uint64_t(0) - uint64_t(d)) / uint64_t(base))
            run.overflow = true;
        run.value = run.value * uint64_t(base) + uint64_t(d);
        ++run.count;
    }
    return run;
}

// The forms of a number a user types; each reader names the ones it takes.
enum NumberForm : unsigned {
    kNumberDecimal = 1u << 0,       // "42"
    kNumberHexPrefix = 1u << 1,     // "0x2A", "0X2a"
    kNumberBareHex = 1u << 2,       // "2A"; with kNumberDecimal, digits alone stay decimal
    kNumberBinarySuffix = 1u << 3,  // "101010B", "101010b"
    kNumberSign = 1u << 4,          // "+42", "-42": a sign before decimal digits
};

struct TypedNumber {
    uint64_t magnitude = 0;
    bool negative = false;
};

// The number the whole text writes in one of the forms given; none for
// anything else (a blank, a character left over, a value beyond 64 bits).
// Range checks are the caller's: only it knows the width the number is for.
inline std::optional<TypedNumber> ReadTypedNumber(std::string_view text, unsigned forms)
{
    if (text.empty())
        return std::nullopt;
    auto whole = [&](size_t from, size_t to, int base) -> std::optional<TypedNumber> {
        const DigitRun run = ReadDigits(text.substr(0, to), from, base);
        if (run.count == 0 || from + run.count != to || run.overflow)
            return std::nullopt;
        return TypedNumber{run.value, false};
    };
    if ((forms & kNumberHexPrefix) && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return whole(2, text.size(), 16);
    if ((forms & kNumberBinarySuffix) && text.size() > 1 && (text.back() == 'B' || text.back() == 'b')) {
        if (std::optional<TypedNumber> n = whole(0, text.size() - 1, 2))
            return n;
    }
    if (forms & kNumberDecimal) {
        const bool signed_ = (forms & kNumberSign) && (text[0] == '+' || text[0] == '-');
        if (std::optional<TypedNumber> n = whole(signed_ ? 1 : 0, text.size(), 10)) {
            n->negative = signed_ && text[0] == '-';
            return n;
        }
    }
    if (forms & kNumberBareHex)
        return whole(0, text.size(), 16);
    return std::nullopt;
}

// An unsigned number of up to 32 bits in the forms given.
inline std::optional<uint32_t> ReadNumber32(std::string_view text, unsigned forms)
{
    const std::optional<TypedNumber> n = ReadTypedNumber(text, forms & ~unsigned(kNumberSign));
    if (!n || n->magnitude > 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(n->magnitude);
}

// The text with its letters in lower case.
inline std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words of a C declaration or type name: identifiers and the stars
// between them; anything else only separates them.
inline std::vector<std::string> DeclarationWords(std::string_view text)
{
    std::vector<std::string> words;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '*') {
            words.emplace_back("*");
            ++i;
        } else if (isWord(text[i])) {
            size_t e = i;
            while (e < text.size() && isWord(text[e]))
                ++e;
            words.emplace_back(text.substr(i, e - i));
            i = e;
        } else {
            ++i;
        }
    }
    return words;
}
