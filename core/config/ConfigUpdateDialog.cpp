/*
 * Lets the user say where a moved project now lies and writes that folder into config.json.
 * run_config_update_mode reads the recorded path, turns it into suggestions, runs the dialog and,
 * once it is accepted, checks the folder again before saving it. Inside the dialog the path field
 * is the one place that holds the choice: the suggestion buttons and the folder chooser both write
 * to it, and its text decides whether the update button is enabled. The dialog itself writes
 * nothing to disk, so rejecting it leaves config.json as it was.
 */
#include "core/config/ConfigUpdateDialog.h"

#include "core/base/app_paths.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/config_backups.h"
#include "core/config/config_state.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace core
{

namespace
{

// Tries the image file under the working folder first and takes the style's own icon when that
// file is absent or cannot be drawn.
QIcon icon_or_standard(const QString& relative, QStyle* style, QStyle::StandardPixmap fallback)
{
    const QString path = work_file(relative);
    QIcon icon;
    if (QFileInfo(path).isFile()) {
        icon = QIcon(path);
    }
    // A QIcon made from a file name can be non-null although nothing can be drawn from it, for
    // example when no plugin reads SVG. Asking for a 24 by 24 pixmap shows whether it really
    // draws.
    if (icon.isNull() || icon.pixmap(24, 24).isNull()) {
        icon = style->standardIcon(fallback);
    }
    return icon;
}

// The project_path recorded in config.json of the working folder; no value when there is none or
// the file cannot be read. Never fails.
std::optional<QString> recorded_project_path()
{
    const std::optional<Json> config = read_app_config_object(nullptr, nullptr, work_config_path());
    if (!config) {
        return std::nullopt;
    }
    const auto it = config->find(config_key::PROJECT_PATH);
    // A project_path of another type, such as null or a number, counts as not recorded;
    // get<std::string>() would throw on it.
    if (it == config->end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

ConfigUpdateDialog::ConfigUpdateDialog(const QStringList& suggested_paths, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Update Project Location"));
    resize(500, 300);
    // Must be set before setup_ui(), which makes one button per entry.
    m_suggested_paths = suggested_paths;
    setup_ui();
}

void ConfigUpdateDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("The project location in config.json is not accessible.\n"
                                            "Please locate your ZEPRA project folder to update the configuration."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    if (!m_suggested_paths.isEmpty()) {
        auto* group = new QGroupBox(QStringLiteral("Suggested Project Locations"), this);
        group->setObjectName(QStringLiteral("suggestions_group"));
        auto* group_layout = new QVBoxLayout(group);
        for (const QString& path : m_suggested_paths) {
            // "&" doubled: a path's ampersand is shown as written, not taken for a shortcut mark.
            const QString label = QString(QStringLiteral("Use: ") + path).replace(u'&', QStringLiteral("&&"));
            auto* button = new QPushButton(label, group);
            // The path is captured by value: the loop variable is a reference that ends with its
            // pass, long before a click.
            connect(button, &QPushButton::clicked, this, [this, path] { select_suggested_path(path); });
            group_layout->addWidget(button);
        }
        layout->addWidget(group);
    }

    auto* manual = new QGroupBox(QStringLiteral("Manual Project Selection"), this);
    auto* manual_layout = new QVBoxLayout(manual);
    manual_layout->addWidget(new QLabel(QStringLiteral("Or browse to select your project folder manually:"), manual));
    auto* row = new QHBoxLayout();
    auto* browse = new QPushButton(QStringLiteral("Browse..."), manual);
    m_browse_path = new QLineEdit(manual);
    m_browse_path->setObjectName(QStringLiteral("browse_path"));
    m_browse_path->setPlaceholderText(QStringLiteral("Select your ZEPRA project folder"));
    row->addWidget(browse);
    row->addWidget(m_browse_path);
    manual_layout->addLayout(row);
    layout->addWidget(manual);
    connect(browse, &QPushButton::clicked, this, &ConfigUpdateDialog::browse_for_project);
    // Fires for typing as well as for setText(). The handler uses m_update_btn, which is created
    // further down, so no text may be put in the field before that.
    connect(m_browse_path, &QLineEdit::textChanged, this,
            [this](const QString& text) { validate_and_enable_update(text); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_update_btn = new QPushButton(QStringLiteral("Update Configuration"), this);
    m_update_btn->setObjectName(QStringLiteral("update_btn"));
    // The field starts empty and sends no textChanged for that, so the button has to be switched
    // off here.
    m_update_btn->setEnabled(false);
    m_update_btn->setIcon(
        icon_or_standard(QStringLiteral("assets/icons/save_24dp_E3E3E3.svg"), style(), QStyle::SP_DialogApplyButton));
    auto* exit_button = new QPushButton(QStringLiteral("Exit"), this);
    exit_button->setObjectName(QStringLiteral("exit_button"));
    exit_button->setIcon(
        icon_or_standard(QStringLiteral("assets/icons/close_24dp_E3E3E3.svg"), style(), QStyle::SP_DialogCloseButton));
    buttons->addWidget(m_update_btn);
    buttons->addWidget(exit_button);
    layout->addLayout(buttons);
    connect(m_update_btn, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit_button, &QPushButton::clicked, this, &QDialog::reject);
}

void ConfigUpdateDialog::browse_for_project()
{
    const QString folder =
        dialogs::pick_existing_directory(this, QStringLiteral("Select ZEPRA Project Folder"), QDir::homePath());
    if (!folder.isEmpty()) {
        m_browse_path->setText(folder);
    }
}

// Accepts at once if the path passes the check; otherwise the dialog stays open with the path in
// the field, where the user can correct it.
void ConfigUpdateDialog::select_suggested_path(const QString& project_path)
{
    m_browse_path->setText(project_path);
    // setText() sends textChanged only when the text differs, so without this call a second click
    // on the same suggestion would rely on the earlier check.
    validate_and_enable_update(project_path);
    if (m_update_btn->isEnabled()) {
        accept();
    }
}

void ConfigUpdateDialog::validate_and_enable_update(const QString& text)
{
    // An empty argument stands for the field's own text, which serves calls without an argument.
    // When the field has just been cleared both are empty, and the button goes off.
    const QString path = text.isEmpty() ? m_browse_path->text() : text;
    if (path.isEmpty()) {
        m_update_btn->setEnabled(false);
        return;
    }
    m_update_btn->setEnabled(QFileInfo::exists(path) && is_valid_zepra_project(path));
}

QString ConfigUpdateDialog::get_selected_path() const
{
    return m_browse_path->text();
}

bool run_config_update_mode()
{
    // Turns a std::exception from reading, from the dialog or from writing into a message and a
    // false result.
    try {
        const std::optional<QString> recorded = recorded_project_path();
        // With no recorded path there is nothing to derive suggestions from, and the dialog then
        // leaves that group out.
        const QStringList suggestions = recorded ? suggest_moved_projects(*recorded) : QStringList();
        ConfigUpdateDialog dialog(suggestions);
        if (dialogs::run_dialog(dialog) != QDialog::Accepted) {
            return false;
        }
        const QString selected = dialog.get_selected_path();
        // The button's state dates from the last text change, and the folder may have been moved
        // or deleted since. It is therefore checked again before config.json is touched.
        if (selected.isEmpty() || !is_valid_zepra_project(selected)) {
            dialogs::warning(nullptr, QStringLiteral("Invalid Selection"),
                             QStringLiteral("Please select a valid ZEPRA project folder."));
            return false;
        }
        if (!update_config_project_path(selected)) {
            dialogs::critical(nullptr, QStringLiteral("Update Failed"),
                              QStringLiteral("Could not update configuration file."));
            return false;
        }
        dialogs::information(nullptr, QStringLiteral("Configuration Updated"),
                             QStringLiteral("Project path updated successfully to: ") + selected +
                                 QStringLiteral("\n\nPlease restart ZEPRA to load the project."));
        return true;
    } catch (const std::exception& e) {
        dialogs::critical(nullptr, QStringLiteral("Config Update Error"),
                          QStringLiteral("Error in config update mode: ") + error_text(e));
        return false;
    }
}

} // namespace core
