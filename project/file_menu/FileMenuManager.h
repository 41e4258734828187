#pragma once

#include "core/base/background_task.h"
#include "project/file_menu/FileMenuManagerInterface.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

class QProgressDialog;
class QWidget;

namespace validation
{
class ProjectValidator;
}

namespace project
{

namespace exports
{
struct ArchiveOutcome;
struct StarredTakesExport;
} // namespace exports

struct ArchiveJob;

// The one object behind the main window's File menu: it knows the current project folder (read
// from the application config.json when it is built), builds the File menu, switches to a new or
// an opened project, and writes the project's snapshot, archive, database backup and CSV exports.
// Every failure of a menu action reaches the user through _show_error.
//
// Owned by the main window (its Qt parent, `parent_widget`). GUI thread. The archive runs on the
// manager's pool (m_work_pool); the migration tool, which the user asked for and waits on, at the
// window's priority (core::window_pool()). Both are stopped when the window closes or the manager
// goes.
class FileMenuManager final : public FileMenuManagerInterface
{
    Q_OBJECT

public:
    explicit FileMenuManager(QWidget* parent = nullptr);
    ~FileMenuManager() override;
    Q_DISABLE_COPY_MOVE(FileMenuManager)

    QWidget* parent_widget() const { return m_parent_widget; }
    const std::optional<QString>& current_project_path() const { return m_current_project_path; }

    // Finds the current project in config.json beside the program and makes sure of its logs
    // folder; a failure is one console warning. Run once by the constructor.
    void setup_logging();

    // The nine entries and five separators of the File menu.
    QMenu* create_file_menu() override;

    // "ERROR [<title>]: <message>" on the console and a critical box over the window.
    void _show_error(const QString& title, const QString& message);

    // ---- project switching ----
    bool _validate_project_before_open(const QString& project_path);
    void _show_validation_error_dialog(const QString& project_path, const validation::ProjectValidator& validator);
    // Offers the external migration tool for a project that failed validation (no menu entry).
    // The tool runs off the GUI thread; its end shows the outcome.
    void _offer_migration_tool(const QString& project_path);
    // True while a migration tool started by _offer_migration_tool runs.
    bool migration_running() const;

    // ---- snapshot, archive, backup, exports ----
    std::optional<QString> _create_informational_save();
    // Starts listing the project and writing the archive on the manager's pool under its progress
    // dialog; false when nothing was started (no project, an archive being written). The worker's
    // end shows the outcome: the confirmation for a whole archive, a warning naming what was left
    // out, that there was no file to archive or that it was cancelled (with where the files added
    // so far are kept), the error report for a failure.
    bool _create_project_archive_with_structure(const QString& archive_path);
    // True while an archive is being written.
    bool archive_running() const { return m_archive != nullptr; }
    // The new backup's path, or no value with the reason in `error` (also printed on the console).
    std::optional<QString> _create_database_backup(QString* error = nullptr);
    void _cleanup_old_database_backups(int retention_days = 30);
    QStringList _export_database_to_csv();
    exports::StarredTakesExport _export_starred_takes_to_csv();
    void _log_database_backup(const QString& backup_path);
    void _log_csv_export(const QStringList& exported_files);
    void _log_starred_takes_export(const QString& exported_file);

    // Cancels the migration tool and the archive being written, then waits for both to end: the
    // archive stops within a piece of a file and is reported (on the console) before this returns;
    // the migration tool, at the window's priority, ends its child at its next look at the cancel.
    void stop_background_work();

public slots:
    void on_new_project() override;
    void _handle_new_project_created(const QString& project_path);
    void on_open_project() override;
    void _handle_project_opened(const QString& project_path);
    void on_save_project() override;
    void on_archive_project();
    void on_backup_database();
    void on_export_csv();
    void on_export_starred_takes();
    void on_open_project_folder();
    void on_exit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The current project folder when it is set and exists.
    std::optional<QString> existing_project() const;
    // The own-write check of the lock: true when this process may write the current project;
    // otherwise the refusal goes to _show_error under `title`.
    bool may_write_project(const QString& title);
    // The archive's end: its progress dialog goes and its outcome is reported, once.
    void finish_archive(const std::shared_ptr<ArchiveJob>& job);
    void report_archive(const QString& archive_path, int total, const QStringList& left_out,
                        const exports::ArchiveOutcome& outcome);
    // The window closes: the archive being written is dropped and reported now.
    void stop_archive();
    // Undoes the opening of the browser that is announcing it (when a browser is the sender).
    void refuse_browser_opening(const QString& reason);

    QPointer<QWidget> m_parent_widget;
    std::optional<QString> m_current_project_path;

    QThreadPool m_work_pool; // the archive's
    core::BackgroundTask m_migration;
    std::shared_ptr<ArchiveJob> m_archive;
    core::BackgroundTask m_archive_task;
    QPointer<QProgressDialog> m_archive_progress;
    bool m_closing = false; // the window is closing: outcomes go to the console only
};

} // namespace project
