// The console summary of a validation and its attempt record.
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "validation/run/ValidationReporter.h"
#include "validation/run/validation_log.h"
#include "validation/validation_result.h"

#include <stdexcept>

namespace validation
{

namespace
{

// The 60-character line that frames the summary's title and sets off its closing verdict.
const QString RULE = QString(60, QLatin1Char('='));

// Prints at most three messages and the number left over. Five errors give three bullets and "...
// and 2 more errors"; exactly three give no closing line, and an empty list prints nothing, not
// even the heading.
void print_first_three(const QString& kind, const QStringList& messages)
{
    if (messages.isEmpty()) {
        return;
    }
    core::console(QString());
    core::console(QStringLiteral("First 3 %1:").arg(kind));
    for (qsizetype i = 0; i < messages.size() && i < 3; ++i) {
        core::console(QStringLiteral("  \u2022 ") + messages.at(i));
    }
    if (messages.size() > 3) {
        core::console(QStringLiteral("  ... and %1 more %2").arg(messages.size() - 3).arg(kind));
    }
}

} // namespace

// Prints the verdict, the counts and the first findings before it touches a file, so they are on
// the console even when the report or the log then fails.
void ValidationReporter::print_validation_summary(bool validation_passed, const QStringList& errors,
                                                  const QStringList& warnings, const QStringList& info) const
{
    core::console(QString());
    core::console(RULE);
    core::console(QStringLiteral("VALIDATION REPORT SUMMARY"));
    core::console(RULE);
    core::console(QStringLiteral("Project: ") + project_path());
    core::console(QStringLiteral("Status: ") + status_word(validation_passed));
    core::console(QStringLiteral("Errors: %1").arg(errors.size()));
    core::console(QStringLiteral("Warnings: %1").arg(warnings.size()));
    core::console(QStringLiteral("Info: %1").arg(info.size()));
    print_first_three(QStringLiteral("errors"), errors);
    print_first_three(QStringLiteral("warnings"), warnings);
    core::console(QString());
    // Only the report is inside this block, so its failure costs one warning line and the attempt
    // record below is still written.
    try {
        const QString report = generate_validation_report(validation_passed, errors, warnings, info);
        core::console(QStringLiteral("\U0001F4C4 Detailed report saved to: ") + report);
    } catch (const std::exception& e) {
        // The verdict stands: a report that cannot be written refuses no project.
        core::console(QStringLiteral("Warning: Could not write the validation report: ") + core::error_text(e));
    }
    // Needs no guard here, because log_validation_attempt catches its own failures and prints
    // them.
    log_validation_attempt(project_path(), validation_passed, errors.size(), warnings.size());
    core::console(RULE);
    core::console(validation_passed ? QStringLiteral("Project validation completed successfully!")
                                    : QStringLiteral("Project validation failed - see details above"));
}

// Runs the clean-ups, writes the attempt line and, for a failed validation, a second line to the
// application's log. The steps share one try block, so the first one that throws ends the rest and
// leaves a single warning.
void ValidationReporter::log_validation_attempt(const QString& project_path, bool validation_passed,
                                                qsizetype error_count, qsizetype warning_count) const
{
    try {
        _cleanup_old_validation_reports();
        _cleanup_old_config_backups();
        // Taken once, so the attempt line and the failure line of one validation carry the same
        // time and can be matched across the two logs.
        const QString stamp = core::clock::utc_iso_seconds();
        // All values go in with one arg call, which replaces the markers in a single pass; a
        // project path that contains "%3" is therefore printed as it is.
        const QString attempt =
            QStringLiteral("[%1] [INFO] Validation attempt - Project: %2, Status: %3, Errors: %4, Warnings: %5")
                .arg(stamp, project_path, status_word(validation_passed), QString::number(error_count),
                     QString::number(warning_count));
        QString error;
        // set_up runs on every attempt, so this works without a validation run having prepared the
        // log before. When it fails, the write is not tried and `error` keeps the reason from
        // set_up.
        if (!validation_log::set_up(&error) || !validation_log::write_attempt_line(attempt, &error)) {
            throw std::runtime_error(error.toStdString());
        }
        // A passed validation leaves no line in the failure log, even when it had warnings.
        if (!validation_passed) {
            const QString failure =
                QStringLiteral("[%1] [ERROR] Project validation failed: %2 (%3 errors, %4 warnings)")
                    .arg(stamp, project_path, QString::number(error_count), QString::number(warning_count));
            if (!validation_log::append_failure_line(failure, &error)) {
                throw std::runtime_error(error.toStdString());
            }
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Warning: Could not write validation log: ") + core::error_text(e));
    }
}

void generate_validation_report_cli(const QString& project_path, bool validation_passed, const QStringList& errors,
                                    const QStringList& warnings, const QStringList& info)
{
    // The reporter is built inside the block, so that an exception from its constructor is also
    // printed and not passed on.
    try {
        ValidationReporter(project_path).print_validation_summary(validation_passed, errors, warnings, info);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error generating validation report: ") + core::error_text(e));
    }
}

} // namespace validation
