// The ways a project's contents leave the program, except the archive: the project snapshot, the
// database backup, the CSV export of every table and the list of starred takes, with their
// project log entries.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/config/app_config.h"
#include "core/logging/log_file_writer.h"
#include "core/store/project_db.h"
#include "project/exports/file_operation_log.h"
#include "project/exports/project_snapshot.h"
#include "project/exports/snapshot_json.h"
#include "project/exports/table_export.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace project
{

namespace
{

// Reads the clock at each call, so two calls within one export can differ. The table export
// therefore takes one stamp for its whole run.
QString local_stamp()
{
    return core::clock::local_stamp(core::clock::now());
}

// For console messages only: the log functions are given the project path, not this text.
QString native_log_file(const QString& project_path)
{
    return QDir::toNativeSeparators(core::project_log_path(project_path));
}

} // namespace

// ---- Save Project ----

void FileMenuManager::on_save_project()
{
    // Qt does not support exceptions that leave a slot, so the whole body stands in the try and a
    // failure ends as an error box.
    try {
        if (!existing_project()) {
            _show_error(QStringLiteral("Save Project"), QStringLiteral("No active project to save."));
            return;
        }
        // Asked before the first folder or file is made. On a refusal the handler leaves without a
        // message of its own.
        if (!may_write_project(QStringLiteral("Save Project Error"))) {
            return;
        }
        const std::optional<QString> path = _create_informational_save();
        if (!path) {
            return;
        }
        // Sent before the box opens, so directly connected receivers have already run when the
        // user reads it.
        emit save_completed(*path);
        core::dialogs::information(m_parent_widget, QStringLiteral("Save Project"),
                                   QStringLiteral("Project information saved to:\n") + *path +
                                       QStringLiteral("\n\nThis file contains a complete definition of your project\n"
                                                      "for backup, recovery, and forensic analysis purposes."));
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Save Project Error"), core::error_text(e));
    }
}

// Makes the folder, collects the record, then writes it. Standard exceptions stop here: the reason
// goes to the console and the caller gets an empty optional, so an empty result means that no path
// can be reported.
std::optional<QString> FileMenuManager::_create_informational_save()
{
    try {
        // The path is an optional, and dereferencing an empty one is undefined; this check covers
        // the uses of it below.
        if (!m_current_project_path) {
            throw std::runtime_error("no current project");
        }
        const QDir project(*m_current_project_path);
        const QString saves = project.filePath(QStringLiteral("data/saves"));
        // mkpath creates the parent folders as well and succeeds when the folder already exists,
        // so later saves pass here too.
        if (!QDir().mkpath(saves)) {
            throw std::runtime_error("Cannot create folder '" + QDir::toNativeSeparators(saves).toStdString() + "'");
        }
        // The name is fixed before the data is collected, so its stamp marks the start of the
        // save, not its end.
        const QString path = QDir::toNativeSeparators(
            QDir(saves).filePath(QStringLiteral("project_state_") + local_stamp() + QStringLiteral(".zepra")));
        // The record is complete in memory before the write begins: if collecting throws, no save
        // file has been started.
        const core::Json record = exports::collect_project_data(*m_current_project_path);
        QString error;
        // A failed write reports by its return value and a text. Throwing that text brings it to
        // the same console line and empty result as the other failures.
        if (!core::write_file_atomic(path, exports::snapshot_json(record), &error)) {
            throw std::runtime_error(error.toStdString());
        }
        core::console(QStringLiteral("Informational save created: ") + path);
        return path;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error creating informational save: ") + core::error_text(e));
        return std::nullopt;
    }
}

// ---- Backup Database ----

void FileMenuManager::on_backup_database()
{
    try {
        if (!existing_project()) {
            _show_error(QStringLiteral("Backup Database"), QStringLiteral("No active project to backup."));
            return;
        }
        if (!may_write_project(QStringLiteral("Backup Database Error"))) {
            return;
        }
        // Filled on either way of failing: by the database copy itself, or by the catch in
        // _create_database_backup.
        QString failure;
        const std::optional<QString> backup = _create_database_backup(&failure);
        if (!backup) {
            // The copy's reason goes to the user too, not only to the console.
            _show_error(QStringLiteral("Backup Database Error"), failure);
            return;
        }
        // Logged only once the copy exists. A log entry that cannot be written just prints a
        // warning, so the success box still follows.
        _log_database_backup(*backup);
        core::dialogs::information(m_parent_widget, QStringLiteral("Backup Database"),
                                   QStringLiteral("Database backup created at:\n") + *backup +
                                       QStringLiteral("\n\nThis backup contains only the shots.db database for quick "
                                                      "recovery."));
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Backup Database Error"), core::error_text(e));
    }
}

// Returns the path of the copy in native form, or an empty optional with the reason in error. The
// reason has two sources: core::backup_database fills error itself, while failures thrown here are
// written to it by the catch. The caller may pass null for error if it does not want the text.
std::optional<QString> FileMenuManager::_create_database_backup(QString* error)
{
    try {
        if (!m_current_project_path) {
            throw std::runtime_error("no current project");
        }
        const QDir project(*m_current_project_path);
        const QString folder = project.filePath(QStringLiteral("data/backup"));
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("Cannot create folder '" + QDir::toNativeSeparators(folder).toStdString() + "'");
        }
        const QString source = core::get_database_path(*m_current_project_path);
        // isFile is false for a folder as well as for a path that does not exist. Testing it here
        // gives a message that names the path.
        if (!QFileInfo(source).isFile()) {
            throw std::runtime_error("No such file: '" + QDir::toNativeSeparators(source).toStdString() + "'");
        }
        // The copy keeps the database's times and permissions; its name carries the backup's time.
        const std::optional<QString> backup = core::backup_database(*m_current_project_path, std::nullopt, error);
        if (!backup) {
            return std::nullopt; // the copy printed its failure
        }
        const QString path = QDir::toNativeSeparators(*backup);
        core::console(QStringLiteral("Database backup created: ") + path);
        return path;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error creating database backup: ") + core::error_text(e));
        if (error) {
            *error = core::error_text(e);
        }
        return std::nullopt;
    }
}

// Deletes nothing and ignores its argument: whatever number of days is passed, the backups stay
// and only this line is printed.
void FileMenuManager::_cleanup_old_database_backups(int /*retention_days*/)
{
    core::console(QStringLiteral("Database backups are kept indefinitely (no retention policy applied)"));
}

// ---- Export CSV ----

void FileMenuManager::on_export_csv()
{
    try {
        // The write check needs a project to ask about. Without one the code goes on:
        // _export_database_to_csv prints "no current project" and returns an empty list, and the
        // user gets the "No data was exported" box.
        if (m_current_project_path && !may_write_project(QStringLiteral("Export CSV Error"))) {
            return;
        }
        const QStringList files = _export_database_to_csv();
        // An empty list covers several cases: no current project, a folder that could not be made,
        // or an export that produced no file. For the first two the reason has been printed to the
        // console.
        if (files.isEmpty()) {
            _show_error(QStringLiteral("Export CSV"), QStringLiteral("No data was exported"));
            return;
        }
        QStringList listed;
        // Only the file names are listed, since the message gives their folder once: a path ending
        // in data/csv/shots.csv becomes a check mark and "shots.csv".
        for (const QString& file : files) {
            listed << QStringLiteral("\u2705 ") + QFileInfo(file).fileName();
        }
        // The path can be dereferenced here because a list with entries is returned only when a
        // current project was set.
        const QString folder =
            QDir::toNativeSeparators(QDir(*m_current_project_path).filePath(QStringLiteral("data/csv")));
        core::dialogs::information(m_parent_widget, QStringLiteral("Export CSV"),
                                   QStringLiteral("Database exported successfully to CSV files in:\n") + folder +
                                       QStringLiteral("\n\nExported files:\n") + listed.join(QLatin1Char('\n')));
        // Comes after the success message, with the same list that was shown. If logging fails,
        // only the console tells of it.
        _log_csv_export(files);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Export CSV Error"), core::error_text(e));
    }
}

// Only the preparation of the folder is caught here and turned into an empty list. The export call
// stands outside the try, so an exception from it reaches on_export_csv and is shown in a box.
QStringList FileMenuManager::_export_database_to_csv()
{
    QString folder;
    try {
        if (!m_current_project_path) {
            throw std::runtime_error("no current project");
        }
        folder = QDir(*m_current_project_path).filePath(QStringLiteral("data/csv"));
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("Cannot create folder '" + QDir::toNativeSeparators(folder).toStdString() + "'");
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error during database export: ") + core::error_text(e));
        return {};
    }
    // One stamp is made here and handed over for the whole run, not one for each table.
    return exports::export_tables_to_csv(core::get_database_path(*m_current_project_path), folder, local_stamp());
}

// ---- Export Starred Takes ----

void FileMenuManager::on_export_starred_takes()
{
    try {
        // As with the CSV export, the check is left out without a project; the export then returns
        // "no current project" as its error, which is shown below.
        if (m_current_project_path && !may_write_project(QStringLiteral("Export Starred Takes Error"))) {
            return;
        }
        const exports::StarredTakesExport exported = _export_starred_takes_to_csv();
        // The result has three states, tested in this order: an error text means failure, no error
        // and no path means nothing to export, and a path means success. Testing the path first
        // would report a failure as "no starred takes".
        if (!exported.error.isEmpty()) {
            _show_error(QStringLiteral("Export Starred Takes Error"),
                        QStringLiteral("Error during starred takes export: ") + exported.error);
            return;
        }
        if (!exported.path) {
            _show_error(QStringLiteral("Export Starred Takes"),
                        QStringLiteral("No starred takes were found to export"));
            return;
        }
        core::dialogs::information(
            m_parent_widget, QStringLiteral("Export Starred Takes (CSV)"),
            QStringLiteral("Starred takes exported successfully to:\n") + *exported.path +
                QStringLiteral("\n\nThis file contains all starred takes with full file paths."));
        _log_starred_takes_export(*exported.path);
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Export Starred Takes Error"), core::error_text(e));
    }
}

// Reports through its result and not by throwing: the catch turns standard exceptions into
// result.error, which the handler shows.
exports::StarredTakesExport FileMenuManager::_export_starred_takes_to_csv()
{
    exports::StarredTakesExport result;
    try {
        if (!m_current_project_path) {
            throw std::runtime_error("no current project");
        }
        // The full paths are made from the project that config.json beside the program names.
        QString error;
        // Tells an absent config.json from one that could not be read: the first gets a message
        // built here with its path, the second passes on the reader's own text.
        bool missing = false;
        const std::optional<core::Json> config =
            core::read_app_config_object(&error, &missing, core::app_config_path());
        if (missing) {
            throw std::runtime_error("No such file or directory: '" +
                                     QDir::toNativeSeparators(core::app_config_path()).toStdString() + "'");
        }
        if (!config) {
            throw std::runtime_error(error.toStdString());
        }
        // Two folders go to the export: the open project first, then the one named in the config.
        // Both are strings, so swapping them would still compile.
        const QString paths_folder = core::json_string(*config, core::config_key::PROJECT_PATH);
        result = exports::export_starred_takes(*m_current_project_path, paths_folder, local_stamp());
    } catch (const std::exception& e) {
        // A failed result must carry no path beside its error.
        result.path.reset();
        result.error = core::error_text(e);
    }
    // Placed after the try so that it prints both kinds of failure once: those thrown above and
    // those the export returned in its result.
    if (!result.error.isEmpty()) {
        core::console(QStringLiteral("Error during starred takes export: ") + result.error);
    }
    return result;
}

// ---- project log entries ----

void FileMenuManager::_log_database_backup(const QString& backup_path)
{
    // Without a project the condition stops at its first half: nothing is logged and error stays
    // empty, which is why the message picks "no current project" instead. The failure goes no
    // further than the console, because the backup itself has succeeded.
    QString error;
    if (!m_current_project_path || !exports::log_database_backup(*m_current_project_path, backup_path, &error)) {
        core::console(QStringLiteral("Warning: Could not log database backup operation: ") +
                      (m_current_project_path ? error : QStringLiteral("no current project")));
        return;
    }
    core::console(QStringLiteral("Database backup logged to: ") + native_log_file(*m_current_project_path));
}

void FileMenuManager::_log_csv_export(const QStringList& exported_files)
{
    // Follows the same pattern as the backup entry. The list is never empty when it comes from
    // on_export_csv, which returns earlier in that case.
    QString error;
    if (!m_current_project_path || !exports::log_csv_export(*m_current_project_path, exported_files, &error)) {
        core::console(QStringLiteral("Warning: Could not log CSV export operation: ") +
                      (m_current_project_path ? error : QStringLiteral("no current project")));
        return;
    }
    core::console(QStringLiteral("CSV export logged to: ") + native_log_file(*m_current_project_path));
}

void FileMenuManager::_log_starred_takes_export(const QString& exported_file)
{
    // Called only after the export gave a path. A failure here leaves the exported file as it is
    // and prints a warning.
    QString error;
    if (!m_current_project_path || !exports::log_starred_takes_export(*m_current_project_path, exported_file, &error)) {
        core::console(QStringLiteral("Warning: Could not log starred takes export operation: ") +
                      (m_current_project_path ? error : QStringLiteral("no current project")));
        return;
    }
    core::console(QStringLiteral("Starred takes export logged to: ") + native_log_file(*m_current_project_path));
}

} // namespace project
