#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace validation
{

// Owns the markdown reports of the validations of one project folder, in logs/validation_fail/
// of the working folder (never in the project), with the console summary and attempt record of
// the File menu's validation and the clean-up of old reports and configuration backups. Plain
// value object; runs on the thread of its owner.
class ValidationReporter final
{
public:
    // Creates the report folder (with its parents); a folder that cannot be made is reported on
    // the console, and the reports then fail one by one.
    explicit ValidationReporter(const QString& project_path);

    QString project_path() const;
    // The folders as written in reports: relative to the working folder.
    static QString app_logs_dir();
    static QString validation_fail_dir();

    // Hands back a report of this project folder younger than 10 seconds whose verdict and counts
    // are these, or writes a new one; returns its path (relative, like the folder). Throws
    // std::runtime_error when the report cannot be written.
    QString generate_validation_report(bool validation_passed, const QStringList& errors, const QStringList& warnings,
                                       const QStringList& info) const;
    QString _create_report_content(bool validation_passed, const QStringList& errors, const QStringList& warnings,
                                   const QStringList& info) const;

    // The console summary, the report (reused when just written), the clean-ups and the attempt
    // record. A report that cannot be written is a warning line in the summary; the rest goes on.
    void print_validation_summary(bool validation_passed, const QStringList& errors, const QStringList& warnings,
                                  const QStringList& info) const;
    // Never throws: a failure is printed as "Warning: Could not write validation log: <error>".
    void log_validation_attempt(const QString& project_path, bool validation_passed, qsizetype error_count,
                                qsizetype warning_count) const;

    // Delete entries last modified more than `retention_days` days ago, with console notices.
    void _cleanup_old_validation_reports(int retention_days = 30) const;
    void _cleanup_old_config_backups(int retention_days = 30) const;

private:
    std::filesystem::path m_project_path;
};

// Prints the console summary of findings already at hand (with its report and attempt record);
// a failure is printed as "Error generating validation report: <error>". Never throws.
void generate_validation_report_cli(const QString& project_path, bool validation_passed, const QStringList& errors,
                                    const QStringList& warnings, const QStringList& info);

} // namespace validation
