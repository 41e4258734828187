/*
 * Runs two removals of one engine at the same time, on two threads, and checks that neither
 * disturbs the other. One analysis first supplies both work lists, the take ids and the PNG paths,
 * so the threads only remove. Afterwards the test compares both result records, the remaining rows
 * and files, and the form of each log line.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using cleanup::ZeroedOutTakesManager;
using cleanup_testing::NO_FILE;
using cleanup_testing::Project;
using cleanup_testing::without_takes;

// The clean-up page starts the take removal and the removal of orphaned video thumbnails together
// on its one engine: the take removal writes the database while the thumbnail removal reads it
// (each on its own connection), and both write the project log.
TEST(CleanupEngineConcurrency, TakeAndThumbnailRemovalsRunTogetherOnOneEngine)
{
    constexpr int SHOTS = 12;
    Project project(SHOTS, without_takes());
    // Each shot gets one item for either thread: the empty base_02.png is a removable take, and
    // video_01.png with 30 bytes is an orphaned image because its final video has a row but no
    // file.
    for (size_t i = 0; i < SHOTS; ++i) {
        const qint64 shot = project.id(i);
        const QString p = QStringLiteral("s%1_").arg(shot);
        project.add_take_with_file(shot, p + QStringLiteral("b1"), "base_image", QStringLiteral("base_01.png"), 10);
        project.add_take_with_file(shot, p + QStringLiteral("b2"), "base_image", QStringLiteral("base_02.png"), 0);
        project.add_take_with_file(shot, p + QStringLiteral("f1"), "final_video", QStringLiteral("video_01.mp4"),
                                   NO_FILE);
        project.add_take_with_file(shot, p + QStringLiteral("w1"), "video_workflow", QStringLiteral("video_01.png"),
                                   30);
    }
    const ZeroedOutTakesManager engine(project.path());
    const cleanup::ZeroedOutAnalysis analysis = engine.analyze_zeroed_out_takes();
    // Asserted, not just expected: with an empty list the removals would have nothing to do and
    // the threads would never meet.
    ASSERT_EQ(analysis.removable_zeroed_takes.size(), size_t(SHOTS));
    ASSERT_EQ(analysis.orphaned_video_pngs.size(), size_t(SHOTS));
    QStringList take_ids;
    for (const cleanup::TakeRecord& take : analysis.removable_zeroed_takes) {
        take_ids << take.take_id;
    }
    QStringList png_paths;
    for (const cleanup::OrphanedVideoPng& png : analysis.orphaned_video_pngs) {
        png_paths << png.file_path;
    }

    // Each record is written by one thread and read only after both joins, so the test needs no
    // lock of its own.
    cleanup::TakeRemoval takes;
    cleanup::PngRemoval pngs;
    std::thread png_worker([&] { pngs = engine.remove_orphaned_video_pngs(png_paths); });
    std::thread take_worker([&] { takes = engine.remove_zeroed_out_takes(take_ids); });
    png_worker.join();
    take_worker.join();

    EXPECT_EQ(takes.removed_count, SHOTS);
    EXPECT_TRUE(takes.database_removal_errors.isEmpty());
    EXPECT_EQ(pngs.removed_count, SHOTS);
    EXPECT_TRUE(pngs.removal_errors.isEmpty());
    // 12 shots with 4 rows each make 48; only the 12 rows of the empty base images go, which
    // leaves 36. Removing a PNG takes no row with it.
    EXPECT_EQ(project.take_count(), 3 * SHOTS); // the valid base images, the final videos and their workflow rows
    for (size_t i = 0; i < SHOTS; ++i) {
        EXPECT_TRUE(project.exists(QStringLiteral("media/%1/base_01.png").arg(project.id(i))));
        EXPECT_FALSE(project.exists(QStringLiteral("media/%1/base_02.png").arg(project.id(i))));
    }
    static const QRegularExpression whole(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - (ZeroedOutTakesManager|ThumbnailAnalyzer) - (INFO|WARNING|ERROR) - .+$)"));
    // A line torn by the other thread's output would break this pattern, which allows one complete
    // prefix and a message that is not empty.
    for (const QString& line : project.log_lines()) {
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    }
}
