// Archive Project: the zip file of the whole project folder, written on a worker under a
// window-modal progress dialog that can stop it between two files; the worker's end tells the
// user what became of it.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/exports/project_archive.h"

#include <QDir>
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
            dialog->setLabelText(QStringLiteral("Archiving: ") + name +
                                 QStringLiteral("\n%1/%2 files processed").arg(number).arg(total));
            dialog->setValue(number);
        },
        Qt::QueuedConnection);
}

// The window-modal progress dialog of an archive of `total` files, shown at once.
QProgressDialog* open_progress(QWidget* parent, int total)
{
    auto* progress =
        new QProgressDialog(QStringLiteral("Creating project archive..."), QStringLiteral("Cancel"), 0, total, parent);
    progress->setWindowModality(Qt::WindowModal);
    progress->setWindowTitle(QStringLiteral("Project Archive Creation"));
    progress->setLabelText(QStringLiteral("Archiving %1 files...").arg(total));
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    progress->setMinimumDuration(1000);
    // Wide enough for a file name and the count, so the box keeps its size from file to file.
    progress->setMinimumWidth(440);
    progress->show();
    return progress;
}

// The lines of what an archive left out, for its box: at most MAX_LISTED of them, the rest counted.
QString missing_list(const QStringList& warnings)
{
    constexpr int MAX_LISTED = 10;
    const QString prefix = QStringLiteral("Warning: Could not archive ");
    QStringList lines;
    for (const QString& warning : warnings.mid(0, MAX_LISTED)) {
        lines << (warning.startsWith(prefix) ? warning.mid(prefix.size()) : warning);
    }
    if (warnings.size() > MAX_LISTED) {
        lines << QStringLiteral("... and %1 more (listed on the console)").arg(warnings.size() - MAX_LISTED);
    }
    return lines.join(QLatin1Char('\n'));
}

// The box of a written archive: the confirmation when it is whole, else a warning naming what it
// lacks (the confirmation's text would claim every file).
void show_archive_written(QWidget* parent, const QString& archive_path, const QStringList& missing)
{
    if (missing.isEmpty()) {
        core::dialogs::information(parent, QStringLiteral("Archive Project"),
                                   QStringLiteral("Project archived to:\n") + archive_path +
                                       QStringLiteral("\n\nThe archive contains all project data and media files\n"
                                                      "organized under the project folder name for easy restoration."));
        return;
    }
    core::dialogs::warning(parent, QStringLiteral("Archive Project"),
                           QStringLiteral("Project archived to:\n") + archive_path +
                               QStringLiteral("\n\nThe archive is not complete: these could not be archived and are "
                                              "missing from it:\n") +
                               missing_list(missing));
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
        // The outcome (written, cancelled or failed) is reported when the writing ends.
        _create_project_archive_with_structure(path);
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
        _show_error(QStringLiteral("Archive Project Error"), QStringLiteral("An archive is being written already."));
        return false;
    }
    QStringList left_out;
    std::vector<exports::ArchiveEntry> entries =
        exports::archive_file_list(*m_current_project_path, archive_path, {}, &left_out);
    const int total = static_cast<int>(entries.size());
    if (total == 0) {
        for (const QString& line : left_out) {
            core::console(line);
        }
        core::dialogs::warning(m_parent_widget, QStringLiteral("Archive Warning"),
                               QStringLiteral("No files found to archive in the project directory."));
        return false;
    }

    QProgressDialog* progress = open_progress(m_parent_widget, total);
    m_archive_progress = progress;

    auto control = std::make_shared<exports::ArchiveControl>();
    m_archive = control;
    connect(progress, &QProgressDialog::canceled, this, [control] { control->cancel = true; });

    QPointer<QProgressDialog> dialog = progress;
    const auto on_file = [control, dialog, total](int number, const QString& name) {
        {
            QMutexLocker lock(&control->mutex);
            control->name = name;
        }
        control->number = number;
        if (dialog) {
            post_progress(dialog, control, total);
        }
    };
    // The worker writes; its end reports the outcome. A task cancelled because the manager goes
    // writes nothing.
    auto work = [archive_path, entries = std::move(entries), control, on_file](const core::CancelCheck& gone) {
        exports::ArchiveWriteOptions options;
        options.on_file = on_file;
        options.cancelled = [control, &gone] { return control->cancel.load() || gone(); };
        options.discard_on_cancel = [control, &gone] { return control->discard.load() || gone(); };
        return exports::write_archive(archive_path, entries, options);
    };
    core::TaskOptions task;
    task.pool = &m_work_pool;
    task.on_failure = [this, archive_path, total, left_out](const QString& error) {
        exports::ArchiveOutcome failed;
        failed.error = error;
        report_archive(archive_path, total, left_out, failed);
    };
    core::run_in_background(
        this, std::move(work),
        [this, archive_path, total, left_out](const exports::ArchiveOutcome& outcome) {
            report_archive(archive_path, total, left_out, outcome);
        },
        task);
    return true;
}

void FileMenuManager::report_archive(const QString& archive_path, int total, const QStringList& left_out,
                                     const exports::ArchiveOutcome& outcome)
{
    m_archive.reset();
    if (m_archive_progress) {
        // Hidden, not closed: a close would count as a click on Cancel.
        m_archive_progress->setValue(total);
        m_archive_progress->hide();
        m_archive_progress->deleteLater();
    }
    const QStringList missing = left_out + outcome.warnings;
    for (const QString& line : missing) {
        core::console(line);
    }
    if (!outcome.error.isEmpty()) {
        core::console(QStringLiteral("Error creating project archive: ") + outcome.error);
        if (!m_closing) {
            _show_error(QStringLiteral("Archive Project Error"),
                        QStringLiteral("Error creating project archive: ") + outcome.error);
        }
        return;
    }
    if (outcome.discarded) {
        core::console(QStringLiteral("Project archive cancelled, nothing written to: ") + archive_path);
        return;
    }
    if (outcome.cancelled) {
        core::console(QStringLiteral("Project archive cancelled after %1/%2 files: ").arg(outcome.archived).arg(total) +
                      archive_path);
        if (!m_closing) {
            core::dialogs::warning(m_parent_widget, QStringLiteral("Archive Project"),
                                   QStringLiteral("Archiving was cancelled.\n\n") + archive_path +
                                       QStringLiteral("\nholds %1 of the %2 files; it is not a whole archive of "
                                                      "the project.")
                                           .arg(outcome.archived)
                                           .arg(total));
        }
        return;
    }
    core::console(QStringLiteral("Project archive created with proper structure: ") + archive_path);
    core::console(QStringLiteral("Total files processed: %1/%2").arg(outcome.archived).arg(total));
    if (!m_closing) {
        show_archive_written(m_parent_widget, archive_path, missing);
    }
}

} // namespace project
