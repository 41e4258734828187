// Archive Project: the zip file of the whole project folder, written on a worker under a
// window-modal progress dialog that can stop it between two files.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/exports/project_archive.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

#include <stdexcept>

namespace project
{

namespace
{


// The progress dialog shows the file the worker reached: the worker posts one update at a time,
// and the update reads the latest state, so a burst of small files costs the window nothing.
void post_progress(QProgressDialog* dialog, const std::shared_ptr<exports::ArchiveControl>& control, int total)
{
    if (control->update_posted.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        dialog,
        [dialog, control, total] {
            control->update_posted = false;
            QString name;
            {
                QMutexLocker lock(&control->mutex);
                name = control->name;
            }
            const int number = control->number;
            dialog->setLabelText(QStringLiteral("Archiving: ") + name + QStringLiteral("\n%1/%2 files processed")
                                                                            .arg(number)
                                                                            .arg(total));
            dialog->setValue(number);
        },
        Qt::QueuedConnection);
}

} // namespace

void FileMenuManager::on_archive_project()
{
    try {
        const std::optional<QString> project = existing_project();
        if (!project) {
            _show_error(QStringLiteral("Archive Project"), QStringLiteral("No active project to archive."));
            return;
        }
        const QString suggested = core::path_file_name(*project) + QStringLiteral("_archive_") +
                                  core::clock::local_stamp(core::clock::now()) + QStringLiteral(".zip");
        QString path = core::dialogs::pick_save_file(m_parent_widget, QStringLiteral("Save Project Archive"), suggested,
                                                     QStringLiteral("ZIP Files (*.zip)"));
        if (path.isEmpty()) {
            return;
        }
        if (!path.toLower().endsWith(QStringLiteral(".zip"))) {
            path += QStringLiteral(".zip");
        }
        if (!_create_project_archive_with_structure(path)) {
            return;
        }
        core::dialogs::information(m_parent_widget, QStringLiteral("Archive Project"),
                                   QStringLiteral("Project archived to:\n") + path +
                                       QStringLiteral("\n\nThe archive contains all project data and media files\n"
                                                      "organized under the project folder name for easy restoration."));
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Archive Project Error"), core::error_text(e));
    }
}

bool FileMenuManager::_create_project_archive_with_structure(const QString& archive_path)
{
    if (!m_current_project_path) {
        core::console(QStringLiteral("Error creating project archive: no current project"));
        return false;
    }
    if (m_archive) {
        core::console(QStringLiteral("Error creating project archive: an archive is being written already"));
        return false;
    }
    const std::vector<exports::ArchiveEntry> entries =
        exports::archive_file_list(*m_current_project_path, archive_path);
    const int total = static_cast<int>(entries.size());
    if (total == 0) {
        core::dialogs::warning(m_parent_widget, QStringLiteral("Archive Warning"),
                               QStringLiteral("No files found to archive in the project directory."));
        return false;
    }

    core::dialogs::Owned<QProgressDialog> progress(QStringLiteral("Creating project archive..."),
                                                   QStringLiteral("Cancel"), 0, total, m_parent_widget.data());
    progress->setWindowModality(Qt::WindowModal);
    progress->setWindowTitle(QStringLiteral("Project Archive Creation"));
    progress->setLabelText(QStringLiteral("Archiving %1 files...").arg(total));
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    progress->setMinimumDuration(1000);
    // Wide enough for a file name and the count, so the box keeps its size from file to file.
    progress->setMinimumWidth(440);
    progress->show();

    auto control = std::make_shared<exports::ArchiveControl>();
    m_archive = control;
    connect(progress.get(), &QProgressDialog::canceled, this, [control] { control->cancel = true; });

    QPointer<QProgressDialog> dialog = progress.get();
    exports::ArchiveWriteOptions options;
    options.cancelled = [control] { return control->cancel.load(); };
    options.on_file = [control, dialog, total](int number, const QString& name) {
        {
            QMutexLocker lock(&control->mutex);
            control->name = name;
        }
        control->number = number;
        if (dialog) {
            post_progress(dialog, control, total);
        }
    };

    // The worker writes; this loop keeps the window painting until the outcome arrives (or the
    // manager goes with the window).
    QPointer<FileMenuManager> alive(this);
    std::optional<exports::ArchiveOutcome> outcome;
    QEventLoop loop;
    core::TaskOptions task;
    task.pool = &m_work_pool;
    task.on_failure = [&loop](const QString& error) {
        core::console(QStringLiteral("Error creating project archive: ") + error);
        loop.quit();
    };
    core::run_in_background(
        &loop,
        [archive_path, entries, options](const core::CancelCheck&) {
            return exports::write_archive(archive_path, entries, options);
        },
        [&outcome, &loop](exports::ArchiveOutcome result) {
            outcome = std::move(result);
            loop.quit();
        },
        task);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    if (!alive) {
        return false;
    }
    m_archive.reset();
    if (!outcome) {
        if (progress.get()) {
            progress->close();
        }
        return false;
    }
    for (const QString& warning : outcome->warnings) {
        core::console(warning);
    }
    if (!outcome->error.isEmpty()) {
        core::console(QStringLiteral("Error creating project archive: ") + outcome->error);
        if (progress.get()) {
            progress->close();
        }
        return false;
    }
    if (outcome->cancelled) {
        return false;
    }
    if (progress.get()) {
        progress->setValue(total);
    }
    core::console(QStringLiteral("Project archive created with proper structure: ") + archive_path);
    core::console(QStringLiteral("Total files processed: %1/%2").arg(outcome->archived).arg(total));
    return true;
}

} // namespace project
