/*
 * Exercises the log writer on real files in temporary folders: when it sets a file aside, how
 * backups move up, and what it does when files change or threads compete. Most tests give a path a
 * small rotation rule, append short lines of known size, and compare the live file and its
 * backups. Rules and open files are kept by the writer between calls, keyed by path, so tests use
 * fresh folders. The descriptor test first closes what earlier tests left open.
 */
#include "core/logging/log_file_writer.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// The final line break leaves one empty entry after the split, and just that one is dropped; an
// empty line before it is kept. A missing file and an empty one both give an empty list.
QStringList lines_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The descriptors this process has open.
int open_descriptors()
{
    // Descriptors can lead to pipes, sockets or deleted files, which QDir lists only with the
    // System filter. The listing's own descriptor may be counted too, but equally in each call, so
    // differences between two counts hold.
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(LogFileWriter, ProjectLogPathIsUnderTheLogsFolder)
{
    EXPECT_EQ(core::project_log_path("/p/film"), QString("/p/film/logs/project_log.log"));
}

TEST(LogFileWriter, DefaultRotationsFollowTheFileName)
{
    // No log is written here: the rule comes from the path alone.
    testing_support::TempProject dir;
    const core::LogRotation project = core::log_rotation_for(dir.file("logs/project_log.log"));
    EXPECT_EQ(project.max_bytes, 5242880);
    EXPECT_EQ(project.backup_count, 10);
    const core::LogRotation boot = core::log_rotation_for(dir.file("boot_up.log"));
    EXPECT_EQ(boot.max_bytes, 1048576);
    EXPECT_EQ(boot.backup_count, 2);
    EXPECT_EQ(core::log_rotation_for(dir.file("validation.log")).max_bytes, 0);
}

TEST(LogFileWriter, RotatesBeforeTheLineThatWouldReachTheLimitAndKeepsTheNewestBackups)
{
    testing_support::TempProject dir;
    const QString log = dir.file("a.log");
    // Each line is 9 bytes with its line break; 3 lines fit below 30, the 4th would reach 36.
    core::set_log_rotation(log, {30, 2});
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(core::append_log_line(log, QString("line-%1").arg(i, 3, 10, QLatin1Char('0'))));
    // The twelve lines make four groups of three. With two backups kept, the oldest group,
    // line-000 to line-002, is dropped.
    EXPECT_EQ(lines_of(log), QStringList({"line-009", "line-010", "line-011"}));
    EXPECT_EQ(lines_of(log + ".1"), QStringList({"line-006", "line-007", "line-008"}));
    EXPECT_EQ(lines_of(log + ".2"), QStringList({"line-003", "line-004", "line-005"}));
    EXPECT_FALSE(QFile::exists(log + ".3"));
}

TEST(LogFileWriter, ExactLimitRotatesAndOversizedFirstLineStaysInTheFile)
{
    testing_support::TempProject dir;
    const QString log = dir.file("b.log");
    core::set_log_rotation(log, {10, 1});
    ASSERT_TRUE(core::append_log_line(log, "0123456789abc")); // longer than the limit, file empty
    // Setting an empty file aside would only make an empty backup, so the 14-byte line goes in
    // despite the limit of 10. The next line finds 14 + 2 bytes and rotates.
    EXPECT_FALSE(QFile::exists(log + ".1"));
    ASSERT_TRUE(core::append_log_line(log, "x"));
    EXPECT_EQ(lines_of(log + ".1"), QStringList({"0123456789abc"}));
    EXPECT_EQ(lines_of(log), QStringList({"x"}));
    // 2 bytes + 8 bytes reaches 10 exactly: rotates.
    ASSERT_TRUE(core::append_log_line(log, "1234567"));
    EXPECT_EQ(lines_of(log + ".1"), QStringList({"x"}));
}

TEST(LogFileWriter, LinesWithoutRotationNeverSetTheFileAside)
{
    testing_support::TempProject dir;
    const QString log = dir.file("c.log");
    core::set_log_rotation(log, {10, 3});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(core::append_log_line_no_rotation(log, "fallback"));
    // Five lines of 9 bytes make 45, well over the limit of 10, and still stay in one file.
    EXPECT_EQ(lines_of(log).size(), 5);
    EXPECT_FALSE(QFile::exists(log + ".1"));
}

TEST(LogFileWriter, ReportsAFailedWrite)
{
    testing_support::TempProject dir;
    QString error;
    // The writer does not create the folders above the file; callers have to do that first.
    EXPECT_FALSE(core::append_log_line(dir.file("missing/folder/d.log"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LogFileWriter, SeveralThreadsNeverLoseOrSplitLinesAcrossRotations)
{
    testing_support::TempProject dir;
    const QString log = dir.file("e.log");
    // The 800 lines come to about 14,000 bytes, which fills around seven backups. Keeping 50 means
    // no backup is dropped, so a line that is absent was lost by the writer.
    core::set_log_rotation(log, {2000, 50});
    // Another spelling of the same file shares its rule and its lock.
    const QString other_spelling = QString(dir.path() + "/./e.log");
    constexpr int THREADS = 4;
    constexpr int LINES = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < LINES; ++i)
                core::append_log_line(t % 2 ? log : other_spelling, QString("thread %1 line %2").arg(t).arg(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read from the oldest backup to the live file. Numbers that were not reached give empty lists
    // and add nothing.
    QStringList all;
    for (int n = 50; n >= 1; --n)
        all += lines_of(QString(log + "." + QString::number(n)));
    all += lines_of(log);
    ASSERT_EQ(all.size(), THREADS * LINES);
    // The tail of a split line would not start with "thread ", and two lines run together would
    // make the count above too small.
    for (const QString& line : all)
        ASSERT_TRUE(line.startsWith("thread ")) << line.toStdString();
}

TEST(LogFileWriter, BackupsNamedWithALogEndingMoveUpTheSameWay)
{
    testing_support::TempProject dir;
    const QString log = dir.file("validation.log");
    // NumberedLog puts the number before a second ending: validation.log.1.log instead of
    // validation.log.1.
    core::set_log_rotation(log, {30, 2, core::BackupNames::NumberedLog});
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(core::append_log_line(log, QString("line-%1").arg(i, 3, 10, QLatin1Char('0'))));
    EXPECT_EQ(lines_of(log), QStringList({"line-006", "line-007", "line-008"}));
    EXPECT_EQ(lines_of(log + ".1.log"), QStringList({"line-003", "line-004", "line-005"}));
    EXPECT_EQ(lines_of(log + ".2.log"), QStringList({"line-000", "line-001", "line-002"}));
    EXPECT_FALSE(QFile::exists(log + ".1"));

    // A lone second backup is left alone: the live file becomes the first one.
    testing_support::TempProject other;
    const QString lone = other.file("validation.log");
    core::set_log_rotation(lone, {30, 2, core::BackupNames::NumberedLog});
    other.write("validation.log.2.log", "old\n");
    // 26 bytes with the line break, and "new" adds 4: together exactly 30, which rotates. Since
    // .1.log is free, .2.log has no need to move.
    other.write("validation.log", QByteArray(25, 'x') + "\n");
    ASSERT_TRUE(core::append_log_line(lone, "new"));
    EXPECT_EQ(lines_of(lone), QStringList({"new"}));
    EXPECT_EQ(lines_of(lone + ".1.log"), QStringList({QString(25, 'x')}));
    EXPECT_EQ(lines_of(lone + ".2.log"), QStringList({"old"}));
}

TEST(LogFileWriter, APathThatIsNoRegularFileIsNeverRotated)
{
    testing_support::TempProject dir;
    const QString log = dir.file("folder.log");
    dir.mkdir("folder.log");
    dir.write("folder.log/inside", QByteArray(100, 'x'));
    // A folder can be renamed just like a file, so without a check of its kind a size over 10
    // could move it and its contents away.
    core::set_log_rotation(log, {10, 2, core::BackupNames::NumberedLog});
    QString error;
    EXPECT_FALSE(core::append_log_line(log, "line", &error));
    EXPECT_TRUE(QFileInfo(log).isDir());
    EXPECT_FALSE(QFile::exists(log + ".1.log"));
}

TEST(LogFileWriter, LinesWrittenOneAfterAnotherRotateTheProjectLogAtFiveMebibytes)
{
    // Lines of 1024 bytes with their line break: 5119 fit below 5 MiB, the 5120th would reach it.
    testing_support::TempProject project;
    const QString log = core::project_log_path(project.path());
    // The rule for this log is the default for its name, but its folder must exist before the
    // first line.
    project.mkdir("logs");
    const auto line = [](int n) { return QString("%1 ").arg(n, 5, 10, QLatin1Char('0')).leftJustified(1023, 'x'); };
    for (int n = 1; n <= 5125; ++n)
        ASSERT_TRUE(core::append_log_line(log, line(n)));
    EXPECT_EQ(QFileInfo(log + ".1").size(), 5119 * 1024);
    const QStringList backup = lines_of(log + ".1");
    ASSERT_EQ(backup.size(), 5119);
    EXPECT_EQ(backup.first(), line(1));
    EXPECT_EQ(backup.last(), line(5119));
    // The lines after the rotation reach the new file, not the one set aside.
    const QStringList live = lines_of(log);
    ASSERT_EQ(live.size(), 6);
    EXPECT_EQ(live.first(), line(5120));
    EXPECT_EQ(live.last(), line(5125));
    EXPECT_FALSE(QFile::exists(log + ".2"));
}

// The writer keeps files open between lines, so it has to notice when the path no longer leads to
// the file it holds, or when that file's size is not what it last wrote.
TEST(LogFileWriter, AFileChangedBehindTheWriterIsWrittenAsItNowStands)
{
    testing_support::TempProject dir;
    const QString log = dir.file("f.log");
    core::set_log_rotation(log, {30, 2});
    ASSERT_TRUE(core::append_log_line(log, "first"));
    // Removed: the next line makes the file again.
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(core::append_log_line(log, "after removal"));
    EXPECT_EQ(lines_of(log), QStringList({"after removal"}));
    // Replaced by another file: the line goes to the new one.
    dir.write("other.log", "other\n");
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::rename(dir.file("other.log"), log));
    ASSERT_TRUE(core::append_log_line(log, "after replacement"));
    EXPECT_EQ(lines_of(log), QStringList({"other", "after replacement"}));
    // Grown by another writer: its size counts for the rotation (6 + 18 + 3 bytes, and 5 more reach 30).
    {
        QFile other(log);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Append));
        other.write("xx\n");
    }
    ASSERT_TRUE(core::append_log_line(log, "next"));
    EXPECT_EQ(lines_of(log + ".1"), QStringList({"other", "after replacement", "xx"}));
    EXPECT_EQ(lines_of(log), QStringList({"next"}));
    // Emptied: the lines go on from its start.
    ASSERT_TRUE(QFile(log).resize(0));
    // Writing at the old end of the file would leave a run of null bytes before this line.
    ASSERT_TRUE(core::append_log_line(log, "after emptying"));
    EXPECT_EQ(lines_of(log), QStringList({"after emptying"}));
}

TEST(LogFileWriter, OnlyAFewFilesStayOpenAndAllCloseOnRequest)
{
    testing_support::TempProject dir;
    // Files left open by earlier tests would raise the starting count and hide a leak here.
    core::close_log_files();
    const int before = open_descriptors();
    constexpr int FILES = 40;
    // Coming back to each file in later rounds shows that one closed to make room is opened again
    // for appending, not emptied.
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < FILES; ++n)
            ASSERT_TRUE(core::append_log_line(dir.file(QString("many-%1.log").arg(n)), QString("round %1").arg(round)));
    }
    EXPECT_LE(open_descriptors(), before + core::LOG_FILES_KEPT_OPEN);
    for (int n = 0; n < FILES; ++n)
        EXPECT_EQ(lines_of(dir.file(QString("many-%1.log").arg(n))), QStringList({"round 0", "round 1", "round 2"}));
    core::close_log_files();
    EXPECT_EQ(open_descriptors(), before);
}
