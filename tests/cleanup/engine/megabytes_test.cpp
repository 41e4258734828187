/*
 * Checks the conversion of byte counts into megabytes of 1048576 bytes, both as a rounded number
 * and as text with a fixed number of decimals.
 */
#include "cleanup/engine/megabytes.h"

#include <gtest/gtest.h>

TEST(Megabytes, RoundsTheExactQuotientWithHalvesToEven)
{
    // 131072 bytes are exactly 0.125 and give 0.12, while 393216 are exactly 0.375 and give 0.38.
    const struct
    {
        qint64 bytes;
        double two_decimals;
        const char* one_decimal_text;
    } cases[] = {
        {0, 0.0, "0.0"},       {5242, 0.0, "0.0"},        {5243, 0.01, "0.0"},   {131072, 0.12, "0.1"},
        {393216, 0.38, "0.4"}, {1048576, 1.0, "1.0"},     {1572864, 1.5, "1.5"}, {104857601, 100.0, "100.0"},
        {40000, 0.04, "0.0"},  {52481228, 50.05, "50.0"}, {157286, 0.15, "0.1"}, // 50.0499... and 0.1499...: the exact
                                                                                 // value decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_DOUBLE_EQ(cleanup::megabytes(c.bytes, 2), c.two_decimals);
        EXPECT_EQ(cleanup::megabytes_text(c.bytes, 1), QLatin1String(c.one_decimal_text));
    }
    // Trailing zeros are kept: 1.5 with two decimals reads 1.50.
    EXPECT_EQ(cleanup::megabytes_text(1572864, 2), QStringLiteral("1.50"));
    EXPECT_EQ(cleanup::megabytes_text(52428, 2), QStringLiteral("0.05"));
}
