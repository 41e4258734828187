/*
 * Offers the manager's catalogue in a combo box and previews a pick on the parent window only; the
 * manager's current theme and the configuration stay as they are until Close. Each combo item
 * shows the display name and carries the file name as its data, and the methods work with that
 * data. Close runs apply_and_close, which calls apply_current_theme: the manager applies the
 * theme, then the name in force is stored and announced by signals. Without a manager or a
 * generator the combo stays empty and applying does nothing.
 */
#include "ui/theme/ThemeSettingsDialog.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/material_stylesheet.h"
#include "ui/theme/resource_paths.h"
#include "ui/theme/theme_config_file.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui
{

ThemeSettingsDialog::ThemeSettingsDialog(QtMaterialThemeManager* theme_manager, QWidget* parent)
    : QDialog(parent), m_theme_manager(theme_manager)
{
    // Has to be set before setup_ui, whose call to populate_theme_combo leaves the combo empty
    // while this is false.
    m_available = dialog_stylesheet_generator_available();
    setWindowTitle(QStringLiteral("Theme Settings"));
    setModal(false);
    resize(400, 250);
    m_theme_modified = false;
    m_original_theme = QString();
    if (m_theme_manager != nullptr) {
        connect(m_theme_manager, &QtMaterialThemeManager::theme_changed, this,
                &ThemeSettingsDialog::on_main_theme_changed);
    }
    setup_ui();
}

void ThemeSettingsDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel(QStringLiteral("🎨 Theme Settings"), this);
    heading->setObjectName(QStringLiteral("heading_label"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(heading);

    auto* group = new QGroupBox(QStringLiteral("Theme Selection"), this);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(new QLabel(QStringLiteral("Select Theme:"), group));
    m_theme_combo = new QComboBox(group);
    m_theme_combo->setObjectName(QStringLiteral("theme_combo"));
    connect(m_theme_combo, &QComboBox::currentTextChanged, this, &ThemeSettingsDialog::on_theme_selection_changed);
    group_layout->addWidget(m_theme_combo);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_reset_btn = new QPushButton(QStringLiteral("Reset"), this);
    m_reset_btn->setObjectName(QStringLiteral("reset_btn"));
    connect(m_reset_btn, &QPushButton::clicked, this, &ThemeSettingsDialog::reset_to_default);
    m_cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
    connect(m_cancel_btn, &QPushButton::clicked, this, &ThemeSettingsDialog::reject);
    m_close_btn = new QPushButton(QStringLiteral("Close"), this);
    m_close_btn->setObjectName(QStringLiteral("close_btn"));
    connect(m_close_btn, &QPushButton::clicked, this, &ThemeSettingsDialog::apply_and_close);
    buttons->addWidget(m_reset_btn);
    buttons->addWidget(m_cancel_btn);
    buttons->addWidget(m_close_btn);
    layout->addLayout(buttons);

    populate_theme_combo();
    set_current_values();
    // Previews do not touch the manager, so its current theme is still the one the dialog started
    // with. Without a manager the name stays null, and reject then leaves the parent alone.
    m_original_theme = m_theme_manager != nullptr ? m_theme_manager->get_current_theme() : QString();
}

void ThemeSettingsDialog::populate_theme_combo()
{
    if (!m_available || m_theme_manager == nullptr) {
        return;
    }
    const ThemeMap& themes = m_theme_manager->get_available_themes();
    m_theme_combo->clear();
    for (const ThemeEntry& entry : themes) {
        // The file name goes into the user data role, the one that findData searches by default
        // and currentData reads.
        m_theme_combo->addItem(entry.display_name, entry.file_name);
    }
    // findData gives -1 for a name that is not in the list; the combo then keeps the selection it
    // has.
    const int index = m_theme_combo->findData(m_theme_manager->get_current_theme());
    if (index >= 0) {
        m_theme_combo->setCurrentIndex(index);
    }
}

void ThemeSettingsDialog::set_current_values()
{
    if (m_theme_manager == nullptr) {
        return;
    }
    const int index = m_theme_combo->findData(m_theme_manager->get_current_theme());
    if (index >= 0) {
        m_theme_combo->setCurrentIndex(index);
    }
}

void ThemeSettingsDialog::on_theme_selection_changed(const QString& /*theme_name*/)
{
    // The signal passes the display text, but the preview needs the file name, so it is read from
    // the item. An emptied combo has no data and ends here.
    const QString theme_file = m_theme_combo->currentData().toString();
    if (theme_file.isEmpty()) {
        return;
    }
    apply_preview_theme(theme_file);
    m_theme_modified = true;
}

// Restyles the parent window and nothing else: no manager state, no signal, no stored choice.
// Without a parent there is nothing to preview on.
void ThemeSettingsDialog::apply_preview_theme(const QString& theme_file)
{
    if (!m_available) {
        return;
    }
    const QString path = get_theme_path(theme_file);
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    QString error;
    if (!material::apply_stylesheet(parent, path, &error)) {
        core::console(QString(QStringLiteral("Error applying preview theme: ") + error));
    }
}

void ThemeSettingsDialog::on_main_theme_changed(const QString& new_theme)
{
    if (!m_available) {
        return;
    }
    QString error;
    if (!material::apply_stylesheet(this, new_theme, &error)) {
        core::console(QString(QStringLiteral("Error updating dialog theme: ") + error));
    }
}

// Only selects and previews the default; it is applied and stored when the user presses Close.
void ThemeSettingsDialog::reset_to_default()
{
    const QString default_theme = QString::fromLatin1(DEFAULT_THEME);
    const int index = m_theme_combo->findData(default_theme);
    if (index >= 0) {
        m_theme_combo->setCurrentIndex(index);
    }
    // Moving the combo already previews through on_theme_selection_changed, but an index that is
    // already current emits no signal. The direct call covers that case.
    apply_preview_theme(default_theme);
    core::dialogs::information(this, QStringLiteral("Reset"), QStringLiteral("Theme reset to default"));
}

// Locks the controls, applies the theme, unlocks them and closes. The dialog also closes when the
// apply failed, since apply_current_theme returns no result.
void ThemeSettingsDialog::apply_and_close()
{
    // The dialog may be gone once the pending events or the nested event loops of the apply have
    // run; then nothing more is done.
    const QPointer<ThemeSettingsDialog> self(this);
    const QString close_text = m_close_btn->text();
    m_close_btn->setText(QStringLiteral("Applying Theme..."));
    // Disabled before the events are processed, so that a click waiting in the queue cannot start
    // a second apply or a reset in the middle of this one.
    m_close_btn->setEnabled(false);
    m_reset_btn->setEnabled(false);
    m_cancel_btn->setEnabled(false);
    m_theme_combo->setEnabled(false);
    // The apply occupies the GUI thread, so the new button text gets painted only if the pending
    // events run first.
    QApplication::processEvents();
    if (self.isNull()) {
        return;
    }

    apply_current_theme();
    if (self.isNull()) {
        return;
    }

    m_close_btn->setText(close_text);
    m_close_btn->setEnabled(true);
    m_reset_btn->setEnabled(true);
    m_cancel_btn->setEnabled(true);
    m_theme_combo->setEnabled(true);
    accept();
}

// Has three outcomes: nothing could be applied and it returns without storing, the chosen theme is
// in force, or the manager fell back to its default. The last two both store and announce the
// theme in force.
void ThemeSettingsDialog::apply_current_theme()
{
    if (!m_available || m_theme_manager == nullptr) {
        return;
    }
    // With no selection the current theme stands in; apply_theme then returns true at once, and
    // the same name is stored and announced again.
    QString selected = m_theme_combo->currentData().toString();
    if (selected.isEmpty()) {
        selected = m_theme_manager->get_current_theme();
    }
    if (!m_theme_manager->apply_theme(selected)) {
        return;
    }
    // A true result also covers the manager's fallback, so only this comparison tells the cases
    // apart: if the chosen file fails and the default takes over, `applied` is the default and
    // differs from `selected`.
    const QString applied = m_theme_manager->get_current_theme();
    if (applied != selected) {
        // The manager fell back to another theme: store and announce the theme in force, and
        // tell the user that the chosen one could not be applied.
        const QString error =
            QStringLiteral("the theme '%1' could not be applied; '%2' is in use instead").arg(selected, applied);
        // Storing and announcing come before the message box, which runs a nested event loop in
        // which the dialog may go away. The same order holds in the success path below.
        save_theme_settings(applied);
        emit theme_applied(applied);
        emit theme_selection_changed(applied);
        core::console(QString(QStringLiteral("Error applying theme: ") + error));
        core::dialogs::warning(this, QStringLiteral("Error"),
                               QString(QStringLiteral("Failed to apply theme: ") + error));
        return;
    }
    save_theme_settings(selected);
    emit theme_applied(selected);
    emit theme_selection_changed(selected);
    core::dialogs::information(this, QStringLiteral("Theme Applied"), QStringLiteral("Theme applied successfully!"));
}

void ThemeSettingsDialog::save_theme_settings(const QString& theme_name)
{
    // A failed write is only printed; the theme stays applied for this run.
    QString error;
    if (write_theme_choice(theme_name, false, &error)) {
        core::console(QString(QStringLiteral("Saved theme settings: ") + theme_name));
    } else {
        core::console(QString(QStringLiteral("Error saving theme settings: ") + error));
    }
}

void ThemeSettingsDialog::accept()
{
    QDialog::accept();
}

void ThemeSettingsDialog::reject()
{
    // An empty starting name means that there was no manager when the dialog was built.
    if (!m_original_theme.isEmpty() && m_theme_modified) {
        QWidget* parent = parentWidget();
        if (parent != nullptr && m_available) {
            QString error;
            if (!material::apply_stylesheet(parent, m_original_theme, &error)) {
                core::console(QString(QStringLiteral("Error restoring original theme: ") + error));
            }
        }
    }
    QDialog::reject();
}

void show_theme_settings_dialog(QtMaterialThemeManager* theme_manager, QWidget* parent)
{
    // Deleted after its run: kept, it would stay connected to the manager and restyle itself on
    // every later theme change until the parent goes.
    core::dialogs::Owned<ThemeSettingsDialog> dialog(theme_manager, parent);
    core::dialogs::run_dialog(dialog);
}

} // namespace ui
