// The command-line programs built beside zepra, run as child processes.
#include "tests/validation/validation_fixture.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

// What a finished child process left behind. The defaults, -1 and no text, also stand for a run
// that never started, crashed or timed out, so such a run matches neither of the exit codes 0 and
// 1 that the tests expect.
struct ProgramRun
{
    int exit_code = -1;
    QString out;
};

// Runs a program to its end and collects its result. Without a working_dir the child inherits the
// folder of the test process.
ProgramRun run_program(const QString& program, const QStringList& arguments, const QString& working_dir = QString())
{
    QProcess process;
    if (!working_dir.isEmpty()) {
        process.setWorkingDirectory(working_dir);
    }
    process.start(program, arguments);
    ProgramRun run;
    // The wait fails after 60 seconds, and also when the program could not be started. The exit
    // status is checked as well because a crashed process has finished too, but its exit code
    // means nothing.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waiting after the kill lets the process really end before the QProcess object is
        // destroyed.
        process.waitForFinished();
        return run;
    }
    run.exit_code = process.exitCode();
    // Only standard output is kept. It is decoded as UTF-8 because the tests look for symbols
    // outside ASCII.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

} // namespace

TEST(CheckDatabaseProgram, ExitsWithZeroOnlyForADatabaseWithoutAnyError)
{
    const QString program = QStringLiteral(ZEPRA_CHECK_DATABASE_PATH);
    const BuiltProject built;
    ProgramRun run = run_program(program, {built.path()});
    EXPECT_EQ(run.exit_code, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Overall Status: PASSED\n")));

    // Nothing has been written at the database path of this project, so the program has to report
    // the absence and exit with 1.
    const testing_support::TempProject no_db;
    run = run_program(program, {no_db.path()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Exists: \u274C No\n")));

    // A file that is not a database passes with error entries: still a failure here.
    const testing_support::TempProject text;
    text.write(QStringLiteral("data/shots.db"), QByteArray("plain text").repeated(100));
    run = run_program(program, {text.path()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Overall Status: PASSED\n")));

    // The program takes exactly one path: none and two are both refused.
    EXPECT_EQ(run_program(program, {}).exit_code, 1);
    EXPECT_EQ(run_program(program, {built.path(), built.path()}).exit_code, 1);
}

TEST(CheckFilesProgram, RunsTheThreeChecksInOrderAndExitsByTheFolderAndFileChecks)
{
    const QString program = QStringLiteral(ZEPRA_CHECK_FILES_PATH);
    const BuiltProject built;
    // The empty folder gives the third check something to find, while the exit code below stays 0:
    // an empty folder is reported but does not fail the run.
    built.project.mkdir(QStringLiteral("media/empty"));
    ProgramRun run = run_program(program, {built.path()});
    EXPECT_EQ(run.exit_code, 0) << run.out.toStdString();
    const qsizetype folder = run.out.indexOf(QStringLiteral("FOLDER STRUCTURE ANALYSIS"));
    const qsizetype file = run.out.indexOf(QStringLiteral("FILE INTEGRITY ANALYSIS"));
    const qsizetype empty = run.out.indexOf(QStringLiteral("EMPTY FOLDER ANALYSIS"));
    // indexOf gives -1 for a missing heading, so this chain proves that all three are present as
    // well as in order.
    EXPECT_TRUE(folder >= 0 && folder < file && file < empty);
    EXPECT_TRUE(run.out.contains(QStringLiteral("  \u26A0\uFE0F  Empty folder detected: media/empty\n")));

    QFile::remove(built.project.file(QStringLiteral("project_config.json")));
    run = run_program(program, {built.path()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("  MISSING project_config.json\n")));

    EXPECT_EQ(run_program(program, {}).exit_code, 1);
}

// A write cut off by a crash leaves a hot journal that the checks' read-only opens cannot undo:
// both programs let SQLite roll it back first, then check the committed project.
TEST(CheckPrograms, AProjectLeftWithAHotJournalIsCheckedAfterItsRollBack)
{
    for (const char* program : {ZEPRA_CHECK_DATABASE_PATH, ZEPRA_CHECK_FILES_PATH}) {
        SCOPED_TRACE(program);
        // Each program gets its own project, since the first one's roll back uses up the journal.
        const BuiltProject built(3);
        cut_off_a_write(built.db());
        const QString journal = built.db() + QStringLiteral("-journal");
        // Without a journal there would be nothing to roll back, and the rest of the test would
        // prove nothing.
        ASSERT_TRUE(QFile::exists(journal));
        const ProgramRun run = run_program(QString::fromUtf8(program), {built.path()});
        EXPECT_EQ(run.exit_code, 0) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("Rolled back an interrupted write to data/shots.db\n")));
        EXPECT_FALSE(QFile::exists(journal));
        // Three shots with three takes each make 9 rows; the cut-off write has neither added nor
        // removed any.
        EXPECT_EQ(testing_support::scalar(built.db(), "SELECT COUNT(*) FROM takes"), QStringLiteral("9"));
    }
}

TEST(ValidateProgram, ValidatesAProjectWithItsLogAndReportInTheWorkingFolder)
{
    const QString program = QStringLiteral(ZEPRA_VALIDATE_PATH);
    const testing_support::TempProject work;
    const BuiltProject built;
    // The working folder is separate from the project, which shows that the log and the report go
    // to where the program runs.
    ProgramRun run = run_program(program, {built.path()}, work.path());
    EXPECT_EQ(run.exit_code, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("ZEPRA PROJECT VALIDATION RESULTS\n")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("Status: PASSED\n")));
    EXPECT_TRUE(work.read(QStringLiteral("logs/validation.log")).contains("Validation completed. Passed: True"));
    EXPECT_EQ(QDir(work.file(QStringLiteral("logs/validation_fail"))).entryList(QDir::Files).size(), 1);

    // One missing table is enough to turn the same project from passed to failed.
    built.sql("DROP TABLE deleted_shots");
    run = run_program(program, {built.path()}, work.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Status: FAILED\n")));

    run = run_program(program, {work.file(QStringLiteral("gone"))}, work.path());
    EXPECT_EQ(run.exit_code, 1);
    // The whole output is compared, so a missing path must print this one line and no results.
    EXPECT_EQ(run.out,
              QStringLiteral("Error: Project path does not exist: ") + work.file(QStringLiteral("gone")) + "\n");
    EXPECT_EQ(run_program(program, {}).exit_code, 1);
}
