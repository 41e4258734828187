#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

namespace ui
{

class QtMaterialThemeManager;

// The theme settings dialog: the user picks a theme of the catalogue and sees it previewed on
// the parent window; "Close" applies it to the application through the manager and stores it,
// "Cancel" (Escape, the window's close button) puts the starting theme back on the parent.
// Built per request by show_theme_settings_dialog; GUI thread.
class ThemeSettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ThemeSettingsDialog(QtMaterialThemeManager* theme_manager, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ThemeSettingsDialog)

    void setup_ui();
    void populate_theme_combo();
    void set_current_values();
    void apply_preview_theme(const QString& theme_file);
    void apply_current_theme();
    // The dialog's read-modify-write of theme_config.json with `theme` and `last_modified`.
    void save_theme_settings(const QString& theme_name);
    void reset_to_default();
    void apply_and_close();

    void accept() override;
    void reject() override;

    QComboBox* theme_combo() const { return m_theme_combo; }
    QPushButton* reset_btn() const { return m_reset_btn; }
    QPushButton* cancel_btn() const { return m_cancel_btn; }
    QPushButton* close_btn() const { return m_close_btn; }
    bool theme_modified() const { return m_theme_modified; }
    QString original_theme() const { return m_original_theme; }

signals:
    void theme_applied(const QString& theme_name);
    void theme_selection_changed(const QString& theme_name);

private slots:
    void on_theme_selection_changed(const QString& theme_name);
    void on_main_theme_changed(const QString& new_theme);

private:
    QtMaterialThemeManager* m_theme_manager = nullptr;
    bool m_available = false;
    bool m_theme_modified = false;
    QString m_original_theme; // null: no value
    QComboBox* m_theme_combo = nullptr;
    QPushButton* m_reset_btn = nullptr;
    QPushButton* m_cancel_btn = nullptr;
    QPushButton* m_close_btn = nullptr;
};

// Builds a new dialog with `theme_manager` and `parent` and runs it (blocking) through the
// dialog seam; the dialog is deleted once its run ends.
void show_theme_settings_dialog(QtMaterialThemeManager* theme_manager, QWidget* parent = nullptr);

} // namespace ui
