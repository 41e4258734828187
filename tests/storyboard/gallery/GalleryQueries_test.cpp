/*
 * Checks the gallery's database queries against small projects written to disk, and its text
 * search against rows built in memory. A query test first makes a project, changes it with SQL
 * where needed, and then reads it through a read-only connection. Rows are compared as
 * "label:name" strings, which puts order, label and name into one expectation. The status texts
 * are compared as whole HTML strings, so a change of wording, colour or escaping fails here.
 */
#include "core/base/database.h"
#include "core/base/sections.h"
#include "storyboard/gallery/gallery_search.h"
#include "storyboard/gallery/gallery_store.h"
#include "tests/storyboard/images/images_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using storyboard::GalleryRow;
using testing_support::TempProject;

namespace
{

core::Connection open(const TempProject& project)
{
    return core::open_database(core::project_db_path(project.path()), core::DbOpen::ReadOnly);
}

// Renders a row as "label:name"; a row without a name comes out as its label and a bare colon,
// such as "4:".
QStringList names(const std::vector<GalleryRow>& rows)
{
    QStringList out;
    for (const GalleryRow& row : rows) {
        out << QStringLiteral("%1:%2").arg(row.label).arg(row.shot.shot_name);
    }
    return out;
}

GalleryRow row(int label, const QString& name)
{
    GalleryRow r;
    r.label = label;
    r.shot.shot_name = name;
    return r;
}

} // namespace

TEST(GalleryQueries, PagesFollowOrderNumberThenShotIdWithinTheSection)
{
    TempProject project;
    testing_support::ProjectFixtureOptions options;
    // The queries tested here count and order shots, so the project needs no takes.
    options.with_takes = false;
    // Order numbers 2, 1, 2, 3: the tie at 2 goes by shot id.
    testing_support::make_project(project, {{"B", "Act 1", 2}, {"A", "ACT 1", 1}, {"C", "act 1", 2}, {"D", "Act 2", 3}},
                                  options);
    auto db = open(project);
    // Three ways to ask for no section: no value, a null string and the text "All Sections". Each
    // must count all four shots.
    for (const std::optional<QString>& all : {std::optional<QString>(), std::optional<QString>(QString()),
                                              std::optional<QString>(QStringLiteral("All Sections"))}) {
        EXPECT_FALSE(core::section_filter_in_force(all));
        EXPECT_EQ(storyboard::count_gallery_shots(*db, all), 4);
    }
    // Pages count from 1 and labels from 0 on each page. In order the shots are A, B, C, D, so
    // with three to a page D becomes label 0 of page 2.
    EXPECT_EQ(names(storyboard::read_gallery_page(*db, std::nullopt, 1, 3)), (QStringList{"0:A", "1:B", "2:C"}));
    EXPECT_EQ(names(storyboard::read_gallery_page(*db, std::nullopt, 2, 3)), (QStringList{"0:D"}));
    // The section matches without regard to ASCII case.
    EXPECT_EQ(storyboard::count_gallery_shots(*db, QStringLiteral("act 1")), 3);
    EXPECT_EQ(names(storyboard::read_gallery_page(*db, QStringLiteral("ACT 2"), 1, 50)), (QStringList{"0:D"}));
    // "All Sections" switches the filter off in exactly this spelling. In lower case it is an
    // ordinary section name, which no shot has.
    EXPECT_EQ(storyboard::count_gallery_shots(*db, QStringLiteral("all sections")), 0);
}

TEST(GalleryQueries, AShotsPlaceCountsAllShotsBeforeItInStoryboardOrder)
{
    TempProject project;
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    const std::vector<qint64> ids =
        testing_support::make_project(project, {{"B", "x", 2}, {"A", "y", 1}, {"C", "x", 2}, {"N", "x", 9}}, options);
    // Order number 9 would put N last, so its place 0 below can come only from the NULL.
    images_testing::exec_sql(project,
                             QStringLiteral("UPDATE shots SET order_number = NULL WHERE shot_id = %1").arg(ids[3]));
    auto db = open(project);
    EXPECT_EQ(storyboard::gallery_shot_position(*db, ids[3]), 0); // NULL sorts first
    // Sections play no part in the place: A belongs to "y" and is still counted in one row with
    // the shots of "x". B and C tie at order 2 and go by id.
    EXPECT_EQ(storyboard::gallery_shot_position(*db, ids[1]), 1);
    EXPECT_EQ(storyboard::gallery_shot_position(*db, ids[0]), 2);
    EXPECT_EQ(storyboard::gallery_shot_position(*db, ids[2]), 3);
    // An unknown id gives no value rather than 0, which would mean the first place.
    EXPECT_FALSE(storyboard::gallery_shot_position(*db, 999));

    // Places count from 0 and pages from 1: place 49 is the fiftieth shot and ends page 1, place
    // 50 opens page 2.
    EXPECT_EQ(storyboard::gallery_page_of_position(49, 50), 1);
    EXPECT_EQ(storyboard::gallery_page_of_position(50, 50), 2);
    EXPECT_EQ(storyboard::gallery_page_count(0, 50), 0);
    EXPECT_EQ(storyboard::gallery_page_count(51, 50), 2);
}

TEST(GallerySearch, ARegularExpressionMatchesNamesInAnyCaseAndRowsKeepTheirLabels)
{
    const std::vector<GalleryRow> rows = {row(0, "Opening Shot"), row(1, "ABC"), row(2, "closing shot"),
                                          row(3, "Two words"), row(4, QString())};
    // The text is used as a pattern and is not trimmed: a single space finds the three names that
    // contain one. "." needs one character and so leaves out the nameless row 4, while the empty
    // text keeps all five rows.
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"shot", {"0:Opening Shot", "2:closing shot"}},
        {"SHOT", {"0:Opening Shot", "2:closing shot"}},
        {"a.c", {"1:ABC"}},
        {" ", {"0:Opening Shot", "2:closing shot", "3:Two words"}},
        {"\\bT", {"3:Two words"}},
        {".", {"0:Opening Shot", "1:ABC", "2:closing shot", "3:Two words"}},
        {"", {"0:Opening Shot", "1:ABC", "2:closing shot", "3:Two words", "4:"}},
        {"XyZ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto matching = storyboard::rows_matching(rows, QString::fromUtf8(c.text));
        ASSERT_TRUE(matching);
        EXPECT_EQ(names(*matching), c.expected);
    }
    // An unclosed group is no valid pattern. The answer is then no value, unlike the empty list
    // for "XyZ", so a caller can tell a half-typed pattern from a search without matches.
    EXPECT_FALSE(storyboard::rows_matching(rows, QStringLiteral("(")));
}

TEST(GallerySearch, StatusTextsAreColouredAndEscapeTheTypedText)
{
    EXPECT_EQ(storyboard::showing_all_status(50),
              QStringLiteral("<span style='color: green;'>✅ Showing all 50 shots</span>"));
    EXPECT_EQ(storyboard::found_matches_status(3, 50),
              QStringLiteral("<span style='color: blue;'>🔍 Found 3 matching shots out of 50</span>"));
    // The typed text ends up inside HTML, so "<b>" has to arrive as visible characters and not as
    // a tag.
    EXPECT_EQ(storyboard::no_match_typed_status(QStringLiteral("<b>XyZ")),
              QStringLiteral("<span style='color: orange;'>🔍 No shots found matching '&lt;b&gt;XyZ'</span>"));
    EXPECT_EQ(storyboard::no_match_on_load_status(),
              QStringLiteral("<span style='color: orange;'>🔍 No shots found matching current search</span>"));
    // On a dark theme the same texts in tones that stay readable there.
    EXPECT_EQ(storyboard::showing_all_status(50, true),
              QStringLiteral("<span style='color: #81c784;'>✅ Showing all 50 shots</span>"));
    EXPECT_EQ(storyboard::found_matches_status(3, 50, true),
              QStringLiteral("<span style='color: #64b5f6;'>🔍 Found 3 matching shots out of 50</span>"));
    EXPECT_EQ(storyboard::no_match_on_load_status(true),
              QStringLiteral("<span style='color: #ffb74d;'>🔍 No shots found matching current search</span>"));
}
