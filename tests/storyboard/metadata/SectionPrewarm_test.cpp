/*
 * Checks which media files are picked for a section of the storyboard and how they are read into
 * the cache ahead of use. The lookup takes the shots of a section from the project's database and
 * lists the files in their media folders; the prewarming, started by a timer or called directly,
 * feeds that list to the background extractor. The tests therefore create shots and files first,
 * then wait until the manager remembers the files. Log lines stand as evidence of when a
 * prewarming started and for how many files, so the log is set up before the manager.
 */
#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/storyboard/metadata/metadata_log.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QFile>

#include <algorithm>

#include <QTest>

#include <gtest/gtest.h>

using storyboard::LazyMetadataManager;
using testing_support::wait_until;

namespace
{

// Shots A (Intro, order 2), B (intro, order 1), C (Main, order 3), D (All Sections, order 4), each
// with its placeholder takes; returns their ids.
std::vector<qint64> make_sections(const testing_support::TempProject& project)
{
    // The ids come back in the order of this list, not in storyboard order: ids[0] is A, yet B at
    // ids[1] comes first in the results. Intro and intro are spelled differently on purpose, as
    // they must count as one section.
    return testing_support::make_project(project, {{QStringLiteral("A"), QStringLiteral("Intro"), 2},
                                                   {QStringLiteral("B"), QStringLiteral("intro"), 1},
                                                   {QStringLiteral("C"), QStringLiteral("Main"), 3},
                                                   {QStringLiteral("D"), QStringLiteral("All Sections"), 4}});
}

QString media(const testing_support::TempProject& project, qint64 shot, const QString& name)
{
    return project.file(QStringLiteral("media/%1/%2").arg(shot).arg(name));
}

} // namespace

TEST(SectionPrewarm, CollectsTheSectionsNonEmptyImagesThenVideosInStoryboardOrder)
{
    testing_support::TempProject project;
    const std::vector<qint64> ids = make_sections(project);
    for (const qint64 id : ids) {
        // Take 02 keeps these files apart from the placeholder takes, which do not turn up in any
        // of the lists below.
        storyboard_testing::write_image(media(project, id, QStringLiteral("base_02.png")));
    }
    // The first shot gets one file for each rule: a video and an image that are listed, two
    // extensions that are not, and an image in a subfolder, which is not searched. The contents
    // are filler, so listing goes by name and size and does not decode anything.
    project.write(QStringLiteral("media/%1/video_02.mp4").arg(ids[0]), QByteArray(3000, 'v'));
    project.write(QStringLiteral("media/%1/video_02.png").arg(ids[0]), QByteArray(200, 'p'));
    project.write(QStringLiteral("media/%1/notes.txt").arg(ids[0]), QByteArray(10, 't'));
    project.write(QStringLiteral("media/%1/scan.tif").arg(ids[0]), QByteArray(10, 't'));
    project.write(QStringLiteral("media/%1/thumbs/x.png").arg(ids[0]), QByteArray(10, 't'));
    project.write(QStringLiteral("media/%1/SHOUT.PNG").arg(ids[2]), QByteArray(10, 't'));

    // As one text per list, so that a failure shows the names. Within one extension the folder's
    // own listing order holds, so the two images of the first shot may come either way round.
    const auto files = [&](const QString& filter, int max = 200) {
        QStringList found = LazyMetadataManager::get_media_files_for_section(project.path(), filter, max);
        if (found.size() >= 3) {
            // Positions 1 and 2 are the two images of shot A, both in the Intro list and in the
            // list of all sections. Sorting just these two leaves the rest of the order under
            // test.
            std::sort(found.begin() + 1, found.begin() + 3);
        }
        return found.join('\n').toStdString();
    };
    const std::string intro =
        QStringList{media(project, ids[1], "base_02.png"), media(project, ids[0], "base_02.png"),
                    media(project, ids[0], "video_02.png"), media(project, ids[0], "video_02.mp4")}
            .join('\n')
            .toStdString();
    EXPECT_EQ(files(QStringLiteral("INTRO")), intro);
    // The limit cuts the list after it is ordered by shot, so the image of shot B stays at the
    // front.
    EXPECT_EQ(LazyMetadataManager::get_media_files_for_section(project.path(), QStringLiteral("intro"), 2).size(), 2);
    EXPECT_EQ(LazyMetadataManager::get_media_files_for_section(project.path(), QStringLiteral("intro"), 2).first(),
              media(project, ids[1], "base_02.png"));
    EXPECT_EQ(files(QStringLiteral("Nowhere")), "");
    // "all sections" in other letters is a section name.
    EXPECT_EQ(files(QStringLiteral("all sections")), media(project, ids[3], "base_02.png").toStdString());
    // A null string, an empty string and the exact words "All Sections" all mean no filter. The
    // seven files are one base_02.png for each of the four shots, two more from A and SHOUT.PNG
    // from C.
    for (const QString& all : {QString(), QString(""), QStringLiteral("All Sections")}) {
        const QStringList every = LazyMetadataManager::get_media_files_for_section(project.path(), all, 200);
        ASSERT_EQ(every.size(), 7);
        // The video of A comes before the images of C, so images precede videos within a shot and
        // not across the whole list.
        EXPECT_EQ(files(all).substr(0, intro.size()), intro);
        EXPECT_TRUE(every.mid(4, 2).contains(media(project, ids[2], "SHOUT.PNG")));
        EXPECT_EQ(every.last(), media(project, ids[3], "base_02.png"));
    }
}

TEST(SectionPrewarm, AProjectWithoutDatabaseOrShotsTableGivesNothing)
{
    testing_support::TempProject no_db;
    no_db.write("media/1/base_01.png", QByteArray(100, 'x'));
    storyboard_testing::MetadataLog log;
    EXPECT_TRUE(LazyMetadataManager::get_media_files_for_section(no_db.path(), QString(), 100).isEmpty());
    // A missing database is an ordinary state and leaves no message, unlike the missing table
    // below.
    EXPECT_TRUE(log.messages().isEmpty());

    testing_support::TempProject broken;
    // An empty file is a valid empty SQLite database, so it can be opened and given a table. The
    // block closes the connection before the lookup opens the file itself.
    broken.write("data/shots.db", QByteArray());
    {
        const auto db = core::open_database(core::project_db_path(broken.path()));
        ASSERT_TRUE(db);
        db->exec("CREATE TABLE other (x INTEGER)");
    }
    EXPECT_TRUE(LazyMetadataManager::get_media_files_for_section(broken.path(), QString(), 100).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error getting media files for section: no such table: shots")));
}

TEST(SectionPrewarm, ArmsATimerThatPrewarmsTheSectionInTheBackground)
{
    testing_support::TempProject project;
    const std::vector<qint64> ids = make_sections(project);
    storyboard_testing::write_image(media(project, ids[0], QStringLiteral("base_02.png")), 11, 12);
    storyboard_testing::write_image(media(project, ids[1], QStringLiteral("base_02.png")), 13, 14);
    storyboard_testing::MetadataLog log;
    // Shortens the pause between batches so the waits below end quickly. It is declared before the
    // manager and so stays in force until the manager is gone.
    const core::ScopedDelay batches(storyboard::METADATA_BATCH_DELAY, std::chrono::milliseconds(10));
    LazyMetadataManager manager(project.path());
    manager.start_idle_prewarming(QString(), 200, 50);
    // The second start must not replace the first: two starting lines are expected further down,
    // one for each call.
    manager.start_idle_prewarming(QStringLiteral("Intro"), 200, 50);
    // qWait runs the event loop, so a timer that was due would fire here. No starting line after
    // 20 ms shows that arming does not prewarm at once.
    QTest::qWait(20);
    EXPECT_FALSE(log.contains(QStringLiteral("Starting cache pre-warming")));
    ASSERT_TRUE(wait_until([&] {
        return manager.remembers(media(project, ids[0], "base_02.png")) &&
               manager.remembers(media(project, ids[1], "base_02.png"));
    }));
    // The first prewarming alone can make the manager remember both files, so the second starting
    // line needs a wait of its own.
    ASSERT_TRUE(wait_until([&] { return log.count_containing(QStringLiteral("Starting cache pre-warming")) == 2; }));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting cache pre-warming for 2 files in section: All Sections")));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting cache pre-warming for 2 files in section: Intro")));
    ASSERT_TRUE(wait_until([&] { return manager.extractor().pending_count() == 0; }));
    // Both prewarmings covered the same two files, as shots C and D have nothing but placeholders.
    // Two entries show that the overlap stored nothing twice. The count is read after the queue
    // has emptied, since a file still pending could change it.
    EXPECT_EQ(manager.extractor().cache_manager().get_cache_stats().total_entries, 2);
}

TEST(SectionPrewarm, MinimalVerbosityQuietensAStartingLineThatSaysPlaceholder)
{
    testing_support::TempProject project;
    const std::vector<qint64> ids =
        testing_support::make_project(project, {{QStringLiteral("A"), QStringLiteral("Placeholder shots"), 1}});
    storyboard_testing::write_image(media(project, ids[0], QStringLiteral("base_02.png")));
    // This file lies with the application and not in the temporary project, so other tests would
    // read it too. It is removed once the manager has been destroyed.
    const QString config = core::app_file(QStringLiteral("config.json"));
    ASSERT_TRUE(core::write_json_file(config, core::Json{{"console_verbosity", "minimal"}}, 4));
    storyboard_testing::MetadataLog log;
    {
        LazyMetadataManager manager(project.path());
        manager.prewarm_cache_for_section(QStringLiteral("placeholder shots"));
        // Waiting for the file proves that the prewarming ran. Without it, the missing log line
        // could just mean that nothing had started yet.
        ASSERT_TRUE(wait_until([&] { return manager.remembers(media(project, ids[0], "base_02.png")); }));
    }
    QFile::remove(config);
    EXPECT_FALSE(log.contains(QStringLiteral("Starting cache pre-warming")));
}
