/*
 * Runs CleanupLog against temporary projects and reads logs/project_log.log back to check what
 * reached the disk. The tests cover the exact text of a line, the two setups in which the
 * constructor must throw, and four threads writing through two log objects to one file. The log
 * calls return nothing that is checked here, so the file is the evidence for the first and last
 * test.
 */
#include "cleanup/engine/cleanup_log.h"

#include "tests/cleanup/cleanup_fixture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using cleanup::CleanupLog;
using cleanup_testing::FixedClock;
using testing_support::TempProject;

TEST(CleanupLog, WritesLocalTimeNameLevelAndMessage)
{
    TempProject project;
    // The last argument is in microseconds: 123999 must print as ",123", so the fraction is cut,
    // not rounded up to 124.
    const FixedClock clock(core::clock::from_utc(2026, 5, 6, 7, 8, 9, 123999));
    const CleanupLog log(project.path(), QStringLiteral("ZeroedOutTakesManager"));
    // Checked before the first message, so the constructor itself has to create the file.
    EXPECT_TRUE(project.exists(QStringLiteral("logs/project_log.log")));
    log.info(QStringLiteral("one"));
    log.warning(QStringLiteral("two"));
    log.error(QStringLiteral("three"));
    // The expected text starts from the same UTC moment and is converted by Qt, so the test holds
    // in whatever time zone it runs.
    const QString local = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), QTimeZone::utc())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log"))),
              local + QStringLiteral(",123 - ZeroedOutTakesManager - INFO - one\n") + local +
                  QStringLiteral(",123 - ZeroedOutTakesManager - WARNING - two\n") + local +
                  QStringLiteral(",123 - ZeroedOutTakesManager - ERROR - three\n"));
}

TEST(CleanupLog, ConstructionFailsWithoutAProjectFolderOrWithLogsAsAFile)
{
    TempProject project;
    EXPECT_THROW(CleanupLog(project.file(QStringLiteral("missing")), QStringLiteral("X")), std::runtime_error);
    // A plain file named logs takes the place where the log's folder has to be.
    project.write(QStringLiteral("logs"), "a file");
    EXPECT_THROW(CleanupLog(project.path(), QStringLiteral("X")), std::runtime_error);
}

TEST(CleanupLog, LinesOfConcurrentWritersStayWhole)
{
    TempProject project;
    const CleanupLog first(project.path(), QStringLiteral("ZeroedOutTakesManager"));
    const CleanupLog second(project.path(), QStringLiteral("ThumbnailAnalyzer"));
    constexpr int LINES = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 share one object, 1 and 3 the other, so lines compete both within an
            // object and between two objects on the same file.
            const CleanupLog& log = t % 2 == 0 ? first : second;
            for (int i = 0; i < LINES; ++i) {
                log.info(QStringLiteral("thread %1 line %2 with a longer message to widen the window").arg(t).arg(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const QStringList lines = QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log")))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 4 threads of 300 lines give 1200. The count catches lost lines; the pattern below catches
    // mixed ones that leave the count right.
    ASSERT_EQ(lines.size(), 4 * LINES);
    static const QRegularExpression whole(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - (ZeroedOutTakesManager|ThumbnailAnalyzer) - INFO - thread \d line \d+ with a longer message to widen the window$)"));
    for (const QString& line : lines) {
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    }
}
