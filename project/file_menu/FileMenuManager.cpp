/*
 * Runs the parts of the File menu that need no file formats: finding the current project at start,
 * building the menu, asking before exit, showing the project folder and stopping background work.
 * The constructor reads the project path from the configuration into m_current_project_path, which
 * the handlers then consult through existing_project or may_write_project. A menu action calls its
 * handler directly, and failures end in _show_error. Closing the window and destroying the manager
 * both lead to stop_background_work, which has to finish while the manager's members still exist.
 */
#include "project/file_menu/FileMenuManager.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"
#include "core/lock/own_write_check.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

namespace project
{

FileMenuManager::FileMenuManager(QWidget* parent) : FileMenuManagerInterface(parent), m_parent_widget(parent)
{
    // The archive's worker (the migration tool runs on the pool of the work the window waits on).
    m_work_pool.setMaxThreadCount(1);
    if (parent) {
        // The window's close stops the work that writes into the project before its lock goes.
        parent->installEventFilter(this);
    }
    setup_logging();
}

FileMenuManager::~FileMenuManager()
{
    // Must run before the members go, because the archive's worker holds a pointer to this
    // manager. After a window close has already stopped the archive, stop_archive finds no job and
    // returns at once.
    stop_background_work();
}

// Exceptions are caught here, so a bad configuration still leaves a usable manager, just without a
// current project.
void FileMenuManager::setup_logging()
{
    try {
        const core::JsonReadResult read = core::read_app_config(core::app_config_path());
        if (!read.ok()) {
            throw std::runtime_error(read.error.toStdString());
        }
        if (!read.value.is_object()) {
            throw std::runtime_error("config.json does not hold a JSON object");
        }
        const auto it = read.value.find(core::config_key::PROJECT_PATH);
        // A missing or falsy project_path means that no project was chosen, so this ends quietly
        // instead of warning.
        if (it == read.value.end() || !core::json_truthy(*it)) {
            return;
        }
        if (!it->is_string()) {
            throw std::runtime_error("project_path is not text: " + it->dump());
        }
        // Set before the logs folder is made: if that fails, the warning is printed but the
        // project stays current. For a path of /work/pilot the folder is /work/pilot/logs.
        m_current_project_path = core::to_q(it->get<std::string>());
        const QString logs = QDir(*m_current_project_path).filePath(QStringLiteral("logs"));
        // mkpath also succeeds when the folder is already there, so a later start passes.
        if (!QDir().mkpath(logs) || !QFileInfo(logs).isDir()) {
            throw std::runtime_error("Cannot create folder '" + QDir::toNativeSeparators(logs).toStdString() + "'");
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Warning: Could not setup logging: ") + core::error_text(e));
    }
}

void FileMenuManager::_show_error(const QString& title, const QString& message)
{
    // Printed before the box opens, so the console has the message even while the box waits for
    // the user.
    core::console(QStringLiteral("ERROR [") + title + QStringLiteral("]: ") + message);
    core::dialogs::critical(m_parent_widget, title,
                            QStringLiteral("An error occurred:\n\n") + message +
                                QStringLiteral("\n\nPlease check the application logs for more details."));
}

// The menu and its actions are children of the window, not of this manager. Adding an action to a
// menu does not hand over ownership, hence the explicit parent.
QMenu* FileMenuManager::create_file_menu()
{
    QWidget* window = m_parent_widget;
    auto* menu = new QMenu(QStringLiteral("File"), window);
    const auto add = [&](const QString& text, void (FileMenuManager::*handler)(), const QKeySequence& keys = {}) {
        auto* action = new QAction(text, window);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
        }
        // The lambda drops the checked flag that triggered carries, since the handlers take no
        // argument. With this manager as context, Qt cuts the connection when the manager is
        // destroyed, though the window's actions may live on.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        menu->addAction(action);
        return action;
    };
    add(QStringLiteral("&New Project..."), &FileMenuManager::on_new_project, QKeySequence::New)
        ->setObjectName(QStringLiteral("new_project_action"));
    add(QStringLiteral("&Open Project..."), &FileMenuManager::on_open_project, QKeySequence::Open)
        ->setObjectName(QStringLiteral("open_project_action"));
    menu->addSeparator();
    add(QStringLiteral("Save Project (.zepra)"), &FileMenuManager::on_save_project, QKeySequence::Save)
        ->setObjectName(QStringLiteral("save_project_action"));
    menu->addSeparator();
    add(QStringLiteral("Archive Project..."), &FileMenuManager::on_archive_project)
        ->setObjectName(QStringLiteral("archive_project_action"));
    add(QStringLiteral("Backup Database..."), &FileMenuManager::on_backup_database)
        ->setObjectName(QStringLiteral("backup_project_action"));
    menu->addSeparator();
    add(QStringLiteral("Show Project Folder"), &FileMenuManager::on_open_project_folder)
        ->setObjectName(QStringLiteral("open_project_folder_action"));
    menu->addSeparator();
    add(QStringLiteral("Export CSV..."), &FileMenuManager::on_export_csv)
        ->setObjectName(QStringLiteral("export_csv_action"));
    add(QStringLiteral("Export Starred Takes (CSV)..."), &FileMenuManager::on_export_starred_takes)
        ->setObjectName(QStringLiteral("export_starred_action"));
    menu->addSeparator();
    add(QStringLiteral("Exit"), &FileMenuManager::on_exit, QKeySequence(QStringLiteral("Ctrl+Q")))
        ->setObjectName(QStringLiteral("exit_action"));
    return menu;
}

void FileMenuManager::on_exit()
{
    try {
        const auto answer = core::dialogs::question(m_parent_widget, QStringLiteral("Exit Application"),
                                                    QStringLiteral("Are you sure you want to exit?"),
                                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
        // Closing the window sends the Close event that eventFilter waits for, so background work
        // stops on this path too. Without a window, the application is asked to quit directly.
        if (m_parent_widget) {
            m_parent_widget->close();
        } else {
            QCoreApplication::quit();
        }
    } catch (const std::exception& e) {
        _show_error(QStringLiteral("Exit Error"), core::error_text(e));
    }
}

void FileMenuManager::on_open_project_folder()
{
    const std::optional<QString> project = existing_project();
    if (!project) {
        _show_error(QStringLiteral("Open Project Folder"), QStringLiteral("No active project to open."));
        return;
    }
    // The desktop's file manager, never a shell: the folder goes over as a file address.
    const QString folder = QDir::toNativeSeparators(*project);
    // The path is made absolute first, because a relative one would give a URL without a file
    // scheme.
    if (!core::dialogs::open_url(QUrl::fromLocalFile(QFileInfo(*project).absoluteFilePath()))) {
        _show_error(QStringLiteral("Open Project Folder Error"),
                    QStringLiteral("Could not start a file manager for the folder: ") + folder);
        return;
    }
    core::console(QStringLiteral("Opened project folder: ") + folder);
}

// The disk is checked at each call, so a project folder deleted or unmounted since the start
// counts as no project.
std::optional<QString> FileMenuManager::existing_project() const
{
    if (!m_current_project_path || !QFileInfo::exists(*m_current_project_path)) {
        return std::nullopt;
    }
    return m_current_project_path;
}

// With no current project this returns true, so a caller that needs one must check for it
// separately.
bool FileMenuManager::may_write_project(const QString& title)
{
    QString refusal;
    if (m_current_project_path && !core::check_own_write(*m_current_project_path, &refusal)) {
        _show_error(title, refusal);
        return false;
    }
    return true;
}

void FileMenuManager::stop_background_work()
{
    // Set first, because stop_archive reports the archive's outcome before it returns, and
    // report_archive reads this flag to keep from opening a box during the close.
    m_closing = true;
    // Every stop flag before any wait.
    m_migration.cancel();
    stop_archive();
    // The migration tool runs at the window's priority and ends its child at its next look at the
    // cancel: the window waits only for that, so no child outlives the stop.
    m_migration.wait_for_finished();
}

// An event filter sees the Close event before the window's own handler does, so the work has ended
// by the time the window reacts. The event is then passed to the base class rather than swallowed,
// which lets the close go on.
bool FileMenuManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent_widget && event->type() == QEvent::Close) {
        stop_background_work();
    }
    return FileMenuManagerInterface::eventFilter(watched, event);
}

} // namespace project
