#include "core/store/backup_files.h"
#include "tests/core/config/failing_writes.h"
#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

TEST(BackupFiles, ACopyCutShortByAFullDiskFailsAndLeavesTheTargetWhole)
{
    testing_support::TempProject dir;
    dir.write("source.json", QByteArray(200, 'x'));
    dir.write("target.json", "old contents");
    QString error;
    bool copied = true;
    {
        FailingWrites full_disk;
        copied = core::store_detail::copy_file_atomic(dir.file("source.json"), dir.file("target.json"), false, &error);
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("target.json"), QByteArray("old contents"));

    ASSERT_TRUE(core::store_detail::copy_file_atomic(dir.file("source.json"), dir.file("target.json"), false, &error));
    EXPECT_EQ(dir.read("target.json"), QByteArray(200, 'x'));
}
