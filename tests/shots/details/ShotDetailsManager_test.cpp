/*
 * Checks the class that reads a project's shots and takes from its SQLite database and stars base
 * images. Constructing a manager already touches the database, since it adds the starred column to
 * an older takes table, so a test prepares tables and locks before it creates one. Lookups report
 * failure through an ok flag and an error text instead of throwing. Much of what happens is
 * visible only on the console, which is why captures are opened ahead of the calls they observe.
 */
#include "core/base/console.h"
#include "shots/details/ShotDetailsManager.h"
#include "tests/shots/details/details_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using details_testing::Project;
using shots::ShotDetailsManager;

// A text is first looked up as a shot name, and only when no name matches is it read as a shot id.
TEST(ShotDetailsManager, ReadsShotByNameThenByIdTextWithRecordsInColumnOrder)
{
    Project project;
    const qint64 a = project.add_shot(QStringLiteral("Opening"), 1);
    // A name made of digits, to show that the name wins over an id reading of the same text.
    const qint64 digits = project.add_shot(QStringLiteral("42"), 2);
    project.add_take(QStringLiteral("t1"), a, QStringLiteral("base_image"), QStringLiteral("media/1/base_01.png"));
    project.add_take(QStringLiteral("t2"), a, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));

    ShotDetailsManager manager(project.path());
    core::ConsoleCapture cap;
    const shots::ShotInfoResult by_name = manager.get_shot_info(QStringLiteral("Opening"));
    ASSERT_TRUE(by_name.ok) << by_name.error.toStdString();
    // The record keeps the column order of the table, so a reordered or missing column shows up
    // here.
    EXPECT_EQ(by_name.shot_info.keys(), QStringList({"shot_id", "order_number", "shot_name", "section", "description",
                                                     "image_prompt", "colour_scheme_image", "time_of_day", "location",
                                                     "country", "year", "video_prompt", "created_date"}));
    EXPECT_EQ(by_name.shot_info.value("shot_id").toLongLong(), a);
    // ASSERT stops the test before the two entries are indexed.
    ASSERT_EQ(by_name.takes_info.size(), 2);
    EXPECT_EQ(by_name.takes_info[0].keys(),
              QStringList({"take_id", "shot_id", "take_type", "file_path", "starred", "created_date"}));
    EXPECT_EQ(by_name.takes_info[1].text("take_id"), QStringLiteral("t2"));
    EXPECT_TRUE(cap.contains("Debug: Takes info retrieved successfully: 2 takes"));
    EXPECT_TRUE(cap.contains("Debug: Shot info retrieved successfully: ['shot_id', 'order_number', 'shot_name',"));

    // A digit name that exists is found by name; an id text finds the shot by id.
    core::ConsoleCapture cap2;
    EXPECT_EQ(manager.get_shot_info(QStringLiteral("42")).shot_info.value("shot_id").toLongLong(), digits);
    EXPECT_FALSE(cap2.contains("Found shot by shot_id"));
    // Blanks around the number and a plus sign are accepted, so all three texts mean id 1, which
    // is the first shot of the new project.
    for (const QString& text : {QStringLiteral("1"), QStringLiteral(" 1 "), QStringLiteral("+1")}) {
        SCOPED_TRACE(text.toStdString());
        const shots::ShotInfoResult by_id = manager.get_shot_info(text);
        ASSERT_TRUE(by_id.ok);
        EXPECT_EQ(by_id.shot_info.text("shot_name"), QStringLiteral("Opening"));
    }
    EXPECT_TRUE(cap2.contains("Debug: Found shot by shot_id: 1"));
    EXPECT_EQ(manager.get_shot_info_by_id(digits).shot_info.text("shot_name"), QStringLiteral("42"));
}

// Covers two kinds of nothing: a shot that does not exist is an error, while a NULL column of an
// existing shot is an entry without a value.
TEST(ShotDetailsManager, ReportsNotFoundAndKeepsNullsAsEntries)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Nulls"), std::nullopt);
    ShotDetailsManager manager(project.path());
    core::ConsoleCapture cap;
    // "999" also fails as an id, yet the error still speaks of the name, as it does for "nope".
    for (const QString& name : {QStringLiteral("nope"), QStringLiteral("999")}) {
        SCOPED_TRACE(name.toStdString());
        const shots::ShotInfoResult missing = manager.get_shot_info(name);
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.error, QStringLiteral("No shot found with name: ") + name);
    }
    EXPECT_TRUE(cap.contains("Database error in get_shot_info: No shot found with name: nope"));
    // The connection is closed on the failing path too.
    EXPECT_TRUE(cap.contains("Debug: Database connection closed"));

    const shots::ShotInfoResult found = manager.get_shot_info_by_id(id);
    ASSERT_TRUE(found.ok);
    // The key has to be present although its value is null, so callers can tell a NULL number from
    // a column that was not read.
    EXPECT_TRUE(found.shot_info.contains("order_number"));
    EXPECT_TRUE(found.shot_info.value("order_number").isNull());
    EXPECT_TRUE(found.takes_info.isEmpty());
}

// The first half upgrades an older table twice and expects one change; the second half opens a
// project whose database file is missing.
TEST(ShotDetailsManager, AddsStarredColumnOnceAndNeverCreatesAMissingDatabase)
{
    Project project;
    {
        SQLite::Database db = project.db();
        // Rebuilds takes without the starred column, as an older project would have it. The block
        // closes this connection before a manager opens its own.
        db.exec("DROP TABLE takes");
        db.exec("CREATE TABLE takes (take_id TEXT PRIMARY KEY, shot_id INTEGER, take_type TEXT, file_path TEXT, "
                "created_date TEXT)");
    }
    {
        core::ConsoleCapture cap;
        // The constructor alone does the upgrade; nothing is called on the object.
        ShotDetailsManager manager(project.path());
        EXPECT_TRUE(cap.contains("Added starred column to takes table"));
    }
    {
        core::ConsoleCapture cap;
        // The column now exists, so a second manager must find it and leave the table alone.
        ShotDetailsManager manager(project.path());
        EXPECT_FALSE(cap.contains("Added starred column"));
    }
    SQLite::Database db = project.db();
    SQLite::Statement columns(db, "PRAGMA table_info(takes)");
    QStringList names;
    while (columns.executeStep()) {
        // Column 1 of table_info is the column's name.
        names << QString::fromStdString(columns.getColumn(1).getString());
    }
    // SQLite appends an added column at the end of the table.
    EXPECT_EQ(names.last(), QStringLiteral("starred"));

    testing_support::TempProject empty;
    // The data folder exists, so SQLite could create shots.db there if it were opened with
    // permission to create. Its absence at the end shows that it was not.
    empty.mkdir(QStringLiteral("data"));
    core::ConsoleCapture cap;
    ShotDetailsManager manager(empty.path());
    EXPECT_TRUE(cap.contains("Error upgrading database: "));
    // After the failed upgrade the manager can still be called and answers with a failure or an
    // empty list.
    EXPECT_FALSE(manager.get_shot_info(QStringLiteral("x")).ok);
    EXPECT_TRUE(manager.get_all_shots_in_order().isEmpty());
    EXPECT_FALSE(QFile::exists(empty.file(QStringLiteral("data/shots.db"))));
}

// The column is the editor's own write: a project held by another instance is read, not changed.
TEST(ShotDetailsManager, LeavesTheTakesTableOfAProjectHeldElsewhereAsItIs)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Held"), 1);
    {
        SQLite::Database db = project.db();
        db.exec("DROP TABLE takes");
        db.exec("CREATE TABLE takes (take_id TEXT PRIMARY KEY, shot_id INTEGER, take_type TEXT, file_path TEXT, "
                "created_date TEXT)");
    }
    // Taken after the table has been rebuilt and before the manager exists, because its
    // constructor is what tries to write.
    details_testing::lock_by_other_instance(project.path());
    core::ConsoleCapture cap;
    ShotDetailsManager manager(project.path());
    EXPECT_TRUE(cap.contains("Error upgrading database: Cannot perform 'write' operation. Project is currently "
                             "locked by someone@elsewhere-host-x"));
    EXPECT_FALSE(cap.contains("Added starred column"));
    SQLite::Database db = project.db();
    // Asks the database itself, since a missing console line alone would not prove that the table
    // was left unchanged.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM pragma_table_info('takes') WHERE name = 'starred'").getInt(), 0);
    // The editor still reads the shot.
    EXPECT_TRUE(manager.get_shot_info_by_id(id).ok);
}

TEST(ShotDetailsManager, ValidatesTimecodes)
{
    // Each part needs two digits, with hours up to 23, minutes up to 59 and frames up to 29, so
    // frame 30 is refused. One line break at the end is tolerated, a second one is not.
    const std::pair<const char*, bool> cases[] = {
        {"00:00:00:00", true},  {"23:59:59:29", true}, {"12:00:00:00\n", true},
        {"24:00:00:00", false}, {"9:00:00:00", false}, {"12:60:00:00", false},
        {"12:00:00:30", false}, {"", false},           {"12:00:00:00\n\n", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ShotDetailsManager::validate_timecode_format(QString::fromLatin1(text)), expected);
    }
}

// At most one base image of a shot is starred by this call: the chosen one gains the star and the
// others of the same shot lose theirs.
TEST(ShotDetailsManager, StarsOnlyABaseImageOfTheTakesOwnShot)
{
    Project project;
    const qint64 a = project.add_shot(QStringLiteral("A"), 1);
    const qint64 b = project.add_shot(QStringLiteral("B"), 2);
    // a1 holds the star that has to move. av and b1 are starred as well, to show that a video of
    // the same shot and an image of another shot keep theirs.
    project.add_take(QStringLiteral("a1"), a, QStringLiteral("base_image"), QStringLiteral("x1.png"), 1);
    project.add_take(QStringLiteral("a2"), a, QStringLiteral("base_image"), QStringLiteral("x2.png"));
    project.add_take(QStringLiteral("a3"), a, QStringLiteral("base_image"), QStringLiteral("x3.png"));
    project.add_take(QStringLiteral("av"), a, QStringLiteral("final_video"), QStringLiteral("v.mp4"), 1);
    project.add_take(QStringLiteral("b1"), b, QStringLiteral("base_image"), QStringLiteral("y1.png"), 1);
    ShotDetailsManager manager(project.path());

    core::ConsoleCapture cap;
    QString error;
    ASSERT_TRUE(manager.star_take(QStringLiteral("a2"), a, &error)) << error.toStdString();
    EXPECT_TRUE(cap.contains(QStringLiteral("Starred take a2 for shot_id %1").arg(a)));
    // Starring a2 gives a1=0, a2=1 and a3=0, while av and b1 stay at 1.
    EXPECT_EQ(project.take_starred("a1"), 0);
    EXPECT_EQ(project.take_starred("a2"), 1);
    EXPECT_EQ(project.take_starred("a3"), 0);
    EXPECT_EQ(project.take_starred("av"), 1);
    EXPECT_EQ(project.take_starred("b1"), 1);
    const std::optional<shots::Record> starred = manager.get_starred_base_image(a);
    ASSERT_TRUE(starred);
    EXPECT_EQ(starred->text("take_id"), QStringLiteral("a2"));
    EXPECT_EQ(starred->keys(),
              QStringList({"take_id", "shot_id", "take_type", "file_path", "starred", "created_date"}));

    // Another shot's take, a video, an unknown id: refused, nothing changes.
    const std::pair<const char*, qint64> refused[] = {{"b1", a}, {"av", a}, {"nope", a}};
    for (const auto& [take, shot] : refused) {
        SCOPED_TRACE(take);
        EXPECT_FALSE(manager.star_take(QString::fromLatin1(take), shot, &error));
        // The old star has to survive a refusal; clearing it before checking the new take would
        // leave the shot without one.
        EXPECT_EQ(project.take_starred("a2"), 1);
        EXPECT_EQ(project.take_starred("b1"), 1);
    }
    EXPECT_TRUE(cap.contains("Error starring take: Take nope is not a base image of shot"));
    // A shot that has no starred base image, here one that does not exist, gives an empty
    // optional.
    EXPECT_FALSE(manager.get_starred_base_image(999));

    // From here on another instance holds the project, so even a valid base image must not be
    // starred.
    details_testing::lock_by_other_instance(project.path());
    EXPECT_FALSE(manager.star_take(QStringLiteral("a3"), a, &error));
    EXPECT_EQ(project.take_starred("a3"), 0);
}

TEST(ShotDetailsManager, ListsShotsInOrderWithNeighbours)
{
    Project project;
    ShotDetailsManager manager(project.path());
    EXPECT_TRUE(manager.get_all_shots_in_order().isEmpty());
    EXPECT_EQ(manager.get_shot_navigation_info(QStringLiteral("x")),
              std::make_pair(std::optional<QString>(), std::optional<QString>()));
    // Added out of order, so the expected A, B, C can only come from sorting by order number.
    project.add_shot(QStringLiteral("C"), 3);
    project.add_shot(QStringLiteral("A"), 1);
    project.add_shot(QStringLiteral("B"), 2);
    EXPECT_EQ(manager.get_all_shots_in_order(), QStringList({"A", "B", "C"}));
    using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
    // The pair is previous and next; the first and the last shot have an empty side.
    EXPECT_EQ(manager.get_shot_navigation_info("A"), Pair(std::nullopt, QStringLiteral("B")));
    EXPECT_EQ(manager.get_shot_navigation_info("B"), Pair(QStringLiteral("A"), QStringLiteral("C")));
    EXPECT_EQ(manager.get_shot_navigation_info("C"), Pair(QStringLiteral("B"), std::nullopt));
    // Names are compared with their case, so "b" finds nothing and gets no neighbours at all.
    EXPECT_EQ(manager.get_shot_navigation_info("b"), Pair(std::nullopt, std::nullopt));
}
