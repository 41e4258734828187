/*
 * Checks how validation deals with a database whose last write was cut off. The first test leaves
 * a hot journal beside a built project, validates it in-process and compares the rows, then
 * validates again to see that a clean database is not touched. The second calls the recovery
 * directly where no database exists.
 */
#include "validation/run/ProjectValidator.h"

#include "core/base/console.h"
#include "core/logging/logging_manager.h"
#include "core/store/project_db.h"
#include "tests/validation/validation_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using validation::ProjectValidator;

TEST(InterruptedWrite, AProjectLeftWithAHotJournalValidatesAndKeepsEveryCommittedRow)
{
    const WorkingFolder work;
    const BuiltProject built(3);
    const QString journal = built.db() + QStringLiteral("-journal");
    // In this mode SQLite deletes the journal at commit, so a journal still on disk marks an
    // unfinished write.
    ASSERT_EQ(testing_support::scalar(built.db(), "PRAGMA journal_mode"), QStringLiteral("delete"));
    cut_off_a_write(built.db());
    // SQLite does not roll back from an empty journal, so its mere existence would not be enough.
    ASSERT_GT(QFileInfo(journal).size(), 0) << "the cut-off write left its journal";

    QStringList lines;
    // The sink refers to the local list, so the previous one must be put back before the list goes
    // away.
    const core::LogConsoleSink previous = core::set_log_console_sink([&lines](const QString& line) { lines << line; });
    ProjectValidator validator(built.path());
    const bool passed = validator.validate_project();
    core::set_log_console_sink(previous);

    EXPECT_TRUE(passed) << validator.get_validation_summary().errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(validator.get_validation_summary().errors.isEmpty());
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.endsWith(QStringLiteral("Rolled back an interrupted write to data/shots.db"));
    }));
    EXPECT_EQ(testing_support::scalar(built.db(), "SELECT COUNT(*) FROM shots"), QStringLiteral("3"));
    EXPECT_EQ(testing_support::scalar(built.db(), "SELECT COUNT(*) FROM takes"), QStringLiteral("9"));
    EXPECT_EQ(testing_support::scalar(built.db(), "PRAGMA integrity_check"), QStringLiteral("ok"));

    // A database without a journal is left as it is, and nothing is logged.
    lines.clear();
    // Comparing the bytes shows that a run without a journal does not write to the database.
    const QByteArray before = built.project.read(QStringLiteral("data/shots.db"));
    const core::LogConsoleSink again = core::set_log_console_sink([&lines](const QString& line) { lines << line; });
    EXPECT_TRUE(ProjectValidator(built.path()).validate_project());
    core::set_log_console_sink(again);
    EXPECT_EQ(built.project.read(QStringLiteral("data/shots.db")), before);
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Rolled back")));
}

TEST(InterruptedWrite, TheRecoveryNeverCreatesADatabase)
{
    const testing_support::TempProject dir;
    const QString db_path = dir.file(QStringLiteral("data/shots.db"));
    EXPECT_FALSE(core::recover_interrupted_write(db_path));
    EXPECT_FALSE(QFile::exists(db_path));
    // A stray journal must not lead to a new database either.
    dir.write(QStringLiteral("data/shots.db-journal"), QByteArray(512, 'j'));
    EXPECT_FALSE(core::recover_interrupted_write(db_path));
    EXPECT_FALSE(QFile::exists(db_path));
}
