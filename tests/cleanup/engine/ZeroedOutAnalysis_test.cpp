/*
 * Runs the zeroed-out take analysis on small projects with a real database and real files, and
 * checks which takes it calls removable. Each test adds shots, take rows and files of chosen
 * sizes, calls analyze_zeroed_out_takes(), and compares take ids, paths and log lines. A take's
 * file can be filled, empty or absent, and the tests turn on keeping these three states apart:
 * empty files are the zeroed-out ones, while absent ones matter for the orphaned workflow images.
 * Rows and files must be in place before the call, as the record describes the project at that
 * moment.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "core/base/database.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "tests/cleanup/cleanup_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using cleanup::TakeRecord;
using cleanup::ZeroedOutAnalysis;
using cleanup::ZeroedOutTakesManager;
using cleanup_testing::NO_FILE;
using cleanup_testing::Project;
using cleanup_testing::without_takes;

namespace
{

// A take row with its file of `bytes` bytes (NO_FILE: no file) at media/<shot>/<name>.
void take(const Project& project, qint64 shot, const QString& id, const char* type, const QString& name, int bytes)
{
    project.add_take_with_file(shot, id, type, name, bytes);
}

// Keeps the order of the records, so comparing the result with a list checks the order of the
// analysis as well as its content.
QStringList ids_of(const std::vector<TakeRecord>& takes)
{
    QStringList ids;
    for (const TakeRecord& take : takes) {
        ids << take.take_id;
    }
    return ids;
}

} // namespace

TEST(ZeroedOutAnalysis, EmptyTablesAndTakesWithoutShotsGiveAnEmptyRecord)
{
    Project project(0);
    // The row points to shot 999, which does not exist. The log counts it as a row of the
    // database, but total_takes covers takes that belong to a shot and stays 0.
    project.add_take(QStringLiteral("ghost"), 999, QStringLiteral("base_image"),
                     QStringLiteral("media/999/base_01.png"));
    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.total_takes, 0);
    EXPECT_TRUE(result.zeroed_out_takes.empty());
    EXPECT_TRUE(result.removable_zeroed_takes.empty());
    EXPECT_TRUE(result.orphaned_video_pngs.empty());
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Database connection validated. Total takes in database: 1")));
    EXPECT_TRUE(project.logged(QStringLiteral("INFO -   - Unique shots processed: 0")));
}

TEST(ZeroedOutAnalysis, NewShotsWithPlaceholdersKeepTheirOnlyTakes)
{
    Project project(2);
    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    // Each new shot comes with three empty placeholder takes, one of each type, hence 6 for two
    // shots and 2 in each list by type.
    EXPECT_EQ(result.total_takes, 6);
    EXPECT_EQ(result.zeroed_out_takes.size(), 6u);
    EXPECT_EQ(result.zeroed_out_by_type.base_image.size(), 2u);
    EXPECT_EQ(result.zeroed_out_by_type.final_video.size(), 2u);
    EXPECT_EQ(result.zeroed_out_by_type.video_workflow.size(), 2u);
    // Being zeroed out does not make a take removable: a shot keeps one base image and one video
    // pair even when they are empty.
    EXPECT_TRUE(result.removable_zeroed_takes.empty());
    const TakeRecord& first = result.zeroed_out_takes.front();
    EXPECT_EQ(first.shot_name, QStringLiteral("Shot 1"));
    EXPECT_EQ(first.take_type, QStringLiteral("base_image"));
    EXPECT_EQ(first.file_path,
              QDir::toNativeSeparators(project.file(QStringLiteral("media/%1/base_01.png").arg(project.id(0)))));
    EXPECT_TRUE(first.exists);
    EXPECT_TRUE(first.is_zeroed_out);
    // The lists by type repeat the entries of the full list, so the first base image must equal
    // the first take in all that the record comparison covers.
    EXPECT_EQ(result.zeroed_out_by_type.base_image.front(), first);
    EXPECT_TRUE(
        project.logged(QStringLiteral("INFO - Shot Shot 1 (%1) base_image: 0 valid, 1 total - keeping all (only 1 "
                                      "base image)")
                           .arg(project.id(0))));
    EXPECT_TRUE(project.logged(
        QStringLiteral("INFO - Shot Shot 2 (%1): Found 1 zeroed-out video pair, keeping it").arg(project.id(1))));
}

TEST(ZeroedOutAnalysis, TakePathsStoredWithBackslashesNameTheirFiles)
{
    Project project(1);
    // The C++ literal '\\' reaches SQLite as one backslash, which has no special meaning in an SQL
    // string. "media/1/base_01.png" would become "media\1\base_01.png". Where '/' is the
    // separator, such a path names no file until the analysis converts it, and exists would be
    // false.
    project.db().exec("UPDATE takes SET file_path = REPLACE(file_path, '/', '\\')");
    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    ASSERT_EQ(result.zeroed_out_takes.size(), 3u);
    for (const TakeRecord& take : result.zeroed_out_takes) {
        SCOPED_TRACE(take.file_path.toStdString());
        EXPECT_TRUE(take.exists);
        EXPECT_TRUE(take.is_zeroed_out);
        EXPECT_TRUE(take.file_path.startsWith(
            QDir::toNativeSeparators(project.file(QStringLiteral("media/%1/").arg(project.id(0))))));
    }
    EXPECT_EQ(result.zeroed_out_by_type.base_image.front().file_path,
              QDir::toNativeSeparators(project.file(QStringLiteral("media/%1/base_01.png").arg(project.id(0)))));
}

TEST(ZeroedOutAnalysis, BaseImageRuleKeepsOneImagePerShot)
{
    Project project(3, without_takes());
    const qint64 a = project.id(0);
    const qint64 b = project.id(1);
    const qint64 c = project.id(2);
    // One filled image makes the empty ones needless: a2 and a3 are both removable and a1 stays.
    take(project, a, QStringLiteral("a1"), "base_image", QStringLiteral("base_01.png"), 10);
    take(project, a, QStringLiteral("a2"), "base_image", QStringLiteral("base_02.png"), 0);
    take(project, a, QStringLiteral("a3"), "base_image", QStringLiteral("base_03.png"), 0);
    // Without a filled image one empty one has to stay. The first, b1, is kept, and b2 and b3 are
    // removable.
    take(project, b, QStringLiteral("b1"), "base_image", QStringLiteral("base_01.png"), 0);
    take(project, b, QStringLiteral("b2"), "base_image", QStringLiteral("base_02.png"), 0);
    take(project, b, QStringLiteral("b3"), "base_image", QStringLiteral("base_03.png"), 0);
    take(project, c, QStringLiteral("c1"), "base_image", QStringLiteral("base_01.png"), 0);
    // An absent file is neither valid nor zeroed out. The shot has 2 images in total but just one
    // zeroed-out one, c1, and that is kept.
    take(project, c, QStringLiteral("c2"), "base_image", QStringLiteral("base_02.png"), NO_FILE);

    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    EXPECT_EQ(ids_of(result.removable_zeroed_takes),
              (QStringList{QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("b2"), QStringLiteral("b3")}));
    EXPECT_TRUE(
        project.logged(QStringLiteral("Shot Shot 1 (%1) base_image: 1 valid, 2 zeroed-out - removing 2 zeroed-out "
                                      "base images (keeping all valid)")
                           .arg(a)));
    EXPECT_TRUE(project.logged(QStringLiteral("Shot Shot 2 (%1) base_image: 0 valid, 3 zeroed-out - removing 2 extra "
                                              "zeroed-out base images (keeping only 1)")
                                   .arg(b)));
    EXPECT_TRUE(project.logged(
        QStringLiteral("Shot Shot 3 (%1) base_image: 0 valid, 2 total - keeping all (only 1 base image)").arg(c)));
}

TEST(ZeroedOutAnalysis, VideoPairsBeyondTheFirstZeroedOutPairAreRemovable)
{
    Project project(5, without_takes());
    const qint64 three = project.id(0);
    // Three complete empty pairs. The first stays and the other two are listed pair by pair, video
    // before workflow: a_f2, a_w2, a_f3, a_w3.
    for (int n = 1; n <= 3; ++n) {
        take(project, three, QStringLiteral("a_f%1").arg(n), "final_video", QStringLiteral("video_0%1.mp4").arg(n), 0);
        take(project, three, QStringLiteral("a_w%1").arg(n), "video_workflow", QStringLiteral("video_0%1.png").arg(n),
             0);
    }
    const qint64 valid_pair = project.id(1);
    // Pair 1 is filled and does not count as zeroed out. Pair 2 is then the first and only empty
    // pair, so it is kept despite the valid one.
    take(project, valid_pair, QStringLiteral("b_f1"), "final_video", QStringLiteral("video_01.mp4"), 9);
    take(project, valid_pair, QStringLiteral("b_f2"), "final_video", QStringLiteral("video_02.mp4"), 0);
    take(project, valid_pair, QStringLiteral("b_w1"), "video_workflow", QStringLiteral("video_01.png"), 9);
    take(project, valid_pair, QStringLiteral("b_w2"), "video_workflow", QStringLiteral("video_02.png"), 0);
    const qint64 filled_workflow = project.id(2);
    // Both halves must be empty to make a zeroed-out pair. The 7 bytes of the workflow image
    // prevent that, yet the two numbers match, so neither half is reported as orphaned.
    take(project, filled_workflow, QStringLiteral("c_f1"), "final_video", QStringLiteral("video_01.mp4"), 0);
    take(project, filled_workflow, QStringLiteral("c_w1"), "video_workflow", QStringLiteral("video_01.png"), 7);
    const qint64 lonely = project.id(3);
    // Numbers 5 and 6 find no partner. Both files are named in a warning but are not removable,
    // although they are empty.
    take(project, lonely, QStringLiteral("d_f5"), "final_video", QStringLiteral("video_05.mp4"), 0);
    take(project, lonely, QStringLiteral("d_w6"), "video_workflow", QStringLiteral("video_06.png"), 0);
    // Two final videos of number 1: the one with the larger take id is paired, in the first one's place.
    const qint64 twice = project.id(4);
    // Pairs follow the order of the final videos, not their numbers. e_f0 with number 2 comes
    // first, so its pair with e_w2 is the one kept. "video_001" reads as number 1 like "video_01",
    // so e_fb takes the place of e_fa and its pair with e_w1 is removable. e_fa is in no pair and
    // is not listed.
    take(project, twice, QStringLiteral("e_f0"), "final_video", QStringLiteral("video_02.mp4"), 0);
    take(project, twice, QStringLiteral("e_fa"), "final_video", QStringLiteral("video_01.mp4"), 0);
    take(project, twice, QStringLiteral("e_fb"), "final_video", QStringLiteral("video_001.mp4"), 0);
    take(project, twice, QStringLiteral("e_w1"), "video_workflow", QStringLiteral("video_01.png"), 0);
    take(project, twice, QStringLiteral("e_w2"), "video_workflow", QStringLiteral("video_02.png"), 0);

    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    EXPECT_EQ(ids_of(result.removable_zeroed_takes),
              (QStringList{QStringLiteral("a_f2"), QStringLiteral("a_w2"), QStringLiteral("a_f3"),
                           QStringLiteral("a_w3"), QStringLiteral("e_fb"), QStringLiteral("e_w1")}));
    // Takes of one shot stay together, and the shots come in their own order.
    EXPECT_EQ(result.removable_zeroed_takes.front().shot_id, three);
    EXPECT_EQ(result.removable_zeroed_takes.back().shot_id, twice);
    EXPECT_TRUE(
        project.logged(QStringLiteral("Shot Shot 1 (%1): Found 3 zeroed-out video pairs, removing 2 pairs (keeping "
                                      "only 1)")
                           .arg(three)));
    EXPECT_TRUE(
        project.logged(QStringLiteral("Shot Shot 2 (%1): Found 1 zeroed-out video pair, keeping it").arg(valid_pair)));
    EXPECT_TRUE(project.logged(
        QStringLiteral("Shot Shot 3 (%1): No complete zeroed-out video pairs found").arg(filled_workflow)));
    // Same shot as the line above: having no complete empty pair is not the same as having a file
    // without partner.
    EXPECT_FALSE(project.logged(QStringLiteral("Shot Shot 3 (%1) has orphaned video files:").arg(filled_workflow)));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING - Shot Shot 4 (%1) has orphaned video files:").arg(lonely)));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING -   - Orphaned final_video: ") +
                               project.file(QStringLiteral("media/%1/video_05.mp4").arg(lonely))));
    EXPECT_TRUE(project.logged(QStringLiteral("WARNING -   - Orphaned video_workflow: ") +
                               project.file(QStringLiteral("media/%1/video_06.png").arg(lonely))));
}

TEST(ZeroedOutAnalysis, ListsTheWorkflowImageOfAMissingVideoButNotOfAnEmptyOne)
{
    Project project(3, without_takes());
    const qint64 missing = project.id(0);
    take(project, missing, QStringLiteral("m_final"), "final_video", QStringLiteral("video_01.mp4"), NO_FILE);
    take(project, missing, QStringLiteral("m_flow"), "video_workflow", QStringLiteral("video_01.png"), 0);
    // Replaces the empty file made by take() with a real image, so the workflow image is filled
    // while its video is absent. That is the combination that gets listed.
    project.write_png(QStringLiteral("media/%1/video_01.png").arg(missing));
    const qint64 empty = project.id(1);
    take(project, empty, QStringLiteral("e_final"), "final_video", QStringLiteral("video_01.mp4"), 0);
    // The video file exists with 0 bytes, and the 12 bytes of the workflow image are not enough to
    // get it listed: the video has to be absent, although the reason text names both states.
    take(project, empty, QStringLiteral("e_flow"), "video_workflow", QStringLiteral("video_01.png"), 12);
    const qint64 placeholder = project.id(2);
    take(project, placeholder, QStringLiteral("p_final"), "final_video", QStringLiteral("video_01.mp4"), NO_FILE);
    // The video is absent here too, but the workflow image is an empty placeholder and is left
    // out.
    take(project, placeholder, QStringLiteral("p_flow"), "video_workflow", QStringLiteral("video_01.png"), 0);

    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    ASSERT_EQ(result.orphaned_video_pngs.size(), 1u);
    const cleanup::OrphanedVideoPng& png = result.orphaned_video_pngs.front();
    EXPECT_EQ(png.file_path, project.file(QStringLiteral("media/%1/video_01.png").arg(missing)));
    EXPECT_EQ(png.video_path, project.file(QStringLiteral("media/%1/video_01.mp4").arg(missing)));
    EXPECT_EQ(png.reason, QStringLiteral("Video file missing or zeroed-out"));
    EXPECT_EQ(png.shot_name, QStringLiteral("Shot 1"));
    // The shot id is held as text in this record, unlike the numeric shot_id of a take.
    EXPECT_EQ(png.shot_id, QString::number(missing));
    // The take id is that of the missing video, not that of the workflow image whose file is
    // listed.
    EXPECT_EQ(png.take_id, QStringLiteral("m_final"));
    EXPECT_EQ(png.file_size, project.size(QStringLiteral("media/%1/video_01.png").arg(missing)));
    EXPECT_TRUE(png.is_valid);
    // The empty video is a zeroed-out take all the same; its filled workflow image is not listed.
    EXPECT_EQ(ids_of(result.zeroed_out_by_type.final_video), QStringList{QStringLiteral("e_final")});
    EXPECT_TRUE(project.logged(QStringLiteral("INFO - Found orphaned video thumbnail: ") + png.file_path +
                               QStringLiteral(" (reason: Video file missing or zeroed-out)")));
}

TEST(ZeroedOutAnalysis, VideoNumbersComeFromThePathInsideTheProject)
{
    // A project folder named "video_7" once made every video of the project number 7.
    testing_support::TempProject outer;
    // The project is built by hand because its folder needs this name. Were numbers read from the
    // full path, all four files would match "video_7" first, and the pairs 1 and 2 could not be
    // told apart.
    const QString root = outer.file(QStringLiteral("video_7"));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(core::create_project_structure(root));
    ASSERT_TRUE(core::init_project_db(root));
    // OPEN_READWRITE does not create a database, so init_project_db() has to run first.
    SQLite::Database db(core::project_db_path(root).toStdString(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO shots (shot_id, order_number, shot_name) VALUES (1, 1, 'One')");
    db.exec("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
            "('f1', 1, 'final_video', 'media/1/video_01.mp4'), ('w1', 1, 'video_workflow', 'media/1/video_01.png'), "
            "('f2', 1, 'final_video', 'media/1/video_02.mp4'), ('w2', 1, 'video_workflow', 'media/1/video_02.png')");
    QDir().mkpath(root + QStringLiteral("/media/1"));
    for (const char* name : {"video_01.mp4", "video_01.png", "video_02.mp4", "video_02.png"}) {
        // Opening for writing creates the file with 0 bytes, and the destructor closes it at the
        // end of each round. All four files are thus empty and form two zeroed-out pairs.
        QFile file(root + QStringLiteral("/media/1/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const ZeroedOutAnalysis result = ZeroedOutTakesManager(root).analyze_zeroed_out_takes();
    // Pair 1 is kept and pair 2 is removable, which requires the numbers 1 and 2 to be read
    // correctly.
    EXPECT_EQ(ids_of(result.removable_zeroed_takes), (QStringList{QStringLiteral("f2"), QStringLiteral("w2")}));
}

TEST(ZeroedOutAnalysis, RowsWithoutAPathOrOfAnUnknownKindAreSkippedWithAWarning)
{
    Project project(1, without_takes());
    const qint64 shot = project.id(0);
    // A shot without a name is no reason to skip its takes: n1 is still analysed, and its
    // shot_name stays unset instead of becoming an empty text.
    const qint64 nameless = project.add_shot(std::nullopt);
    project.add_take(QStringLiteral("no_path"), shot, QStringLiteral("base_image"), std::nullopt);
    project.add_take(QStringLiteral("odd_kind"), shot, QStringLiteral("storyboard_sketch"),
                     QStringLiteral("media/1/x.png"));
    take(project, shot, QStringLiteral("b1"), "base_image", QStringLiteral("base_01.png"), 0);
    take(project, shot, QStringLiteral("b2"), "base_image", QStringLiteral("base_02.png"), 0);
    take(project, nameless, QStringLiteral("n1"), "base_image", QStringLiteral("base_01.png"), 0);

    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    ASSERT_FALSE(result.error.has_value());
    // no_path, odd_kind, b1, b2 and n1. Skipped rows count towards the total but do not reach the
    // list of zeroed-out takes.
    EXPECT_EQ(result.total_takes, 5);
    // The skipped rows do not disturb the base image rule: b1 stays for the first shot, and n1 is
    // the only image of the other one.
    EXPECT_EQ(ids_of(result.removable_zeroed_takes), QStringList{QStringLiteral("b2")});
    EXPECT_EQ(ids_of(result.zeroed_out_takes),
              (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("n1")}));
    EXPECT_FALSE(result.zeroed_out_takes.back().shot_name.has_value());
    EXPECT_TRUE(
        project.logged(QStringLiteral("WARNING - Skipping take no_path of shot %1: it has no file path").arg(shot)));
    EXPECT_TRUE(project.logged(
        QStringLiteral("WARNING - Skipping take odd_kind of shot %1: unknown take type 'storyboard_sketch'")
            .arg(shot)));
}

TEST(ZeroedOutAnalysis, AMissingDatabaseFailsWithoutCreatingOne)
{
    Project project(1);
    // The project folder and its log remain, so the manager can still be constructed and the
    // failure shows up in the analysis itself.
    QFile::remove(project.file(QStringLiteral("data/shots.db")));
    const ZeroedOutAnalysis result = ZeroedOutTakesManager(project.path()).analyze_zeroed_out_takes();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Error analyzing zeroed-out takes: ")));
    // The same text is given twice, as the error of the whole run and as the one entry of the
    // list, and is logged as well.
    EXPECT_EQ(result.errors, QStringList{*result.error});
    EXPECT_EQ(result.total_takes, 0);
    // SQLite creates a missing file when asked to open with the create flag. An empty database
    // left here would hide the loss from the next run.
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
    EXPECT_TRUE(project.logged(QStringLiteral("ERROR - ") + *result.error));
}
