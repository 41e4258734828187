/*
 * Checks how base images are starred, unstarred, listed and looked up in a project's database. The
 * tests work on temporary projects, change rows with plain SQL where a case needs it, call the
 * storyboard functions, and read the stars back with SQL, so the functions do not vouch for
 * themselves. A ConsoleCapture is made before the calls whose messages it is to catch. The later
 * tests treat automatic stars for several shots as one write and disturb it with refusals, a star
 * set meanwhile and stops; where a stop must end a wait, the call runs on a second thread while
 * the test holds a database lock.
 */
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"
#include "storyboard/images/starred_image_backend.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/storyboard/refused_star.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using images_testing::add_base_image;
using images_testing::count_rows;
using images_testing::exec_sql;
using images_testing::text_of;
using testing_support::TempProject;

namespace
{

// Each object is a fresh project. Tests that loop over cases make one inside the loop, so no star
// of one case reaches the next.
struct StoreProject
{
    TempProject project;
    // In the order of creation: ids[0] is Intro, ids[1] the Twin of Act 1, ids[2] the Twin of Act
    // 2. Comments that speak of shot 1, 2 and 3 mean these.
    std::vector<qint64> ids;

    // Three shots, each with its starred empty base_01.png; shot 2 and 3 share a name.
    StoreProject()
    {
        ids = testing_support::make_project(project, {{"Intro", "Act 1"}, {"Twin", "Act 1"}, {"Twin", "Act 2"}});
    }
    QString path() const { return project.path(); }
    // Asks the table directly, not the store under test. It looks at base images alone, so a
    // starred final video does not count, and the text is empty when the shot has no starred base
    // image.
    QString starred_take(qint64 shot_id) const
    {
        return text_of(project, QStringLiteral("SELECT take_id FROM takes WHERE shot_id = %1 AND take_type = "
                                               "'base_image' AND starred = 1")
                                    .arg(shot_id));
    }
};

} // namespace

TEST(StarredImageStore, MapsEveryShotIdToItsStarredImagePathAndSkipsARowWithoutPath)
{
    StoreProject p;
    // A starred take of a shot that does not exist, and a starred row whose path is NULL.
    exec_sql(p.project, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                        "('orphan', 99, 'base_image', 'media/99/base_01.png', 1)");
    // The row stays starred and loses just its path, so the missing path alone must keep shot 2
    // out of the map.
    exec_sql(p.project, QStringLiteral("UPDATE takes SET file_path = NULL WHERE shot_id = %1 AND take_type = "
                                       "'base_image'")
                            .arg(p.ids[1]));
    // Starts false, so the true checked below has to come from the call.
    bool ok = false;
    const storyboard::StarredImageMap map = storyboard::get_all_starred_images(p.path(), &ok);
    EXPECT_TRUE(ok);
    // Of four starred base image rows two remain, those of shots 1 and 3; the orphan of shot 99 is
    // left out like the row without a path.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(p.ids[0]), core::media_file_path(p.path(), QStringLiteral("media/%1/base_01.png").arg(p.ids[0])));
    EXPECT_EQ(map.count(p.ids[1]), 0u);
    EXPECT_EQ(map.count(p.ids[2]), 1u);
}

TEST(StarredImageStore, AProjectWithoutDatabaseGivesAnEmptyMapAndCreatesNothing)
{
    TempProject project;
    project.make_layout();
    core::ConsoleCapture cap;
    // Starts true, the reverse of the test above, so the false has to come from the call.
    bool ok = true;
    EXPECT_TRUE(storyboard::get_all_starred_images(project.path(), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cap.contains(QStringLiteral("Error getting all starred images: ")));
    // SQLite creates a missing file when a connection is opened with its create flag, so a mere
    // lookup could leave an empty database behind.
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
}

TEST(StarredImageStore, StarringMakesTheTakeTheShotsOnlyStarAndARefusalKeepsTheOldOne)
{
    StoreProject p;
    const qint64 shot = p.ids[0];
    // The last argument is the starred flag: b2 begins unstarred beside the starred base_01.png.
    add_base_image(p.project, shot, QStringLiteral("b2"), QStringLiteral("base_02.png"), 0);
    const QString videos_starred = QStringLiteral("SELECT COUNT(*) FROM takes WHERE shot_id = %1 AND take_type = "
                                                  "'final_video' AND starred = 1")
                                       .arg(shot);
    // Gives the shot's final video a star too, to show that clearing the old star is limited to
    // base images.
    exec_sql(p.project,
             QStringLiteral("UPDATE takes SET starred = 1 WHERE shot_id = %1 AND take_type = 'final_video'").arg(shot));
    core::ConsoleCapture cap;
    EXPECT_TRUE(storyboard::star_image_for_shot(p.path(), shot, QStringLiteral("b2"), QStringLiteral("Intro")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Successfully starred take b2 for shot Intro")));
    EXPECT_EQ(p.starred_take(shot), QStringLiteral("b2"));
    // The final video's star is not touched.
    EXPECT_EQ(count_rows(p.project, videos_starred), 1);

    const QString video = text_of(p.project, QStringLiteral("SELECT take_id FROM takes WHERE shot_id = %1 AND "
                                                            "take_type = 'final_video'")
                                                 .arg(shot));
    // Another shot's take, a take of this shot that is no base image, and an unknown id. Each is
    // refused with b2 still starred, so the old star must not stay cleared when the new one finds
    // no row.
    for (const QString& other : {p.starred_take(p.ids[1]), video, QStringLiteral("no-such-take")}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_FALSE(storyboard::star_image_for_shot(p.path(), shot, other, QStringLiteral("Intro")));
        EXPECT_EQ(p.starred_take(shot), QStringLiteral("b2"));
    }
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: No base image found with take_id no-such-take for shot Intro")));
    // The take b2 exists, yet the message is about the shot: an unknown shot is reported as such.
    EXPECT_FALSE(storyboard::star_image_for_shot(p.path(), 404, QStringLiteral("b2"), QStringLiteral("Gone")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error: Shot 'Gone' not found in shots table")));

    // Starring the starred take again still succeeds.
    EXPECT_TRUE(storyboard::star_image_for_shot(p.path(), shot, QStringLiteral("b2"), QStringLiteral("Intro")));
}

TEST(StarredImageStore, TwoShotsOfOneNameAreStarredEachByItsOwnId)
{
    StoreProject p;
    // The new take belongs to the second Twin. A star set by name could land on the first one,
    // whose star is therefore read beforehand and compared at the end.
    add_base_image(p.project, p.ids[2], QStringLiteral("twin2"), QStringLiteral("base_02.png"), 0);
    const QString first_twin = p.starred_take(p.ids[1]);
    EXPECT_TRUE(storyboard::star_image_for_shot(p.path(), p.ids[2], QStringLiteral("twin2"), QStringLiteral("Twin")));
    EXPECT_EQ(p.starred_take(p.ids[2]), QStringLiteral("twin2"));
    EXPECT_EQ(p.starred_take(p.ids[1]), first_twin);
}

TEST(StarredImageStore, WritesAreRefusedWhileAnotherInstanceHoldsTheProject)
{
    StoreProject p;
    add_base_image(p.project, p.ids[0], QStringLiteral("b2"), QStringLiteral("base_02.png"), 0);
    const QString before = p.starred_take(p.ids[0]);
    // From here on the project counts as held by another instance: both writes must return false,
    // while reads still work.
    testing_support::lock_by_other_instance(p.path());
    core::ConsoleCapture cap;
    EXPECT_FALSE(storyboard::star_image_for_shot(p.path(), p.ids[0], QStringLiteral("b2"), QStringLiteral("Intro")));
    EXPECT_FALSE(storyboard::unstar_all_images_for_shot(p.path(), p.ids[0], QStringLiteral("Intro")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error starring image: ")));
    EXPECT_EQ(p.starred_take(p.ids[0]), before);
    // No failure in spite of the lock: the shot has its star, so there is nothing to write.
    EXPECT_EQ(storyboard::auto_star_first_base_image(p.path(), p.ids[0]).outcome,
              storyboard::AutoStarResult::Outcome::AlreadyStarred);
}

TEST(StarredImageStore, ListsAShotsBaseImagesByTakeIdWithTheirFlagsAndFiles)
{
    StoreProject p;
    const qint64 shot = p.ids[0];
    // Take id and file name are set against each other: 0-first has base_02.png and must still
    // come ahead of the take with base_01.png.
    add_base_image(p.project, shot, QStringLiteral("0-first"), QStringLiteral("base_02.png"), 0);
    // The final false leaves the file out, so the row has to be listed with exists false, not
    // dropped.
    add_base_image(p.project, shot, QStringLiteral("zz-missing"), QStringLiteral("base_03.png"), 0, false);
    // When an id is given it decides; the name passed here fits no shot and must not matter.
    const std::vector<storyboard::BaseImageTake> takes =
        storyboard::get_base_images_for_shot(p.path(), QStringLiteral("wrong name"), shot);
    ASSERT_EQ(takes.size(), 3u);
    EXPECT_EQ(takes[0].take_id, QStringLiteral("0-first"));
    EXPECT_EQ(takes[0].file_path, QStringLiteral("media/%1/base_02.png").arg(shot));
    EXPECT_FALSE(takes[0].starred);
    EXPECT_TRUE(takes[0].exists);
    EXPECT_EQ(takes[0].filename, QStringLiteral("base_02.png"));
    EXPECT_TRUE(takes[1].starred); // the empty placeholder base_01.png exists
    EXPECT_TRUE(takes[1].exists);
    EXPECT_FALSE(takes[2].exists);

    // Without an id: the first shot of the name.
    EXPECT_EQ(storyboard::get_base_images_for_shot(p.path(), QStringLiteral("Twin")).front().file_path,
              QStringLiteral("media/%1/base_01.png").arg(p.ids[1]));
    core::ConsoleCapture cap;
    EXPECT_TRUE(storyboard::get_base_images_for_shot(p.path(), QStringLiteral("Nobody")).empty());
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Shot 'Nobody' not found in shots table")));
}

TEST(StarredImageStore, NamedLookupsFallBackToTheFirstImageAndKeepTheNamesOrder)
{
    StoreProject p;
    // Takes Intro's star away, so its lookup has to fall back to the one image it has.
    exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0 WHERE shot_id = %1").arg(p.ids[0]));
    core::ConsoleCapture cap;
    // Four names give two results: Ghost is dropped with a warning and the second Twin adds
    // nothing. The others keep the order asked for, so Twin stands before Intro although Intro was
    // created first.
    const auto images = storyboard::get_starred_images_for_shots(
        p.path(), {QStringLiteral("Twin"), QStringLiteral("Ghost"), QStringLiteral("Intro"), QStringLiteral("Twin")});
    ASSERT_EQ(images.size(), 2u);
    // For a shared name this lookup differs from get_base_images_for_shot: the path expected here
    // is that of ids[2], while the other function takes ids[1].
    EXPECT_EQ(images[0].first, QStringLiteral("Twin"));
    // A name several shots bear: the highest shot id.
    EXPECT_EQ(images[0].second, core::media_file_path(p.path(), QStringLiteral("media/%1/base_01.png").arg(p.ids[2])));
    EXPECT_EQ(images[1].first, QStringLiteral("Intro"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Shot 'Ghost' not found in shots table")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: No starred image for Intro, using first available: ") +
                             images[1].second));
    EXPECT_TRUE(storyboard::get_starred_images_for_shots(p.path(), {}).empty());
}

TEST(StarredImageStore, TheAutomaticStarNeverReplacesAStarTheDatabaseHolds)
{
    StoreProject p;
    const qint64 shot = p.ids[0];
    // Sorts ahead of the starred take, so an automatic star that ignored the present one would
    // choose it.
    add_base_image(p.project, shot, QStringLiteral("000-sorts-first"), QStringLiteral("base_02.png"), 0);
    const QString chosen = p.starred_take(shot);
    storyboard::AutoStarResult result = storyboard::auto_star_first_base_image(p.path(), shot);
    EXPECT_EQ(result.outcome, storyboard::AutoStarResult::Outcome::AlreadyStarred);
    EXPECT_EQ(result.take_id, chosen);
    EXPECT_EQ(p.starred_take(shot), chosen);

    // With no star left the lowest take id wins, not the lowest file name: 000-sorts-first has
    // base_02.png and is chosen over the take with base_01.png.
    exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0 WHERE shot_id = %1").arg(shot));
    result = storyboard::auto_star_first_base_image(p.path(), shot);
    EXPECT_EQ(result.outcome, storyboard::AutoStarResult::Outcome::Starred);
    EXPECT_EQ(result.take_id, QStringLiteral("000-sorts-first"));
    EXPECT_EQ(p.starred_take(shot), QStringLiteral("000-sorts-first"));
    EXPECT_EQ(result.image_path, core::media_file_path(p.path(), QStringLiteral("media/%1/base_02.png").arg(shot)));

    // Removes the base images alone; takes of another type are no candidates, so the outcome is
    // NoBaseImage.
    exec_sql(p.project, QStringLiteral("DELETE FROM takes WHERE shot_id = %1 AND take_type = 'base_image'").arg(shot));
    EXPECT_EQ(storyboard::auto_star_first_base_image(p.path(), shot).outcome,
              storyboard::AutoStarResult::Outcome::NoBaseImage);
}

TEST(StarredImageStore, TheAutomaticStarsOfSeveralShotsAreOneWriteThatACancelStopsBeforeItBegins)
{
    using Outcome = storyboard::AutoStarResult::Outcome;
    struct Case
    {
        const char* name;
        bool cancelled;
        bool locked_elsewhere;
        Outcome to_star; // the outcome of the two shots without a star
        int asked;       // the cancel check: before the write, before each star, before the commit
    };
    // The written case is asked 4 times: once before the write, once each for shots 2 and 3, and
    // once before the commit. Shot 1 with its star and the unknown 999 cost no question, nor does
    // the repeated id.
    const Case cases[] = {
        {"written", false, false, Outcome::Starred, 4},
        {"cancelled before the write", true, false, Outcome::Failed, 1},
        // Asked again once refused: a stop is no failure to print.
        {"write refused", false, true, Outcome::Failed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreProject p;
        // Shot 1 keeps its star; shots 2 and 3 have none; shot 3 gains a take that sorts first;
        // 999 is no shot.
        exec_sql(p.project,
                 QStringLiteral("UPDATE takes SET starred = 0 WHERE shot_id IN (%1, %2)").arg(p.ids[1]).arg(p.ids[2]));
        add_base_image(p.project, p.ids[2], QStringLiteral("000-first"), QStringLiteral("base_02.png"), 0);
        const QString kept = p.starred_take(p.ids[0]);
        if (c.locked_elsewhere) {
            testing_support::lock_by_other_instance(p.path());
        }
        int asked = 0;
        core::ConsoleCapture cap;
        // Five ids, one of them given twice, make four entries in the result.
        auto results =
            storyboard::auto_star_first_base_images(p.path(), {p.ids[0], p.ids[1], p.ids[2], 999, p.ids[1]}, [&] {
                ++asked;
                return c.cancelled;
            });
        EXPECT_EQ(asked, c.asked);
        // Checked before the entries are read, because operator[] of a map adds a missing id and
        // would change the size.
        EXPECT_EQ(results.size(), 4u);
        // Holds in all three cases: a star that is already there is reported as such even when the
        // write is cancelled or refused, and so is the id without base images.
        EXPECT_EQ(results[p.ids[0]].outcome, Outcome::AlreadyStarred);
        EXPECT_EQ(results[p.ids[0]].take_id, kept);
        EXPECT_EQ(results[999].outcome, Outcome::NoBaseImage);
        EXPECT_EQ(results[p.ids[1]].outcome, c.to_star);
        EXPECT_EQ(results[p.ids[2]].outcome, c.to_star);
        EXPECT_EQ(p.starred_take(p.ids[0]), kept);
        const bool written = c.to_star == Outcome::Starred;
        EXPECT_EQ(p.starred_take(p.ids[2]), written ? QStringLiteral("000-first") : QString());
        EXPECT_EQ(results[p.ids[2]].image_path,
                  written ? core::media_file_path(p.path(), QStringLiteral("media/%1/base_02.png").arg(p.ids[2]))
                          : QString());
        // Shot 1's own star and the two new ones make 3; without the write, shot 1's is the one
        // left.
        EXPECT_EQ(count_rows(p.project, QStringLiteral("SELECT COUNT(*) FROM takes WHERE starred = 1 AND take_type = "
                                                       "'base_image'")),
                  written ? 3 : 1);
        // A cancelled write gives Failed as well but prints no error; the message belongs to the
        // refused write.
        EXPECT_EQ(cap.contains(QStringLiteral("Error auto-starring first image for shot %1: ").arg(p.ids[1])),
                  c.locked_elsewhere);
    }
}

TEST(StarredImageStore, AShotWhoseAutomaticStarFailsFailsAloneAndTheOthersOfTheWriteAreStarred)
{
    using Outcome = storyboard::AutoStarResult::Outcome;
    // Each refusal turns down shot 2's star, and its others_starred flag tells whether the rest of
    // the write outlives that. If it does, shots 1 and 3 are starred; if not, they fail too and
    // each gets its own error line.
    for (const storyboard_testing::StarRefusal& refusal : storyboard_testing::STAR_REFUSALS) {
        SCOPED_TRACE(refusal.name);
        StoreProject p;
        // Clears the stars of all three shots, so that each of them needs an automatic one.
        exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0"));
        exec_sql(p.project, storyboard_testing::refuse_stars_of(p.ids[1], refusal));
        core::ConsoleCapture cap;
        auto results = storyboard::auto_star_first_base_images(p.path(), {p.ids[0], p.ids[1], p.ids[2]});
        EXPECT_EQ(results[p.ids[1]].outcome, Outcome::Failed);
        EXPECT_TRUE(p.starred_take(p.ids[1]).isEmpty());
        // Exactly one line: the failure must not be printed for the star and then again for the
        // write as a whole.
        EXPECT_EQ(storyboard_testing::lines_with(
                      cap, QStringLiteral("Error auto-starring first image for shot %1: ").arg(p.ids[1])),
                  1);
        EXPECT_TRUE(cap.contains(QStringLiteral("star refused")));
        for (const qint64 other : {p.ids[0], p.ids[2]}) {
            EXPECT_EQ(results[other].outcome, refusal.others_starred ? Outcome::Starred : Outcome::Failed);
            EXPECT_EQ(p.starred_take(other).isEmpty(), !refusal.others_starred);
            EXPECT_EQ(cap.contains(QStringLiteral("Error auto-starring first image for shot %1: ").arg(other)),
                      !refusal.others_starred);
        }
    }
}

TEST(StarredImageStore, AStarSetElsewhereDuringTheAutomaticStarsIsReportedWhateverBecomesOfTheirCommit)
{
    using Outcome = storyboard::AutoStarResult::Outcome;
    for (const storyboard_testing::CommitCase& c : storyboard_testing::COMMIT_CASES) {
        SCOPED_TRACE(c.name);
        StoreProject p;
        exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0"));
        // The user stars shot 2's take that sorts last, once the automatic stars have read it unstarred.
        add_base_image(p.project, p.ids[1], QStringLiteral("zzz-chosen"), QStringLiteral("base_02.png"), 0);
        // The UPDATE gets its turn through user.check(), which is passed below as the cancel
        // check, so it falls into the middle of the call. The last argument tells whether the
        // commit is to fail.
        storyboard_testing::WorkMeanwhile user(
            p.path(), QStringLiteral("UPDATE takes SET starred = 1 WHERE take_id = 'zzz-chosen'"), c.commit_fails);
        core::ConsoleCapture cap;
        auto results = storyboard::auto_star_first_base_images(p.path(), p.ids, user.check());
        ASSERT_EQ(results.size(), 3u);
        // The call set out to star this shot itself, but the star set meanwhile stands and is
        // reported with its own take and path. That holds for a failed commit too, since the shot
        // does have a star then.
        EXPECT_EQ(results[p.ids[1]].outcome, Outcome::AlreadyStarred);
        EXPECT_EQ(results[p.ids[1]].take_id, QStringLiteral("zzz-chosen"));
        EXPECT_EQ(results[p.ids[1]].image_path,
                  core::media_file_path(p.path(), QStringLiteral("media/%1/base_02.png").arg(p.ids[1])));
        EXPECT_FALSE(cap.contains(QStringLiteral("Error auto-starring first image for shot %1: ").arg(p.ids[1])));
        EXPECT_EQ(p.starred_take(p.ids[1]), QStringLiteral("zzz-chosen"));
        // The stars of the write are there when it was committed, and reported failed when not.
        for (const qint64 other : {p.ids[0], p.ids[2]}) {
            EXPECT_EQ(results[other].outcome, c.commit_fails ? Outcome::Failed : Outcome::Starred);
            EXPECT_EQ(p.starred_take(other).isEmpty(), c.commit_fails);
            EXPECT_EQ(storyboard_testing::lines_with(
                          cap, QStringLiteral("Error auto-starring first image for shot %1: ").arg(other)),
                      c.commit_fails ? 1 : 0);
        }
    }
}

TEST(StarredImageStore, AStopDuringTheAutomaticStarsWriteDropsItWhole)
{
    using Outcome = storyboard::AutoStarResult::Outcome;
    struct Case
    {
        const char* name;
        bool read_held; // another connection reads on: the commit waits for its lock
    };
    const Case cases[] = {
        {"stopped between two stars", false},
        {"stopped while the commit waits for a reader", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreProject p;
        exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0"));
        // Atomic because the worker thread reads it through the check while the test thread sets
        // it.
        std::atomic_bool stop{false};
        // Counts in the case without a reader, where the third question answers stop. The first
        // comes before the write, the second before shot 1's star, the third before shot 2's, so
        // shot 1's star is already set and has to be undone. With a reader the count is not
        // touched and the stop flag alone decides.
        std::atomic_int asked{0};
        // Asked before the write, before each shot's star and before the commit.
        const core::CancelCheck cancelled = [&] { return stop.load() || (!c.read_held && ++asked >= 3); };
        // Declared before the statement and so destroyed after it, since a statement must not
        // outlive its connection.
        std::optional<SQLite::Database> reader;
        std::optional<SQLite::Statement> reading;
        if (c.read_held) {
            reader.emplace(core::project_db_path(p.path()).toStdString(), SQLite::OPEN_READONLY);
            reading.emplace(*reader, "SELECT take_id FROM takes");
            ASSERT_TRUE(reading->executeStep()); // holds the database's shared lock
        }
        std::map<qint64, storyboard::AutoStarResult> results;
        std::atomic_bool returned{false};
        // While this thread runs the test uses EXPECT, not ASSERT: leaving early would destroy a
        // joinable std::thread, which ends the program.
        std::thread worker([&] {
            results = storyboard::auto_star_first_base_images(p.path(), {p.ids[0], p.ids[1], p.ids[2]}, cancelled);
            // Set last, so that true means the results are complete.
            returned = true;
        });
        if (c.read_held) {
            // Gives the worker time to reach its commit. If it is slower, the stop meets it at an
            // earlier check and the outcome is the same.
            QThread::msleep(300);
            // The limit below is one second short of the busy timeout, so a return within it is
            // owed to the stop and not to the wait running out.
            stop = true;
            // The call returns while the read goes on, long before its wait would have timed out.
            EXPECT_TRUE(testing_support::wait_until([&] { return returned.load(); }, core::DB_BUSY_TIMEOUT_MS - 1000));
            // Released after the return was awaited, and the statement before its connection;
            // ending the read gives up the shared lock.
            reading.reset();
            reader.reset();
        }
        // No lock guards the results map, so it is read only after the join.
        worker.join();
        for (const qint64 shot : p.ids) {
            // In both cases shot 1 fails like the others, even where its star had been set before
            // the stop.
            EXPECT_EQ(results[shot].outcome, Outcome::Failed);
            EXPECT_TRUE(p.starred_take(shot).isEmpty());
        }
    }
}

TEST(StarredImageStore, AStopWhileTheAutomaticStarsWaitToReadEndsTheWaitAndPrintsNothing)
{
    StoreProject p;
    exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0"));
    // Another program holds the database for a write: the read of the automatic stars waits for it,
    // and would wait for minutes.
    const core::ScopedDelay long_wait{core::DB_BUSY_TIMEOUT, std::chrono::minutes(3)};
    SQLite::Database writer(core::project_db_path(p.path()).toStdString(), SQLite::OPEN_READWRITE);
    // An exclusive transaction shuts out readers as well as writers in SQLite's rollback journal
    // mode, so the worker cannot get past its first read.
    writer.exec("BEGIN EXCLUSIVE");
    std::atomic_bool stop{false};
    std::atomic_bool returned{false};
    std::map<qint64, storyboard::AutoStarResult> results;
    core::ConsoleCapture cap;
    std::thread worker([&] {
        results = storyboard::auto_star_first_base_images(p.path(), p.ids, [&] { return stop.load(); });
        returned = true;
    });
    // Gives the worker time to start its wait, so that the stop has a wait to end.
    QThread::msleep(200);
    // The minute allowed below is well under the three minutes of the busy timeout, so a return
    // within it cannot come from the timeout.
    stop = true;
    // The call returns while the other program still holds the database.
    EXPECT_TRUE(testing_support::wait_until([&] { return returned.load(); }, 60000));
    // Frees the database before the join and the reads below: a worker still waiting could then
    // finish, and starred_take can read the table.
    writer.exec("ROLLBACK");
    worker.join();
    for (const qint64 shot : p.ids) {
        // The takes could not be read, so no shot can be called AlreadyStarred or NoBaseImage;
        // Failed is what remains.
        EXPECT_EQ(results[shot].outcome, storyboard::AutoStarResult::Outcome::Failed);
        EXPECT_TRUE(p.starred_take(shot).isEmpty());
    }
    // The caller asked for the stop, so it must not be printed as an error.
    EXPECT_FALSE(cap.contains(QStringLiteral("Error auto-starring first image")));
}

TEST(StarredImageStore, UnstarringClearsOnlyTheShotsBaseImages)
{
    StoreProject p;
    core::ConsoleCapture cap;
    EXPECT_TRUE(storyboard::unstar_all_images_for_shot(p.path(), p.ids[0], QStringLiteral("Intro")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Unstarred all base images for shot Intro")));
    EXPECT_TRUE(p.starred_take(p.ids[0]).isEmpty());
    EXPECT_FALSE(p.starred_take(p.ids[1]).isEmpty());
    // A second call finds no star to clear and still succeeds; the unknown shot 404 is what gives
    // false.
    EXPECT_TRUE(storyboard::unstar_all_images_for_shot(p.path(), p.ids[0], QStringLiteral("Intro")));
    EXPECT_FALSE(storyboard::unstar_all_images_for_shot(p.path(), 404, QStringLiteral("Gone")));
}
