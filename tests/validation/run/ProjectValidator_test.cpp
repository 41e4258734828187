/*
 * Runs the validator in-process over healthy, damaged, empty and missing projects and compares its
 * verdict, finding lists, log and reports with exact expectations. Each test keeps the log and
 * reports in its own WorkingFolder, while FixedRun stops the clock and collects console lines, so
 * stamped text can be compared literally. The later tests cover repeated runs, failing writes and
 * cancelling.
 */
#include "validation/run/ProjectValidator.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/logging/logging_manager.h"
#include "tests/support/failing_writes.h"
#include "tests/validation/validation_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using testing_support::TempProject;
using validation::ProjectValidator;
using validation::ValidationSummary;

namespace
{

// The prefix that some findings carry. It spells the moment FixedRun sets, as does the one in
// logged(), so the three have to change together.
const QString STAMP = QStringLiteral("[2026-05-04T03:02:01Z] ");

// Fixes the clock and keeps the log console's lines for one test.
class FixedRun
{
public:
    // The sink stores a pointer to this object and fills console, so the object must stay in place
    // for as long as the sink is installed.
    FixedRun() : m_previous(core::set_log_console_sink([this](const QString& line) { console.append(line); }))
    {
        core::clock::set_fixed_now(core::clock::from_utc(2026, 5, 4, 3, 2, 1));
    }
    // Both the clock and the sink outlive the object, so they are reset here; otherwise later
    // tests would see a stopped clock and a sink pointing to a dead object.
    ~FixedRun()
    {
        core::clock::set_fixed_now(std::nullopt);
        core::set_log_console_sink(m_previous);
    }
    // A copy would put the old sink back a second time, while the installed one still pointed to
    // the first object.
    FixedRun(const FixedRun&) = delete;
    FixedRun& operator=(const FixedRun&) = delete;

    // Declared before m_previous on purpose: members are built in this order, and the sink
    // installed by m_previous's initialiser writes to this list.
    QStringList console;

private:
    core::LogConsoleSink m_previous;
};

// Reads the run's log as a list of lines. The newline at the end of the file yields an empty last
// piece, which is removed so that last() and whole-list comparisons work.
QStringList log_lines(const WorkingFolder& work)
{
    QStringList lines =
        QString::fromUtf8(work.dir.read(QStringLiteral("logs/validation.log"))).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// Builds the log line expected for a message at the fixed time. The level is INFO even where the
// message itself reports an error.
QString logged(const QString& message)
{
    return QStringLiteral("2026-05-04T03:02:01Z - INFO - ") + message;
}

} // namespace

TEST(ProjectValidator, ABuiltProjectPassesWithoutAnyError)
{
    const WorkingFolder work;
    const FixedRun run;
    const BuiltProject built(3);
    ProjectValidator validator(built.path());
    EXPECT_TRUE(validator.validate_project());
    const ValidationSummary summary = validator.get_validation_summary();
    EXPECT_TRUE(summary.validation_passed);
    EXPECT_EQ(summary.project_path, built.path());
    EXPECT_EQ(summary.error_count, 0);
    EXPECT_TRUE(summary.errors.isEmpty()) << summary.errors.join("\n").toStdString();
    // Only the three empty asset folders are worth a warning.
    EXPECT_EQ(summary.warning_count, 3) << summary.warnings.join("\n").toStdString();
    EXPECT_EQ(summary.info_count, summary.info.size());
    EXPECT_FALSE(summary.info.isEmpty());
    // A passing run writes a report too.
    EXPECT_EQ(work.reports().size(), 1);
    // The whole log is compared, so an extra line or a changed order fails the test.
    EXPECT_EQ(log_lines(work),
              (QStringList{logged("Starting validation for project: " + built.path()),
                           logged("Database validation result: passed=True, errors=0, warnings=0"),
                           logged("Database schema validation passed"), logged("Validation completed. Passed: True")}));
    EXPECT_EQ(run.console, log_lines(work)) << "each run line once in the file and once on the log console";
}

TEST(ProjectValidator, AMissingProjectFolderEndsTheRunAtOnceWithoutAReport)
{
    const WorkingFolder work;
    const FixedRun run;
    const TempProject parent;
    const QString missing = parent.file(QStringLiteral("gone"));
    ProjectValidator validator(missing);
    EXPECT_FALSE(validator.validate_project());
    EXPECT_EQ(validator.validation_errors(), QStringList{STAMP + "ERROR: Project path does not exist: " + missing});
    EXPECT_EQ(validator.get_validation_summary().error_count, 1);
    EXPECT_TRUE(work.reports().isEmpty());
    EXPECT_TRUE(work.dir.exists(QStringLiteral("logs/validation_fail"))) << "the reporter makes its folder";
    // The log ends after its first line: the run stops before any check and does not even log a
    // verdict.
    EXPECT_EQ(log_lines(work), QStringList{logged("Starting validation for project: " + missing)});
}

TEST(ProjectValidator, AnEmptyFolderFailsWithTheFindingsInCheckOrder)
{
    const WorkingFolder work;
    const FixedRun run;
    const TempProject empty;
    ProjectValidator validator(empty.path());
    EXPECT_FALSE(validator.validate_project());
    // The order shows how the checks follow each other: three folder findings, one from the
    // database check, then two about files. The missing database is therefore listed twice, and
    // only the database check's entry has a stamp.
    EXPECT_EQ(validator.validation_errors(),
              (QStringList{"Missing required folder: data (needed for v1.0)",
                           "Missing required folder: media (needed for v1.0)",
                           "Missing required folder: logs (needed for v1.0)",
                           STAMP + "ERROR: Database file not found: data/shots.db",
                           "\u274C Missing required configuration file: project_config.json",
                           "\u274C Database file not found: data/shots.db"}));
    EXPECT_EQ(validator.validation_info(),
              QStringList{"\u2139\uFE0F  Media directory does not exist, skipping empty folder validation"});
    EXPECT_EQ(work.reports().size(), 1);
    const QStringList lines = log_lines(work);
    // Position 0 holds the start line, so the comparison begins at 1. The 6 errors are the 3 + 1 +
    // 2 listed above.
    EXPECT_EQ(lines.mid(1, 3), (QStringList{logged("Validation completed. Passed: False"),
                                            logged("Validation failed with 6 errors and 0 warnings"),
                                            logged("SPECIFIC ERRORS FOUND:")}));
    EXPECT_TRUE(lines.contains(logged("  ERROR: " + STAMP + "ERROR: Database file not found: data/shots.db")));
    EXPECT_FALSE(lines.contains(logged("SPECIFIC WARNINGS FOUND:")));
    EXPECT_TRUE(lines.contains(logged("ADDITIONAL INFO:")));
}

TEST(ProjectValidator, DatabaseFindingsReachTheListsOnlyWhenTheDatabaseFails)
{
    const WorkingFolder work;
    const FixedRun run;
    {
        SCOPED_TRACE("passing with a warning");
        const BuiltProject built(1);
        // The deleted take and the removed video leave a database that passes with two warnings.
        // The log counts them, but the validator's own list must not contain them.
        built.sql("DELETE FROM takes WHERE take_type = 'final_video'");
        QFile::remove(built.project.file(QStringLiteral("media/1/video_01.mp4")));
        ProjectValidator validator(built.path());
        EXPECT_TRUE(validator.validate_project());
        for (const QString& warning : validator.validation_warnings()) {
            EXPECT_FALSE(warning.contains(QStringLiteral("DATABASE WARNING: "))) << warning.toStdString();
        }
        EXPECT_TRUE(log_lines(work).contains(logged("Database validation result: passed=True, errors=0, warnings=2")));
    }
    {
        SCOPED_TRACE("failing with an error, warnings and information");
        const BuiltProject built(1);
        built.sql("DELETE FROM meta WHERE key = 'project_info'");
        // The new workflow take belongs to shot 9, which has no final video, so a warning arises
        // beside the error from the deleted meta key. As the database now fails, its warnings and
        // information must reach the lists as well.
        built.sql(
            "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('w', 9, 'video_workflow', 'x.png')");
        ProjectValidator validator(built.path());
        EXPECT_FALSE(validator.validate_project());
        EXPECT_EQ(validator.validation_errors(),
                  QStringList{STAMP + "ERROR: DATABASE ERROR: Missing required meta key: project_info"});
        EXPECT_TRUE(validator.validation_warnings().contains(
            STAMP + "WARNING: DATABASE WARNING: Found 1 video_workflow(s) without matching final_video entries"));
        EXPECT_TRUE(validator.validation_info().contains(STAMP + "INFO: DATABASE INFO: Found expected table: shots"));
    }
}

TEST(ProjectValidator, ACheckThatBreaksOffFailsTheRunWithItsOwnError)
{
    const WorkingFolder work;
    const FixedRun run;
    const BuiltProject built(1);
    QDir(built.project.file(QStringLiteral("logs"))).removeRecursively();
    // A plain file in place of the logs folder makes two of the checks break off. Both errors are
    // expected, so the first must not end the run.
    built.project.write(QStringLiteral("logs"), "a file named logs");
    ProjectValidator validator(built.path());
    EXPECT_FALSE(validator.validate_project());
    QStringList broke_off;
    for (const QString& error : validator.validation_errors()) {
        if (error.startsWith(STAMP + "ERROR: Error validating ")) {
            // Keeps the text up to the second ": ", which cuts off the reason. "... ERROR: Error
            // validating files: reason" becomes "... ERROR: Error validating files".
            broke_off.append(error.section(QStringLiteral(": "), 0, 1));
        }
    }
    EXPECT_EQ(broke_off, (QStringList{STAMP + "ERROR: Error validating project structure",
                                      STAMP + "ERROR: Error validating files"}));
}

TEST(ProjectValidator, ASecondRunAppendsToTheListsAndAsksForNoSecondReport)
{
    const WorkingFolder work;
    const FixedRun run;
    const TempProject empty;
    ProjectValidator validator(empty.path());
    // Before its first run a validator reports a pass with no errors, so the summary means
    // something only after validate_project.
    EXPECT_EQ(validator.get_validation_summary().validation_passed, true);
    EXPECT_EQ(validator.get_validation_summary().error_count, 0);
    EXPECT_FALSE(validator.validate_project());
    const qsizetype first = validator.validation_errors().size();
    EXPECT_FALSE(validator.validate_project());
    // The lists are not cleared between runs: an empty folder gives 6 errors at first and 12 after
    // the second run, and the log line below counts all 12.
    EXPECT_EQ(validator.validation_errors().size(), 2 * first);
    EXPECT_EQ(work.reports().size(), 1);
    EXPECT_TRUE(log_lines(work).contains(
        logged(QStringLiteral("Validation failed with %1 errors and 0 warnings").arg(2 * first))));
}

TEST(ProjectValidator, AReportOrLogThatCannotBeWrittenLeavesTheVerdictStanding)
{
    {
        SCOPED_TRACE("a file where the logs folder should be");
        const WorkingFolder work;
        work.dir.write(QStringLiteral("logs"), "not a folder");
        const BuiltProject healthy(1);
        const TempProject broken;
        // The capture collects the warnings about the report and the log file, while FixedRun
        // still receives the log lines although no log file can be opened.
        core::ConsoleCapture capture;
        const FixedRun run;
        EXPECT_TRUE(ProjectValidator(healthy.path()).validate_project());
        EXPECT_FALSE(ProjectValidator(broken.path()).validate_project());
        EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Could not write the validation report: ")));
        EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Could not open the validation log: ")));
        EXPECT_TRUE(run.console.contains(logged("Validation completed. Passed: True")));
    }
    {
        SCOPED_TRACE("a full disk");
        const WorkingFolder work;
        const BuiltProject healthy(1);
        const BuiltProject failing(1);
        QFile::remove(failing.project.file(QStringLiteral("project_config.json")));
        // Both start as the opposite of what is expected, so a run that did not set them would
        // fail the test.
        bool healthy_passed = false;
        bool failing_passed = true;
        QStringList lines;
        {
            // The inner block limits the failing writes to the two runs. The projects are built
            // before it, and the captured lines are copied out before full_disk is destroyed.
            const FixedRun run;
            FailingWrites full_disk;
            healthy_passed = ProjectValidator(healthy.path()).validate_project();
            failing_passed = ProjectValidator(failing.path()).validate_project();
            lines = full_disk.lines;
        }
        EXPECT_TRUE(healthy_passed);
        EXPECT_FALSE(failing_passed);
        // One warning for each run, whether it passed or failed.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const QString& line) {
                                    return line.startsWith(
                                        QStringLiteral("Warning: Could not write the validation report: "));
                                }),
                  2);
        EXPECT_TRUE(work.reports().isEmpty()) << "no cut-short report is left behind";
    }
}

// A run asks its cancel check at every folder of the walk of media/ and every row and file its
// checks look at: the project browser's stop never waits for a whole walk. A yes ends the run at
// the next question: no report tells of the findings so far, the log says it was cancelled, and the
// verdict is false.
TEST(ProjectValidator, ARunAsksItsCancelCheckAtEveryFolderAndRowAndAStoppedRunWritesNoReport)
{
    constexpr int SHOTS = 30;
    const WorkingFolder work;
    const FixedRun run;
    const BuiltProject built(SHOTS);
    std::atomic_int asked{0};
    // The counter never drops below zero, so the answer is always no: this run only counts the
    // questions.
    EXPECT_TRUE(ProjectValidator(built.path()).validate_project([&asked] { return ++asked < 0; }));
    // Each shot folder of the walk, and each of the shot's three take rows.
    EXPECT_GE(asked.load(), 4 * SHOTS);
    ASSERT_EQ(work.reports().size(), 1);

    // Stops once at the very first question and once at the 60th, in the middle of the work.
    for (const int stop_at : {1, 2 * SHOTS}) {
        SCOPED_TRACE(stop_at);
        std::atomic_int calls{0};
        ProjectValidator stopped(built.path());
        // The answer stays yes from question stop_at onwards, so a check that asks again is also
        // told to stop.
        EXPECT_FALSE(stopped.validate_project([&calls, stop_at] { return ++calls >= stop_at; }));
        // This allows at most 5 questions for the first stop and 64 for the second, far fewer than
        // a full run asks.
        EXPECT_LE(calls.load(), stop_at + 4) << "the checks ask once more each as they end";
        // The one report is from the full run above; the stopped runs have added none.
        EXPECT_EQ(work.reports().size(), 1);
        EXPECT_EQ(log_lines(work).last(), logged("Validation cancelled"));
    }
}
