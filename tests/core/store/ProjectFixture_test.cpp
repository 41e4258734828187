/*
 * Checks the shared project fixture itself, since other tests rest on the rows and files it
 * creates. One project uses the default options and is read back through SQL, the file system and
 * the name mapping; a second turns parts off and supplies its own shot.
 */
#include "core/store/ShotNameMapping.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::scalar;

TEST(ProjectFixture, BuildsARealProjectWithShotsTakesAndMapping)
{
    testing_support::TempProject dir;
    const std::vector<qint64> ids = testing_support::make_project(dir, 3);
    // Asserted, because the SQL texts and media paths below assume these exact ids.
    ASSERT_EQ(ids, (std::vector<qint64>{1, 2, 3}));
    const QString db = dir.file("data/shots.db");
    EXPECT_EQ(scalar(db, "SELECT group_concat(shot_name || '/' || section || '/' || order_number, ',') FROM shots"),
              "Shot 1/Intro/1,Shot 2/Intro/2,Shot 3/Main/3");
    // Three takes for each of the three shots, of which one per shot is starred.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM takes"), "9");
    EXPECT_EQ(scalar(db, "SELECT group_concat(shot_id) FROM takes WHERE starred = 1"), "1,2,3");
    EXPECT_TRUE(QFileInfo(dir.file("media/2/video_01.mp4")).isFile());
    EXPECT_TRUE(QFileInfo(dir.file("logs/project_log.log")).isFile());
    EXPECT_EQ(core::ShotNameMapping(dir.path()).get_shot_name(3), "Shot 3");

    testing_support::TempProject bare;
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    options.with_mapping = false;
    testing_support::make_project(bare, {{"Only", "S", 5}}, options);
    // The given order number 5 is kept, although this is the first and only shot.
    EXPECT_EQ(scalar(bare.file("data/shots.db"), "SELECT order_number FROM shots"), "5");
    EXPECT_EQ(scalar(bare.file("data/shots.db"), "SELECT COUNT(*) FROM takes"), "0");
    EXPECT_FALSE(bare.exists("data/shot_name_mapping.json"));
}
