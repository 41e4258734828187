/*
 * Checks the row filters behind the shots page on a small table held in memory, so no widget or
 * database takes part. search_rows treats its text as a regular expression, lower-cased first, and
 * returns the kept rows together with a report text or a pattern error; filter_rows_by_section
 * compares whole section names. The tests identify the surviving rows by their ids in order, which
 * also shows that filtering does not rearrange them.
 */
#include "shots/page/shot_filter.h"

#include <gtest/gtest.h>

using shots::DataTable;

namespace
{

// Five rows chosen for their edge cases: the ids 12, 112 and 120 all contain "12", row 12 has two
// spaces in its description, row 120 has no description, row 3 has neither name nor section, and
// row 4 needs case folding beyond ASCII.
DataTable sample_rows()
{
    DataTable data;
    data.columns = {"shot_id", "order_number", "shot_name", "section", "description"};
    auto row = [&](qint64 id, const QVariant& name, const QVariant& section, const QVariant& description) {
        data.rows.push_back({QVariant(id), QVariant(id), name, section, description});
    };
    row(12, QStringLiteral("intro_01"), QStringLiteral("Intro"), QStringLiteral("a  wide view"));
    row(112, QStringLiteral("Chase"), QStringLiteral("INTRO"), QStringLiteral("fast cut"));
    row(120, QStringLiteral("Harbour 7"), QStringLiteral("Main"), QVariant());
    row(3, QVariant(), QVariant(), QStringLiteral("empty name"));
    row(4, QStringLiteral("Über"), QStringLiteral("über"), QStringLiteral("b"));
    return data;
}

// Reads the first column, which is shot_id in sample_rows, as text and in row order.
QStringList ids_of(const DataTable& data)
{
    QStringList ids;
    for (const QVariantList& row : data.rows) {
        ids << row.at(0).toString();
    }
    return ids;
}

} // namespace

TEST(ShotSearch, KeepsRowsWhosePickedColumnsMatchTheLowerCasedPattern)
{
    const DataTable data = sample_rows();
    // A row stays when at least one picked column matches: "intro" over section and shot_name
    // keeps 12 by both and 112 by its section "INTRO". A column name that the table does not have
    // is passed over and does not spoil the match in the others.
    struct Case
    {
        const char* text;
        QStringList columns;
        QStringList ids;
    } cases[] = {
        {"INTRO", {"shot_name"}, {"12"}},
        {".", {"shot_name"}, {"12", "112", "120", "4"}}, // a missing name never matches
        {"chase|harbour", {"shot_name"}, {"112", "120"}},
        {"\\D", {"shot_id"}, {"12", "112", "120", "3", "4"}}, // lower-cased: \d, a digit
        {"  ", {"description"}, {"12"}},                      // spaces are not trimmed
        {"12", {"shot_id"}, {"12", "112", "120"}},
        {"intro", {"section", "shot_name"}, {"12", "112"}},
        {"über", {"shot_name"}, {"4"}},
        {"cut", {"no_such_column", "description"}, {"112"}},
        {"zzz", {"shot_name"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const shots::SearchOutcome outcome = shots::search_rows(data, QString::fromUtf8(c.text), c.columns);
        ASSERT_TRUE(outcome.pattern_ok);
        EXPECT_EQ(ids_of(outcome.rows), c.ids);
        // The header survives even when no row does, as in the "zzz" case.
        EXPECT_EQ(outcome.rows.columns, data.columns);
    }
}

TEST(ShotSearch, ReportsWhatItFoundInThePageEventTexts)
{
    const DataTable data = sample_rows();
    // The report counts the picked columns as given, so "nope" makes it 2 although the table has
    // no such column. The report for no match quotes the text as typed, 'ZZZ', not in its
    // lower-cased form.
    EXPECT_EQ(shots::search_rows(data, QStringLiteral("Intro"), {"shot_name", "nope"}).report,
              QStringLiteral("🔍 Found 1 matching shots out of 5 in 2 column(s)"));
    EXPECT_EQ(shots::search_rows(data, QStringLiteral("ZZZ"), {"shot_name"}).report,
              QStringLiteral("🔍 No shots found matching 'ZZZ' in selected column(s)"));
    EXPECT_EQ(shots::search_rows(data, QString(), {"shot_name"}).report, QStringLiteral("✅ Showing all 5 shots"));

    // With no column picked the text is not applied: "intro" would narrow the rows, yet all five
    // stay and the report gives the reason.
    const shots::SearchOutcome no_pick = shots::search_rows(data, QStringLiteral("intro"), {});
    EXPECT_EQ(no_pick.report, QStringLiteral("✅ Showing all 5 shots (no columns selected for search)"));
    EXPECT_EQ(no_pick.rows.rows.size(), 5u);
}

TEST(ShotSearch, APatternErrorKeepsNothingAndReportsNothing)
{
    // An unclosed character class, an unclosed group and a repetition with nothing to repeat. The
    // caller has to look at pattern_ok first, because the report is empty in this case.
    for (const char* text : {"[", "(abc", "*a"}) {
        SCOPED_TRACE(text);
        const shots::SearchOutcome outcome = shots::search_rows(sample_rows(), QString::fromUtf8(text), {"shot_name"});
        EXPECT_FALSE(outcome.pattern_ok);
        EXPECT_FALSE(outcome.pattern_error.isEmpty());
        EXPECT_TRUE(outcome.report.isEmpty());
    }
}

TEST(ShotSectionFilter, KeepsWholeSectionMatchesIgnoringCaseOrEveryRowWithoutAFilter)
{
    const DataTable data = sample_rows();
    // No value, an empty text and exactly "All Sections" mean no filter, and then row 3 without a
    // section stays too. "all sections" in small letters is taken for a section name and matches
    // nothing, and "Intr" fails because a part of a name is not enough.
    struct Case
    {
        std::optional<QString> filter;
        QStringList ids;
    } cases[] = {
        {std::nullopt, {"12", "112", "120", "3", "4"}},
        {QString(), {"12", "112", "120", "3", "4"}},
        {QStringLiteral("All Sections"), {"12", "112", "120", "3", "4"}},
        {QStringLiteral("all sections"), {}},
        {QStringLiteral("intro"), {"12", "112"}},
        {QStringLiteral("Intr"), {}},
        {QStringLiteral("ÜBER"), {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(ids_of(shots::filter_rows_by_section(data, c.filter)), c.ids);
    }
}
