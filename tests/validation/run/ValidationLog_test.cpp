/*
 * These tests cover the run log under logs/: its registration with the log writer, its rotation by
 * size and its use from several threads at once. Setting up the log registers the rotation rule
 * that later writes obey, so the rotation test does that first. Each test works in its own working
 * folder, and the tests that write lines swap the log console sink for a silent one and put the
 * old one back afterwards.
 */
#include "validation/run/validation_log.h"

#include "core/logging/log_file_writer.h"
#include "core/logging/logging_manager.h"
#include "tests/validation/validation_fixture.h"
#include "validation/run/ProjectValidator.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace vlog = validation::validation_log;

TEST(ValidationLog, BothLogsAreRegisteredWithTheWriterOnceTheFolderExists)
{
    const WorkingFolder work;
    QString error;
    ASSERT_TRUE(vlog::set_up(&error)) << error.toStdString();
    EXPECT_TRUE(work.dir.exists(QStringLiteral("logs/validation.log")));
    const core::LogRotation rule = core::log_rotation_for(vlog::log_file());
    EXPECT_EQ(rule.max_bytes, 1048576);
    EXPECT_EQ(rule.backup_count, 2);
    EXPECT_EQ(rule.backup_names, core::BackupNames::NumberedLog);
    EXPECT_EQ(core::log_rotation_for(vlog::failure_log_file()).max_bytes, 0) << "the failure log never rotates";
}

TEST(ValidationLog, ALineThatWouldReachTheLimitStartsAFreshFile)
{
    const WorkingFolder work;
    ASSERT_TRUE(vlog::set_up(nullptr));
    const QString line = vlog::format_line(QStringLiteral("next"));
    // The extra byte is the newline. The file is filled to 1048576 - line_bytes, so the new line
    // would bring it to exactly 1048576, which shows that reaching the limit is enough to rotate.
    const qsizetype line_bytes = line.toUtf8().size() + 1;
    work.dir.write(QStringLiteral("logs/validation.log"), QByteArray(1048576 - line_bytes, 'x'));
    work.dir.write(QStringLiteral("logs/validation.log.1.log"), "older\n");
    work.dir.write(QStringLiteral("logs/validation.log.2.log"), "oldest\n");
    const core::LogConsoleSink previous = core::set_log_console_sink([](const QString&) {});
    vlog::write_run_line(QStringLiteral("next"));
    core::set_log_console_sink(previous);
    EXPECT_TRUE(work.dir.read(QStringLiteral("logs/validation.log")).endsWith("next\n"));
    EXPECT_FALSE(work.dir.read(QStringLiteral("logs/validation.log")).startsWith("x"));
    // Each file moves up one place: the full log becomes .1 and the former .1 becomes .2. The
    // former .2 is dropped, since two backups are kept.
    EXPECT_EQ(work.dir.read(QStringLiteral("logs/validation.log.1.log")).size(), 1048576 - line_bytes);
    EXPECT_EQ(work.dir.read(QStringLiteral("logs/validation.log.2.log")), QByteArray("older\n"));
}

TEST(ValidationLog, RunsOnSeveralThreadsNeverMixTheirLines)
{
    const WorkingFolder work;
    const BuiltProject first(2);
    const BuiltProject second(2);
    const core::LogConsoleSink previous = core::set_log_console_sink([](const QString&) {});
    std::vector<std::thread> threads;
    // Each project appears twice, so runs overlap on the same project as well as on different
    // ones.
    for (const BuiltProject* built : {&first, &second, &first, &second}) {
        threads.emplace_back([built] {
            validation::ProjectValidator validator(built->path());
            EXPECT_TRUE(validator.validate_project());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The sink is restored only after every thread has been joined, so no run can still be logging
    // to the console.
    core::set_log_console_sink(previous);
    QStringList lines =
        QString::fromUtf8(work.dir.read(QStringLiteral("logs/validation.log"))).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    // Four runs write four lines each. Lines that had run together would lower this count, and a
    // torn one would fail the level check below.
    EXPECT_EQ(lines.size(), 4 * 4);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral(" - INFO - "))) << line.toStdString();
    }
    EXPECT_EQ(lines.filter(QStringLiteral("Validation completed. Passed: True")).size(), 4);
}
