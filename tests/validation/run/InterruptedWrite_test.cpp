#include "validation/run/ProjectValidator.h"

#include "core/base/console.h"
#include "core/logging/logging_manager.h"
#include "core/store/project_db.h"
#include "tests/validation/validation_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

using validation::ProjectValidator;

namespace
{

// Ends a child process in the middle of a write transaction, as a crash or a kill would: the
// transaction's pages spill into the database file (a cache of two pages), the journal that
// would undo them stays behind, hot.
void cut_off_a_write(const QString& db_path)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("PRAGMA cache_size=2");
            db.exec("BEGIN");
            for (int i = 0; i < 200; ++i) {
                db.exec("INSERT INTO shots (order_number, shot_name, description) "
                        "VALUES (1000, 'cut off', hex(randomblob(2000)))");
            }
            db.exec("DELETE FROM takes");
            ::_exit(0); // before the connection's destructor could roll the transaction back
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

TEST(InterruptedWrite, AProjectLeftWithAHotJournalValidatesAndKeepsEveryCommittedRow)
{
    const WorkingFolder work;
    const BuiltProject built(3);
    const QString journal = built.db() + QStringLiteral("-journal");
    ASSERT_EQ(testing_support::scalar(built.db(), "PRAGMA journal_mode"), QStringLiteral("delete"));
    cut_off_a_write(built.db());
    ASSERT_GT(QFileInfo(journal).size(), 0) << "the cut-off write left its journal";

    QStringList lines;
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
    dir.write(QStringLiteral("data/shots.db-journal"), QByteArray(512, 'j'));
    EXPECT_FALSE(core::recover_interrupted_write(db_path));
    EXPECT_FALSE(QFile::exists(db_path));
}
