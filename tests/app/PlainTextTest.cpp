// The one reader of numbers users type, and the white space and letter case
// every reader shares.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/PlainText.h"

namespace {

constexpr unsigned kDec = kNumberDecimal;
constexpr unsigned kHex = kNumberHexPrefix;
constexpr unsigned kBare = kNumberBareHex;
constexpr unsigned kBin = kNumberBinarySuffix;
constexpr unsigned kSign = kNumberSign;
// The register window's and a value's forms, a memory window's address, a
// memory cell, a batch count.
constexpr unsigned kRegister = kDec | kHex | kBin;
constexpr unsigned kValue = kDec | kHex | kBin | kSign;
constexpr unsigned kAddress = kDec | kHex | kBare;
constexpr unsigned kCell = kHex | kBare;
constexpr unsigned kCount = kDec | kHex;

TEST(NumberReader, EveryFormAndEveryRefusal)
{
    struct Case {
        const char* text;
        unsigned forms;
        bool ok;
        uint64_t magnitude;
        bool negative;
    } cases[] = {
        // Decimal; a leading zero is no octal mark.
        {"0", kDec, true, 0, false},
        {"255", kDec, true, 255, false},
        {"010", kCount, true, 10, false},
        {"18446744073709551615", kDec, true, ~uint64_t(0), false},
        {"18446744073709551616", kDec, false, 0, false},
        // "0x" and hexadecimal digits, either case.
        {"0x1F", kHex, true, 0x1F, false},
        {"0XfF", kRegister, true, 0xFF, false},
        {"0xFFFFFFFFFFFFFFFF", kHex, true, ~uint64_t(0), false},
        {"0x10000000000000000", kHex, false, 0, false},
        {"0x", kValue, false, 0, false},
        {"0x", kAddress, false, 0, false},
        {"0xG", kCell, false, 0, false},
        {"0x1F", kDec, false, 0, false},
        // Hexadecimal digits alone: only where the reader takes them, and
        // digits alone stay decimal where decimal is taken too.
        {"1A", kAddress, true, 0x1A, false},
        {"FACE", kAddress, true, 0xFACE, false},
        {"10", kAddress, true, 10, false},
        {"10", kCell, true, 0x10, false},
        {"FF", kRegister, false, 0, false},
        // Binary digits and B.
        {"101B", kRegister, true, 5, false},
        {"101b", kValue, true, 5, false},
        {"0B", kRegister, true, 0, false},
        {"12B", kRegister, false, 0, false},
        {"B", kRegister, false, 0, false},
        {"101B", kCount, false, 0, false},
        // 0x before B: hexadecimal.
        {"0x1B", kValue, true, 0x1B, false},
        // A sign before decimal digits, only where one is taken.
        {"-1", kValue, true, 1, true},
        {"+31", kValue, true, 31, false},
        {"-1", kRegister, false, 0, false},
        {"+5", kCount, false, 0, false},
        {"-0x5", kValue, false, 0, false},
        {"-101B", kValue, false, 0, false},
        {"-", kValue, false, 0, false},
        // Nothing around the number: blanks are the caller's to trim.
        {"", kValue, false, 0, false},
        {" 5", kValue, false, 0, false},
        {"5 ", kValue, false, 0, false},
        {"1 2", kRegister, false, 0, false},
        {"1.5", kValue, false, 0, false},
        {"12abc", kDec, false, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<TypedNumber> n = ReadTypedNumber(c.text, c.forms);
        ASSERT_EQ(n.has_value(), c.ok) << '"' << c.text << "\" forms " << c.forms;
        if (n) {
            EXPECT_EQ(n->magnitude, c.magnitude) << c.text;
            EXPECT_EQ(n->negative, c.negative) << c.text;
        }
    }
}

TEST(NumberReader, ThirtyTwoBitsAndNoSign)
{
    EXPECT_EQ(ReadNumber32("0xFFFFFFFF", kCount), 0xFFFFFFFFu);
    EXPECT_EQ(ReadNumber32("4294967296", kCount), std::nullopt);
    EXPECT_EQ(ReadNumber32("0x100000000", kCount), std::nullopt);
    EXPECT_EQ(ReadNumber32("-1", kValue), std::nullopt);  // a sign is never taken here
}

TEST(NumberReader, DigitRunsStopAtTheFirstOtherCharacter)
{
    DigitRun run = ReadDigits("0x12g", 2, 16);
    EXPECT_EQ(run.count, 2u);
    EXPECT_EQ(run.value, 0x12u);
    EXPECT_FALSE(run.overflow);
    run = ReadDigits("102", 0, 2);
    EXPECT_EQ(run.count, 2u);
    EXPECT_EQ(run.value, 2u);
    // Past 64 bits the low digits are kept and the overflow is told.
    run = ReadDigits("123456789ABCDEF012", 0, 16);
    EXPECT_EQ(run.count, 18u);
    EXPECT_TRUE(run.overflow);
    EXPECT_EQ(uint32_t(run.value), 0xBCDEF012u);
}

TEST(PlainText, OneWhiteSpaceSetAndCaseRule)
{
    EXPECT_EQ(Trim(" \t\r\n\v\f\x1A"
                   "a b"
                   " \x1A\t"),
              "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimView("\xA0x\xA0"), "\xA0x\xA0");  // bytes of other characters stay
    EXPECT_TRUE(SameIgnoringCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(SameIgnoringCase("blink", "blinky"));
    EXPECT_FALSE(SameIgnoringCase("a", "\xC1"));
}

}  // namespace
