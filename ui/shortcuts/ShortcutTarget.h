#pragma once

// The window operations that the keyboard shortcut actions forward to. The application's main
// window implements it; the shortcut manager finds it on the window it is given, so ui/ reaches
// the window without knowing its class. A window without it gets each action's fallback.
namespace ui
{

class ShortcutTarget
{
public:
    virtual ~ShortcutTarget() = default;

    // Pop the menu up over its title in the menu bar.
    virtual void activate_file_menu() = 0;
    virtual void activate_project_menu() = 0;
    virtual void activate_view_menu() = 0;
    virtual void activate_theme_menu() = 0;
    virtual void activate_help_menu() = 0;

    // The edit commands of the current page.
    virtual void copy_selection() = 0;
    virtual void paste_content() = 0;
    virtual void cut_selection() = 0;
    virtual void select_all() = 0;
    virtual void delete_selected() = 0;
    virtual void edit_selected() = 0;

    // Window commands.
    virtual void refresh_all() = 0;
    virtual void show_logs() = 0;
    virtual void show_project_settings() = 0;
    virtual void export_csv() = 0;
    virtual void open_docs() = 0;

    // The File menu manager's commands; each does nothing while the window holds none.
    virtual void file_new_project() = 0;
    virtual void file_open_project() = 0;
    virtual void file_save_project() = 0;
    virtual void file_exit() = 0;
};

} // namespace ui
