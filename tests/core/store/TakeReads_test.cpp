/*
 * Checks the reads of the takes table and the listing of tables and columns on small SQLite files
 * built from literal statements. A null-terminated list of statements is run in a new database
 * inside a temporary folder, and the functions under test then read through that same connection.
 * The two take tests share one set of rows, in which nearly every row is there to be kept or
 * dropped by some condition; tables of another shape get a list and a folder of their own.
 */
#include "core/store/catalogue.h"
#include "core/store/shot_records.h"
#include "core/store/take_store.h"
#include "tests/support/TempProject.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace
{

// A database of the given statements in a temporary folder.
std::unique_ptr<SQLite::Database> database_of(const testing_support::TempProject& dir, const char* const* statements)
{
    // The file name is fixed, so a folder holds one database. A second list run in the same folder
    // would meet the tables of the first, which is why a test with several databases makes several
    // folders.
    auto db = std::make_unique<SQLite::Database>(dir.file("shots.db").toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The closing nullptr is the only end mark: a list without it would be read past its end. A
    // statement that fails throws, so a broken setup does not reach the checks.
    for (; *statements; ++statements) {
        db->exec(*statements);
    }
    return db;
}

// b1 stands before a1 so that insertion order differs from shot order. c1 is starred but names no
// file, c2 names a file but has a NULL star, and x1 belongs to shot 9, which has no row in shots.
const char* const PROJECT_ROWS[] = {
    "CREATE TABLE shots (shot_id INTEGER PRIMARY KEY AUTOINCREMENT, shot_name TEXT)",
    "CREATE TABLE takes (take_id TEXT PRIMARY KEY, shot_id INTEGER, take_type TEXT, file_path TEXT, "
    "starred INTEGER DEFAULT 0, created_date TEXT)",
    "INSERT INTO shots (shot_id, shot_name) VALUES (1, 'a'), (2, 'b'), (3, 'c')",
    "INSERT INTO takes VALUES ('b1', 2, 'base_image', 'media/2/base_01.png', 1, '2025-01-01')",
    "INSERT INTO takes VALUES ('a1', 1, 'base_image', 'media/1/base_01.png', 1, NULL)",
    "INSERT INTO takes VALUES ('a2', 1, 'final_video', 'media/1/video_01.mp4', 1, NULL)",
    "INSERT INTO takes VALUES ('c1', 3, 'base_image', NULL, 1, NULL)",
    "INSERT INTO takes VALUES ('x1', 9, 'base_image', 'media/9/base_01.png', 1, NULL)",
    "INSERT INTO takes VALUES ('c2', 3, 'base_image', 'media/3/base_02.png', NULL, NULL)",
    nullptr,
};

} // namespace

TEST(TakeReads, AllTakesReadEveryRowEvenOfAnOlderOrDamagedTakesTable)
{
    testing_support::TempProject dir;
    auto db = database_of(dir, PROJECT_ROWS);
    const std::vector<core::Take> takes = core::all_takes(*db);
    ASSERT_EQ(takes.size(), 6u);
    // b1 was inserted first; sorting by take_id or shot_id would put a1 here. The checks at index
    // 3 and 4 rest on the same insertion order.
    EXPECT_EQ(takes[0].take_id, QStringLiteral("b1"));
    EXPECT_EQ(takes[0].shot_id, 2);
    EXPECT_EQ(takes[0].take_type, QStringLiteral("base_image"));
    EXPECT_EQ(takes[0].file_path, QStringLiteral("media/2/base_01.png"));
    EXPECT_TRUE(takes[3].file_path.isNull()); // c1: a NULL path stays null
    EXPECT_EQ(takes[4].shot_id, 9);           // a take whose shot is gone is read too

    testing_support::TempProject old;
    const char* const before_stars[] = {
        "CREATE TABLE takes (take_id TEXT PRIMARY KEY, shot_id INTEGER, take_type TEXT, file_path TEXT)",
        "INSERT INTO takes VALUES ('t1', 1, 'base_image', 'media/1/base_01.png')",
        nullptr,
    };
    auto old_db = database_of(old, before_stars);
    // This table has neither starred nor created_date, so a query that named them regardless would
    // fail to prepare.
    ASSERT_EQ(core::all_takes(*old_db).size(), 1u);

    // The paths alone read even of a takes table that has lost its other columns.
    testing_support::TempProject damaged;
    const char* const paths_only[] = {
        "CREATE TABLE takes (take_id TEXT PRIMARY KEY, file_path TEXT)",
        "INSERT INTO takes VALUES ('t1', 'media/1/base_01.png'), ('t2', NULL)",
        nullptr,
    };
    auto damaged_db = database_of(damaged, paths_only);
    const std::vector<core::Take> files = core::all_take_files(*damaged_db);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].take_id, QStringLiteral("t1"));
    EXPECT_EQ(files[0].file_path, QStringLiteral("media/1/base_01.png"));
    EXPECT_TRUE(files[1].file_path.isNull());
    // On the full table the narrower read drops nothing either: c1 with its NULL path and x1
    // without a shot are counted in both.
    EXPECT_EQ(core::all_take_files(*db).size(), takes.size());
}

TEST(TakeReads, StarredTakesAreReadTypedAndByShot)
{
    testing_support::TempProject dir;
    auto db = database_of(dir, PROJECT_ROWS);
    // Of existing shots, by shot_id, the type's starred rows that name a file.
    const std::vector<std::pair<qint64, QString>> paths = core::starred_take_paths(*db, QStringLiteral("base_image"));
    // Of the six rows, a2 falls out by type, c1 by its NULL path, c2 by its NULL star and x1 by
    // its missing shot. The remaining two come back as 1, 2 although b1 was inserted before a1.
    const std::vector<std::pair<qint64, QString>> expected = {{1, QStringLiteral("media/1/base_01.png")},
                                                              {2, QStringLiteral("media/2/base_01.png")}};
    EXPECT_EQ(paths, expected);

    const std::optional<core::Take> starred = core::starred_take_record(*db, 2, QStringLiteral("base_image"));
    ASSERT_TRUE(starred);
    EXPECT_EQ(starred->take_id, QStringLiteral("b1"));
    EXPECT_EQ(starred->starred, std::optional<qint64>(1));
    EXPECT_EQ(starred->created_date, QStringLiteral("2025-01-01"));
    EXPECT_FALSE(core::starred_take_record(*db, 2, QStringLiteral("final_video")));

    // For shot 3 this finds c1: unlike the list of paths above, the read of a single starred take
    // does not ask for a file path.
    const core::Record record = core::take_record(*core::starred_take_record(*db, 3, QStringLiteral("base_image")));
    // The comparison includes the order of the keys, and a NULL column keeps its key with a null
    // value instead of being left out.
    EXPECT_EQ(record.keys(), QStringList({"take_id", "shot_id", "take_type", "file_path", "starred", "created_date"}));
    EXPECT_EQ(record.value("shot_id"), QVariant::fromValue<qlonglong>(3));
    EXPECT_TRUE(record.value("file_path").isNull());
    EXPECT_TRUE(record.value("created_date").isNull());

    // A take counts as existing even when its shot is gone, and its id is compared with regard to
    // case.
    EXPECT_TRUE(core::take_exists(*db, QStringLiteral("x1")));
    EXPECT_FALSE(core::take_exists(*db, QStringLiteral("X1")));
}

TEST(Catalogue, ListsTheTablesAndTheColumnsOfATableWhateverItsName)
{
    testing_support::TempProject dir;
    // The index and the view are there to be left out of the table list. Within a quoted SQL name
    // a doubled quote stands for one, so the second table's name holds a single quote character.
    const char* const statements[] = {
        "CREATE TABLE shots (shot_id INTEGER PRIMARY KEY, shot_name TEXT NOT NULL DEFAULT 'x')",
        "CREATE TABLE \"odd \"\" name\" (value REAL)",
        "CREATE INDEX idx_name ON shots(shot_name)",
        "CREATE VIEW names AS SELECT shot_name FROM shots",
        nullptr,
    };
    auto db = database_of(dir, statements);
    EXPECT_EQ(core::table_names(*db), QStringList({"shots", "odd \" name"}));
    const std::vector<core::TableColumn> columns = core::table_columns(*db, QStringLiteral("shots"));
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].name, QStringLiteral("shot_id"));
    // SQLite gives the column's place in the primary key, counted from 1, and 0 for a column
    // outside it.
    EXPECT_EQ(columns[0].pk, 1);
    EXPECT_FALSE(columns[0].dflt_value);
    EXPECT_EQ(columns[1].type, QStringLiteral("TEXT"));
    EXPECT_EQ(columns[1].notnull, 1);
    // The default is the SQL text as declared, quotes included, not the value x; a column without
    // one gives an empty optional.
    EXPECT_EQ(columns[1].dflt_value, std::optional<QString>(QStringLiteral("'x'")));
    // The name goes in as it was listed, with its bare quote, so the quoting for SQL is left to
    // table_columns.
    ASSERT_EQ(core::table_columns(*db, QStringLiteral("odd \" name")).size(), 1u);
    EXPECT_TRUE(core::table_columns(*db, QStringLiteral("missing")).empty());
}
