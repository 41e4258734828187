/*
 * Lets tests read and drive the inner parts of a main window through a small handle holding only a
 * reference to it. The getters return the window's current members at the moment of the call, and
 * the forwarding methods run the window's own code, so a test sees the real effects. Nothing is
 * copied or cached here.
 */
#pragma once

#include "app/window/main_window.h"

#include <functional>

namespace app
{

// The window's parts that only tests look at, reached without public accessors.
struct ZEPRAMainWindowTestAccess
{
    // The handle must not outlive this window. Its methods are const yet can change the window,
    // since constness of the handle does not reach through a reference.
    ZEPRAMainWindow& window;

    const QString& project_path() const { return window.m_project_path; }
    const QString& start_project_path() const { return window.m_start_project_path; }
    PageSignals* page_signals() const { return window.m_signals; }
    project::FileMenuManagerInterface* file_menu_manager() const { return window.m_file_menu_manager; }
    // Theme and project label belong to the status part, so m_status must already exist when this
    // is called.
    ui::QtMaterialThemeManager* theme_manager() const { return window.m_status->theme_manager(); }
    QTabWidget* tabs() const { return window.m_tabs; }
    QMenu* file_menu() const { return window.m_file_menu; }
    QMenu* project_menu() const { return window.m_project_menu; }
    QMenu* view_menu() const { return window.m_view_menu; }
    QMenu* theme_menu() const { return window.m_theme_menu; }
    QMenu* help_menu() const { return window.m_help_menu; }
    QLabel* proj_label() const { return window.m_status->proj_label(); }
    QMenu* proj_menu() const { return window.m_status->proj_menu(); }
    QComboBox* sect_combo() const { return window.m_sections->combo(); }
    const std::optional<QString>& current_section() const { return window.m_sections->current_section(); }
    const core::Json& project_config() const { return window.m_project_config; }
    QObject* keyboard_shortcuts() const { return window.m_keyboard_shortcuts; }
    const Components& registry() const { return window.m_registry; }

    // Replaces the Theme menu member (tests of the activation paths).
    void set_theme_menu(QMenu* menu) const { window.m_theme_menu = menu; }

    QWidget* _add_tab(const QString& title, const std::function<QWidget*()>& factory) const
    {
        return window._add_tab(title, factory);
    }
    // Section calls go to the object behind m_sections, which also holds the combo box and the
    // current section.
    void _update_section_combo() const { window.m_sections->_update_section_combo(); }
    QStringList _get_current_section_options() const { return window.m_sections->_get_current_section_options(); }
    void _update_current_page_section() const { window.m_sections->_update_current_page_section(); }
    void set_theme(const QString& theme_name) const { window.m_status->set_theme(theme_name); }
    void toggle_theme() const { window.m_status->toggle_theme(); }
};

} // namespace app
