// Archive Project: the zip file of the whole project folder, listed and written at the window's
// priority on a worker under a window-modal progress dialog that can stop it within a folder or a
// piece of a file; the worker's end tells the user what became of it.

#include "project/file_menu/FileMenuManager.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/exports/project_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QProgressDialog>

#include <memory>
#include <optional>

#include <stdexcept>

namespace project
{

// What the archive's worker hands back: the listing's count and what it left out, and what the
// writing did.
struct ArchiveRun
{
    int total = 0;
    QStringList left_out;
    exports::ArchiveOutcome outcome;
};

// One archive being written: the state its worker and its progress display share, and the
// worker's end, kept here as well so that a close can report it at once.
struct ArchiveJob
{
    QString path; // the chosen zip file
    std::shared_ptr<exports::ArchiveControl> control = std::make_shared<exports::ArchiveControl>();
    QMutex mutex;
    std::optional<ArchiveRun> run; // under `mutex`: set when the worker ends
    bool reported = false;         // GUI thread
};

namespace
{

// The progress dialog shows the file the worker reached: the worker posts one update at a time,
// and the update reads the latest state, so a burst of small files costs the window nothing. The
// update goes to the manager, which outlives the worker, and reaches the dialog of this archive
// while it is shown: a dialog that was cancelled, closed by itself or put away is never shown
// again (showing a window would also call off the program's quit after its last window closed).
void post_progress(QObject* manager, QPointer<QProgressDialog> dialog, const std::shared_ptr<ArchiveJob>& job,
                   int total)
{
    const std::shared_ptr<exports::ArchiveControl>& control = job->control;
    if (control->update_posted.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        manager,
        [dialog, job, total] {
            const std::shared_ptr<exports::ArchiveControl>& control = job->control;
            control->update_posted = false;
            if (!dialog || job->reported || dialog->isHidden() || dialog->wasCanceled()) {
                return;
            }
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

// The listing is done: the dialog gets its range and the count.
void post_total(QObject* manager, QPointer<QProgressDialog> dialog, const std::shared_ptr<ArchiveJob>& job, int total)
{
    QMetaObject::invokeMethod(
        manager,
        [dialog, job, total] {
            if (dialog && !job->reported) {
                dialog->setMaximum(total);
                dialog->setLabelText(QStringLiteral("Archiving %1 files...").arg(total));
            }
        },
        Qt::QueuedConnection);
}

// The window-modal progress dialog of an archive, shown at once; busy until the worker has listed
// the files.
QProgressDialog* open_progress(QWidget* parent)
{
    auto* progress =
        new QProgressDialog(QStringLiteral("Creating project archive..."), QStringLiteral("Cancel"), 0, 0, parent);
    progress->setWindowModality(Qt::WindowModal);
    progress->setWindowTitle(QStringLiteral("Project Archive Creation"));
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    progress->setMinimumDuration(1000);
    // Wide enough for a file name and the count, so the box keeps its size from file to file.
    progress->setMinimumWidth(440);
    progress->show();
    return progress;
}

// Lists the project and writes the archive, on the worker.
ArchiveRun list_and_write(QObject* manager, const QString& project, const std::shared_ptr<ArchiveJob>& job,
                          const QPointer<QProgressDialog>& dialog, const core::CancelCheck& gone)
{
    ArchiveRun run;
    const std::shared_ptr<exports::ArchiveControl>& control = job->control;
    const core::CancelCheck cancelled = [&control, &gone] { return control->cancel.load() || gone(); };
    exports::ArchiveListOptions listing;
    listing.cancelled = cancelled;
    const std::vector<exports::ArchiveEntry> entries =
        exports::archive_file_list(project, job->path, listing, &run.left_out);
    if (core::is_cancelled(cancelled)) {
        run.outcome.cancelled = true;
        run.outcome.discarded = control->discard.load() || gone();
        return run;
    }
    run.total = static_cast<int>(entries.size());
    if (run.total == 0) {
        return run;
    }
    post_total(manager, dialog, job, run.total);
    exports::ArchiveWriteOptions options;
    options.on_file = [manager, dialog, job, total = run.total](int number, const QString& name) {
        {
            QMutexLocker lock(&job->control->mutex);
            job->control->name = name;
        }
        job->control->number = number;
        post_progress(manager, dialog, job, total);
    };
    options.cancelled = cancelled;
    options.discard_on_cancel = [&control, &gone] { return control->discard.load() || gone(); };
    run.outcome = exports::write_archive(job->path, entries, options);
    return run;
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

// What a cancelled archive tells: where the files added so far are kept, and that the chosen file
// was left as it was (a cancelled archive is not whole, so it never takes that file's place).
struct CancelReport
{
    QStringList console;
    QString box;
};

CancelReport cancel_report(const QString& archive_path, int total, const exports::ArchiveOutcome& outcome)
{
    CancelReport report;
    const bool earlier = QFileInfo::exists(archive_path);
    QString kept;
    if (outcome.archived == 0) {
        report.console << QStringLiteral("Project archive cancelled before any file was archived");
        kept = QStringLiteral("No file was archived.");
    } else if (!outcome.partial_path.isEmpty()) {
        report.console
            << QStringLiteral("Project archive cancelled after %1/%2 files: ").arg(outcome.archived).arg(total) +
                   outcome.partial_path;
        kept = outcome.partial_path + QStringLiteral("\nholds %1 of the %2 files; it is not a whole archive of "
                                                     "the project.")
                                          .arg(outcome.archived)
                                          .arg(total);
    } else {
        report.console << QStringLiteral("Project archive cancelled after %1/%2 files; they could not be kept: ")
                                  .arg(outcome.archived)
                                  .arg(total) +
                              outcome.partial_error;
        kept = QStringLiteral("The %1 files archived so far could not be kept: ").arg(outcome.archived) +
               outcome.partial_error;
    }
    report.console << (earlier ? QStringLiteral("Project archive left as it was: ")
                               : QStringLiteral("Project archive not written: ")) +
                          archive_path;
    report.box = QStringLiteral("Archiving was cancelled.\n\n") + kept + QStringLiteral("\n\n") + archive_path +
                 (earlier ? QStringLiteral("\nwas left as it was.") : QStringLiteral("\nwas not written."));
    return report;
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
    QProgressDialog* progress = open_progress(m_parent_widget);
    m_archive_progress = progress;
    auto job = std::make_shared<ArchiveJob>();
    job->path = archive_path;
    m_archive = job;
    // Queued: a close of the program that closes the dialog first (a termination signal closes the
    // modal dialog, then the window) marks the archive as dropped before this cancel is seen, so
    // nothing of it is kept.
    connect(
        progress, &QProgressDialog::canceled, this, [control = job->control] { control->cancel = true; },
        Qt::QueuedConnection);

    // The worker lists the project and writes; its end reports the outcome. A task cancelled
    // because the manager goes writes nothing.
    const QPointer<QProgressDialog> dialog = progress;
    auto work = [this, project = *m_current_project_path, job, dialog](const core::CancelCheck& gone) {
        ArchiveRun run;
        try {
            run = list_and_write(this, project, job, dialog, gone);
        } catch (const std::exception& e) {
            run.outcome.error = core::error_text(e);
        }
        QMutexLocker lock(&job->mutex);
        job->run = std::move(run);
        return true;
    };
    // The user asked for the archive and waits on it: it runs at the window's priority, on the pool
    // of such work (whose threads are never lowered), so that neither the archive nor its stop
    // waits for a thread ten nice steps below the window on a busy machine.
    core::TaskOptions task;
    task.priority = core::WorkPriority::Window;
    m_archive_task = core::run_in_background(
        this, std::move(work), [this, job](bool) { finish_archive(job); }, task);
    return true;
}

void FileMenuManager::stop_archive()
{
    const std::shared_ptr<ArchiveJob> job = m_archive;
    if (!job) {
        return;
    }
    // The program is closing: the archive is dropped within a piece of the file being added, a
    // file of its name stays as it was, and its end is told before the window's close goes on
    // to release the project.
    job->control->discard = true;
    job->control->cancel = true;
    m_archive_task.cancel();
    m_archive_task.wait_for_finished();
    finish_archive(job);
}

void FileMenuManager::finish_archive(const std::shared_ptr<ArchiveJob>& job)
{
    if (m_archive != job || job->reported) {
        return;
    }
    job->reported = true;
    m_archive.reset();
    ArchiveRun run;
    {
        QMutexLocker lock(&job->mutex);
        if (job->run) {
            run = *job->run;
        } else {
            // Stopped before it began.
            run.outcome.cancelled = true;
            run.outcome.discarded = true;
        }
    }
    report_archive(job->path, run.total, run.left_out, run.outcome);
}

void FileMenuManager::report_archive(const QString& archive_path, int total, const QStringList& left_out,
                                     const exports::ArchiveOutcome& outcome)
{
    if (m_archive_progress) {
        // Put away for good, never closed (a close would count as a click on Cancel) and never
        // given its last value (a value can show a hidden progress dialog again, which would call
        // off the quit that the main window's close has asked for): cancel() hides it without a
        // signal, and no value or timer of its own shows it any more.
        m_archive_progress->cancel();
        m_archive_progress->deleteLater();
        m_archive_progress = nullptr;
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
        const CancelReport report = cancel_report(archive_path, total, outcome);
        for (const QString& line : report.console) {
            core::console(line);
        }
        if (!m_closing) {
            core::dialogs::warning(m_parent_widget, QStringLiteral("Archive Project"), report.box);
        }
        return;
    }
    if (total == 0) {
        if (!m_closing) {
            core::dialogs::warning(m_parent_widget, QStringLiteral("Archive Warning"),
                                   QStringLiteral("No files found to archive in the project directory."));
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
