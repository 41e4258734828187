/*
 * Checks two readings of a text as a 64-bit integer and one test for plain digits, each from a
 * table of inputs. An empty optional stands for a refused text.
 */
#include "core/base/integer_text.h"

#include <gtest/gtest.h>

TEST(IntegerText, ReadsTheWholeTextAsAnInteger)
{
    struct Case
    {
        const char* text;
        std::optional<qint64> expected;
    };
    // Outer spaces are dropped, and one underscore may stand between two digits: "1_000" gives
    // 1000, "1__0" and "_1" give nothing. Twenty nines exceed the largest qint64,
    // 9223372036854775807, and are refused rather than cut.
    const Case cases[] = {{"12", 12}, {" -7 ", -7}, {"+3", 3}, {"1_000", 1000}, {"1__0", {}},
                          {"_1", {}}, {"12a", {}},  {"", {}},  {"1.0", {}},     {"99999999999999999999", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::parse_integer_text(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(IntegerText, TheDecimalReadingTakesASignButNoUnderscores)
{
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"12", 12}, {"\t-7 ", -7}, {"+3", 3}, {"1_000", {}}, {"12a", {}}, {"", {}}, {"99999999999999999999", {}}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(core::parse_decimal_integer(QString::fromLatin1(text)), expected);
    }
}

TEST(IntegerText, DigitsOnlyMeansNoSignNoSpaceAndNotEmpty)
{
    for (const char* text : {"0", "12", "007"}) {
        EXPECT_TRUE(core::all_ascii_digits(QString::fromLatin1(text))) << text;
    }
    for (const char* text : {"", "-3", "+3", " 1", "1_000", "1.5", "x1"}) {
        EXPECT_FALSE(core::all_ascii_digits(QString::fromLatin1(text))) << text;
    }
    // QChar::isDigit would accept these, so the check must compare with '0' to '9'.
    EXPECT_FALSE(core::all_ascii_digits(QStringLiteral("١٢"))); // Arabic-Indic digits
}
