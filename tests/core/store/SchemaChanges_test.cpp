/*
 * Checks who may write to a project's SQLite database and when. The transaction test plays
 * separate connections against each other: an open read blocks a commit, and an open write blocks
 * a second writer. The schema tests then run two upgrade steps, adding missing indexes and adding
 * the `starred` column, and show that each succeeds without the project lock when nothing is
 * missing, but fails with an error when a change is needed and another holder has the lock. Each
 * test builds its own temporary project, damages the schema, and only then takes the foreign lock.
 */
#include "core/base/database.h"
#include "core/store/project_db.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

namespace
{

// Counts by name, so the result runs from 0 to 6 and shows how many of these indexes exist,
// whatever others the schema holds.
const char* const VIDEO_PAGE_INDEX_COUNT =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('idx_shots_section', 'idx_shots_order', "
    "'idx_takes_shot_id', 'idx_takes_type', 'idx_takes_starred', 'idx_takes_shot_type')";

// A project whose takes table predates the `starred` column.
void drop_starred_column(testing_support::TestProject& project)
{
    // SQLite refuses to drop a column that an index still uses, so the index has to go first.
    project.exec(QStringLiteral("DROP INDEX IF EXISTS idx_takes_starred"));
    project.exec(QStringLiteral("ALTER TABLE takes DROP COLUMN starred"));
}

} // namespace

TEST(StoreTransactions, AReadTransactionHoldsOneStateAndAWriteTakesTheLockAtItsStart)
{
    testing_support::TestProject project(2);
    const QString db_path = project.db();
    auto writer = core::open_for_writing_or_throw(project.path(), db_path);
    // With no busy timeout a blocked statement fails at once instead of waiting for the reader,
    // which sits on this same thread and could not finish meanwhile.
    writer->setBusyTimeout(0);
    const auto delete_one_shot = [&] {
        core::ImmediateTransaction transaction(*writer);
        writer->exec("DELETE FROM shots WHERE shot_id = (SELECT MIN(shot_id) FROM shots)");
        transaction.commit();
    };
    {
        auto reader = core::open_reader(db_path);
        core::ReadTransaction read(*reader);
        EXPECT_EQ(reader->execAndGet("SELECT COUNT(*) FROM shots").getInt64(), 2);
        // No write commits while the read stands, so its statements all see the same rows.
        EXPECT_THROW(delete_one_shot(), SQLite::Exception);
        // The exception destroyed the transaction object on its way out of the lambda. Had the
        // connection stayed inside a transaction, the later call to the same lambda could not
        // begin a new one.
        EXPECT_FALSE(core::transaction_is_open(*writer));
        EXPECT_EQ(reader->execAndGet("SELECT COUNT(*) FROM shots").getInt64(), 2);
    }
    delete_one_shot();
    EXPECT_EQ(project.count(QStringLiteral("SELECT COUNT(*) FROM shots")), 1);

    // A second writer is refused at its start, before any of its work; an uncommitted write rolls back.
    auto second = core::open_for_writing_or_throw(project.path(), db_path);
    second->setBusyTimeout(0);
    {
        core::ImmediateTransaction holding(*writer);
        writer->exec("DELETE FROM shots");
        // The throw comes from the constructor, so no object exists whose destructor could clean
        // up; the next line checks that the connection was left outside a transaction.
        EXPECT_THROW(core::ImmediateTransaction refused(*second), SQLite::Exception);
        EXPECT_FALSE(core::transaction_is_open(*second));
    }
    EXPECT_EQ(project.count(QStringLiteral("SELECT COUNT(*) FROM shots")), 1);
}

TEST(StoreSchemaChanges, TheVideoPageIndexesAreWrittenOnlyWhenMissingAndOnlyByTheLockHolder)
{
    struct Case
    {
        const char* name;
        bool drop_index;
        bool foreign_lock;
        bool drop_shots;
        bool ok;
        int indexes_after;
    };
    const Case cases[] = {
        {"all there", false, false, false, true, 6},
        {"all there, project held elsewhere", false, true, false, true, 6},
        {"one missing", true, false, false, true, 6},
        {"one missing, project held elsewhere", true, true, false, false, 5},
        {"no shots table", true, false, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestProject project(1);
        // Brings the project to all six indexes first, so that each case's count starts from a
        // known number.
        ASSERT_TRUE(core::create_video_page_indexes(project.path(), project.db()));
        if (c.drop_index) {
            project.exec(QStringLiteral("DROP INDEX idx_takes_shot_type"));
        }
        if (c.drop_shots) {
            project.exec(QStringLiteral("DROP TABLE shots"));
        }
        if (c.foreign_lock) {
            project.lock_elsewhere();
        }
        QString error;
        // The error text must be empty exactly when the call succeeds, which the next line checks
        // with the same flag.
        EXPECT_EQ(core::create_video_page_indexes(project.path(), project.db(), &error), c.ok);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        if (c.foreign_lock && !c.ok) {
            EXPECT_TRUE(
                error.startsWith(QStringLiteral("Cannot perform 'write' operation. Project is currently locked by ")))
                << error.toStdString();
        }
        // Worked counts: one dropped index leaves 6 - 1 = 5 when the lock forbids the repair.
        // Dropping the shots table also takes its two indexes, so 6 - 1 - 2 = 3, and the failed
        // call must not leave the takes index behind on its own.
        EXPECT_EQ(project.count(QString::fromLatin1(VIDEO_PAGE_INDEX_COUNT)), c.indexes_after);
    }

    // No database: refused, and none is created.
    testing_support::TempProject empty;
    empty.make_layout();
    QString error;
    EXPECT_FALSE(core::create_video_page_indexes(empty.path(), core::project_db_path(empty.path()), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("unable to open database file: "))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(core::project_db_path(empty.path())));
}

// The result has three states: true when the column was added, false when it was already there,
// and no value when the attempt failed and the error text says why.
TEST(StoreSchemaChanges, TheStarredColumnIsAddedOnlyToADatabaseWithoutItAndOnlyByTheLockHolder)
{
    testing_support::TestProject project(1);
    // Opens a fresh reader for each check, so no connection stays open across the schema change.
    const auto has_column = [&] { return core::has_starred_column(*core::open_reader(project.db())); };
    QString error;
    EXPECT_EQ(core::add_starred_column_if_missing(project.path(), project.db(), &error), false);

    drop_starred_column(project);
    ASSERT_FALSE(has_column());
    project.lock_elsewhere();
    EXPECT_EQ(core::add_starred_column_if_missing(project.path(), project.db(), &error), std::nullopt);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot perform 'write' operation."))) << error.toStdString();
    EXPECT_FALSE(has_column());

    // Deleting the lock file ends the foreign hold, so the same call that just failed can now add
    // the column.
    QFile::remove(project.file(QStringLiteral(".zepra_lock")));
    EXPECT_EQ(core::add_starred_column_if_missing(project.path(), project.db()), true);
    EXPECT_TRUE(has_column());
    // Present now: a project held elsewhere is only read.
    project.lock_elsewhere();
    EXPECT_EQ(core::add_starred_column_if_missing(project.path(), project.db()), false);
}
