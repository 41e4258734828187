/*
 * These tests run the reporter's two cleanup methods against a temporary working folder whose
 * files have been given old modification times. Each test writes its files, ages them, starts a
 * console capture and then calls the cleanup, so both the console lines and what is left on disk
 * can be compared. The limit is 30 days, approached from both sides with ages of 29 and 31.
 */
#include "validation/run/ValidationReporter.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/config/config_backups.h"
#include "tests/support/file_times.h"
#include "tests/validation/validation_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

using testing_support::TempProject;
using validation::ValidationReporter;

namespace
{

// Moves a file's modification time back by whole 24-hour days from the current clock. Call it
// after the file is written, because a later write would renew the time. The assertion inside ends
// only this helper, not the calling test.
void age(const WorkingFolder& work, const QString& relative, int days)
{
    ASSERT_TRUE(testing_support::set_modification_time(work.dir.file(relative),
                                                       core::clock::now() - std::chrono::hours(24 * days)));
}

} // namespace

TEST(ReportCleanup, OldReportsOfEveryProjectGoWithOneCount)
{
    const WorkingFolder work;
    const TempProject parent;
    const ValidationReporter reporter(parent.file(QStringLiteral("film")));
    for (const char* name :
         {"film_validation_1.md", "other_validation_1.md", "old.md", "notes.json", "new.md", "keep.txt"}) {
        work.dir.write(QStringLiteral("logs/validation_fail/") + QLatin1String(name), "x");
        age(work, QStringLiteral("logs/validation_fail/") + QLatin1String(name), 31);
    }
    // The loop gave this file 31 days like the others. Setting it to 29 puts it inside the limit,
    // so it must survive.
    age(work, QStringLiteral("logs/validation_fail/new.md"), 29);
    work.dir.mkdir(QStringLiteral("logs/validation_fail/folder.md"));
    // A folder with a report's name and age is tried but not deleted, which gives one warning and
    // leaves the count at 4: three .md files and notes.json.
    age(work, QStringLiteral("logs/validation_fail/folder.md"), 40);
    core::ConsoleCapture capture;
    reporter._cleanup_old_validation_reports();
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.lines().at(0).startsWith(
        QStringLiteral("Warning: Could not delete old validation report logs/validation_fail/folder.md: ")));
    EXPECT_EQ(capture.lines().at(1), QStringLiteral("\U0001F9F9 Cleaned up 4 old validation reports (> 30 days)"));
    EXPECT_EQ(work.reports(), (QStringList{"keep.txt", "new.md"}));
}

TEST(ReportCleanup, OnlyOldConfigBackupsGoAndAFreshOneSurvives)
{
    const WorkingFolder work;
    work.dir.write(QStringLiteral("config.json"), "{\"project_path\": \"\"}");
    for (const char* name : {"config_backup_20200101_000000.json", "config_backup_x.json", "other_backup.json"}) {
        work.dir.write(QStringLiteral("config_backups/") + QLatin1String(name), "{}");
        age(work, QStringLiteral("config_backups/") + QLatin1String(name), 31);
    }
    // The backup is taken after the ageing loop, so its modification time is current and the
    // cleanup has to keep it.
    const std::optional<QString> fresh = core::backup_config_file();
    ASSERT_TRUE(fresh.has_value());
    const ValidationReporter reporter(QStringLiteral("film"));
    core::ConsoleCapture capture;
    reporter._cleanup_old_config_backups();
    EXPECT_EQ(capture.lines(), QStringList{"\U0001F9F9 Cleaned up 2 old config backups (> 30 days)"});
    const QStringList left = QDir(work.dir.file(QStringLiteral("config_backups"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left.size(), 2);
    EXPECT_TRUE(left.contains(QStringLiteral("other_backup.json")));
    // The returned path is accepted either relative to the working folder or as it stands.
    EXPECT_TRUE(work.dir.exists(*fresh) || QFileInfo::exists(*fresh)) << fresh->toStdString();
}

TEST(ReportCleanup, MissingFoldersAreLeftMissingAndSilent)
{
    const WorkingFolder work;
    const ValidationReporter reporter(QStringLiteral("film"));
    // Removed after the reporter is built, so the cleanup really meets a missing folder.
    QDir(work.dir.file(QStringLiteral("logs/validation_fail"))).removeRecursively();
    core::ConsoleCapture capture;
    reporter._cleanup_old_validation_reports();
    reporter._cleanup_old_config_backups();
    EXPECT_TRUE(capture.lines().isEmpty());
    EXPECT_FALSE(work.dir.exists(QStringLiteral("logs/validation_fail")));
    EXPECT_FALSE(work.dir.exists(QStringLiteral("config_backups")));
}
