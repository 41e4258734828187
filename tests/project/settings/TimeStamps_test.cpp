/*
 * Fixes how UTC stamps are rewritten into a display zone and how creation times are read into
 * dates. parse_and_convert_datetime takes a text that is a stamp from end to end; the two line
 * converters look for one at the head of each line and leave the rest as it is. These three get
 * the zone as an argument and must not follow the machine's own. parse_datetime needs no zone and
 * gives a UTC time or nothing.
 */
#include "project/settings/time_stamps.h"

#include "tests/project/project_test_support.h"
#include "tests/support/time_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace
{

// Brisbane is UTC+10 and keeps no daylight saving time, so dates in January and in May share the
// suffix AEST+1000.
const QTimeZone BRISBANE("Australia/Brisbane");

struct Case
{
    const char* text;
    const char* expected;
};

} // namespace

TEST(LogTimeStamps, ConvertsEachAcceptedFormFromUtcIntoTheDisplayZone)
{
    ASSERT_TRUE(BRISBANE.isValid()) << "the system's time zone data (tzdata) is missing";
    // Fractions are dropped, and 20:00 UTC on 31 December becomes 06:00 on 1 January. The form
    // with a blank is taken as UTC, but the form with "T" needs its "Z". A text that does not read
    // comes back unchanged, as with 30 February, hour 24, seven fraction digits or anything after
    // the stamp.
    const Case cases[] = {
        {"2024-05-01T02:03:04.567Z", "2024-05-01 12:03:04 AEST+1000"},
        {"2024-12-31T20:00:00Z", "2025-01-01 06:00:00 AEST+1000"},
        {"2024-01-01 12:34:56", "2024-01-01 22:34:56 AEST+1000"},
        {"2024-01-01 12:34:56,789", "2024-01-01 22:34:56 AEST+1000"},
        {"20240101_123456", "2024-01-01 22:34:56 AEST+1000"},
        {"2024-1-2T3:04:05z", "2024-01-02 13:04:05 AEST+1000"},
        {"2024-01-01  \t12:34:56", "2024-01-01 22:34:56 AEST+1000"},
        {"2024-02-30T00:00:00Z", "2024-02-30T00:00:00Z"},
        {"2023-02-29 00:00:00", "2023-02-29 00:00:00"},
        {"2024-05-01T02:03:04", "2024-05-01T02:03:04"},
        {"2024-05-01T02:03:04.1234567Z", "2024-05-01T02:03:04.1234567Z"},
        {"2024-05-01T24:00:00Z", "2024-05-01T24:00:00Z"},
        {"2024-05-01T02:03:04Z trailing", "2024-05-01T02:03:04Z trailing"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(project::parse_and_convert_datetime(QString::fromUtf8(c.text), BRISBANE),
                  QString::fromUtf8(c.expected));
    }
}

TEST(LogTimeStamps, TheConversionDoesNotDependOnTheMachinesOwnZone)
{
    // Tokyo is UTC+9, so a result that followed the machine's zone would show hour 11, not 12.
    testing_support::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(project::parse_and_convert_datetime(QStringLiteral("2024-05-01T02:03:04.567Z"), BRISBANE),
              QStringLiteral("2024-05-01 12:03:04 AEST+1000"));
    // A zone west of UTC gets its negative offset.
    EXPECT_EQ(
        project::parse_and_convert_datetime(QStringLiteral("2024-01-15T12:00:00Z"), QTimeZone("America/New_York")),
        QStringLiteral("2024-01-15 07:00:00 EST-0500"));
}

TEST(LogTimeStamps, AnUnknownZoneIsAnErrorOnlyForATextThatReads)
{
    // The text is read before the zone is used: what is no stamp comes back as it is, and a good
    // stamp cannot be converted and throws.
    const QTimeZone unknown("No/Such_Zone");
    EXPECT_EQ(project::parse_and_convert_datetime(QStringLiteral("not a time"), unknown), QStringLiteral("not a time"));
    EXPECT_THROW(project::parse_and_convert_datetime(QStringLiteral("2024-05-01T02:03:04Z"), unknown),
                 std::runtime_error);
}

TEST(LogTimeStamps, LineConvertersTouchOnlyTheStampAtTheHeadOfALine)
{
    // The log converter wants the stamp in the first column, so a bracket or blank before it
    // prevents a match, and so does the comma fraction. The new-format converter needs "T" and a
    // fraction, and puts one more blank after the stamp, even after one with seven digits that
    // stays unconverted. A carriage return at the end survives.
    const struct
    {
        bool new_format;
        const char* line;
        const char* expected;
    } cases[] = {
        {false, "2024-05-01T02:03:04.567Z [INFO] Saved", "2024-05-01 12:03:04 AEST+1000 [INFO] Saved"},
        {false, "[2024-05-01T02:03:04.567Z] [INFO] Saved", "[2024-05-01T02:03:04.567Z] [INFO] Saved"},
        {false, "2024-05-01 02:03:04,567 - INFO - Saved", "2024-05-01 02:03:04,567 - INFO - Saved"},
        {false, "2024-05-01 02:03:04 - INFO - at 2024-05-01 02:03:04",
         "2024-05-01 12:03:04 AEST+1000 - INFO - at 2024-05-01 02:03:04"},
        {false, " 2024-05-01T02:03:04Z x", " 2024-05-01T02:03:04Z x"},
        {true, "2024-05-01T02:03:04.567Z [INFO] Saved", "2024-05-01 12:03:04 AEST+1000  [INFO] Saved"},
        {true, "2024-05-01T02:03:04Z [INFO] Saved", "2024-05-01T02:03:04Z [INFO] Saved"},
        {true, "2024-05-01T02:03:04.1234567Z [INFO] Saved", "2024-05-01T02:03:04.1234567Z  [INFO] Saved"},
        {true, "2024-05-01T02:03:04.5Z\r", "2024-05-01 12:03:04 AEST+1000 \r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromUtf8(c.line);
        const QString out = c.new_format ? project::convert_new_format_datetime(line, BRISBANE)
                                         : project::convert_log_datetime(line, BRISBANE);
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
    }
}

TEST(LogTimeStamps, LineConvertersKeepTheNumberOfLinesAndAFinalLineFeed)
{
    // The second stamp has neither "T" nor a fraction, so the log converter changes it and the
    // new-format converter does not.
    const QString log = QStringLiteral("2024-05-01T02:03:04.567Z a\nplain\n\n2024-05-01 02:03:04 b\n");
    EXPECT_EQ(project::convert_log_datetime(log, BRISBANE),
              QStringLiteral("2024-05-01 12:03:04 AEST+1000 a\nplain\n\n2024-05-01 12:03:04 AEST+1000 b\n"));
    EXPECT_EQ(project::convert_new_format_datetime(log, BRISBANE),
              QStringLiteral("2024-05-01 12:03:04 AEST+1000  a\nplain\n\n2024-05-01 02:03:04 b\n"));
    EXPECT_EQ(project::convert_log_datetime(QString(), BRISBANE), QString());
    EXPECT_EQ(project::convert_new_format_datetime(QString(), BRISBANE), QString());
}

TEST(CreationTimes, ParseDatetimeReadsTheFullStampElseTheDateOfTheFirstTenCharacters)
{
    const auto full = project::parse_datetime(QStringLiteral("2024-05-01T02:03:04.567Z"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, QDateTime(QDate(2024, 5, 1), QTime(2, 3, 4, 567), Qt::UTC));
    // Without a fraction the time of day is lost: "2024-05-01T02:03:04Z" gives midnight, not
    // 02:03:04.
    for (const char* text : {"2024-05-01T02:03:04Z", "2024-05-01 10:00:00", "2024-05-01"}) {
        SCOPED_TRACE(text);
        const auto midnight = project::parse_datetime(QString::fromLatin1(text));
        ASSERT_TRUE(midnight);
        EXPECT_EQ(*midnight, QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC));
    }
    // Here the first ten characters are no ISO date either, so the result is empty and not some
    // default time.
    for (const char* text : {"", "n/a", "01/06/2024 09:30", "2024-13-01T00:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(project::parse_datetime(QString::fromLatin1(text)));
    }
}
