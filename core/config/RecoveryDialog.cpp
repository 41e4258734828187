/*
 * Offers ways out when the project cannot be loaded: take a suggested folder, browse for one,
 * create a new project or reset to the default template. The error type given to the constructor
 * decides which of the last two groups is built, and the error details are only shown. Each
 * successful route first writes the configuration and then ends the dialog with its own RECOVERY_
 * result code, by which the caller can tell them apart. A failed or cancelled route leaves the
 * dialog open for another choice, while the exit button rejects it.
 */
#include "core/config/RecoveryDialog.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/config_state.h"
#include "core/config/config_template_reset.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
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

// An icon from a file under the working folder, or the style's standard icon when the file gives none.
QIcon icon_or(const QString& relative, QStyle* style, std::optional<QStyle::StandardPixmap> fallback)
{
    const QString path = work_file(relative);
    QIcon icon;
    if (QFileInfo(path).isFile()) {
        icon = QIcon(path);
    }
    // The pixmap test catches a file that exists but cannot be drawn, since a QIcon made from a
    // file name need not be null in that case.
    if (icon.isNull() || icon.pixmap(24, 24).isNull()) {
        // Without a fallback the icon stays empty and the button shows its text alone.
        icon = fallback ? style->standardIcon(*fallback) : QIcon();
    }
    return icon;
}

QLabel* wrapped_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Marks the case in which no wizard can be shown, so that handle_create_new_project can answer it
// with a fixed message, apart from other failures.
class WizardUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

RecoveryDialog::RecoveryDialog(const QString& error_type, const QString& error_details,
                               const QStringList& suggested_projects, NewProjectWizardService new_project_wizard,
                               QWidget* parent)
    : QDialog(parent), m_new_project_wizard(std::move(new_project_wizard))
{
    setWindowTitle(QStringLiteral("ZEPRA Project Recovery"));
    resize(600, 400);
    // setup_ui() reads these three members to choose and fill the groups, so they are set before
    // it runs.
    m_error_type = error_type;
    m_error_details = error_details;
    m_suggested_projects = suggested_projects;
    setup_ui();
}

void RecoveryDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* issue = new QGroupBox(QStringLiteral("Project Loading Issue"), this);
    issue->setObjectName(QStringLiteral("issue_group"));
    auto* issue_layout = new QVBoxLayout(issue);
    // The state and its message carry paths and parser texts: escaped, so they show as written.
    auto* header = wrapped_label(QStringLiteral("<b>Error Type:</b> ") + m_error_type.toHtmlEscaped() +
                                     QStringLiteral("<br><b>Details:</b> ") + m_error_details.toHtmlEscaped(),
                                 issue);
    header->setObjectName(QStringLiteral("error_label"));
    // Set outright so that the tags above count as markup, instead of leaving Qt to guess the
    // format from the text.
    header->setTextFormat(Qt::RichText);
    issue_layout->addWidget(header);
    layout->addWidget(issue);

    auto* options = new QVBoxLayout();
    // The order of these calls is the order on screen: suggestions first, then browsing, and the
    // group that depends on the error type last.
    build_suggestions(options);
    build_browse(options);
    // An empty project path leads to the offer of a new project, while a corrupt or absent
    // config.json leads to the reset. Other error types get neither group, only the suggestions
    // and browsing.
    if (m_error_type == QLatin1String(CONFIG_EMPTY_PROJECT_PATH)) {
        build_create_new(options);
    } else if (m_error_type == QLatin1String(CONFIG_CORRUPT) || m_error_type == QLatin1String(CONFIG_FILE_NOT_FOUND)) {
        build_reset(options);
    }
    layout->addLayout(options);

    auto* exit_button = new QPushButton(QStringLiteral("Exit Application"), this);
    exit_button->setObjectName(QStringLiteral("exit_button"));
    exit_button->setIcon(icon_or(QStringLiteral("assets/icons/close_24dp_E3E3E3.svg"), style(), std::nullopt));
    connect(exit_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(exit_button);
}

void RecoveryDialog::build_suggestions(QVBoxLayout* options)
{
    // With no suggestions the whole group is left out, including its own browse button; the one
    // from build_browse remains.
    if (m_suggested_projects.isEmpty()) {
        return;
    }
    auto* group = new QGroupBox(QStringLiteral("Recommended: Update Project Location"), this);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(
        wrapped_label(QStringLiteral("The system found possible locations for your project:"), group));
    // Shows at most three paths, taken from the front of the list: with five suggestions the
    // buttons are for entries 0, 1 and 2, so the caller should put the likeliest first.
    for (qsizetype i = 0; i < m_suggested_projects.size() && i < 3; ++i) {
        const QString path = m_suggested_projects.at(i);
        // "&" doubled: a path's ampersand is shown as written, not taken for a shortcut mark.
        const QString label = QString(QStringLiteral("Use Project: ") + path).replace(u'&', QStringLiteral("&&"));
        auto* button = new QPushButton(label, group);
        // The lambda keeps its own copy of the path, as the local one ends with this pass of the
        // loop.
        connect(button, &QPushButton::clicked, this, [this, path] { select_project_path(path); });
        group_layout->addWidget(button);
    }
    auto* browse = new QPushButton(QStringLiteral("Browse for Project Manually..."), group);
    connect(browse, &QPushButton::clicked, this, &RecoveryDialog::browse_and_select_project);
    group_layout->addWidget(browse);
    options->addWidget(group);
}

// Built for each error type, so a folder can be picked even when nothing was suggested. Its button
// runs the same slot as the browse button among the suggestions.
void RecoveryDialog::build_browse(QVBoxLayout* options)
{
    auto* group = new QGroupBox(QStringLiteral("Alternative: Browse for Project"), this);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(wrapped_label(QStringLiteral("Locate your ZEPRA project folder manually:"), group));
    auto* browse = new QPushButton(QStringLiteral("Browse for Project Folder..."), group);
    connect(browse, &QPushButton::clicked, this, &RecoveryDialog::browse_and_select_project);
    group_layout->addWidget(browse);
    options->addWidget(group);
}

// setup_ui() calls this only when the error type is CONFIG_EMPTY_PROJECT_PATH. The button merely
// starts handle_create_new_project, which deals with an absent wizard when it is clicked.
void RecoveryDialog::build_create_new(QVBoxLayout* options)
{
    auto* group = new QGroupBox(QStringLiteral("Create New Project"), this);
    auto* group_layout = new QVBoxLayout(group);
    auto* info =
        wrapped_label(QStringLiteral("Create a brand new ZEPRA project with the latest shot_id-only architecture.\n"
                                     "This will set up a fresh project with all the latest features and improvements."),
                      group);
    info->setStyleSheet(QStringLiteral("color: #4CAF50;"));
    group_layout->addWidget(info);
    auto* create = new QPushButton(QStringLiteral("Create New Project..."), group);
    create->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white; font-weight: bold;"));
    create->setIcon(icon_or(QStringLiteral("assets/icons/add_24dp_E3E3E3.svg"), style(), QStyle::SP_DialogOkButton));
    connect(create, &QPushButton::clicked, this, &RecoveryDialog::handle_create_new_project);
    group_layout->addWidget(create);
    options->addWidget(group);
}

// setup_ui() calls this only for a corrupt or absent config.json. The click changes nothing yet:
// handle_nuclear_recovery first asks for confirmation and then for a folder.
void RecoveryDialog::build_reset(QVBoxLayout* options)
{
    auto* group = new QGroupBox(QStringLiteral("Last Resort: Reset to Default"), this);
    auto* group_layout = new QVBoxLayout(group);
    auto* info = wrapped_label(QStringLiteral("This will create a new default project and backup your current "
                                              "configuration.\nOnly use this option if the above options don't work."),
                               group);
    info->setStyleSheet(QStringLiteral("color: #ff6b6b;"));
    group_layout->addWidget(info);
    // "&&" shows one ampersand; a single one would be taken for a shortcut mark and vanish.
    auto* reset = new QPushButton(QStringLiteral("Restore Default Project && Configuration"), group);
    reset->setStyleSheet(QStringLiteral("color: #ff6b6b; font-weight: bold;"));
    reset->setIcon(
        icon_or(QStringLiteral("assets/icons/restore_page_24dp_E3E3E3.svg"), style(), QStyle::SP_BrowserReload));
    connect(reset, &QPushButton::clicked, this, &RecoveryDialog::handle_nuclear_recovery);
    group_layout->addWidget(reset);
    options->addWidget(group);
}

void RecoveryDialog::select_project_path(const QString& project_path)
{
    apply_project_folder(project_path);
}

// Suggested and browsed folders both end here, so they share the same messages and result code. It
// applies the template through apply_config_template, a different call from the
// apply_full_template used by the reset.
void RecoveryDialog::apply_project_folder(const QString& project_path)
{
    if (apply_config_template(project_path)) {
        dialogs::information(this, QStringLiteral("Configuration Updated"),
                             QStringLiteral("Project path updated to: ") + project_path +
                                 QStringLiteral("\n\nFull configuration has been applied from template.\n\n"
                                                "Please restart ZEPRA to load the project."));
        // done() with a code of its own, rather than accept(), tells the caller which recovery
        // took place. It comes after the message, so the dialog is still there as the parent of
        // that box.
        done(RECOVERY_CONFIG_UPDATED);
        return;
    }
    dialogs::critical(this, QStringLiteral("Update Failed"), QStringLiteral("Failed to update configuration file."));
}

void RecoveryDialog::browse_and_select_project()
{
    const QString folder =
        dialogs::pick_existing_directory(this, QStringLiteral("Select ZEPRA Project Folder"), QDir::homePath());
    // No folder was chosen; the dialog stays as it was, without a message.
    if (folder.isEmpty()) {
        return;
    }
    // The chooser lets the user pick any folder, so the choice is checked before the configuration
    // is written. After the warning the dialog remains open for another try.
    if (!is_valid_zepra_project(folder)) {
        dialogs::warning(
            this, QStringLiteral("Invalid Project"),
            QStringLiteral("The selected folder is not a valid ZEPRA project.\n"
                           "Please select a folder that contains 'data', 'media', and 'logs' subfolders."));
        return;
    }
    apply_project_folder(folder);
}

// Has two points of return before anything is written: the question and the folder chooser. Only a
// Yes followed by a chosen folder reaches apply_full_template.
void RecoveryDialog::handle_nuclear_recovery()
{
    // No is the default button, so pressing Enter without reading does not start the reset.
    const auto answer = dialogs::warning(this, QStringLiteral("Nuclear Recovery"),
                                         QStringLiteral("This will restore default configuration and may overwrite "
                                                        "current settings.\nYour current config.json will be backed "
                                                        "up.\n\nAre you sure you want to continue?"),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    const QString start = QDir(QDir::homePath()).filePath(QStringLiteral("Documents/ZEPRA Projects"));
    const QString folder =
        dialogs::pick_existing_directory(this, QStringLiteral("Select Project Location for Default Project"), start);
    if (folder.isEmpty()) {
        return;
    }
    // The folder is not tested with is_valid_zepra_project, because the template is about to be
    // applied to it and it need not hold a project yet.
    if (apply_full_template(folder)) {
        dialogs::information(this, QStringLiteral("Recovery Successful"),
                             QStringLiteral("Default configuration and project template applied to: ") + folder +
                                 QStringLiteral("\n\nPlease restart ZEPRA to load the project."));
        done(RECOVERY_TEMPLATE_APPLIED);
        return;
    }
    dialogs::critical(this, QStringLiteral("Recovery Failed"),
                      QStringLiteral("Failed to apply default configuration."));
}

void RecoveryDialog::handle_create_new_project()
{
    try {
        // A local copy, so that the call made after the wizard's event loop does not depend on the
        // member of this dialog.
        const NewProjectWizardService service = m_new_project_wizard;
        // Both functions are needed: one makes the wizard, the other reads the folder from it
        // afterwards. Checking them together avoids running a wizard whose result could not be
        // fetched.
        if (!service.create || !service.project_path) {
            throw WizardUnavailable("no wizard installed");
        }
        // Held in an optional so that the wizard can be let go before the end of the function.
        std::optional<dialogs::Owned<QDialog>> wizard = dialogs::Owned<QDialog>::adopt(service.create(this));
        if (!wizard->get()) {
            throw WizardUnavailable("the wizard could not be created");
        }
        if (dialogs::run_dialog(*wizard) != QDialog::Accepted) {
            return; // cancelled, or gone with this dialog
        }
        // The path is read while the wizard still exists and kept in a string of its own; the
        // reset below then ends the hold on the wizard before the message box opens.
        const QString project_path = service.project_path(**wizard);
        wizard.reset();
        if (project_path.isEmpty()) {
            throw std::runtime_error("the wizard gave no project folder");
        }

        QString error;
        // Written here in any case, so this dialog does not rely on the wizard having recorded the
        // path. Only the project_path member is passed on for writing.
        if (!write_app_config_member(config_key::PROJECT_PATH, to_std(project_path), &error, work_config_path())) {
            throw std::runtime_error(to_std(error));
        }
        console(QStringLiteral("New project created and configured: ") + project_path);

        dialogs::OwnedMessageBox box(QMessageBox::Information, QStringLiteral("New Project Created Successfully"),
                                     QStringLiteral("Project '") + QFileInfo(QDir::cleanPath(project_path)).fileName() +
                                         QStringLiteral("' has been created!"),
                                     QMessageBox::Ok, this);
        box->setInformativeText(
            QStringLiteral("The project will now be loaded with the new shot_id-only architecture."));
        // config.json has been written by now, so if this dialog is deleted during the box the new
        // project stays recorded and only the result code is lost.
        if (!dialogs::run_message_box(box)) {
            return; // the dialog went while the box was open
        }
        done(RECOVERY_PROJECT_CREATED);
    } catch (const WizardUnavailable&) {
        // This handler has to stand before the one for std::exception, from which
        // WizardUnavailable derives; in the other order it would not be reached.
        dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("New project wizard not available."));
    } catch (const std::exception& e) {
        // Takes the remaining failures, such as an empty project folder or a config.json that
        // could not be written, and shows their text.
        dialogs::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Failed to create new project: ") + error_text(e));
    }
}

} // namespace core
