// The console summary of the File menu's validation, its attempt record and the command-line entries.
#include "validation/run/ProjectValidator.h"
#include "validation/run/ValidationReporter.h"

#include "core/base/console.h"
#include "core/logging/logging_manager.h"
#include "tests/validation/validation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::TempProject;
using validation::ProjectValidator;
using validation::ValidationReporter;

namespace
{

// The summary's separator is 60 characters wide, and the tests compare it as a whole line.
const QString RULE = QString(60, QLatin1Char('='));

// Keeps the log console quiet for one test.
class QuietLogConsole
{
public:
    // Setting a sink returns the one it replaces, and that is kept for the destructor. The restore
    // therefore also happens when a failed ASSERT leaves the test early.
    QuietLogConsole() : m_previous(core::set_log_console_sink([](const QString&) {})) {}
    ~QuietLogConsole() { core::set_log_console_sink(m_previous); }
    // A copy would hold the same previous sink and restore it a second time, possibly while the
    // first object should still be keeping the console quiet.
    QuietLogConsole(const QuietLogConsole&) = delete;
    QuietLogConsole& operator=(const QuietLogConsole&) = delete;

private:
    core::LogConsoleSink m_previous;
};

// Splitting on newlines leaves an empty piece after the final one. Dropping empty pieces makes the
// list size equal the number of log entries, and an empty file gives an empty list.
QStringList lines_of(const WorkingFolder& work, const QString& relative)
{
    QStringList lines = QString::fromUtf8(work.dir.read(relative)).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

} // namespace

TEST(ValidationSummary, APassedRunPrintsItsCountsTheReportAndTheClosingLine)
{
    const WorkingFolder work;
    const QuietLogConsole quiet;
    const TempProject parent;
    const QString project = parent.file(QStringLiteral("film"));
    const ValidationReporter reporter(project);
    core::ConsoleCapture capture;
    reporter.print_validation_summary(true, {}, {}, {});
    const QStringList lines = capture.lines();
    // The 13 lines are nine header and count lines, a blank, the report path, a separator and the
    // closing line. This has to be an ASSERT because the checks below index into the list.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.mid(0, 9), (QStringList{QString(), RULE, "VALIDATION REPORT SUMMARY", RULE, "Project: " + project,
                                            "Status: PASSED", "Errors: 0", "Warnings: 0", "Info: 0"}));
    EXPECT_EQ(lines.at(9), QString());
    // The report's name is read from the folder instead of being predicted. value(0) gives an
    // empty string when there is no report, so the comparison fails without an out-of-range
    // access.
    EXPECT_EQ(lines.at(10),
              QStringLiteral("\U0001F4C4 Detailed report saved to: logs/validation_fail/") + work.reports().value(0));
    EXPECT_EQ(lines.mid(11), (QStringList{RULE, "Project validation completed successfully!"}));
    const QStringList log = lines_of(work, QStringLiteral("logs/validation.log"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.at(0).contains(QStringLiteral(" - INFO - [")));
    EXPECT_TRUE(log.at(0).endsWith(QStringLiteral("] [INFO] Validation attempt - Project: ") + project +
                                   QStringLiteral(", Status: PASSED, Errors: 0, Warnings: 0")));
    // A passed attempt goes to validation.log alone, so the failure log is not even created.
    EXPECT_FALSE(work.dir.exists(QStringLiteral("logs/project_log.log")));
}

TEST(ValidationSummary, TheFirstThreeMessagesOfEachKindAreListed)
{
    const WorkingFolder work;
    const QuietLogConsole quiet;
    const ValidationReporter reporter(QStringLiteral("film"));
    core::ConsoleCapture capture;
    // Four errors are one more than the list shows, so e1 to e3 appear and the rest becomes "...
    // and 1 more errors". The single warning gets no such line, though its heading still says
    // "First 3".
    reporter.print_validation_summary(false, {"e1", "e2", "e3", "e4"}, {"w1"}, {"i1", "i2"});
    const QStringList lines = capture.lines();
    // Skips the five header lines (blank, separator, title, separator, project) and compares the
    // next 14, which include the blank lines between the sections.
    EXPECT_EQ(lines.mid(5, 14),
              (QStringList{"Status: FAILED", "Errors: 4", "Warnings: 1", "Info: 2", QString(),
                           "First 3 errors:", "  \u2022 e1", "  \u2022 e2", "  \u2022 e3", "  ... and 1 more errors",
                           QString(), "First 3 warnings:", "  \u2022 w1", QString()}));
    EXPECT_EQ(lines.last(), QStringLiteral("Project validation failed - see details above"));
    // Information messages are counted in "Info: 2" but their text is not listed.
    EXPECT_FALSE(lines.contains(QStringLiteral("  \u2022 i1")));
}

TEST(ValidationSummary, EveryFailedAttemptAddsOneLineToTheApplicationsProjectLog)
{
    const WorkingFolder work;
    const QuietLogConsole quiet;
    const BuiltProject built(1);
    const ValidationReporter reporter(built.path());
    for (int i = 0; i < 3; ++i) {
        // Only the middle one of the three attempts fails, so validation.log gets three lines and
        // the failure log gets one.
        reporter.print_validation_summary(i != 1, {}, {}, {});
    }
    const QStringList failures = lines_of(work, QStringLiteral("logs/project_log.log"));
    ASSERT_EQ(failures.size(), 1);
    // The verdict comes from the flag passed in, not from the message lists, so a failed attempt
    // with no messages is still logged with zero counts.
    EXPECT_TRUE(failures.at(0).endsWith(QStringLiteral("] [ERROR] Project validation failed: ") + built.path() +
                                        QStringLiteral(" (0 errors, 0 warnings)")));
    EXPECT_EQ(lines_of(work, QStringLiteral("logs/validation.log")).size(), 3) << "one attempt line each";
    // The same relative path exists in two places. The entry belongs in the working folder's log,
    // and the project folder's log stays empty.
    EXPECT_EQ(built.project.read(QStringLiteral("logs/project_log.log")), QByteArray()) << "the project's own log";
}

TEST(ValidationSummary, RightAfterARunTheSummaryHandsBackItsReport)
{
    const WorkingFolder work;
    const QuietLogConsole quiet;
    const BuiltProject built(1);
    ProjectValidator validator(built.path());
    const bool passed = validator.validate_project();
    core::ConsoleCapture capture;
    // The summary goes through the validator's own reporter, the one that took part in the run
    // just before. A separate reporter would not show that the run's report is used again.
    validator.reporter().print_validation_summary(passed, validator.validation_errors(),
                                                  validator.validation_warnings(), validator.validation_info());
    // Exactly one file means the run's report was reused and the summary wrote no second one.
    ASSERT_EQ(work.reports().size(), 1);
    EXPECT_TRUE(
        capture.contains(QStringLiteral("Detailed report saved to: logs/validation_fail/") + work.reports().at(0)));
}

TEST(ValidationSummary, AnAttemptThatCannotBeRecordedIsAWarningOnly)
{
    const WorkingFolder work;
    const QuietLogConsole quiet;
    const ValidationReporter reporter(QStringLiteral("film"));
    // A directory at this path makes opening the log for writing fail. It is created after the
    // reporter, so only the summary meets the obstacle.
    work.dir.mkdir(QStringLiteral("logs/validation.log")); // a folder where the log file should be
    core::ConsoleCapture capture;
    reporter.print_validation_summary(false, {}, {}, {});
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Could not write validation log: ")));
    EXPECT_EQ(capture.lines().last(), QStringLiteral("Project validation failed - see details above"));
    // This attempt failed, which would otherwise add a line to the failure log. When the attempt
    // line cannot be written, that entry is left out too, while the console summary still reaches
    // its closing line.
    EXPECT_FALSE(work.dir.exists(QStringLiteral("logs/project_log.log")));
}

TEST(ValidationSummary, CommandLineEntriesPrintResultsAndCatchFailures)
{
    const WorkingFolder work;
    const QuietLogConsole quiet;
    {
        SCOPED_TRACE("results before any run");
        const ProjectValidator validator(QStringLiteral("film"));
        core::ConsoleCapture capture;
        // With no run behind it the validator has empty message lists and counts as passed, so the
        // output is the plain header with zero counts and no message sections.
        EXPECT_TRUE(validator.print_validation_results());
        EXPECT_EQ(capture.lines(),
                  (QStringList{QString(), RULE, "ZEPRA PROJECT VALIDATION RESULTS", RULE, "Project: film",
                               "Status: PASSED", "Errors: 0", "Warnings: 0", "Info: 0", RULE, QString(),
                               "Project validation passed. Project is ready to use."}));
    }
    {
        SCOPED_TRACE("a project with warnings only");
        const BuiltProject built(1);
        core::ConsoleCapture capture;
        // Warnings get a section of their own but do not change the result, so the entry still
        // returns true.
        EXPECT_TRUE(validation::validate_project_cli(built.path()));
        EXPECT_TRUE(capture.lines().contains(QStringLiteral("WARNINGS:")));
        EXPECT_FALSE(capture.lines().contains(QStringLiteral("ERRORS:")));
        EXPECT_EQ(capture.lines().last(), QStringLiteral("Project validation passed. Project is ready to use."));
    }
    {
        SCOPED_TRACE("a project with one error");
        const BuiltProject built(1);
        // Deleting the file after the project is built leaves exactly one fault for the run to
        // find.
        QFile::remove(built.project.file(QStringLiteral("project_config.json")));
        core::ConsoleCapture capture;
        EXPECT_FALSE(validation::validate_project_cli(built.path()));
        const QStringList lines = capture.lines();
        EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("ERRORS:")), 2),
                  (QStringList{"ERRORS:", "  \u2022 \u274C Missing required configuration file: project_config.json"}));
        EXPECT_EQ(lines.mid(lines.size() - 2),
                  (QStringList{"Project validation failed. Please fix the issues above before opening.",
                               "For migration assistance, use the standalone migration tool."}));
    }
    {
        SCOPED_TRACE("a path that does not exist");
        // The earlier blocks share this working folder and have already written reports, so the
        // count is compared with its value just before the call. No change means the entry stopped
        // before writing one.
        const qsizetype reports = work.reports().size();
        core::ConsoleCapture capture;
        EXPECT_FALSE(validation::validate_project_cli(QStringLiteral("/no/such/film")));
        EXPECT_EQ(capture.lines(), QStringList{"Error: Project path does not exist: /no/such/film"});
        EXPECT_EQ(work.reports().size(), reports);
    }
    {
        SCOPED_TRACE("a report that cannot be written");
        // The folder must go first so that a plain file can take its name, after which no report
        // can be created below it. This block comes last because it spoils the report folder for
        // the whole test.
        QDir(work.dir.file(QStringLiteral("logs/validation_fail"))).removeRecursively();
        work.dir.write(QStringLiteral("logs/validation_fail"), "a file in the report folder's place");
        core::ConsoleCapture capture;
        validation::generate_validation_report_cli(QStringLiteral("film"), true, {}, {}, {});
        const QStringList lines = capture.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Warning: Could not write the validation report: "));
        }));
        // The failed write is handled as a warning inside the summary, so it does not reach the
        // entry's own error message, and the summary carries on to its closing line and log entry.
        EXPECT_FALSE(capture.contains(QStringLiteral("Error generating validation report: ")));
        EXPECT_EQ(lines.last(), QStringLiteral("Project validation completed successfully!"));
        // The log also holds lines from the earlier blocks, so only the last one belongs to this
        // call.
        EXPECT_TRUE(lines_of(work, QStringLiteral("logs/validation.log"))
                        .last()
                        .contains(QStringLiteral("Validation attempt - Project: film, Status: PASSED")));
    }
}
