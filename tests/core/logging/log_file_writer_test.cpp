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

} // namespace

TEST(LogFileWriter, ProjectLogPathIsUnderTheLogsFolder)
{
    EXPECT_EQ(core::project_log_path("/p/film"), QString("/p/film/logs/project_log.log"));
}

TEST(LogFileWriter, DefaultRotationsFollowTheFileName)
{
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
    EXPECT_EQ(lines_of(log).size(), 5);
    EXPECT_FALSE(QFile::exists(log + ".1"));
}

TEST(LogFileWriter, ReportsAFailedWrite)
{
    testing_support::TempProject dir;
    QString error;
    EXPECT_FALSE(core::append_log_line(dir.file("missing/folder/d.log"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LogFileWriter, SeveralThreadsNeverLoseOrSplitLinesAcrossRotations)
{
    testing_support::TempProject dir;
    const QString log = dir.file("e.log");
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
    QStringList all;
    for (int n = 50; n >= 1; --n)
        all += lines_of(QString(log + "." + QString::number(n)));
    all += lines_of(log);
    ASSERT_EQ(all.size(), THREADS * LINES);
    for (const QString& line : all)
        ASSERT_TRUE(line.startsWith("thread ")) << line.toStdString();
}

TEST(LogFileWriter, BackupsNamedWithALogEndingMoveUpTheSameWay)
{
    testing_support::TempProject dir;
    const QString log = dir.file("validation.log");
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
    core::set_log_rotation(log, {10, 2, core::BackupNames::NumberedLog});
    QString error;
    EXPECT_FALSE(core::append_log_line(log, "line", &error));
    EXPECT_TRUE(QFileInfo(log).isDir());
    EXPECT_FALSE(QFile::exists(log + ".1.log"));
}
