/*
 * Checks how a media path becomes a display title made of a name, a hyphen and the file name. Each
 * test builds temporary project folders, asks for titles with a project folder and a path, and
 * compares both the title and the console output. An all-digit folder after media is looked up in
 * the shots table, while other folders supply their own name, so the tests also pin which paths
 * may touch the database.
 */
#include "core/base/console.h"
#include "core/store/media_titles.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(MediaTitles, NamesTheShotAssetOrFileByTheComponentsAfterMedia)
{
    testing_support::TempProject dir;
    QList<testing_support::FixtureShot> shots;
    for (int i = 1; i <= 12; ++i) {
        // Ids follow insertion order, so shot 12 is Opening and shot 7 gets a null name. A row
        // without a name must give an empty title part, not the Shot 7 fallback.
        shots.append({i == 12 ? QString("Opening") : i == 7 ? QString() : QString("S%1").arg(i), "", 0});
    }
    testing_support::make_project(dir, shots);
    const QString p = dir.path();
    // Digits are looked up as a number but echoed as written: 007 finds shot 7, while 0013 finds
    // no row and becomes Shot 0013. The first component spelled exactly media decides, so the D:
    // path yields projects although media/12 follows later.
    const struct
    {
        QString path;
        QString title;
    } cases[] = {
        {"C:/projects/demo/media/12/base_01.png", "Opening - base_01.png"},
        {p + "/media/12/base_01.png", "Opening - base_01.png"},
        {"media/13/base_01.png", "Shot 13 - base_01.png"},
        {"media/007/video_01.mp4", " - video_01.mp4"},
        {"media/0013/x.png", "Shot 0013 - x.png"},
        {"D:/media/projects/demo/media/12/x.png", "projects - x.png"},
        {"media/characters/Alice/alice.png", "Alice - alice.png"},
        {"media/characters/Alice/poses/a.png", "Alice - a.png"},
        {"media/characters/alice.png", "alice.png - alice.png"},
        {"media/characters", "characters"},
        {"media/NEW_SHOT/base_01.png", "NEW_SHOT - base_01.png"},
        {"Media/12/x.png", "x.png"},
        {"/tmp/elsewhere/x.png", "x.png"},
        {"media/12", "Opening - 12"},
        {"media", "media"},
        {"media/12/", "Opening - 12"},
    };
    core::ConsoleCapture cap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(core::get_shot_name_from_file_path(p, c.path), c.title);
    }
    // A shot id without a row, such as 13, is an ordinary answer and must print nothing.
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST(MediaTitles, FallsBackToTheShotTitleWhenTheDatabaseCannotAnswer)
{
    testing_support::TempProject none;
    core::ConsoleCapture cap;
    EXPECT_EQ(core::get_shot_name_from_file_path(none.path(), "media/12/x.png"), "Shot 12 - x.png");
    EXPECT_TRUE(cap.lines().isEmpty());
    // Asking for a title must not create an empty database as a side effect.
    EXPECT_FALSE(none.exists("data/shots.db"));

    testing_support::TempProject no_table;
    {
        no_table.mkdir("data");
        auto db = core::open_database(no_table.file("data/shots.db"), core::DbOpen::CreateIfMissing);
        db->exec("CREATE TABLE other (v TEXT)");
    }
    EXPECT_EQ(core::get_shot_name_from_file_path(no_table.path(), "media/12/x.png"), "Shot 12 - x.png");
    EXPECT_EQ(cap.lines().filter("Error getting shot_name for shot_id 12: ").size(), 1);

    // Twenty digits do not fit a signed 64-bit integer, so the lookup fails, yet the title must
    // still repeat the digits unchanged.
    EXPECT_EQ(core::get_shot_name_from_file_path(no_table.path(), "media/99999999999999999999/x.png"),
              "Shot 99999999999999999999 - x.png");
    EXPECT_TRUE(cap.contains("Error getting shot_name for shot_id 99999999999999999999: "));
}

TEST(MediaTitles, WithoutAProjectFolderAShotFolderFailsItsLookupInsteadOfReadingTheWorkingFolder)
{
    // A project with shot 12 lies in the working folder; an empty project folder must not reach it.
    testing_support::TempProject dir;
    QList<testing_support::FixtureShot> shots;
    for (int i = 1; i <= 12; ++i) {
        shots.append({QString("S%1").arg(i), "", 0});
    }
    testing_support::make_project(dir, shots);
    const QString previous = QDir::currentPath();
    // From here a relative data/shots.db resolves to a real project, so a lookup that used it
    // would return S12 instead of Shot 12.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    core::ConsoleCapture cap;
    const QString digit_title = core::get_shot_name_from_file_path(QString(), "media/12/x.png");
    const QString asset_title = core::get_shot_name_from_file_path(QString(), "media/characters/Alice/a.png");
    const QString older_title = core::get_shot_name_from_file_path(QString(), "media/NEW_SHOT/a.png");
    // The working folder belongs to the whole process, so it is restored before any check and
    // before the temporary folder goes away.
    QDir::setCurrent(previous);

    EXPECT_EQ(digit_title, "Shot 12 - x.png");
    EXPECT_EQ(cap.lines().filter("Error getting shot_name for shot_id 12: ").size(), 1);
    // Titles that need no database stay as they are, without a message.
    EXPECT_EQ(asset_title, "Alice - a.png");
    EXPECT_EQ(older_title, "NEW_SHOT - a.png");
    EXPECT_EQ(cap.lines().size(), 1);
}
