/*
 * Checks that an atomic copy either replaces its target completely or leaves it as it was, and
 * which metadata of the source go along. One test makes writes fail for a while; the other goes
 * through the choices of CopiedMetadata on real files.
 */
#include "core/base/file_copy.h"

#include "tests/support/TempProject.h"
#include "tests/support/failing_writes.h"
#include "tests/support/file_times.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(FileCopy, ACopyCutShortByAFullDiskFailsAndLeavesTheTargetWhole)
{
    testing_support::TempProject dir;
    dir.write("source.json", QByteArray(200, 'x'));
    dir.write("target.json", "old contents");
    QString error;
    // Starts as true, so that the false expected below can only come from the call.
    bool copied = true;
    {
        // Writes fail only while this object lives, so the same copy has to succeed after the
        // block.
        FailingWrites full_disk;
        copied = core::copy_file_atomic(dir.file("source.json"), dir.file("target.json"), core::CopiedMetadata::None,
                                        &error);
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(error.isEmpty());
    // A copy that emptied the target before writing could not keep the old contents here.
    EXPECT_EQ(dir.read("target.json"), QByteArray("old contents"));

    ASSERT_TRUE(
        core::copy_file_atomic(dir.file("source.json"), dir.file("target.json"), core::CopiedMetadata::None, &error));
    EXPECT_EQ(dir.read("target.json"), QByteArray(200, 'x'));
}

TEST(FileCopy, TheSourcesTimesAndPermissionBitsGoAlongOnlyWhereAsked)
{
    const QFile::Permissions read_only = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions writable = read_only | QFile::WriteOwner;
    struct Case
    {
        core::CopiedMetadata keep;
        bool source_time;
        bool source_permissions;
    };
    for (const Case& c :
         {Case{core::CopiedMetadata::None, false, false}, Case{core::CopiedMetadata::Times, true, false},
          Case{core::CopiedMetadata::TimesAndPermissions, true, true}}) {
        SCOPED_TRACE(int(c.keep));
        // A new folder for each case keeps the times and permissions of one from reaching the
        // next.
        testing_support::TempProject dir;
        dir.write("source.png", "picture");
        dir.write("target.png", "");
        // A time long past, which a target written just now can't have by chance.
        testing_support::set_mtime(dir.file("source.png"), 1000000000);
        ASSERT_TRUE(QFile::setPermissions(dir.file("source.png"), read_only));
        // The two files start with different modes, so the result shows whose bits were kept.
        ASSERT_TRUE(QFile::setPermissions(dir.file("target.png"), writable));

        QString error;
        ASSERT_TRUE(core::copy_file_atomic(dir.file("source.png"), dir.file("target.png"), c.keep, &error))
            << error.toStdString();
        EXPECT_EQ(dir.read("target.png"), QByteArray("picture"));
        EXPECT_EQ(testing_support::mtime_seconds(dir.file("target.png")) == 1000000000, c.source_time);
        // The mask drops bits outside the comparison, such as those Qt reports for the current
        // user, but keeps WriteGroup so that an unwanted group write bit would show.
        const QFile::Permissions mode = QFile::permissions(dir.file("target.png")) & (writable | QFile::WriteGroup);
        EXPECT_EQ(mode, c.source_permissions ? read_only : writable);
        // Gives the write bit back, since some platforms refuse to delete a read-only file when
        // the folder is cleared.
        QFile::setPermissions(dir.file("target.png"), writable);
    }
}
