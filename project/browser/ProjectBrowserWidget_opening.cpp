/*
 * Makes a chosen or newly created folder the project of the next start, and takes that back when a
 * receiver refuses it. An existing folder passes the validity and lock checks, is recorded in the
 * registry and config.json, gets its lock file and is announced after the restart notice. A new
 * project comes from the wizard and joins at the same announcement. The previous project_path is
 * read before the switch is written, and m_pending_opening carries it to refuse_opening only while
 * project_opened is being delivered. The dialog is accepted, and the quit requested, only after
 * the receivers have run.
 */
#include "project/browser/ProjectBrowserWidget.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"
#include "core/lock/project_lock_manager.h"
#include "project/browser/recent_projects.h"
#include "project/wizard/NewProjectWizard.h"
#include "project/wizard/project_switch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <stdexcept>

namespace project
{

namespace
{

// Builds the question from the lock state with three outcomes for the process: running, ended or
// unknown. The type is tested because toBool() gives false for an absent value, which would claim
// that the process has ended when nothing is known about it.
QString lock_question_text(const QVariantMap& state)
{
    const QVariant running = state.value(QStringLiteral("process_running"));
    QString status;
    if (running.typeId() == QMetaType::Bool && running.toBool()) {
        status = QStringLiteral("Status: Process is still running\n"
                                "WARNING: The other user may still be working on this project!\n\n");
    } else if (running.typeId() == QMetaType::Bool) {
        status = QStringLiteral("Status: Original process is no longer running\n"
                                "This lock may be stale from a crashed application.\n\n");
    } else {
        status = QStringLiteral("Status: Unable to verify process status\n\n");
    }
    return QStringLiteral("This project is currently locked by:\n\n") + QStringLiteral("User: ") +
           state.value(QStringLiteral("locked_by"), QStringLiteral("unknown")).toString() + QStringLiteral("\n") +
           QStringLiteral("Locked at: ") + state.value(QStringLiteral("locked_at"), QString()).toString() +
           QStringLiteral("\n") + status + QStringLiteral("Only one user can open a project at a time.\n\n") +
           QStringLiteral("Do you want to override this lock?\n\n") +
           QStringLiteral("WARNING: Only override if you're sure the other user\n") +
           QStringLiteral("has closed the project or it's safe to proceed.");
}

QString restart_notice_text(const QString& name, const QString& given_path)
{
    return QStringLiteral("Project '") + name + QStringLiteral("' has been back-loaded successfully!\n\n") +
           QStringLiteral("Location: ") + given_path + QStringLiteral("\n\n") + restart_explanation() +
           QStringLiteral("Press OK to continue (application will close).");
}

// project_path as config.json holds it now, so that a refused opening can put it back. Throws
// when the file cannot be read as a JSON object.
std::optional<core::Json> current_project_path_member()
{
    QString error;
    const std::optional<core::Json> config = core::read_app_config_object(&error, nullptr, core::work_config_path());
    if (!config) {
        throw std::runtime_error(error.toStdString());
    }
    const auto it = config->find(core::config_key::PROJECT_PATH);
    // A missing member is kept apart from one that holds an empty text or null: refuse_opening
    // erases the member in the first case and writes the old value back in the others.
    if (it == config->end()) {
        return std::nullopt;
    }
    return *it;
}

} // namespace

void ProjectBrowserWidget::open_project()
{
    // Surrounding blanks are dropped, so " D:/work/demo " opens D:/work/demo and a field of blanks
    // does nothing.
    const QString path = m_project_path_edit->text().trimmed();
    if (!path.isEmpty()) {
        open_project_with_path(path);
    }
}

// Does not open the project itself: it copies the path into the folder field and starts a
// validation, and the user goes on from there.
void ProjectBrowserWidget::open_selected_recent_project()
{
    const int index = m_recent_combo->currentIndex();
    // Row 0 is the placeholder and -1 means no selection; neither carries a path.
    if (index <= 0) {
        return;
    }
    const QString path = normalize_project_path(m_recent_combo->itemData(index).toString());
    // The folder may have been moved or deleted since it was recorded. The entry stays in the list
    // until the user removes it.
    if (!QFileInfo(path).isDir()) {
        core::dialogs::warning(this, QStringLiteral("Project Not Found"),
                               QStringLiteral("The selected project folder does not exist."));
        return;
    }
    show_validating();
    m_project_path_edit->setText(path);
    validate_project();
}

void ProjectBrowserWidget::remove_selected_recent()
{
    const int index = m_recent_combo->currentIndex();
    if (index <= 0) {
        return;
    }
    const QString path = normalize_project_path(m_recent_combo->itemData(index).toString());
    // removeOne compares the exact text, so the entry is found only in its normalised spelling,
    // the form in which add_to_recent_projects puts it there. When nothing matches, neither the
    // file nor the combo box is touched.
    if (!m_recent_projects.removeOne(path)) {
        core::console(QStringLiteral("Error removing recent project: '%1' is not in the list").arg(path));
        return;
    }
    // The order matters: loading reads the file again, so doing it before the save would bring the
    // removed entry back. The load also refills the combo box.
    save_project_registry();
    load_project_registry();
}

// The lock check before an opening: true to go on. A held lock is taken over only after the
// user confirmed it.
bool ProjectBrowserWidget::check_lock_before_opening(const QString& project_path)
{
    try {
        core::ProjectLockManager lock_manager;
        const QVariantMap state = lock_manager.is_project_locked(project_path);
        const QVariant locked = state.value(QStringLiteral("locked"), false);
        if (!(locked.typeId() == QMetaType::Bool && locked.toBool())) {
            return true;
        }
        const auto answer = core::dialogs::question(this, QStringLiteral("Project Locked"), lock_question_text(state),
                                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return false;
        }
        // A failed takeover stops the opening just as a No does, but tells the user, who has
        // already agreed to it.
        if (!lock_manager.override_lock(project_path)) {
            core::dialogs::warning(this, QStringLiteral("Override Failed"),
                                   QStringLiteral("Could not override the lock. Please try again."));
            return false;
        }
        // The state is read again because the reason after the override decides which message
        // fits: the longer one explains that the earlier process had already ended.
        const QString reason = lock_manager.is_project_locked(project_path)
                                   .value(QStringLiteral("reason"), QStringLiteral("unknown"))
                                   .toString();
        if (reason == QLatin1String("process_terminated")) {
            core::dialogs::information(this, QStringLiteral("Lock Overridden"),
                                       QStringLiteral("Lock overridden successfully!\n\nThe lock was removed because "
                                                      "the original process is no longer running.\nThis indicates "
                                                      "the previous user closed the application\nor the application "
                                                      "crashed."));
        } else {
            core::dialogs::information(this, QStringLiteral("Lock Overridden"),
                                       QStringLiteral("Lock overridden successfully!"));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error checking network lock: ") + core::error_text(e));
    }
    return true;
}

void ProjectBrowserWidget::open_project_with_path(const QString& project_path)
{
    // The normal form goes to the validity check, config.json and the signal, while the lock calls
    // and the notice's location use the path as it was given.
    const QString native = core::normal_path_text(project_path);
    if (!is_valid_project(native)) {
        core::dialogs::warning(this, QStringLiteral("Invalid Project"), QStringLiteral("Cannot open invalid project."));
        return;
    }
    // Asked before anything is written, so declining leaves the registry and config.json as they
    // were.
    if (!check_lock_before_opening(project_path)) {
        return;
    }

    PendingOpening pending;
    pending.project_path = project_path;
    try {
        // Must come before write_project_switch, which replaces the value. It also throws when
        // config.json cannot be read, which ends the opening before the registry is changed.
        pending.previous_project_path = current_project_path_member();
        add_to_recent_projects(normalize_project_path(project_path));
        save_project_registry();
        write_project_switch(native, SWITCH_REASON_PROJECT_OPEN, SWITCH_SOURCE_PROJECT_BROWSER);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error updating config.json: ") + core::error_text(e));
        core::dialogs::critical(this, QStringLiteral("Open Project Error"),
                                QStringLiteral("Could not record the project in config.json: ") + core::error_text(e));
        // If only the switch failed, the project already stands in the recent list; no lock file
        // has been written yet.
        return;
    }

    try {
        // Failing to write the lock file does not stop the opening. lock_written then stays false,
        // and a later refusal leaves the lock file alone.
        if (core::ProjectLockManager().create_lock_file(project_path)) {
            pending.lock_written = true;
            core::console(QStringLiteral("Network lock file created for project: ") + project_path);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Warning: Could not create network lock file: ") + core::error_text(e));
    }
    core::console(QStringLiteral("Project lock set for opening project: ") + project_path);

    // The switch is already recorded at this point, so the notice decides only about the quit. Qt
    // treats a sole button as the escape button, so pressing Escape counts as OK too.
    core::dialogs::OwnedMessageBox notice(QMessageBox::Information, QStringLiteral("Project Switched Successfully"),
                                          restart_notice_text(core::path_file_name(native), project_path),
                                          QMessageBox::Ok, this);
    notice->setDefaultButton(QMessageBox::Ok);
    if (!core::dialogs::run_message_box(notice)) {
        return; // the dialog went while the notice was open
    }
    const bool confirmed = notice->clickedButton() == notice->button(QMessageBox::Ok);
    announce_opening(native, std::move(pending), confirmed);
}

void ProjectBrowserWidget::announce_opening(const QString& native_path, PendingOpening pending, bool quit_confirmed)
{
    // The receivers run (and show their boxes) before the quit is asked for: once asked, no
    // further box could be shown.
    m_pending_opening = std::move(pending);
    // A receiver may delete the dialog; after that no member may be touched, not even to clear the
    // pending opening.
    QPointer<ProjectBrowserWidget> alive(this);
    emit project_opened(native_path);
    if (!alive) {
        return;
    }
    // The answer has to be taken before the reset, which discards the flag along with the rest of
    // the opening.
    const bool refused = m_pending_opening && m_pending_opening->refused;
    m_pending_opening.reset();
    if (refused) {
        return;
    }
    // Accepting emits finished, so the registry is saved once more before the quit is requested.
    accept();
    if (quit_confirmed) {
        QCoreApplication::quit();
    }
}

void ProjectBrowserWidget::refuse_opening(const QString& reason)
{
    // Works only while project_opened is being delivered, and once for each opening: a second
    // receiver that refuses the same one gets a console line and repeats none of the steps.
    if (!m_pending_opening || m_pending_opening->refused) {
        core::console(QStringLiteral("No project opening to refuse: ") + reason);
        return;
    }
    PendingOpening& pending = *m_pending_opening;
    pending.refused = true;
    core::console(QStringLiteral("Opening of %1 refused: %2").arg(pending.project_path, reason));
    const std::optional<core::Json> previous = pending.previous_project_path;
    QString error;
    // Puts back exactly what was there: with "D:/old" before, the member is "D:/old" again, and
    // with no member before, it is erased. Writing null instead would leave a member that the next
    // opening takes for a previous value.
    const auto restore = [&previous](core::Json& config) {
        if (previous) {
            config[core::config_key::PROJECT_PATH] = *previous;
        } else {
            config.erase(core::config_key::PROJECT_PATH);
        }
        return true;
    };
    // A failed restore is logged and the lock steps below still run, so one error does not leave
    // the lock file behind as well.
    if (core::update_app_config(restore, &error, core::work_config_path()) == core::JsonUpdate::Failed) {
        core::console(QStringLiteral("Error restoring the previous project in config.json: ") + error);
    }
    core::ProjectLockManager lock_manager;
    lock_manager.clear_project_lock();
    if (pending.lock_written) {
        // The file is read again because another instance may have taken the lock over while the
        // notice was open. It is removed only when it names this process, so a lock held by
        // someone else survives the refusal.
        const core::LockFileState lock = core::read_lock_file(pending.project_path);
        if (lock.data && core::lock_names_this_process(*lock.data)) {
            lock_manager.remove_lock_file(pending.project_path);
        }
    }
}

void ProjectBrowserWidget::create_new_project()
{
    try {
        PendingOpening pending;
        // Read before the wizard runs, so that nothing written during the creation can be mistaken
        // for the previous project.
        pending.previous_project_path = current_project_path_member();

        NewProjectWizard wizard(this);
        // The boxes below come after the wizard; the quit is asked for once they are done.
        wizard.set_quit_left_to_caller(true);
        // Leaving the wizard without accepting ends here, before this method has recorded a
        // switch.
        if (core::dialogs::run_dialog(wizard) != QDialog::Accepted) {
            return;
        }
        const QString native = core::normal_path_text(wizard.get_project_path());
        pending.project_path = native;
        write_project_switch(native, SWITCH_REASON_NEW_PROJECT, SWITCH_SOURCE_NEW_PROJECT_WIZARD);
        core::console(QStringLiteral("New project created and configured: ") + native);

        core::dialogs::OwnedMessageBox box(QMessageBox::Information, QStringLiteral("New Project Created Successfully"),
                                           QStringLiteral("Project '") + core::path_file_name(native) +
                                               QStringLiteral("' has been created!"),
                                           QMessageBox::Ok, this);
        box->setInformativeText(
            QStringLiteral("The project will now be loaded with the new shot_id-only architecture."));
        if (!core::dialogs::run_message_box(box)) {
            return; // the dialog went while the box was open
        }
        // No lock file is written on this path, so lock_written stays false and a refusal restores
        // config.json without touching one. The wizard's own answer decides about the quit, as it
        // was told not to quit by itself.
        announce_opening(native, std::move(pending), wizard.quit_requested());
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to create new project: ") + core::error_text(e));
    }
}

} // namespace project
