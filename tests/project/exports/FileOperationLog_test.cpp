/*
 * Checks the project's operation log by fixing the clock, calling the log functions on a temporary
 * project folder and reading back the text they leave in logs/project_log.log. The first test
 * compares the whole log after three calls in a row, so their order matters. The second covers
 * refused input, where the calls return false and no log appears.
 */
#include "project/exports/file_operation_log.h"

#include "core/base/clock.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testing_support::TempProject;

namespace
{

class FileOperationLogTest : public ::testing::Test
{
protected:
    void SetUp() override { core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 10, 15, 30, 123456)); }
    // The fixed time is set outside the fixture object, so it has to be cleared here or it would
    // outlast the test.
    void TearDown() override { core::clock::set_fixed_now(std::nullopt); }

    QStringList lines() const
    {
        // Skipping empty parts drops the piece after a final newline, but also means a blank line
        // in the log would go unnoticed.
        return QString::fromUtf8(folder.read(QStringLiteral("logs/project_log.log"))).split('\n', Qt::SkipEmptyParts);
    }

    TempProject folder;
};

} // namespace

TEST_F(FileOperationLogTest, EntriesCarryOneUtcStampAndPathsBelowTheProject)
{
    QString error;
    ASSERT_TRUE(project::exports::log_database_backup(
        folder.path(), folder.file(QStringLiteral("data/backup/shots-db-backup_1.db")), &error))
        << error.toStdString();
    ASSERT_TRUE(project::exports::log_csv_export(
        folder.path(),
        {folder.file(QStringLiteral("data/csv/shots_1.csv")), folder.file(QStringLiteral("data/csv/é.csv"))}, &error));
    // With zero microseconds the stamp loses its fraction altogether: 10:15:30Z, not
    // 10:15:30.000000Z.
    core::clock::set_fixed_now(core::clock::from_utc(2025, 3, 4, 10, 15, 30, 0));
    ASSERT_TRUE(project::exports::log_starred_takes_export(folder.path(), folder.file(QStringLiteral("data/csv/s.csv")),
                                                           &error));
    const QString stamp = QStringLiteral("[2025-03-04T10:15:30.123456Z] [INFO] ");
    EXPECT_EQ(lines(), (QStringList{stamp + "Database backup created: data/backup/shots-db-backup_1.db",
                                    stamp + "CSV Export Operation Started",
                                    stamp + "Exported 2 tables to CSV files:", stamp + "- data/csv/shots_1.csv",
                                    stamp + "- data/csv/é.csv", stamp + "CSV Export Operation Completed Successfully",
                                    "[2025-03-04T10:15:30Z] [INFO] Starred takes export completed: data/csv/s.csv"}));
}

TEST_F(FileOperationLogTest, APathOutsideTheProjectOrAMissingProjectWritesNothing)
{
    QString error;
    // The first path is valid and only the second lies outside, so a missing log shows that no
    // entry is written before every path has passed.
    EXPECT_FALSE(project::exports::log_csv_export(
        folder.path(), {folder.file(QStringLiteral("data/csv/a.csv")), QStringLiteral("/elsewhere/b.csv")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(folder.exists(QStringLiteral("logs/project_log.log")));
    EXPECT_FALSE(project::exports::log_database_backup(folder.path() + QStringLiteral("-sibling"),
                                                       folder.path() + QStringLiteral("-sibling/x.db"), &error));
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("-sibling")));
    // "logs" as a file cannot take the entry.
    folder.write(QStringLiteral("logs"), "file");
    EXPECT_FALSE(project::exports::log_database_backup(folder.path(), folder.file(QStringLiteral("x.db")), &error));
    // "/a/bc/x" starts with the text "/a/b" but is not inside that folder, so a plain prefix
    // comparison would fail here.
    EXPECT_EQ(project::exports::path_below_project(QStringLiteral("/a/b"), QStringLiteral("/a/bc/x")), std::nullopt);
    EXPECT_EQ(project::exports::path_below_project(QStringLiteral("/a/b/"), QStringLiteral("/a//b/./c/x")),
              QStringLiteral("c/x"));
}
