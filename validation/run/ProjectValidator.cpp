/*
 * Runs the structure, schema, file and empty-folder checks on one project and folds their findings
 * into a verdict and three message lists. The schema and file checks run on workers that only hand
 * back outcomes; the calling thread merges these in a fixed order, so the lists need no lock. A
 * std::exception inside a check becomes an error entry instead of ending the run. The report and
 * the closing log lines are written last. Nothing here resets the verdict or the lists, so a
 * second run on the same object adds to the first.
 */
#include "validation/run/ProjectValidator.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/thread_priority.h"
#include "core/store/project_db.h"
#include "validation/file_system.h"
#include "validation/media_tree.h"
#include "validation/run/validation_log.h"

#include <QDir>
#include <QFuture>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace validation
{

namespace
{

const QString RULE = QString(60, QLatin1Char('='));

QString true_or_false(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The time is that of recording, so a schema finding carries the moment it was taken over, not the
// moment the worker found it.
QString stamped(const QString& level, const QString& message)
{
    return QLatin1Char('[') + core::clock::utc_iso_seconds() + QStringLiteral("] ") + level + QStringLiteral(": ") +
           message;
}

// Runs a check on a worker thread, at the priority of the thread that runs the validation (which
// waits for it); a failure it throws becomes the outcome's failure text.
template <typename Check> QFuture<ProjectValidator::CheckOutcome> run_check(Check check)
{
    return QtConcurrent::run(core::pool_at_callers_priority(), core::at_callers_priority([check] {
                                 // Caught on the worker because result() would otherwise rethrow
                                 // it in validate_project, where the call is evaluated before the
                                 // per-check handlers are entered.
                                 try {
                                     return check();
                                 } catch (const std::exception& e) {
                                     ProjectValidator::CheckOutcome failed;
                                     failed.failure = core::error_text(e);
                                     return failed;
                                 }
                             }));
}

void print_bullets(const QString& title, const QStringList& messages)
{
    if (messages.isEmpty()) {
        return;
    }
    core::console(QString());
    core::console(title);
    for (const QString& message : messages) {
        core::console(QStringLiteral("  \u2022 ") + message);
    }
}

} // namespace

// Members are initialised in declaration order, so m_project_path has to be declared before
// m_db_path, and m_db_path before m_database_validator.
ProjectValidator::ProjectValidator(const QString& project_path)
    : m_project_path(fs::to_path(project_path)), m_db_path(m_project_path / "data" / "shots.db"),
      m_folder_validator(project_path), m_database_validator(fs::to_text(m_db_path)), m_file_validator(project_path),
      m_empty_folder_validator(project_path), m_reporter(project_path)
{
    _setup_logging();
}

void ProjectValidator::_setup_logging()
{
    QString error;
    // A log that cannot be opened costs a warning only; the validation goes on.
    if (!validation_log::set_up(&error)) {
        core::console(QStringLiteral("Warning: Could not open the validation log: ") + error);
    }
}

QString ProjectValidator::project_path() const
{
    return QDir::toNativeSeparators(fs::path_text(m_project_path));
}

void ProjectValidator::log(const QString& message) const
{
    validation_log::write_run_line(message);
}

// False covers a missing project, a failed check and a cancelled run alike; only the entries and
// log lines tell them apart.
bool ProjectValidator::validate_project(const core::CancelCheck& cancelled)
{
    log(QStringLiteral("Starting validation for project: ") + project_path());
    // This way out writes no report: the error entry and the verdict are all that remains of the
    // run.
    if (!fs::exists(m_project_path)) {
        _add_error(QStringLiteral("Project path does not exist: ") + project_path());
        m_validation_passed = false;
        return false;
    }
    // The checks below open the database read-only, which cannot undo a write cut off by a crash.
    recover_before_checks(fs::to_text(m_db_path), [this](const QString& line) { log(line); });
    // One walk of media/ for this run, shared by the file and empty-folder checks.
    m_media = std::make_unique<MediaTree>(m_file_validator.media_text(), cancelled);
    // The schema check, and the file check with the walk of media/ it makes, run on worker threads
    // while the structure is checked here; their findings are taken in the checks' order.
    QFuture<CheckOutcome> schema = run_check([this] {
        CheckOutcome outcome;
        // Asked before the validator opens the path, so that a missing file gets its own message
        // instead of a failed open.
        outcome.database_missing = !fs::exists(m_db_path);
        if (!outcome.database_missing) {
            outcome.result = m_database_validator.validate_schema();
        }
        return outcome;
    });
    QFuture<CheckOutcome> files = run_check([this] {
        CheckOutcome outcome;
        // Until this task ends, it alone reads the walk; the empty-folder check takes it up
        // afterwards, so the tree needs no lock.
        outcome.result = m_file_validator.validate_files(m_media.get());
        return outcome;
    });
    // Both tasks reach into this object, so even an exception on this thread must wait for them
    // before members can go away. On the normal way the result() calls have waited already and
    // this costs nothing.
    const auto wait_on_every_way_out = qScopeGuard([&] {
        schema.waitForFinished();
        files.waitForFinished();
    });
    // result() blocks until its worker is done, so entries come out as structure, schema, files,
    // whichever thread finishes first.
    _validate_project_structure();
    _validate_database_schema(schema.result());
    _validate_files_and_integrity(files.result());
    // After a cancel the walk may be partial, and a judgement on empty folders would rest on half
    // a tree.
    if (!core::is_cancelled(cancelled)) {
        _validate_empty_folders();
    }
    // Both workers have finished by now, as result() waited for each, so nothing reads the tree
    // any more.
    m_media.reset();
    if (core::is_cancelled(cancelled)) {
        // What the checks found before they stopped is no verdict: no report tells of it.
        m_validation_passed = false;
        log(QStringLiteral("Validation cancelled"));
        return false;
    }
    write_report();
    log_verdict();
    return m_validation_passed;
}

void ProjectValidator::write_report()
{
    // The flag is set only after a successful write, so a later call may try again after a failure
    // but does not write a second report.
    if (m_report_generated) {
        return;
    }
    try {
        m_reporter.generate_validation_report(m_validation_passed, m_validation_errors, m_validation_warnings,
                                              m_validation_info);
        m_report_generated = true;
    } catch (const std::exception& e) {
        // The verdict stands: a report that cannot be written refuses no project.
        core::console(QStringLiteral("Warning: Could not write the validation report: ") + core::error_text(e));
    }
}

void ProjectValidator::log_verdict() const
{
    log(QStringLiteral("Validation completed. Passed: ") + true_or_false(m_validation_passed));
    // A passed run ends with the verdict line; its warnings and info went to the reporter and are
    // not logged here.
    if (m_validation_passed) {
        return;
    }
    log(QStringLiteral("Validation failed with %1 errors and %2 warnings")
            .arg(m_validation_errors.size())
            .arg(m_validation_warnings.size()));
    const struct
    {
        QString heading;
        QString prefix;
        // A reference to the member list, so no messages are copied; the table must not outlive
        // this call.
        const QStringList& entries;
    } sections[] = {
        {QStringLiteral("SPECIFIC ERRORS FOUND:"), QStringLiteral("  ERROR: "), m_validation_errors},
        {QStringLiteral("SPECIFIC WARNINGS FOUND:"), QStringLiteral("  WARNING: "), m_validation_warnings},
        {QStringLiteral("ADDITIONAL INFO:"), QStringLiteral("  INFO: "), m_validation_info},
    };
    for (const auto& section : sections) {
        if (section.entries.isEmpty()) {
            continue;
        }
        log(section.heading);
        for (const QString& entry : section.entries) {
            log(section.prefix + entry);
        }
    }
}

void ProjectValidator::merge(const ValidationResult& result)
{
    // Errors are taken over from a failed result only, warnings and info from either kind. A
    // passed result never turns a failed verdict back.
    if (!result.passed) {
        m_validation_passed = false;
        m_validation_errors += result.errors;
    }
    m_validation_warnings += result.warnings;
    m_validation_info += result.info;
}

void ProjectValidator::_validate_project_structure()
{
    try {
        merge(m_folder_validator.validate_structure());
    } catch (const std::exception& e) {
        _add_error(QStringLiteral("Error validating project structure: ") + core::error_text(e));
        m_validation_passed = false;
    }
}

void ProjectValidator::_validate_database_schema(const CheckOutcome& outcome)
{
    try {
        if (outcome.failure) {
            // Thrown again so that a worker's failure gets the same prefix and the same failed
            // verdict as an exception raised here.
            throw std::runtime_error(outcome.failure->toStdString());
        }
        if (outcome.database_missing) {
            _add_error(QStringLiteral("Database file not found: data/shots.db"));
            m_validation_passed = false;
            return;
        }
        const ValidationResult& result = outcome.result;
        log(QStringLiteral("Database validation result: passed=%1, errors=%2, warnings=%3")
                .arg(true_or_false(result.passed), QString::number(result.errors.size()),
                     QString::number(result.warnings.size())));
        // A passed schema adds no entries to the lists; its warnings show only as a count in the
        // log line above.
        if (result.passed) {
            log(QStringLiteral("Database schema validation passed"));
            return;
        }
        // Not merge(), because these entries are marked and stamped: "X" becomes "[time] ERROR:
        // DATABASE ERROR: X".
        m_validation_passed = false;
        for (const QString& entry : result.errors) {
            _add_error(QStringLiteral("DATABASE ERROR: ") + entry);
        }
        for (const QString& entry : result.warnings) {
            _add_warning(QStringLiteral("DATABASE WARNING: ") + entry);
        }
        for (const QString& entry : result.info) {
            _add_info(QStringLiteral("DATABASE INFO: ") + entry);
        }
    } catch (const std::exception& e) {
        _add_error(QStringLiteral("Error validating database schema: ") + core::error_text(e));
        m_validation_passed = false;
    }
}

void ProjectValidator::_validate_files_and_integrity(const CheckOutcome& outcome)
{
    try {
        if (outcome.failure) {
            throw std::runtime_error(outcome.failure->toStdString());
        }
        merge(outcome.result);
    } catch (const std::exception& e) {
        _add_error(QStringLiteral("Error validating files: ") + core::error_text(e));
        m_validation_passed = false;
    }
}

void ProjectValidator::_validate_empty_folders()
{
    try {
        // The result does not go through merge(), which would let its passed flag change the
        // verdict.
        const ValidationResult result = m_empty_folder_validator.validate_empty_folders(m_media.get());
        m_validation_warnings += result.warnings;
        m_validation_info += result.info;
    } catch (const std::exception& e) {
        // The one failure that leaves the verdict alone: empty folders never fail a project.
        _add_error(QStringLiteral("Error validating empty folders: ") + core::error_text(e));
    }
}

void ProjectValidator::_add_error(const QString& message)
{
    m_validation_errors.append(stamped(QStringLiteral("ERROR"), message));
}

void ProjectValidator::_add_warning(const QString& message)
{
    m_validation_warnings.append(stamped(QStringLiteral("WARNING"), message));
}

void ProjectValidator::_add_info(const QString& message)
{
    m_validation_info.append(stamped(QStringLiteral("INFO"), message));
}

ValidationSummary ProjectValidator::get_validation_summary() const
{
    // Filled by position: path, verdict, three counts, three lists. Swapping two of the same type
    // would still compile and mix up the output.
    return {project_path(),           m_validation_passed, m_validation_errors.size(), m_validation_warnings.size(),
            m_validation_info.size(), m_validation_errors, m_validation_warnings,      m_validation_info};
}

bool ProjectValidator::print_validation_results() const
{
    // One summary feeds both the counts and the bullets, so the two agree.
    const ValidationSummary summary = get_validation_summary();
    core::console(QString());
    core::console(RULE);
    core::console(QStringLiteral("ZEPRA PROJECT VALIDATION RESULTS"));
    core::console(RULE);
    core::console(QStringLiteral("Project: ") + summary.project_path);
    core::console(QStringLiteral("Status: ") + status_word(summary.validation_passed));
    core::console(QStringLiteral("Errors: %1").arg(summary.error_count));
    core::console(QStringLiteral("Warnings: %1").arg(summary.warning_count));
    core::console(QStringLiteral("Info: %1").arg(summary.info_count));
    print_bullets(QStringLiteral("ERRORS:"), summary.errors);
    print_bullets(QStringLiteral("WARNINGS:"), summary.warnings);
    print_bullets(QStringLiteral("INFO:"), summary.info);
    core::console(RULE);
    core::console(QString());
    if (summary.validation_passed) {
        core::console(QStringLiteral("Project validation passed. Project is ready to use."));
    } else {
        core::console(QStringLiteral("Project validation failed. Please fix the issues above before opening."));
        core::console(QStringLiteral("For migration assistance, use the standalone migration tool."));
    }
    return summary.validation_passed;
}

void recover_before_checks(const QString& db_path, const std::function<void(const QString&)>& say)
{
    // The callback is called only when the recovery reports that it did something, so an ordinary
    // run stays silent. The caller picks where the line goes: the run log or the console.
    if (core::recover_interrupted_write(db_path)) {
        say(QString::fromLatin1(ROLLED_BACK_LINE));
    }
}

bool validate_project_cli(const QString& project_path)
{
    try {
        // Checked before the validator is built, so a mistyped path gives one line, with no log
        // set up and no results block.
        if (!fs::exists(fs::to_path(project_path))) {
            core::console(QStringLiteral("Error: Project path does not exist: ") + project_path);
            return false;
        }
        ProjectValidator validator(project_path);
        const bool passed = validator.validate_project();
        // The returned boolean is the stored verdict, which is already held in passed.
        validator.print_validation_results();
        return passed;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error during validation: ") + core::error_text(e));
        return false;
    }
}

} // namespace validation
