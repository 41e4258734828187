/*
 * Feeds raw bytes to the CSV reader, compares the writer's bytes literally, and checks that
 * written rows are read back unchanged. The reader reports trouble through an ok flag and an error
 * text, so ok is asserted before any cell is looked at.
 */
#include "core/base/csv.h"

#include <gtest/gtest.h>

TEST(CsvRead, ParsesQuotesEmbeddedLineBreaksAndKeepsRowLengths)
{
    const auto data = core::parse_csv("a,b,c\r\n1,\"x, \"\"y\"\"\",\"line\nbreak\"\n2,only\n\n3,,\n");
    ASSERT_TRUE(data.ok) << data.error.toStdString();
    EXPECT_EQ(data.header, (QStringList{"a", "b", "c"}));
    // The empty line before the last record is skipped, not read as a row with one empty cell, and
    // records may end in CRLF or LF.
    ASSERT_EQ(data.rows.size(), 3u);
    EXPECT_EQ(data.rows[0], (QStringList{"1", "x, \"y\"", "line\nbreak"}));
    // Short rows are not padded to the header's three cells, so code that reads by column must
    // check the row's length.
    EXPECT_EQ(data.rows[1], (QStringList{"2", "only"}));
    EXPECT_EQ(data.rows[2], (QStringList{"3", "", ""}));
}

TEST(CsvRead, KeepsAByteOrderMarkInTheFirstHeaderCell)
{
    const auto data = core::parse_csv("\xEF\xBB\xBForder_number,shot_name\n1,A");
    ASSERT_TRUE(data.ok);
    // The mark stays part of the name, so looking up plain order_number in this header finds
    // nothing unless the caller strips it.
    EXPECT_EQ(data.header.first(), QString(QChar(0xFEFF)) + QStringLiteral("order_number"));
}

TEST(CsvRead, RejectsAnOpenQuoteAndBytesThatAreNotUtf8)
{
    EXPECT_FALSE(core::parse_csv("a,b\n1,\"open\n").ok);
    // In UTF-8 the byte E9 must be followed by two continuation bytes; a line feed follows here,
    // so the whole input is refused.
    const auto latin = core::parse_csv("a\ncaf\xe9\n");
    EXPECT_FALSE(latin.ok);
    EXPECT_FALSE(latin.error.isEmpty());
}

TEST(CsvRead, KeepsAQuoteInsideAnUnquotedCellAsText)
{
    // Inch marks and quoted words inside plain cells must not open a quoted cell that swallows
    // the commas and lines after it.
    const auto data = core::parse_csv("name,size\n12\" vinyl,a\n5\" disk,b\nsay \"hi\" now,c\n\"ab\"cd\"e\",d\n");
    ASSERT_TRUE(data.ok) << data.error.toStdString();
    ASSERT_EQ(data.rows.size(), 4u);
    EXPECT_EQ(data.rows[0], (QStringList{"12\" vinyl", "a"}));
    EXPECT_EQ(data.rows[1], (QStringList{"5\" disk", "b"}));
    EXPECT_EQ(data.rows[2], (QStringList{"say \"hi\" now", "c"}));
    // After a quoted start, the rest of the cell, quotes included, is text.
    EXPECT_EQ(data.rows[3], (QStringList{"abcd\"e\"", "d"}));
}

TEST(CsvWrite, QuotesOnlyWhereNeededAndRoundTrips)
{
    const QStringList header{"id", "text"};
    const std::vector<QStringList> rows{{"1", "plain"}, {"2", "with, comma"}, {"3", "say \"hi\"\nbye"}};
    const QByteArray bytes = core::format_csv(header, rows);
    EXPECT_EQ(bytes, QByteArray("id,text\n1,plain\n2,\"with, comma\"\n3,\"say \"\"hi\"\"\nbye\"\n"));
    const auto back = core::parse_csv(bytes);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.rows, rows);
}

TEST(CsvWrite, ALoneEmptyCellSurvivesTheRoundTrip)
{
    const std::vector<QStringList> rows{{"1"}, {""}, {"3"}};
    const QByteArray bytes = core::format_csv({"only"}, rows);
    // The empty cell is written as a pair of quotes, because a bare empty line would be skipped on
    // reading and three rows would come back as two.
    EXPECT_EQ(bytes, QByteArray("only\n1\n\"\"\n3\n"));
    const auto back = core::parse_csv(bytes);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.rows, rows);
}
