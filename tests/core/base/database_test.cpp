/*
 * Opens SQLite files in temporary folders to check when a missing file may be created, that text
 * survives storing and reading, and how long a connection waits for a lock. A failed opening gives
 * a null pointer and can fill an error text.
 */
#include "core/base/database.h"
#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

TEST(DatabaseOpen, NeverCreatesAMissingFileUnlessAsked)
{
    testing_support::TempProject dir;
    const QString path = dir.file("data/shots.db");
    // The folder is there, so only the missing file can make the next two openings fail.
    dir.mkdir("data");
    QString error;
    EXPECT_EQ(core::open_database(path, core::DbOpen::ReadWrite, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(core::open_database(path, core::DbOpen::ReadOnly), nullptr);
    EXPECT_FALSE(dir.exists("data/shots.db"));

    auto created = core::open_database(path, core::DbOpen::CreateIfMissing);
    ASSERT_NE(created, nullptr);
    created->exec("CREATE TABLE t (v TEXT)");
    // Closes the connection, so that the next one, opened in the default mode, has to find the
    // table on disk.
    created.reset();
    auto db = core::open_database(path);
    ASSERT_NE(db, nullptr);
    SQLite::Statement insert(*db, "INSERT INTO t VALUES (?)");
    // The accented letter takes two bytes in UTF-8, so a wrong encoding on either side would show
    // in the comparison.
    core::bind_text(insert, 1, QStringLiteral("caf\u00e9"));
    insert.exec();
    SQLite::Statement query(*db, "SELECT v FROM t");
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(core::column_text(query.getColumn(0)), QStringLiteral("caf\u00e9"));
}

TEST(DatabaseOpen, WaitsForABusyDatabase)
{
    testing_support::TempProject dir;
    auto db = core::open_database(dir.file("x.db"), core::DbOpen::CreateIfMissing);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->execAndGet("PRAGMA busy_timeout").getInt(), 5000);
    {
        // Tests shorten the wait for the connections opened meanwhile; the default then returns.
        const core::ScopedDelay short_wait(core::DB_BUSY_TIMEOUT, std::chrono::milliseconds(40));
        // The timeout is a setting of each connection, so this one has to be opened while
        // short_wait is alive.
        auto shortened = core::open_database(dir.file("x.db"));
        ASSERT_NE(shortened, nullptr);
        EXPECT_EQ(shortened->execAndGet("PRAGMA busy_timeout").getInt(), 40);
    }
    EXPECT_EQ(core::open_database(dir.file("x.db"))->execAndGet("PRAGMA busy_timeout").getInt(), 5000);
}
