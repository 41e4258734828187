/*
 * Checks what a file's status reports, on real files in a temporary folder whose modification
 * times are set by hand. The first test reads a file, a folder and an absent path; the second
 * swaps one file for another of equal size and time, so that equality of two stamps must rest on
 * more than those.
 */
#include "core/base/file_stamp.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(FileStamp, ReadsSizeTimeAndKindInOneStatus)
{
    testing_support::TempProject dir;
    dir.write("media/1/base_01.png", QByteArray(1500, 'x'));
    const QString file = dir.file("media/1/base_01.png");
    ASSERT_TRUE(testing_support::set_modification_time(file, core::clock::from_utc(2024, 5, 1, 12, 34, 56, 123456)));

    const core::FileStamp stamp = core::stat_file(file);
    EXPECT_TRUE(stamp.exists);
    EXPECT_TRUE(stamp.is_file);
    EXPECT_EQ(stamp.size, 1500);
    EXPECT_EQ(core::modified_time_text(stamp), QStringLiteral("2024-05-01T12:34:56.123456Z"));

    ASSERT_TRUE(testing_support::set_modification_time(file, core::clock::from_utc(2024, 5, 1, 12, 34, 56)));
    // A time on a whole second is written without a fraction, unlike the six digits above.
    EXPECT_EQ(core::modified_time_text(core::stat_file(file)), QStringLiteral("2024-05-01T12:34:56Z"));

    const core::FileStamp folder = core::stat_file(dir.file("media/1"));
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(folder.is_file);
    EXPECT_EQ(folder.size, 0);

    const core::FileStamp missing = core::stat_file(dir.file("media/1/none.png"));
    EXPECT_FALSE(missing.exists);
    // Absence is an answer and not a failure: `exists` is false and no error is given.
    EXPECT_TRUE(missing.error.isEmpty());
}

TEST(FileStamp, TellsAReplacedFileFromTheOneItReplaced)
{
    testing_support::TempProject dir;
    dir.write("a.json", "{}");
    dir.write("b.json", "{}");
    const core::FileStamp before = core::stat_file(dir.file("a.json"));
    EXPECT_EQ(before, core::stat_file(dir.file("a.json")));
    // Same size, and the time set to the old one: only the renamed file's identity differs.
    ASSERT_TRUE(testing_support::set_modification_time(
        dir.file("b.json"), core::clock::TimePoint(std::chrono::microseconds(before.modified_us))));
    // QFile::rename does not overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(dir.file("a.json")));
    ASSERT_TRUE(QFile::rename(dir.file("b.json"), dir.file("a.json")));
    EXPECT_FALSE(before == core::stat_file(dir.file("a.json")));
}
