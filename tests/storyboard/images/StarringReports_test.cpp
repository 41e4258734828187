/*
 * Builds small temporary projects with known stars and checks what the starred-image backend
 * reports, repairs and prepares for a batch from them. The tests on a filled project each
 * construct their own ReportProject, so the one that writes stars cannot affect the counts of
 * another. Results are read by index, after an ASSERT on their size, and compared with the ids the
 * fixture kept. The last but one test covers the two extremes, a project without shots and one
 * that cannot be read.
 */
#include "core/base/console.h"
#include "storyboard/images/starred_image_backend.h"
#include "tests/storyboard/images/images_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using images_testing::add_base_image;
using images_testing::exec_sql;
using images_testing::text_of;
using testing_support::TempProject;

namespace
{

// Shot 1 starred; shot 2 two starred; shot 3 none starred; shot 4 only videos; shots 3 and 4
// share a name.
struct ReportProject
{
    TempProject project;
    // In the order the shots were made, so ids[0] is the shot called 1 above and ids[3] the one
    // with only a video.
    std::vector<qint64> ids;

    ReportProject()
    {
        testing_support::ProjectFixtureOptions options;
        options.with_takes = false;
        ids =
            testing_support::make_project(project, {{"One", "A"}, {"Two", "A"}, {"Same", "B"}, {"Same", "B"}}, options);
        add_base_image(project, ids[0], "t1", "base_01.png", 1);
        add_base_image(project, ids[1], "t2a", "base_01.png", 1);
        add_base_image(project, ids[1], "t2b", "base_02.png", 1);
        // t3b goes in before t3a, so insertion order and take id order disagree and the repair
        // test can tell which one decides.
        add_base_image(project, ids[2], "t3b", "base_02.png", 0);
        add_base_image(project, ids[2], "t3a", "base_01.png", 0);
        // The video is starred on purpose: a query that forgot to filter on take_type would count
        // 4 stars instead of 3 and find a star in shot 4.
        exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                                         "('v4', %1, 'final_video', 'media/%1/video_01.mp4', 1)")
                              .arg(ids[3]));
    }
};

} // namespace

TEST(StarringReports, SummarisesEachShotInStoryboardOrder)
{
    ReportProject p;
    const auto summary = storyboard::get_shot_starring_summary(p.project.path());
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[0].shot_id, p.ids[0]);
    EXPECT_EQ(summary[0].starred_image_path, QStringLiteral("media/%1/base_01.png").arg(p.ids[0]));
    EXPECT_EQ(summary[1].starred_count, 2);
    // Several starred paths come back joined by commas in one string, so two stars split into two
    // parts.
    EXPECT_EQ(summary[1].starred_image_path.split(QLatin1Char(',')).size(), 2);
    EXPECT_EQ(summary[2].total_base_images, 2);
    EXPECT_FALSE(summary[2].has_starred);
    // Null, not merely empty: isNull() is false for an empty string that was set.
    EXPECT_TRUE(summary[2].starred_image_path.isNull());
    // Two shots of one name stay two records.
    EXPECT_EQ(summary[3].shot_name, QStringLiteral("Same"));
    EXPECT_EQ(summary[3].total_base_images, 0);
}

TEST(StarringReports, CountsPerShotAndFindsBrokenAndMissingStars)
{
    ReportProject p;
    const auto stats = storyboard::get_starring_statistics(p.project.path());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->total_shots, 4);
    EXPECT_EQ(stats->shots_with_starred, 2);
    // Only shot 3 counts here. Shot 4 has no base image, so it is in neither group and 2 + 1 stays
    // below the total of 4.
    EXPECT_EQ(stats->shots_without_starred, 1);
    EXPECT_EQ(stats->total_base_images, 5);
    EXPECT_EQ(stats->total_starred_images, 3);
    // The share is of shots, 2 of 4; by images it would be 3 of 5, or 60.
    EXPECT_DOUBLE_EQ(stats->percentage_starred, 50.0);

    const auto issues = storyboard::validate_starred_images_integrity(p.project.path());
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].shot_id, p.ids[1]);
    EXPECT_EQ(issues[0].issue, QStringLiteral("Multiple starred images (2)"));
    EXPECT_EQ(issues[0].severity, QStringLiteral("ERROR"));
    EXPECT_EQ(issues[1].shot_id, p.ids[2]);
    EXPECT_EQ(issues[1].issue, QStringLiteral("No starred image (has base images but none are starred)"));
    EXPECT_EQ(issues[1].severity, QStringLiteral("WARNING"));
}

TEST(StarringReports, TheRepairStarsTheFirstTakeIdOfEachShotWithoutStarOnce)
{
    ReportProject p;
    const auto repaired = storyboard::auto_star_first_image_for_shots_without_starred(p.project.path());
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].shot_id, p.ids[2]);
    EXPECT_EQ(repaired[0].starred_take_id, QStringLiteral("t3a"));
    // Reads the table itself, since the returned list alone would not prove that the star was
    // stored.
    EXPECT_EQ(text_of(p.project, "SELECT take_id FROM takes WHERE starred = 1 AND take_type = 'base_image' AND "
                                 "shot_id = " +
                                     QString::number(p.ids[2])),
              QStringLiteral("t3a"));
    // A second run finds nothing to do, because shot 3 now has its star and shot 4 has no base
    // image to star.
    EXPECT_TRUE(storyboard::auto_star_first_image_for_shots_without_starred(p.project.path()).empty());
}

TEST(StarringReports, AProjectWithoutShotsGivesZerosAndAnUnreadableOneTheDefaults)
{
    TempProject empty;
    testing_support::make_project(empty, 0);
    const auto stats = storyboard::get_starring_statistics(empty.path());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->total_shots, 0);
    // With no shots the division would be 0 by 0, and a NaN would fail this comparison.
    EXPECT_EQ(stats->percentage_starred, 0.0);
    EXPECT_TRUE(storyboard::validate_starred_images_integrity(empty.path()).empty());

    TempProject broken;
    broken.make_layout();
    // Must exist before the calls below, whose error messages are looked up in it at the end.
    core::ConsoleCapture cap;
    EXPECT_TRUE(storyboard::get_shot_starring_summary(broken.path()).empty());
    EXPECT_FALSE(storyboard::get_starring_statistics(broken.path()));
    const auto issues = storyboard::validate_starred_images_integrity(broken.path());
    // A failed validation yields one SYSTEM entry, as an empty list would look the same as a
    // project without issues.
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].shot_name, QStringLiteral("SYSTEM"));
    EXPECT_TRUE(issues[0].issue.startsWith(QStringLiteral("Validation error: ")));
    EXPECT_TRUE(storyboard::auto_star_first_image_for_shots_without_starred(broken.path()).empty());
    for (const char* line : {"Error getting starring summary: ", "Error getting starring statistics: ",
                             "Error validating starred images: ", "Error auto-starring images: "}) {
        EXPECT_TRUE(cap.contains(QString::fromLatin1(line))) << line;
    }
}

TEST(StarringReports, TheBatchListIsReadyWhereAnImageFileExists)
{
    ReportProject p;
    // Only the file goes; the row stays starred, so readiness has to depend on the disk as well as
    // the database.
    QFile::remove(p.project.file(QStringLiteral("media/%1/base_01.png").arg(p.ids[0])));
    const auto items = storyboard::prepare_batch_processing_with_starred_images(
        p.project.path(),
        {QStringLiteral("Two"), QStringLiteral("One"), QStringLiteral("Nobody"), QStringLiteral("Two")});
    // One item per requested name, in the order asked: the repeated "Two" is kept twice and the
    // unknown "Nobody" still gets an entry.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].ready_for_processing);
    EXPECT_EQ(items[0].status, QStringLiteral("Ready - has starred image"));
    EXPECT_FALSE(items[1].ready_for_processing); // its starred file is gone
    EXPECT_TRUE(items[1].starred_image_path.isNull());
    EXPECT_EQ(items[2].status, QStringLiteral("No starred image available"));
    EXPECT_TRUE(items[3].ready_for_processing);
}
