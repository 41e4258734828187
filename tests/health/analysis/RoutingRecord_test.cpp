/*
 * Pins down how the values and records of a routing analysis behave when copied, looked up and
 * printed. The first case builds nested records and writes through different copies to show that
 * they share one state; the second prints one record with a value of several kinds and then single
 * values on their own.
 */
#include "health/analysis/routing_record.h"

#include <gtest/gtest.h>

using health::List;
using health::Record;
using health::Value;

TEST(RoutingRecord, CopiesShareTheirListsAndRecordsAndKeysKeepTheirFirstPlace)
{
    Value takes(Record{{QStringLiteral("total_count"), 2}, {QStringLiteral("connections"), Value(List{})}});
    const Value result(Record{{QStringLiteral("takes"), takes}});
    // A mark written through one copy is seen through the others, as the Routing page relies on.
    result.as_record().at(QStringLiteral("takes")).as_record().set(QStringLiteral("shots_with_orphaned_files"), 1);
    // Writing to a key that is already there keeps its place: total_count stays first although it
    // is set last, after the mark was added.
    takes.as_record().set(QStringLiteral("total_count"), 5);
    EXPECT_EQ(takes.as_record().keys(), (QStringList{"total_count", "connections", "shots_with_orphaned_files"}));
    EXPECT_EQ(result.as_record().at(QStringLiteral("takes")).as_record().get(QStringLiteral("total_count")), Value(5));
    // A present key holding no value is not absent.
    Record record{{QStringLiteral("file_path"), Value()}};
    // The fallback is for absent keys only: file_path is present with no value, so get returns
    // that and not the fallback.
    EXPECT_TRUE(record.get(QStringLiteral("file_path"), QStringLiteral("Not specified")).is_none());
    EXPECT_EQ(record.get(QStringLiteral("missing"), QStringLiteral("Not specified")), Value("Not specified"));
    EXPECT_THROW(record.at(QStringLiteral("missing")), std::out_of_range);
}

TEST(RoutingRecord, PrintedFormQuotesTextsOnlyInsideListsAndRecords)
{
    // The fields keep this order in the printed text, because a record prints its keys in the
    // order they were added.
    const Value record(Record{
        {QStringLiteral("file_path"), "media\\12\\it's.png"},
        {QStringLiteral("size"), 0},
        {QStringLiteral("exists"), true},
        {QStringLiteral("shot_name"), Value()},
        {QStringLiteral("tags"), Value(List{Value("a"), Value(2)})},
        {QStringLiteral("created"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))},
        {QStringLiteral("note"), "two\nlines"},
    });
    // Inside a record, backslashes are doubled, a single quote gets a backslash and a line break
    // becomes the two characters \n.
    EXPECT_EQ(health::printed_form(record),
              QString::fromUtf8(R"({'file_path': 'media\\12\\it\'s.png', 'size': 0, 'exists': True, )"
                                R"('shot_name': None, 'tags': ['a', 2], 'created': '2024-05-06 07:08:09', )"
                                R"('note': 'two\nlines'})"));
    // On its own, the same kind of text is printed as it stands, without quotes or doubling.
    EXPECT_EQ(health::printed_form(Value("media\\12")), QStringLiteral("media\\12"));
    EXPECT_EQ(health::printed_form(Value(false)), QStringLiteral("False"));
    EXPECT_EQ(health::printed_form(Value(qint64(-3))), QStringLiteral("-3"));
}
