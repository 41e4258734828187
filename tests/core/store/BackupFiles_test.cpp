/*
 * Runs one backup clean-up over a folder of old and recent files, then checks both the console
 * lines and what is left on disk. The clock is fixed and the file times are set relative to it, so
 * the outcome does not depend on the day of the run.
 */
#include "core/store/backup_files.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"

#include <gtest/gtest.h>

TEST(BackupFiles, SeveralNamePatternsAreCleanedInTurnWithOneCount)
{
    testing_support::TempProject dir;
    const auto now = core::clock::from_utc(2026, 6, 1, 12, 0, 0);
    const auto days_before = [now](int days) { return now - std::chrono::hours(24 * days); };
    for (const char* name : {"b.json", "a.md", "new.md", "keep.txt"}) {
        dir.write(name, "x");
    }
    dir.mkdir("folder.md");
    // The limit passed below is 30 days, so 31 days old goes and 29 stays. keep.txt is old as
    // well, and just its suffix saves it.
    ASSERT_TRUE(testing_support::set_modification_time(dir.file("a.md"), days_before(31)));
    ASSERT_TRUE(testing_support::set_modification_time(dir.file("b.json"), days_before(31)));
    ASSERT_TRUE(testing_support::set_modification_time(dir.file("new.md"), days_before(29)));
    ASSERT_TRUE(testing_support::set_modification_time(dir.file("keep.txt"), days_before(31)));
    // This folder is old and matches ".md", but it stays on disk: it yields the warning line and
    // is left out of the count.
    ASSERT_TRUE(testing_support::set_modification_time(dir.file("folder.md"), days_before(60)));
    core::store_detail::BackupCleanupTexts texts;
    texts.summary_line = QStringLiteral("cleaned %1 (> %2 days)");
    texts.failure_line = QStringLiteral("failed: %1");
    texts.patterns = {{QString(), QStringLiteral(".md"), QStringLiteral("md warning %1: %2")},
                      {QString(), QStringLiteral(".json"), QStringLiteral("json warning %1: %2")}};
    core::clock::set_fixed_now(now);
    core::ConsoleCapture capture;
    core::store_detail::cleanup_old_backups(dir.path(), 30, texts, QString());
    core::clock::set_fixed_now(std::nullopt);
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.lines().at(0).startsWith(QStringLiteral("md warning ") + dir.file("folder.md") + ": "));
    // The 2 is a.md plus b.json, one from each pattern, reported in a single closing line.
    EXPECT_EQ(capture.lines().at(1), QStringLiteral("cleaned 2 (> 30 days)"));
    EXPECT_FALSE(dir.exists("a.md"));
    EXPECT_FALSE(dir.exists("b.json"));
    EXPECT_TRUE(dir.exists("new.md"));
    EXPECT_TRUE(dir.exists("keep.txt"));
    EXPECT_TRUE(dir.exists("folder.md"));
}
