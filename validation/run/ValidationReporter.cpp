/*
 * Writes the markdown report of one validation, or hands back a recent one that states the same
 * result. The constructor makes the report folder. Generation scans that folder for a young report
 * with a matching name, verdict and counts, and only when none is found builds the text and writes
 * it under a time-stamped name. The search reads back header lines that the content builder wrote,
 * so the two must keep the same wording. No state is kept between calls except the project path;
 * reuse rests on the files alone.
 */
#include "validation/run/ValidationReporter.h"

#include "core/base/app_paths.h"
#include "core/base/atomic_file.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "validation/file_system.h"
#include "validation/validation_result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>

namespace validation
{

namespace
{

// A report younger than this is handed back instead of a new one being written.
constexpr qint64 REUSE_WINDOW_MS = 10000;

// The command of the standalone migration tool named in a failed report's next steps.
const QString MIGRATION_COMMAND = QStringLiteral("zepra-migrate");

// The text between double quotes on a POSIX shell line: \, ", $ and ` each get a backslash.
QString shell_quoted(const QString& text)
{
    // A backslash goes in front of each of the four characters that stay special inside double
    // quotes, so a folder named a$b comes out as "a\$b" and the shell does not expand it. Spaces
    // need nothing, since the surrounding quotes hold the path together.
    QString quoted;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Milliseconds since the epoch, the same scale as the files' modification times, so that the two
// can be subtracted to get a report's age.
qint64 now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(core::clock::now().time_since_epoch()).count();
}

// Whether a report states this verdict and these three counts in its header.
bool report_states(const QString& path, bool passed, qsizetype errors, qsizetype warnings, qsizetype info)
{
    // A report that cannot be opened counts as no match, so the caller writes a new one instead of
    // failing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The header stands at the top of the report, so the first 64 KiB are enough however long the
    // lists of findings below it are.
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    const QStringList expected = {
        QStringLiteral("**Status:** ") + status_word(passed), QStringLiteral("- **Errors:** %1").arg(errors),
        QStringLiteral("- **Warnings:** %1").arg(warnings), QStringLiteral("- **Info Items:** %1").arg(info)};
    // Whole lines are compared, not parts of them: with 1 error expected, "- **Errors:** 12" does
    // not match "- **Errors:** 1". The messages themselves are not compared.
    for (const QString& line : expected) {
        if (!lines.contains(line)) {
            return false;
        }
    }
    return true;
}

// An empty list leaves out its heading too, so a run without findings goes from the summary
// straight to the next steps.
void append_section(QString& text, const QString& heading, const QStringList& entries)
{
    if (entries.isEmpty()) {
        return;
    }
    text += heading + QStringLiteral("\n\n");
    for (const QString& entry : entries) {
        text += QStringLiteral("- ") + entry + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
}

} // namespace

ValidationReporter::ValidationReporter(const QString& project_path) : m_project_path(fs::to_path(project_path))
{
    // A folder that cannot be made gives a console warning and no exception, so the object stays
    // usable for its other work; generate_validation_report tests the folder again before it
    // writes.
    const QString folder = core::work_file(validation_fail_dir());
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        core::console(QStringLiteral("Warning: Could not create the validation report folder ") + folder);
    }
}

QString ValidationReporter::project_path() const
{
    return QDir::toNativeSeparators(fs::path_text(m_project_path));
}

QString ValidationReporter::app_logs_dir()
{
    return QStringLiteral("logs");
}

QString ValidationReporter::validation_fail_dir()
{
    return QStringLiteral("logs/validation_fail");
}

// The age of every candidate is measured against one time taken at the start. Both ways out return
// the folder as written in reports plus the file name, while the disk is reached through the
// absolute path from core::work_file.
QString ValidationReporter::generate_validation_report(bool validation_passed, const QStringList& errors,
                                                       const QStringList& warnings, const QStringList& info) const
{
    const qint64 reference_ms = now_ms();
    const QString folder = core::work_file(validation_fail_dir());
    // A project folder named demo gives the prefix "demo_validation_"; the time stamp and ".md"
    // follow it.
    const QString prefix = fs::name_of(m_project_path) + QStringLiteral("_validation_");
    const QString suffix = QStringLiteral(".md");
    // Names are compared literally: a project folder name is no pattern.
    QString reused;
    qint64 reused_ms = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Leaves in `reused` the newest entry that passes every test, or an empty string when there is
    // none. The listing is unsorted, so each entry has to be compared with the best one so far.
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size()) {
            continue;
        }
        const qint64 modified_ms = entry.lastModified().toMSecsSinceEpoch();
        // The cheap tests come first, so a file is opened only when it is young enough and newer
        // than the match at hand. A report 9999 ms old still qualifies and one of 10000 ms does
        // not. Of two matches 3 and 8 seconds old, the one of 3 seconds wins in either order; on
        // equal times the first one found stays.
        if (reference_ms - modified_ms >= REUSE_WINDOW_MS || (!reused.isEmpty() && modified_ms <= reused_ms) ||
            !report_states(entry.filePath(), validation_passed, errors.size(), warnings.size(), info.size())) {
            continue;
        }
        reused = name;
        reused_ms = modified_ms;
    }
    if (!reused.isEmpty()) {
        return validation_fail_dir() + QLatin1Char('/') + reused;
    }
    // The stamp goes down to milliseconds, so that reports with different results written within
    // the same second get different names.
    const QString name = prefix + core::clock::local_stamp_millis() + suffix;
    const QByteArray bytes = _create_report_content(validation_passed, errors, warnings, info).toUtf8();
    // Whole or not at all: a full disk fails the report instead of leaving a cut-short file. A report
    // is not flushed to the disk: start-up writes one before every window, and a report lost to a
    // power cut costs nothing.
    // The report goes only into the folder made for it: one removed since is not made again.
    QString error = QFileInfo(folder).isDir() ? QString() : QStringLiteral("No such folder");
    // A non-empty `error` here means the folder is gone, and the short circuit then skips the
    // write; otherwise the write fills in `error` itself. Both cases end in the same exception,
    // which names the full path.
    if (!error.isEmpty() || !core::write_file_atomic(QDir(folder).filePath(name), bytes, &error, core::Flush::None)) {
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(QDir(folder).filePath(name), error).toStdString());
    }
    return validation_fail_dir() + QLatin1Char('/') + name;
}

// Builds the whole text in memory and touches no file, so the caller can write it in one go.
QString ValidationReporter::_create_report_content(bool validation_passed, const QStringList& errors,
                                                   const QStringList& warnings, const QStringList& info) const
{
    QString text = QStringLiteral("# ZEPRA Project Validation Report\n\n");
    text += QStringLiteral("**Date:** ") + core::clock::utc_iso_seconds() + QLatin1Char('\n');
    text += QStringLiteral("**Project:** ") + project_path() + QLatin1Char('\n');
    // The status line and the three count lines below are what report_states looks for, character
    // for character. A change of wording here without the same change there would end the reuse of
    // reports.
    text += QStringLiteral("**Status:** ") + status_word(validation_passed) + QLatin1Char('\n');
    text += QStringLiteral("**Validation Tool:** Validation-Only System v1.0\n\n## Validation Summary\n\n");
    text += QStringLiteral("- **Errors:** %1\n").arg(errors.size());
    text += QStringLiteral("- **Warnings:** %1\n").arg(warnings.size());
    // The second line break only adds the blank line before the next heading; split at line
    // breaks, the count line still equals the one report_states expects.
    text += QStringLiteral("- **Info Items:** %1\n\n").arg(info.size());
    append_section(text, QStringLiteral("## Validation Errors"), errors);
    append_section(text, QStringLiteral("## Validation Warnings"), warnings);
    append_section(text, QStringLiteral("## Validation Information"), info);
    text += QStringLiteral("## Next Steps\n\n");
    if (validation_passed) {
        text += QStringLiteral("**Project validation passed successfully!**\n\n"
                               "The project is compatible with ZEPRA v1.0 and can be opened safely.\n\n"
                               "- No migration is required\n"
                               "- The project is ready to use\n"
                               "- All validation checks passed\n");
    } else {
        text +=
            QStringLiteral("**Project validation failed!**\n\n"
                           "The project has compatibility issues that need to be addressed before opening.\n\n"
                           "### Options:\n\n"
                           "1. **Fix issues manually** - Address the validation errors above\n"
                           "2. **Use migration tool** - Run the standalone migration tool to fix compatibility issues\n"
                           "   ```bash\n");
        // The three leading spaces keep the code block inside item 2 of the numbered list. The
        // path goes through shell_quoted because the reader is meant to paste the line into a
        // shell.
        text += QStringLiteral("   ") + MIGRATION_COMMAND + QLatin1Char(' ') + shell_quoted(project_path()) +
                QStringLiteral(" --run-migration\n");
        text += QStringLiteral("   ```\n"
                               "3. **Create backup** - Backup the project before attempting migration\n\n"
                               "### Important Notes:\n\n"
                               "- **Do not open invalid projects** - This could cause data corruption\n"
                               "- **Migration is irreversible** - A backup will be created automatically\n"
                               "- **Review validation report** - Check the detailed issues above\n");
    }
    text += QStringLiteral("\n---\n*Validation report generated by ZEPRA v1.0 validation system*\n");
    text += QStringLiteral("*Report saved to: ") + validation_fail_dir() + QStringLiteral("*\n");
    text += QStringLiteral("*For support, check the application logs in: ") + app_logs_dir() + QStringLiteral("*\n");
    return text;
}

} // namespace validation
