#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QEvent;
class QLabel;
class QMainWindow;
class QMenu;
class QMouseEvent;
class QTabWidget;

namespace ui
{
class QtMaterialThemeManager;
}

namespace app
{

// The last part of a project folder, "Unknown" for none.
QString project_folder_name(const QString& path);

// The main window's status bar and theme: the project label with its menu, the section combo it
// is handed, the theme toggle, and the window's icons redrawn for the theme in effect. Owned by
// the window, whose theme manager (a child of the window, or none) it drives; GUI thread.
class WindowStatusBar final : public QObject
{
    Q_OBJECT

public:
    WindowStatusBar(QMainWindow& window, ui::QtMaterialThemeManager* theme_manager);
    ~WindowStatusBar() override;
    Q_DISABLE_COPY_MOVE(WindowStatusBar)

    ui::QtMaterialThemeManager* theme_manager() const { return m_theme_manager; }
    QLabel* proj_label() const { return m_proj_label; }
    QMenu* proj_menu() const { return m_proj_menu; }

    // Applies the stored theme; false without a manager or when it fails.
    bool apply_current_theme();
    void print_available_themes() const;
    // Fills the window's status bar; "Project Settings" in the label's menu calls `show_settings`.
    void build(const QString& project_path, QComboBox* sections, QTabWidget* tabs,
               const std::function<void()>& show_settings);
    void update_project_label(const QString& project_path);

    bool icons_for_dark_theme() const;
    void toggle_theme();
    void set_theme(const QString& theme_name);
    void on_theme_changed(const QString& new_theme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _on_project_label_clicked(QMouseEvent* event);
    void refresh_icons();

    QMainWindow& m_window;
    ui::QtMaterialThemeManager* m_theme_manager = nullptr;
    QPointer<QTabWidget> m_tabs;
    QLabel* m_proj_label = nullptr;
    QMenu* m_proj_menu = nullptr;
};

} // namespace app
