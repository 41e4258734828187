/*
 * Turns file operations into stamped lines of the project's log. Each recording function first
 * makes the file's path relative to the project folder, then hands its text to one shared append
 * step, so a file outside the project ends the call before anything is written. Failures come back
 * as false, with the reason in `error` unless that pointer is null.
 */
#include "project/exports/file_operation_log.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/error_text.h"
#include "core/logging/log_file_writer.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace project::exports
{

// Compares whole path parts, not characters: for the project /work/film, the file
// /work/film/out/a.csv has the parts work, film, out, a.csv and yields out/a.csv, while
// /work/film2/a.csv fails at film2.
std::optional<QString> path_below_project(const QString& project_path, const QString& file_path)
{
    const QStringList project = core::normal_path_text(project_path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList file = core::normal_path_text(file_path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Also true when both paths are relative. Splitting drops the leading slash, so without this
    // test /work/film and work/film/a.csv would seem to match.
    const bool both_absolute = QDir::isAbsolutePath(project_path) == QDir::isAbsolutePath(file_path);
    if (!both_absolute || file.size() <= project.size() || file.mid(0, project.size()) != project) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(file.mid(project.size()).join(QLatin1Char('/')));
}

bool append_file_operation_entry(const QString& project_path, const QStringList& texts, QString* error)
{
    try {
        if (!QFileInfo(project_path).isDir()) {
            throw std::runtime_error("No such project folder: " + QDir::toNativeSeparators(project_path).toStdString());
        }
        core::ensure_one_folder(QDir(project_path).filePath(QStringLiteral("logs")));
        const QString stamp = core::clock::utc_iso_micros(core::clock::now());
        QStringList lines;
        for (const QString& text : texts) {
            // The stamp goes before each text, not each line: a text with a line break in it would
            // leave its second line without one.
            lines << QLatin1Char('[') + stamp + QStringLiteral("] [INFO] ") + text;
        }
        QString write_error;
        if (!core::append_log_line(core::project_log_path(project_path), lines.join(QLatin1Char('\n')), &write_error)) {
            throw std::runtime_error(write_error.toStdString());
        }
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
        return false;
    }
}

namespace
{

// The relative path, or the reason it cannot be had.
bool relative(const QString& project_path, const QString& file_path, QString* out, QString* error)
{
    const std::optional<QString> below = path_below_project(project_path, file_path);
    if (!below) {
        if (error) {
            *error = QStringLiteral("'%1' is not in the subpath of '%2'")
                         .arg(QDir::toNativeSeparators(file_path), QDir::toNativeSeparators(project_path));
        }
        return false;
    }
    *out = *below;
    return true;
}

} // namespace

bool log_database_backup(const QString& project_path, const QString& backup_path, QString* error)
{
    QString path;
    return relative(project_path, backup_path, &path, error) &&
           append_file_operation_entry(project_path, {QStringLiteral("Database backup created: ") + path}, error);
}

bool log_csv_export(const QString& project_path, const QStringList& exported_files, QString* error)
{
    QStringList texts{QStringLiteral("CSV Export Operation Started"),
                      QStringLiteral("Exported %1 tables to CSV files:").arg(exported_files.size())};
    // The paths are all made relative before the single append, so one file outside the project
    // leaves no partial entry. Two files give five lines; an empty list gives three, with a count
    // of 0.
    for (const QString& file : exported_files) {
        QString path;
        if (!relative(project_path, file, &path, error)) {
            return false;
        }
        texts << QStringLiteral("- ") + path;
    }
    texts << QStringLiteral("CSV Export Operation Completed Successfully");
    return append_file_operation_entry(project_path, texts, error);
}

bool log_starred_takes_export(const QString& project_path, const QString& exported_file, QString* error)
{
    QString path;
    // The append runs only once the path is found, so `error` tells of the step that failed.
    return relative(project_path, exported_file, &path, error) &&
           append_file_operation_entry(project_path, {QStringLiteral("Starred takes export completed: ") + path},
                                       error);
}

} // namespace project::exports
