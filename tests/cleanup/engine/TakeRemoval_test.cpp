/*
 * Tests for the removal of zeroed-out takes, which deletes database rows and empty media files in
 * one call. Each test fills a Project, usually through ShotWithEmptyImages, often adds an obstacle
 * such as a lock, a refilled file or a second row, calls remove_zeroed_out_takes and checks the
 * returned TakeRemoval against the rows, files and log lines left behind. Rows go first, in a
 * transaction, and files after them: a run that fails in the database leaves the files in place,
 * while a file that cannot be deleted does not bring its row back.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "core/base/database.h"
#include "tests/cleanup/cleanup_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using cleanup::TakeRemoval;
using cleanup::ZeroedOutTakesManager;
using cleanup_testing::Project;
using cleanup_testing::without_takes;

namespace
{

// One shot with a valid base image b1 and the zeroed-out b2 and b3.
struct ShotWithEmptyImages
{
    // Members are initialised in the order they are declared, and the later initialisers use the
    // earlier members: the project must come first, then the shot, then the takes that belong to
    // it.
    Project project{1, without_takes()};
    qint64 shot = project.id(0);
    QString b1_rel =
        project.add_take_with_file(shot, QStringLiteral("b1"), "base_image", QStringLiteral("base_01.png"), 10);
    QString b2_rel =
        project.add_take_with_file(shot, QStringLiteral("b2"), "base_image", QStringLiteral("base_02.png"), 0);
    QString b3_rel =
        project.add_take_with_file(shot, QStringLiteral("b3"), "base_image", QStringLiteral("base_03.png"), 0);
};

const QStringList B2_B3 = {QStringLiteral("b2"), QStringLiteral("b3")};

} // namespace

TEST(TakeRemoval, DeletesTheRowsThenTheStillEmptyFiles)
{
    ShotWithEmptyImages s;
    const TakeRemoval result = ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3);
    EXPECT_EQ(result.removed_count, 2);
    EXPECT_TRUE(result.file_removal_errors.isEmpty());
    EXPECT_TRUE(result.database_removal_errors.isEmpty());
    ASSERT_EQ(result.removed_takes.size(), 2u);
    EXPECT_EQ(result.removed_takes.front(), (cleanup::RemovedTake{QStringLiteral("b2"), QStringLiteral("Shot 1"),
                                                                  QStringLiteral("base_image"), s.b2_rel}));
    // A removed take is recorded with the relative path from its row, a removed file with its
    // absolute path.
    EXPECT_EQ(result.removed_files, (QStringList{s.project.file(s.b2_rel), s.project.file(s.b3_rel)}));
    EXPECT_FALSE(s.project.has_take(QStringLiteral("b2")));
    EXPECT_FALSE(s.project.exists(s.b3_rel));
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b1")));
    EXPECT_TRUE(s.project.exists(s.b1_rel));
    // The log shows the order of work. indexOf gives -1 for no match, so a row line of at least 0
    // and a file line beyond it prove that both exist and that the row went first.
    const QStringList lines = s.project.log_lines();
    const auto row_line =
        lines.indexOf(QRegularExpression(QStringLiteral(".*INFO - Removed database entry for take: b2$")));
    const auto file_line =
        lines.indexOf(QRegularExpression(QStringLiteral(".*INFO - Removed zeroed-out file: .*base_02.png$")));
    EXPECT_GE(row_line, 0);
    EXPECT_GT(file_line, row_line);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("INFO - Zeroed-out takes removal complete: 2 takes removed")));
}

TEST(TakeRemoval, UnknownRepeatedAndNoIdsChangeNothing)
{
    ShotWithEmptyImages s;
    const ZeroedOutTakesManager engine(s.project.path());
    // An empty request is still a full run: it logs its completion with 0 takes.
    const TakeRemoval none = engine.remove_zeroed_out_takes({});
    EXPECT_EQ(none.removed_count, 0);
    EXPECT_TRUE(s.project.logged(QStringLiteral("Zeroed-out takes removal complete: 0 takes removed")));

    // The second b2 finds its row already deleted by the first, so it is treated like the unknown
    // id: a warning in the log, no entry in the errors and no rollback of the one row that did go.
    const TakeRemoval result =
        engine.remove_zeroed_out_takes({QStringLiteral("nope"), QStringLiteral("b2"), QStringLiteral("b2")});
    EXPECT_EQ(result.removed_count, 1);
    EXPECT_TRUE(result.database_removal_errors.isEmpty());
    EXPECT_FALSE(result.rolled_back);
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - Take nope not found in database")));
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - Take b2 not found in database")));
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b3")));
}

TEST(TakeRemoval, TheCallerChoosesFilesRowsOrBoth)
{
    {
        ShotWithEmptyImages s;
        // The second argument decides about files, the third about rows; both are on by default.
        const TakeRemoval rows_only = ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3, false);
        EXPECT_EQ(rows_only.removed_count, 2);
        EXPECT_TRUE(rows_only.removed_files.isEmpty());
        EXPECT_TRUE(s.project.exists(s.b2_rel));
        EXPECT_FALSE(s.project.has_take(QStringLiteral("b2")));
        EXPECT_FALSE(s.project.logged(QStringLiteral("Removed zeroed-out file")));
    }
    {
        ShotWithEmptyImages s;
        const TakeRemoval files_only =
            ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3, true, false);
        // removed_count counts rows, not files: two files went here and it stays 0.
        EXPECT_EQ(files_only.removed_count, 0);
        EXPECT_EQ(files_only.removed_files.size(), 2);
        EXPECT_FALSE(s.project.exists(s.b2_rel));
        EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
    }
}

TEST(TakeRemoval, ATakeWhoseFileHasContentAgainKeepsRowAndFile)
{
    ShotWithEmptyImages s;
    // b2 gets 42 bytes after its row was made, so the removal has to look at the file's present
    // size and keep both file and row. A file that is missing, as b3's is, does not hold its row
    // back.
    s.project.write(s.b2_rel, 42);
    QFile::remove(s.project.file(s.b3_rel));
    const TakeRemoval result = ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3);
    EXPECT_EQ(result.removed_count, 1); // b3: its file was already gone, its row goes
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
    EXPECT_EQ(s.project.size(s.b2_rel), 42);
    EXPECT_FALSE(s.project.has_take(QStringLiteral("b3")));
    // The list names just what the run itself deleted, so b3's file, gone beforehand, is not in
    // it.
    EXPECT_TRUE(result.removed_files.isEmpty());
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - File ") + s.project.file(s.b2_rel) +
                                 QStringLiteral(" is not zeroed-out, keeping take b2")));
}

TEST(TakeRemoval, AFileThatCannotGoIsReportedAndItsRowStillGoes)
{
    ShotWithEmptyImages s;
    // The hold has to last through the removal, so it is a named object in the test's scope. b2
    // comes before b3 in the request, which lets the test show that a failure on one file does not
    // end the work on the next.
    const cleanup_testing::UndeletableFile held(s.project.file(s.b2_rel));
    if (!held.active()) {
        GTEST_SKIP() << "cannot make a file undeletable here";
    }
    const TakeRemoval result = ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3);
    // Both rows count as removed: a file error is reported separately and does not undo the
    // database part.
    EXPECT_EQ(result.removed_count, 2);
    ASSERT_EQ(result.file_removal_errors.size(), 1);
    EXPECT_TRUE(result.file_removal_errors.first().startsWith(QStringLiteral("Error removing file ") +
                                                              s.project.file(s.b2_rel) + QStringLiteral(": ")));
    EXPECT_TRUE(s.project.exists(s.b2_rel));
    EXPECT_FALSE(s.project.exists(s.b3_rel));
}

TEST(TakeRemoval, FilesOutsideTheMediaFolderAreNeverDeleted)
{
    Project project(1, without_takes());
    const qint64 shot = project.id(0);
    project.write(QStringLiteral("data/stray.png"));
    // Three ways out of the media folder are tried: a stored path outside it, a path that starts
    // with media/ and leaves through "..", and a link inside the folder whose target lies in
    // another project.
    project.add_take(QStringLiteral("stray"), shot, QStringLiteral("base_image"), QStringLiteral("data/stray.png"));
    project.add_take(QStringLiteral("escape"), shot, QStringLiteral("base_image"),
                     QStringLiteral("media/../data/stray.png"));
    testing_support::TempProject elsewhere;
    elsewhere.write(QStringLiteral("empty.png"), QByteArray());
    // A link can be made only in a folder that exists, so the shot's folder is created first.
    project.dir().mkdir(QStringLiteral("media/%1").arg(shot));
    ASSERT_TRUE(QFile::link(elsewhere.file(QStringLiteral("empty.png")),
                            project.file(QStringLiteral("media/%1/linked.png").arg(shot))));
    project.add_take(QStringLiteral("linked"), shot, QStringLiteral("base_image"),
                     QStringLiteral("media/%1/linked.png").arg(shot));

    const TakeRemoval result =
        ZeroedOutTakesManager(project.path())
            .remove_zeroed_out_takes({QStringLiteral("stray"), QStringLiteral("escape"), QStringLiteral("linked")});
    // The refusal concerns the files alone: all three rows go, and each path gives one error.
    EXPECT_EQ(result.removed_count, 3);
    ASSERT_EQ(result.file_removal_errors.size(), 3);
    for (const QString& error : result.file_removal_errors) {
        EXPECT_TRUE(error.endsWith(QStringLiteral(": the path lies outside the project's media folder")))
            << error.toStdString();
    }
    EXPECT_TRUE(project.exists(QStringLiteral("data/stray.png")));
    EXPECT_TRUE(elsewhere.exists(QStringLiteral("empty.png")));
}

TEST(TakeRemoval, ATakeWithoutAPathIsAnErrorAndKeepsItsRow)
{
    ShotWithEmptyImages s;
    s.project.add_take(QStringLiteral("blank"), s.shot, QStringLiteral("base_image"), std::nullopt);
    const TakeRemoval result = ZeroedOutTakesManager(s.project.path())
                                   .remove_zeroed_out_takes({QStringLiteral("blank"), QStringLiteral("b2")});
    // The error belongs to the one take and does not end the transaction: b2 is still removed,
    // which makes the count 1.
    EXPECT_EQ(result.database_removal_errors,
              QStringList{QStringLiteral("Error processing take blank: the take has no file path")});
    EXPECT_EQ(result.removed_count, 1);
    EXPECT_TRUE(s.project.has_take(QStringLiteral("blank")));
}

TEST(TakeRemoval, ARunThatCannotStartChangesNothing)
{
    {
        ShotWithEmptyImages s;
        testing_support::lock_by_other_instance(s.project.path());
        const TakeRemoval result = ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3);
        EXPECT_EQ(result.removed_count, 0);
        EXPECT_TRUE(result.rolled_back);
        ASSERT_EQ(result.database_removal_errors.size(), 1);
        EXPECT_TRUE(
            result.database_removal_errors.first().startsWith(QStringLiteral("Error removing zeroed-out takes: ")));
        EXPECT_TRUE(result.database_removal_errors.first().contains(QStringLiteral("someone@elsewhere-host-x")));
        EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
        EXPECT_TRUE(s.project.exists(s.b2_rel));
        // The run was refused before it had a database connection, so there is nothing to roll
        // back. rolled_back is true all the same, which tells the caller that no row changed.
        EXPECT_TRUE(s.project.logged(QStringLiteral("ERROR - Failed to rollback transaction: no database connection")));
    }
    {
        ShotWithEmptyImages s;
        QFile::remove(s.project.file(QStringLiteral("data/shots.db")));
        const TakeRemoval result = ZeroedOutTakesManager(s.project.path()).remove_zeroed_out_takes(B2_B3);
        EXPECT_EQ(result.database_removal_errors.size(), 1);
        // The failed run must not create a new, empty database in place of the missing one.
        EXPECT_FALSE(s.project.exists(QStringLiteral("data/shots.db")));
        EXPECT_TRUE(s.project.exists(s.b2_rel));
    }
}

TEST(TakeRemoval, ADatabaseHeldByAnotherWriterFailsAfterTheBusyWaitAndKeepsTheFiles)
{
    ShotWithEmptyImages s;
    SQLite::Database other = s.project.db();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write, so the removal has to
    // wait when it asks for the same lock.
    other.exec("BEGIN IMMEDIATE");
    const auto start = std::chrono::steady_clock::now();
    // The engine's second argument is its busy wait in milliseconds.
    const TakeRemoval result = ZeroedOutTakesManager(s.project.path(), 100).remove_zeroed_out_takes(B2_B3);
    // The bound is 90 rather than 100 to leave room for coarse timers; it shows that the engine
    // waited before it gave up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    other.exec("ROLLBACK");
    EXPECT_EQ(result.removed_count, 0);
    EXPECT_TRUE(result.rolled_back);
    EXPECT_EQ(result.database_removal_errors,
              QStringList{QStringLiteral("Error removing zeroed-out takes: database is locked")});
    // Here a connection was open, so the rollback goes through, unlike in the run refused by the
    // project's lock.
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - Transaction rolled back due to error")));
    EXPECT_TRUE(s.project.exists(s.b2_rel));
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
}

TEST(TakeRemoval, WithoutAWaitOfItsOwnTheEngineWaitsTheProgramsDatabaseBusyWait)
{
    // The engine is made before the wait is shortened: the wait counts as it stands at the removal.
    ShotWithEmptyImages s;
    const ZeroedOutTakesManager engine(s.project.path());
    const core::ScopedDelay short_wait(core::DB_BUSY_TIMEOUT, std::chrono::milliseconds(100));
    SQLite::Database other = s.project.db();
    other.exec("BEGIN IMMEDIATE");
    const auto start = std::chrono::steady_clock::now();
    const TakeRemoval result = engine.remove_zeroed_out_takes(B2_B3);
    // The time is taken before the other connection rolls back, so it covers the removal alone.
    const auto waited = std::chrono::steady_clock::now() - start;
    other.exec("ROLLBACK");
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    // An engine that had kept the wait from its construction would wait the longer default and
    // break this bound.
    EXPECT_LT(waited, std::chrono::milliseconds(core::DB_BUSY_TIMEOUT.default_ms()));
    EXPECT_EQ(result.removed_count, 0);
    EXPECT_EQ(result.database_removal_errors,
              QStringList{QStringLiteral("Error removing zeroed-out takes: database is locked")});
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
}

TEST(TakeRemoval, WaitsOutAShortWriteLockOfAnotherConnection)
{
    ShotWithEmptyImages s;
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        SQLite::Database other = s.project.db();
        // Its commit waits for the removal's connection as the program's own connections do: that
        // connection holds a shared lock for a moment between its tries for the write lock.
        other.setBusyTimeout(core::DB_BUSY_TIMEOUT_MS);
        other.exec("BEGIN IMMEDIATE");
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.exec("COMMIT");
    });
    // Without this loop the removal could finish before the lock is taken, and the test would pass
    // without a wait.
    while (!locked) {
        std::this_thread::yield();
    }
    const TakeRemoval result = ZeroedOutTakesManager(s.project.path(), 5000).remove_zeroed_out_takes(B2_B3);
    // The thread uses locked and the project by reference, so it must end before they do; a
    // std::thread destroyed unjoined would also end the program.
    holder.join();
    EXPECT_EQ(result.removed_count, 2);
    EXPECT_TRUE(result.database_removal_errors.isEmpty());
}

// Two rows may name one file (a take copied to another shot, or an asset): the file stays while a
// row outside the removal names it, and goes with the last of its rows.
TEST(TakeRemoval, AFileThatARowOutsideTheRemovalStillNamesStays)
{
    ShotWithEmptyImages s;
    const qint64 other_shot = s.project.add_shot(QStringLiteral("Other"));
    // b2's file is also named by a take outside the removal, b3's by two takes that are both in
    // it, and b4's by an asset. That leaves b3's file as the one that may go.
    s.project.add_take(QStringLiteral("other_b1"), other_shot, QStringLiteral("base_image"), s.b2_rel);
    s.project.add_take(QStringLiteral("b3_copy"), s.shot, QStringLiteral("base_image"), s.b3_rel);
    const QString b4_rel =
        s.project.add_take_with_file(s.shot, QStringLiteral("b4"), "base_image", QStringLiteral("base_04.png"), 0);
    s.project.add_asset(QStringLiteral("Prop"), QStringLiteral("other"), b4_rel);

    const TakeRemoval result = ZeroedOutTakesManager(s.project.path())
                                   .remove_zeroed_out_takes({QStringLiteral("b2"), QStringLiteral("b3"),
                                                             QStringLiteral("b3_copy"), QStringLiteral("b4")});
    EXPECT_EQ(result.removed_count, 4);
    // A file kept for another row is no error, just a warning in the log.
    EXPECT_TRUE(result.file_removal_errors.isEmpty());
    EXPECT_EQ(result.removed_files, QStringList{s.project.file(s.b3_rel)}); // its two rows both went
    EXPECT_TRUE(s.project.exists(s.b2_rel));
    EXPECT_TRUE(s.project.has_take(QStringLiteral("other_b1")));
    EXPECT_TRUE(s.project.exists(b4_rel));
    EXPECT_TRUE(s.project.logged(QStringLiteral("WARNING - File ") + s.project.file(s.b2_rel) +
                                 QStringLiteral(" is still named by another database entry, skipping file removal")));
}
