#include "app/window/main_window.h"
#include "app/window/page_tabs.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/base/process_end.h"
#include "project/actions/recent_project_record.h"
#include "project/file_menu/FileMenuManagerInterface.h"
#include "ui/pages/ProjectPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMetaMethod>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>

#include <exception>

namespace app
{
ZEPRAMainWindow::ZEPRAMainWindow(const core::BootLog& boot_log)
    : ZEPRAMainWindow(components(), startup_state(), boot_log)
{
}

ZEPRAMainWindow::ZEPRAMainWindow(const Components& registry, const StartupState& state, const core::BootLog& boot_log)
    : QMainWindow(nullptr), m_registry(registry), m_state(state), m_boot_log(boot_log)
{
    construct();
    // The pages and the File menu watch the window's close with filters of their own, which see it
    // before closeEvent does; a filter on the application sees it before all of them.
    QApplication::instance()->installEventFilter(this);
}

ZEPRAMainWindow::~ZEPRAMainWindow()
{
    delete m_signals;
}

void ZEPRAMainWindow::_on_section_changed(const QString& section)
{
    m_sections->_on_section_changed(section);
}

void ZEPRAMainWindow::refresh_section_filter()
{
    m_sections->refresh_section_filter();
}

void ZEPRAMainWindow::check_section_updates()
{
    m_sections->check_section_updates();
}

void ZEPRAMainWindow::apply_window_theme()
{
    boot(QStringLiteral("Setting up theme manager..."));
    m_status =
        new WindowStatusBar(*this, m_registry.make_theme_manager ? m_registry.make_theme_manager(this) : nullptr);

    boot(QStringLiteral("Applying theme to main window..."));
    if (m_status->apply_current_theme()) {
        boot(QStringLiteral("Theme applied successfully to main window"));
    } else {
        boot_error(QStringLiteral("Failed to apply theme to main window"));
        core::console(QStringLiteral("Warning: Failed to apply theme to main window"));
    }
}

void ZEPRAMainWindow::_create_status_bar()
{
    m_status->build(m_project_path, m_sections->build_combo(statusBar()), m_tabs, [this] { show_project_settings(); });
}

void ZEPRAMainWindow::on_theme_changed(const QString& new_theme)
{
    m_status->on_theme_changed(new_theme);
}

bool ZEPRAMainWindow::icons_for_dark_theme() const
{
    return m_status->icons_for_dark_theme();
}

void ZEPRAMainWindow::boot(const QString& text) const
{
    m_boot_log.log_message(text);
}

void ZEPRAMainWindow::boot_error(const QString& text) const
{
    m_boot_log.log_error(text);
}

// The construction steps in their fixed order; the guarded ones catch their own failures.
void ZEPRAMainWindow::construct()
{
    boot(QStringLiteral("Initializing ZEPRAMainWindow..."));
    m_project_path = m_state.project_path;
    m_start_project_path = m_project_path;

    backup_mapping_on_startup();

    m_signals = new PageSignals();

    init_file_menu_manager();

    boot(QStringLiteral("Initializing Phase 2 Project Management Modules..."));
    if (m_registry.qt_module_available(QStringLiteral("new_project_wizard"))) {
        boot(QStringLiteral("New Project Wizard module available"));
    }
    if (m_registry.qt_module_available(QStringLiteral("project_browser"))) {
        boot(QStringLiteral("Project Browser module available"));
    }

    boot(QStringLiteral("Setting up main window UI..."));
    setWindowTitle(QStringLiteral("ZEPRA \u2013 Storyboard Manager"));
    resize(1400, 900);
    setMinimumSize(1200, 800);

    apply_window_theme();
    m_status->print_available_themes();

    boot(QStringLiteral("Creating menu bar..."));
    _create_menu_bar();

    build_tabs();
    add_page_tabs();

    _create_status_bar();
    connect_sections();
    load_project_config();
    setup_shortcuts();
    register_recent_project();

    boot(QStringLiteral("ZEPRAMainWindow initialization completed successfully"));
}

// The tab widget and the window's navigator and section selector, which work on its pages.
void ZEPRAMainWindow::build_tabs()
{
    m_tabs = new PageTabs(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabPosition(QTabWidget::North);
    m_tabs->setMovable(true);
    setCentralWidget(m_tabs);
    m_navigator = new PageNavigator(*m_tabs, this);
    m_sections = new SectionSelector(m_registry, m_project_path, *m_signals, *m_tabs, *m_navigator, this);
}

void ZEPRAMainWindow::connect_sections()
{
    m_sections->restore_choice();
    connect(m_tabs, &QTabWidget::currentChanged, this, &ZEPRAMainWindow::_on_tab_changed);
    m_sections->_connect_section_signals();
    // The combo was filled without handling its changes; a restored section other than the
    // default now reaches the saved selection and the pages once.
    m_sections->apply_restored_choice();
}

void ZEPRAMainWindow::backup_mapping_on_startup()
{
    boot(QStringLiteral("Backing up current shot_name_mapping.json..."));
    try {
        if (!m_registry.backup_current_mapping) {
            throw std::runtime_error("the shot-name mapping component is not available");
        }
        if (m_registry.backup_current_mapping(m_project_path)) {
            boot(QStringLiteral("shot_name_mapping.json backup completed successfully"));
            core::console(QStringLiteral("✅ Current shot_name_mapping.json backed up on startup"));
        } else {
            boot_error(QStringLiteral("shot_name_mapping.json backup failed on startup"));
            core::console(QStringLiteral("⚠️ shot_name_mapping.json backup failed on startup"));
        }
    } catch (const std::exception& e) {
        const QString line = QStringLiteral("Error backing up mapping on startup: ") + core::error_text(e);
        core::console(line);
        boot_error(line);
    }
}

void ZEPRAMainWindow::init_file_menu_manager()
{
    boot(QStringLiteral("Initializing File Menu Manager..."));
    m_file_menu_manager = nullptr;
    if (!m_registry.qt_module_available(QStringLiteral("file_menu_manager"))) {
        return;
    }
    try {
        if (!m_registry.FileMenuManager) {
            throw std::runtime_error("FileMenuManager is not available");
        }
        m_file_menu_manager = m_registry.FileMenuManager(this);
        if (!m_file_menu_manager) {
            throw std::runtime_error("FileMenuManager could not be created");
        }
        connect(m_file_menu_manager, &project::FileMenuManagerInterface::project_changed, this,
                &ZEPRAMainWindow::on_project_changed);
        connect(m_file_menu_manager, &project::FileMenuManagerInterface::save_completed, this,
                &ZEPRAMainWindow::on_save_completed);
        boot(QStringLiteral("File Menu Manager initialized successfully"));
    } catch (const std::exception& e) {
        const QString line = QStringLiteral("Error initializing FileMenuManager: ") + core::error_text(e);
        boot_error(line);
        core::console(line);
    }
}

void ZEPRAMainWindow::setup_shortcuts()
{
    m_keyboard_shortcuts = nullptr;
    if (!m_registry.keyboard_shortcuts_available()) {
        core::console(QStringLiteral("Keyboard shortcuts manager not available"));
        return;
    }
    try {
        if (!m_registry.setup_keyboard_shortcuts) {
            throw std::runtime_error("setup_keyboard_shortcuts is not available");
        }
        m_keyboard_shortcuts = m_registry.setup_keyboard_shortcuts(this);
        core::console(QStringLiteral("✓ Keyboard shortcuts manager initialized successfully"));
    } catch (const std::exception& e) {
        m_keyboard_shortcuts = nullptr;
        core::console(QStringLiteral("Warning: Could not initialize keyboard shortcuts: ") + core::error_text(e));
    }
}

// Registers the project in the recent-projects registry through a project browser that is never
// shown, then reads the registry back once to report its size.
void ZEPRAMainWindow::register_recent_project()
{
    if (m_project_path.isEmpty() || !QFileInfo::exists(m_project_path)) {
        return;
    }
    project::record_recent_project(
        m_registry.create_project_browser, this, m_project_path, false,
        project::RecentProjectLines{QStringLiteral("Added current project to recent projects: ") +
                                        QDir::toNativeSeparators(m_project_path),
                                    QStringLiteral("Could not add current project to recent projects: ")},
        project::RecentProjectLog{[this](const QString& line) { boot(line); },
                                  [this](const QString& line) { boot_error(line); }});
}

void ZEPRAMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
}

// Every other window of the program (shot editors, and later viewers and modeless dialogs) is
// closed through its own close handling, as its close button or Cancel would, so that it stores
// its settings and finishes its writes while this process still holds the project. A window that
// refuses is hidden: it can no longer be used, and the event loop ends with the main window.
void ZEPRAMainWindow::close_other_windows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible()) {
            windows.append(window);
        }
    }
    for (const QPointer<QWidget>& window : windows) {
        // Closing one window may close or delete others.
        if (window && window->isVisible() && !window->close() && window) {
            window->hide();
        }
    }
}

bool ZEPRAMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Close) {
        begin_close();
    }
    return QMainWindow::eventFilter(watched, event);
}

QList<QPair<ui::ProjectPage*, QString>> ZEPRAMainWindow::project_pages() const
{
    QList<QPair<ui::ProjectPage*, QString>> pages;
    for (int i = 0; m_tabs && i < m_tabs->count(); ++i) {
        if (auto* page = qobject_cast<ui::ProjectPage*>(m_tabs->widget(i))) {
            pages.append({page, m_tabs->tabText(i)});
        }
    }
    return pages;
}

void ZEPRAMainWindow::begin_close()
{
    if (m_close_begun) {
        return;
    }
    m_close_begun = true;
    // Every background task's cancel check answers true from now on, and running child programs
    // are killed: nothing that the close waits for below can wait for work that could end.
    core::begin_process_end();
    // The window goes from the screen at once, whatever the stops below still take.
    hide();
    for (const auto& [page, title] : project_pages()) {
        try {
            page->request_stop();
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error stopping the %1 page: ").arg(title) + core::error_text(e));
        }
    }
}

void ZEPRAMainWindow::stop_pages()
{
    for (const auto& [page, title] : project_pages()) {
        try {
            page->stop_before_unlock();
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error stopping the %1 page: ").arg(title) + core::error_text(e));
        }
    }
}

// Shutdown clean-up, after begin_close(): the other windows close, the pages stop their work
// (each waits at most for a small write step it had begun), the lock renewal stops,
// the mapping is synchronised with the database, and this process's own lock is released in every
// case; the close is never refused, and nothing of the program writes to the project after the
// release. All of it concerns the project the window started with: a project switch leaves that
// project locked and open until here, while the lock written for the next start stays on the
// project switched to.
void ZEPRAMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_cleaned_up) {
        event->accept();
        return;
    }
    m_cleaned_up = true;
    begin_close(); // a close that no filter saw (the window's own close() inside a test, say)
    close_other_windows();
    stop_pages();
    if (m_state.stop_lock_renewal) {
        m_state.stop_lock_renewal();
    }
    // Whether this process still holds the project: only then does it write the mapping and
    // remove the lock (another instance may have taken the project over meanwhile).
    QString refusal;
    bool own = true;
    try {
        own = !m_registry.lock_is_own || m_registry.lock_is_own(m_start_project_path, &refusal);
    } catch (const std::exception& e) {
        own = false;
        refusal = core::error_text(e);
    }
    const QString refusal_note = refusal.isEmpty() ? QString() : QStringLiteral(" (") + refusal + QStringLiteral(")");
    sync_mapping_on_close(own, refusal_note);
    remove_lock_on_close(own, refusal_note);
    event->accept();
}

void ZEPRAMainWindow::sync_mapping_on_close(bool own, const QString& refusal_note)
{
    try {
        core::console(QStringLiteral("Synchronizing shot_name_mapping.json with database..."));
        if (!own) {
            core::console(
                QStringLiteral("⚠️ shot_name_mapping.json not synchronized: the project is held by another owner") +
                refusal_note);
        } else if (!m_registry.sync_mapping_with_database) {
            throw std::runtime_error("the shot-name mapping component is not available");
        } else if (m_registry.sync_mapping_with_database(m_start_project_path)) {
            core::console(QStringLiteral("✅ shot_name_mapping.json synchronized with database successfully"));
        } else {
            core::console(
                QStringLiteral("⚠️ shot_name_mapping.json synchronization failed, but continuing with exit"));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error during application cleanup: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::remove_lock_on_close(bool own, const QString& refusal_note)
{
    try {
        if (!own) {
            core::console(
                QStringLiteral("Warning: Project lock file is held by another owner and was left in place: ") +
                QDir::toNativeSeparators(m_start_project_path) + refusal_note);
            return;
        }
        if (!m_registry.remove_lock_file) {
            throw std::runtime_error("the project lock component is not available");
        }
        if (m_registry.remove_lock_file(m_start_project_path)) {
            core::console(QStringLiteral("Project lock file removed on exit: ") +
                          QDir::toNativeSeparators(m_start_project_path));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Warning: Could not remove project lock file on exit: ") + core::error_text(e));
    }
}

} // namespace app
