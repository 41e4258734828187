/*
 * Pins the exact text of the clock's UTC and local formats, and the reading of ISO text back into
 * a time. Times are built from UTC fields, the last of them microseconds. The formats called
 * without an argument use a fixed current time, which has to be cleared afterwards so that it
 * doesn't leak into later tests. Expected local texts are worked out through Qt, so they hold in
 * whatever zone the machine is set to.
 */
#include "core/base/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace clk = core::clock;

TEST(ClockText, FormatsUtcForms)
{
    const auto t = clk::from_utc(2026, 3, 4, 5, 6, 7, 891999);
    EXPECT_EQ(clk::utc_iso_seconds(t), QStringLiteral("2026-03-04T05:06:07Z"));
    // The milliseconds are cut, not rounded: 891999 microseconds give .891, where rounding would
    // give .892.
    EXPECT_EQ(clk::utc_iso_millis(t), QStringLiteral("2026-03-04T05:06:07.891Z"));
    EXPECT_EQ(clk::utc_iso_micros(t), QStringLiteral("2026-03-04T05:06:07.891999Z"));
    EXPECT_EQ(clk::utc_iso_offset(t), QStringLiteral("2026-03-04T05:06:07.891999+00:00"));
    EXPECT_EQ(clk::utc_stamp(t), QStringLiteral("20260304_050607"));
    const auto whole = clk::from_utc(2026, 3, 4, 5, 6, 7, 0);
    // A zero fraction is left out altogether, while any other keeps all six digits, as 5
    // microseconds become .000005 below.
    EXPECT_EQ(clk::utc_iso_micros(whole), QStringLiteral("2026-03-04T05:06:07Z"));
    EXPECT_EQ(clk::utc_iso_offset(whole), QStringLiteral("2026-03-04T05:06:07+00:00"));
    EXPECT_EQ(clk::utc_iso_micros(clk::from_utc(2026, 3, 4, 5, 6, 7, 5)),
              QStringLiteral("2026-03-04T05:06:07.000005Z"));
}

TEST(ClockText, FixedClockAndParsingRoundTrip)
{
    const auto t = clk::from_utc(2025, 12, 31, 23, 59, 59, 120000);
    clk::set_fixed_now(t);
    EXPECT_EQ(clk::utc_iso_micros(), QStringLiteral("2025-12-31T23:59:59.120000Z"));
    clk::set_fixed_now(std::nullopt);
    // The digits are a decimal fraction: .12 means 120000 microseconds, not 12.
    EXPECT_EQ(clk::parse_iso(QStringLiteral("2025-12-31T23:59:59.12Z")), t);
    // The offset is taken off, so 00:59:59 at +01:00 is 23:59:59 UTC on the day before, here also
    // in the year before.
    EXPECT_EQ(clk::parse_iso(QStringLiteral("2026-01-01T00:59:59.120000+01:00")), t);
    // Text without a zone is read as UTC, and a space may stand in place of the T.
    EXPECT_EQ(clk::parse_iso(QStringLiteral("2025-12-31 23:59:59.120")), t);
    EXPECT_FALSE(clk::parse_iso(QStringLiteral("yesterday")).has_value());
    // A field out of range, here month 13, gives no value instead of rolling over into the next
    // year.
    EXPECT_FALSE(clk::parse_iso(QStringLiteral("2025-13-01T00:00:00Z")).has_value());
}

TEST(ClockText, LocalStampWithMillisecondsCutsTheFraction)
{
    const auto t = clk::from_utc(2026, 3, 4, 5, 6, 7, 891999);
    const QString local = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyyMMdd_HHmmss"));
    EXPECT_EQ(clk::local_stamp_millis(t), local + QStringLiteral("_891"));
    // 999 microseconds are less than a millisecond, so the cut gives _000; rounding would give
    // _001.
    EXPECT_EQ(clk::local_stamp_millis(clk::from_utc(2026, 3, 4, 5, 6, 7, 999)), local + QStringLiteral("_000"));
    clk::set_fixed_now(t);
    EXPECT_EQ(clk::local_stamp_millis(), local + QStringLiteral("_891"));
    clk::set_fixed_now(std::nullopt);
}

TEST(ClockText, LocalLogTimeHasACommaBeforeTheCutMilliseconds)
{
    const auto t = clk::from_utc(2026, 3, 4, 5, 6, 7, 891999);
    const QString local = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(clk::local_seconds_millis(t), local + QStringLiteral(",891"));
    EXPECT_EQ(clk::local_seconds_millis(clk::from_utc(2026, 3, 4, 5, 6, 7, 999)), local + QStringLiteral(",000"));
}

TEST(ClockText, LocalIsoTimeHasSixFractionDigitsAndNoZoneLeavingOutAZeroFraction)
{
    const QString local = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_EQ(clk::local_iso_micros(clk::from_utc(2026, 3, 4, 5, 6, 7, 891999)), local + QStringLiteral(".891999"));
    EXPECT_EQ(clk::local_iso_micros(clk::from_utc(2026, 3, 4, 5, 6, 7, 5)), local + QStringLiteral(".000005"));
    // With a zero fraction the point goes too, leaving just the whole seconds.
    EXPECT_EQ(clk::local_iso_micros(clk::from_utc(2026, 3, 4, 5, 6, 7, 0)), local);
}
