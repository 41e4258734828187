/*
 * Checks that a text file is read as UTF-8 with uniform line ends, or fails with a message.
 */
#include "core/base/text_file.h"

#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

using testing_support::TempProject;

TEST(TextFile, ReadsUtf8WithEveryLineEndAsALineFeed)
{
    TempProject dir;
    // "\r\n" must become one line feed, not two, and a lone "\r" counts as a line end too.
    dir.write(QStringLiteral("a.txt"), "one\r\ntwo\rthree\n<b>caf\xc3\xa9</b>");
    EXPECT_EQ(core::read_utf8_text(dir.file(QStringLiteral("a.txt"))), QStringLiteral("one\ntwo\nthree\n<b>café</b>"));
    dir.write(QStringLiteral("empty.txt"), "");
    // An empty file is a successful read of empty text, unlike the failures below.
    EXPECT_EQ(core::read_utf8_text(dir.file(QStringLiteral("empty.txt"))), QString());
}

TEST(TextFile, FailsWithAReasonForAMissingFileAFolderAndBytesThatAreNotUtf8)
{
    TempProject dir;
    dir.mkdir(QStringLiteral("folder.txt"));
    // 0xff and 0xfe never occur in valid UTF-8.
    dir.write(QStringLiteral("bad.txt"), "ok\xff\xfe");
    for (const char* name : {"missing.txt", "folder.txt", "bad.txt"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(core::read_utf8_text(dir.file(QLatin1String(name)), &error));
        EXPECT_TRUE(error.contains(dir.file(QLatin1String(name)))) << error.toStdString();
    }
}
