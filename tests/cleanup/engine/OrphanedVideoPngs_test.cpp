/*
 * Tests for the scan that finds a shot's filled workflow images, such as video_02.png, whose video
 * file is gone. Each test lays out its own Project on disk, runs ZeroedOutTakesManager over its
 * path and compares the returned OrphanedPngAnalysis, and in places the log, with what was laid
 * out. Two results are kept apart: total_scanned counts the matching images looked at, while
 * orphaned_video_pngs holds the ones reported.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using cleanup::OrphanedPngAnalysis;
using cleanup::OrphanedVideoPng;
using cleanup::ZeroedOutTakesManager;
using cleanup_testing::Project;

namespace
{

// Paths are made relative to the project and sorted, so an expectation can name them as they were
// written and does not depend on the order in which the scan walks the folders.
QStringList reported(const OrphanedPngAnalysis& result, const Project& project)
{
    QStringList paths;
    for (const OrphanedVideoPng& png : result.orphaned_video_pngs) {
        paths << QDir(project.path()).relativeFilePath(png.file_path);
    }
    paths.sort();
    return paths;
}

} // namespace

TEST(OrphanedVideoPngAnalysis, FindsFilledWorkflowImagesOfExistingShotsWithoutTheirVideo)
{
    Project project(1); // media/<id>/ with empty base_01.png, video_01.mp4 and video_01.png
    const QString shot = QString::number(project.id(0));
    const QString folder = QStringLiteral("media/") + shot;
    project.write_png(folder + QStringLiteral("/video_02.png"));   // reported
    project.write(folder + QStringLiteral("/video_01.png"), 9);    // its empty video protects it
    project.write(folder + QStringLiteral("/sub/Video_3.PNG"), 4); // reported, in a subfolder of the shot
    project.write(folder + QStringLiteral("/video_04.png"), 0);    // a placeholder: counted only
    project.write(QStringLiteral("media/999/video_01.png"), 5);    // no such shot
    project.write(QStringLiteral("media/0") + shot + QStringLiteral("/video_01.png"), 5); // "0<id>" is no shot key
    project.write(QStringLiteral("media/video_05.png"), 5);                               // no shot folder at all
    project.write(QStringLiteral("media/characters/Anna/video_01.png"), 5);
    project.write(QStringLiteral("media/Locations/video_01.png"), 5);
    project.write(QStringLiteral("media/characters_old/video_01.png"), 5); // counted, no shot
    // None of these four is counted: the name has to be video_, digits and .png from start to end,
    // though in any letter case, as Video_3.PNG above shows.
    for (const char* name : {"video_.png", "video_01_final.png", "old_video_01.png", "video_01.png.bak"}) {
        project.write(folder + QLatin1Char('/') + QLatin1String(name), 5);
    }

    const OrphanedPngAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_video_pngs();
    EXPECT_TRUE(result.errors.isEmpty());
    // Four matches lie in the shot's folder (video_01, video_02, video_04 and sub/Video_3) and one
    // each in media/999, the folder with the leading zero, media itself and media/characters_old,
    // which makes 8. The images under characters and Locations are left out of the count.
    EXPECT_EQ(result.total_scanned, 8);
    EXPECT_EQ(reported(result, project),
              (QStringList{folder + QStringLiteral("/sub/Video_3.PNG"), folder + QStringLiteral("/video_02.png")}));
    for (const OrphanedVideoPng& png : result.orphaned_video_pngs) {
        EXPECT_EQ(png.shot_id, shot);
        EXPECT_EQ(png.shot_name, QStringLiteral("Shot 1"));
        EXPECT_EQ(png.reason, QStringLiteral("Video file missing (no corresponding video)"));
        if (png.file_path.endsWith(QStringLiteral("video_02.png"))) {
            EXPECT_EQ(png.take_id, shot + QStringLiteral("_orphaned_video_png_video_02"));
            EXPECT_EQ(png.video_path, project.file(folder + QStringLiteral("/video_02.mp4")));
            EXPECT_TRUE(png.is_valid);
            EXPECT_EQ(png.file_size, project.size(folder + QStringLiteral("/video_02.png")));
        } else {
            // The missing video's path keeps the image's folder and letter case and changes just
            // the extension: sub/Video_3.PNG gives sub/Video_3.mp4.
            EXPECT_TRUE(png.video_path.endsWith(QStringLiteral("/sub/Video_3.mp4")));
            EXPECT_FALSE(png.is_valid); // four bytes are no PNG
        }
    }
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Found orphaned video PNG without video: ") +
                               project.file(folder + QStringLiteral("/video_02.png"))));
    EXPECT_TRUE(
        project.logged(QStringLiteral("INFO - Orphaned video PNG analysis complete: 2 found out of 8 scanned")));
}

TEST(OrphanedVideoPngAnalysis, WithoutMediaNothingIsRead)
{
    Project project(0);
    QDir(project.file(QStringLiteral("media"))).removeRecursively();
    // With the database gone as well, an attempt to open it would show up as an error, as in the
    // next test. The empty error list therefore shows that the missing media folder ends the run
    // first.
    QFile::remove(project.file(QStringLiteral("data/shots.db")));
    const OrphanedPngAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_video_pngs();
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(result.total_scanned, 0);
    EXPECT_TRUE(
        project.logged(QStringLiteral("INFO - Media path does not exist, skipping orphaned video PNG analysis")));
}

TEST(OrphanedVideoPngAnalysis, AMissingDatabaseEndsTheRunBeforeTheWalk)
{
    Project project(1);
    // This image would be counted if the walk began, so a count of 0 shows that it did not.
    project.write(QStringLiteral("media/%1/video_02.png").arg(project.id(0)), 5);
    QFile::remove(project.file(QStringLiteral("data/shots.db")));
    const OrphanedPngAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_video_pngs();
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.first().startsWith(QStringLiteral("Error analyzing orphaned video PNGs: ")));
    EXPECT_EQ(result.total_scanned, 0);
    // SQLite can create a missing file on opening; the analysis must not leave a new, empty
    // database in the project.
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
}

TEST(OrphanedVideoPngAnalysis, TheScanIntoACallersRecordAddsWithoutCounting)
{
    Project project(1);
    project.write(QStringLiteral("media/%1/video_02.png").arg(project.id(0)), 5);
    OrphanedPngAnalysis record;
    // One blank entry stands for what a caller's record already holds. The scan appends its one
    // find, giving 2, and the logged total counts both.
    record.orphaned_video_pngs.resize(1);
    ZeroedOutTakesManager(project.path()).scan_for_orphaned_video_pngs_without_db_entries(record);
    EXPECT_EQ(record.orphaned_video_pngs.size(), 2u);
    EXPECT_EQ(record.total_scanned, 0);
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Scanned media folders for orphaned video PNGs - found 2 total")));
}

// VIDEO_09.PNG beside VIDEO_09.MP4 has its video: the sibling is looked up whatever its letter case.
TEST(OrphanedVideoPngAnalysis, AVideoInAnotherLetterCaseKeepsItsImage)
{
    Project project(1, cleanup_testing::without_takes());
    const QString folder = QStringLiteral("media/%1/").arg(project.id(0));
    // Each pair has a number of its own, so no two rows share a file even where the file system
    // ignores letter case. The MOV row shows that a video of another type does not protect the
    // image.
    const struct
    {
        const char* png;
        const char* video; // nullptr: none
        bool reported;
    } cases[] = {
        {"VIDEO_09.PNG", "VIDEO_09.MP4", false}, {"video_08.png", "Video_08.Mp4", false},
        {"Video_07.PNG", "video_07.mp4", false}, {"VIDEO_06.PNG", nullptr, true},
        {"VIDEO_05.PNG", "VIDEO_05.MOV", true},
    };
    QStringList expected;
    for (const auto& c : cases) {
        project.write(folder + QLatin1String(c.png), 20);
        if (c.video) {
            // An empty video is enough: what protects the image is that the file exists.
            project.write(folder + QLatin1String(c.video), 0);
        }
        if (c.reported) {
            expected << folder + QLatin1String(c.png);
        }
    }
    const OrphanedPngAnalysis result = ZeroedOutTakesManager(project.path()).analyze_orphaned_video_pngs();
    EXPECT_TRUE(result.errors.isEmpty());
    // Images that have their video are counted too, so all five rows add to the total.
    EXPECT_EQ(result.total_scanned, qint64(std::size(cases)));
    expected.sort();
    EXPECT_EQ(reported(result, project), expected);
}
