#include "app/startup/components.h"
#include "app/startup/startup.h"
#include "app/startup/startup_dialog.h"
#include "app/startup/startup_state.h"
#include "app/startup/termination_signals.h"
#include "app/startup/validation_gate.h"
#include "app/startup/window_icon.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/lock/lock_renewal_timer.h"
#include "core/lock/project_lock_manager.h"
#include "core/logging/qt_message_log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace app
{

namespace
{

constexpr int WINDOW_WIDTH = 1400;
constexpr int WINDOW_HEIGHT = 900;

// A termination signal that came while start-up showed a dialog ends start-up at its next step.
bool interrupted(const core::BootLog& boot_log)
{
    if (!termination_requested())
        return false;
    boot_log.log_error(QStringLiteral("Startup interrupted by a termination signal"));
    core::console(QStringLiteral("Startup interrupted by a termination signal"));
    return true;
}

// This instance's lock on the project, from the moment it is written until start-up ends: it is
// renewed while the window runs and removed on every way out (exit status 1, an escaped error,
// the end of the event loop) when the file still names this process. The real main window
// removes it already when it closes; then there is nothing left to do here. While it is held, Qt's
// messages also reach the project's log; they stop with the renewal, before the lock goes.
class OwnLock final
{
public:
    OwnLock() = default;
    ~OwnLock() { release(); }
    Q_DISABLE_COPY_MOVE(OwnLock)

    void taken(const QString& project_path)
    {
        m_project_path = project_path;
        m_renewal = std::make_unique<core::LockRenewalTimer>(project_path);
        m_renewal->start();
        core::set_qt_message_project(project_path);
        // A copy of this function may outlive the timer (a window keeps one): then it does nothing.
        QPointer<core::LockRenewalTimer> renewal = m_renewal.get();
        mutable_startup_state().stop_lock_renewal = [renewal] {
            core::set_qt_message_project(QString());
            if (renewal)
                renewal->stop();
        };
    }

    void release()
    {
        if (m_project_path.isEmpty())
            return;
        core::set_qt_message_project(QString());
        mutable_startup_state().stop_lock_renewal = [] {};
        m_renewal.reset();
        if (core::read_lock_file(m_project_path).own())
            core::ProjectLockManager().remove_lock_file(m_project_path);
        m_project_path.clear();
    }

private:
    QString m_project_path;
    std::unique_ptr<core::LockRenewalTimer> m_renewal;
};

// A project that start-up cannot lock is not opened: the user is told why, and start-up ends.
void refuse_unlockable(const core::BootLog& boot_log, const QString& reason, const QString& text)
{
    boot_log.log_error(QStringLiteral("Startup cancelled: the project cannot be locked: ") + reason);
    core::console(QStringLiteral("Startup cancelled: the project cannot be locked: ") + reason);
    core::dialogs::critical(nullptr, QStringLiteral("Project Cannot Be Locked"), text);
}

void refuse_lock_folder(const core::BootLog& boot_log, const QString& lock_path)
{
    const QString shown = QDir::toNativeSeparators(lock_path);
    refuse_unlockable(boot_log, QStringLiteral("the lock file is a folder: ") + shown,
                      QStringLiteral("The lock file of this project is a folder, which ZEPRA can neither read nor "
                                     "replace, so the project is not opened.\n\nLock file: ") +
                          shown + QStringLiteral("\n\nRemove or rename that folder, then start ZEPRA again."));
}

void refuse_failed_lock(const core::BootLog& boot_log, const QString& lock_path, const QString& error)
{
    refuse_unlockable(boot_log, error,
                      QStringLiteral("ZEPRA could not lock this project, so it is not opened.\n\nLock file: ") +
                          QDir::toNativeSeparators(lock_path) + QStringLiteral("\nReason: ") + error);
}

// A lock that the test reports as held: our own goes silently, another owner's only after the
// user agrees. Returns false when the user keeps the other owner's lock, or when the lock is a
// folder, which nothing can replace.
bool remove_held_lock(const core::BootLog& boot_log, core::ProjectLockManager& manager, const QString& path,
                      const QVariantMap& status)
{
    core::console(QStringLiteral("Found existing lock for current project: ") + path);
    const core::LockFileState lock = core::read_lock_file(path);
    if (lock.is_folder) {
        refuse_lock_folder(boot_log, lock.path);
        return false;
    }
    if (lock.own()) {
        if (manager.remove_lock_file(path))
            core::console(QStringLiteral("Stale lock removed on startup"));
        return true;
    }
    const QString locked_by = status.value(QStringLiteral("locked_by")).toString();
    const QString locked_at = status.value(QStringLiteral("locked_at")).toString();
    // A lock that cannot be read names no holder: say so rather than "unknown since ".
    const bool unreadable = lock.present && !lock.data;
    const QString shown = QDir::toNativeSeparators(lock.path);
    const QString text =
        unreadable ? QString(QStringLiteral("The lock file of this project cannot be read, so ZEPRA cannot tell "
                                            "whether another instance has the project open.\n\nLock file: ") +
                             shown + QStringLiteral("\n\nOpen it anyway?"))
                   : QString(QStringLiteral("This project is open in another ZEPRA instance: ") + locked_by +
                             QStringLiteral(" since ") + locked_at + QStringLiteral(".\n\nOpen it anyway?"));
    const auto answer = core::dialogs::question(nullptr, QStringLiteral("Project In Use"), text,
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        boot_log.log_error(unreadable
                               ? QString(QStringLiteral("Startup cancelled: the lock file cannot be read: ") + shown)
                               : QString(QStringLiteral("Startup cancelled: project locked by ") + locked_by +
                                         QStringLiteral(" since ") + locked_at));
        return false;
    }
    if (manager.remove_lock_file(path))
        core::console(QStringLiteral("Held lock overridden on startup"));
    return true;
}

// Step 3: the lock refresh. Stops start-up (false) when the user keeps another instance's lock
// or when the project cannot be locked.
bool refresh_lock(const core::BootLog& boot_log, OwnLock& own_lock)
{
    try {
        core::ProjectLockManager lock_manager;
        const QString current_project_path = lock_manager.get_current_project_path();
        if (!current_project_path.isEmpty()) {
            const QVariantMap status = lock_manager.is_project_locked(current_project_path);
            if (status.value(QStringLiteral("locked")).toBool() &&
                !remove_held_lock(boot_log, lock_manager, current_project_path, status))
                return false;
        }
        if (lock_manager.clear_project_lock()) {
            boot_log.log_message(QStringLiteral("Project locks cleared on startup"));
            core::console(QStringLiteral("Project locks cleared on startup"));
        }
        if (!current_project_path.isEmpty()) {
            QString error;
            try {
                if (lock_manager.create_lock_file(current_project_path, std::nullopt, &error)) {
                    own_lock.taken(current_project_path);
                    core::console(QStringLiteral("Network lock file created for current project: ") +
                                  current_project_path);
                    return true;
                }
            } catch (const std::exception& e) {
                error = core::error_text(e);
                core::console(QStringLiteral("Warning: Could not create network lock file for current project: ") +
                              error);
            }
            const core::LockFileState lock = core::read_lock_file(current_project_path);
            if (lock.is_folder)
                refuse_lock_folder(boot_log, lock.path);
            else
                refuse_failed_lock(boot_log, lock.path, error);
            return false;
        }
    } catch (const std::exception& e) {
        boot_log.log_error(QStringLiteral("Could not clear project locks on startup: ") + core::error_text(e));
        core::console(QStringLiteral("Warning: Could not clear project locks on startup: ") + core::error_text(e));
    }
    return true;
}

void create_structure(const core::BootLog& boot_log, const QString& project_path)
{
    boot_log.log_message(QStringLiteral("Creating project structure..."));
    const Components& record = components();
    if (record.project_config_manager_available()) {
        record.create_project_structure(project_path);
        return;
    }
    if (record.fallback_create_project_structure && record.fallback_create_project_structure(project_path))
        core::console(QStringLiteral("Project structure created at: ") + project_path);
}

QMainWindow* build_main_window(const core::BootLog& boot_log)
{
    const Components& record = components();
    if (record.create_main_window) {
        QMainWindow* window = record.create_main_window(boot_log);
        if (!window)
            throw std::runtime_error("the main window could not be built");
        return window;
    }
    // Without the main window component: a plain window of the right title and size.
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("main_window"));
    window->setWindowTitle(QStringLiteral("ZEPRA – Storyboard Manager"));
    window->resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    return window;
}

int run_window(const core::BootLog& boot_log, WindowIconReader& icon)
{
    boot_log.log_message(QStringLiteral("Creating QApplication..."));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        throw std::runtime_error("no QApplication exists");
    QApplication::setWindowIcon(icon.icon());
    QApplication::setStyle(QStringLiteral("Windows"));

    boot_log.log_message(QStringLiteral("Creating and showing main window..."));
    QPointer<QMainWindow> window = build_main_window(boot_log);
    window->show();
    boot_log.log_message(QStringLiteral("ZEPRA application startup completed successfully"));

    const int code = QApplication::exec();
    delete window.data();
    return code;
}

} // namespace

int startup_main(const core::BootLog& boot_log)
{
    const StartupState& state = startup_state();

    // 1. No configuration: the start-up project dialog decides.
    if (!state.config.is_object() || state.config.empty()) {
        const int result = show_startup_dialog(boot_log);
        return interrupted(boot_log) ? 1 : result;
    }

    boot_log.log_message(QStringLiteral("Configuration loaded successfully, proceeding with startup"));
    // Read while the lock and the validation take their time; set at the application's set-up.
    WindowIconReader icon(core::work_file(QStringLiteral("assets/icons/app.ico")));

    OwnLock own_lock;
    if (!refresh_lock(boot_log, own_lock) || interrupted(boot_log))
        return 1;

    const QString project_path = state.project_path;
    boot_log.log_message(QStringLiteral("Checking project validation status..."));
    core::console(QStringLiteral("Checking project validation status..."));
    if (!check_project_validation_gui(project_path, nullptr)) {
        boot_log.log_error(QStringLiteral("Application will not start until project validation issues are resolved"));
        core::console(QStringLiteral("Application will not start until project validation issues are resolved."));
        return 1;
    }
    if (interrupted(boot_log))
        return 1;
    boot_log.log_message(QStringLiteral("Project validation passed, proceeding with startup"));

    create_structure(boot_log, project_path);

    if (!QFileInfo::exists(QDir(project_path).filePath(QStringLiteral("data/shots.db")))) {
        const QString line =
            QStringLiteral("Database not found. Please run populate_dummy_data to create and populate the database.");
        boot_log.log_error(line);
        core::console(line);
        return 1;
    }
    boot_log.log_message(QStringLiteral("Database found, proceeding with application creation"));

    return run_window(boot_log, icon);
}

} // namespace app
