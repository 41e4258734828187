/*
 * Collects a name, a location and a few details on one page and builds a project folder from them.
 * accept() reads the fields, hands the path to create_project and, on success, shows two message
 * boxes, asks the application to quit, emits project_created and closes the dialog. create_project
 * works in a fixed order: first the checks, which change nothing, then folders, database and
 * settings, and config.json last. A failure in an earlier step therefore leaves config.json
 * untouched.
 */
#include "core/config/NewProjectStandIn.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/config/config_backups.h"
#include "core/config/config_state.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "core/store/project_settings_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace core
{

namespace
{

// The project-switch lock fields and the new project_path, other members kept. A config.json that
// cannot be read is not replaced: the creation then fails with its error.
bool record_new_project(const QString& project_path, QString* error)
{
    // The four lock fields and the path go in through one update, so a written config.json holds
    // them together.
    const auto record = [&](Json& config) {
        config[config_key::PROJECT_LOCKED] = true;
        config[config_key::LOCK_REASON] = "new_project_creation";
        config[config_key::LOCKED_AT] = to_std(clock::utc_iso_seconds());
        config[config_key::LOCKED_BY] = "new_project_wizard";
        config[config_key::PROJECT_PATH] = to_std(project_path);
        return true;
    };
    // Only JsonUpdate::Written counts as success. On other outcomes the console lines are skipped
    // and the caller reports the text in `error`.
    if (update_app_config(record, error, work_config_path()) != JsonUpdate::Written) {
        return false;
    }
    console(QStringLiteral("Updated config.json with project path: ") + project_path);
    console(QStringLiteral("Project lock set for new project creation"));
    return true;
}

} // namespace

bool create_project(const Json& project_data, const QString& project_path, QString* error)
{
    // Puts the text on the console and, when the caller gave one, in `error`. accept() passes no
    // `error`, so for it the console line is where the reason appears.
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        console(QStringLiteral("Error creating project: ") + text);
        return false;
    };
    Q_UNUSED(project_data);
    // The project is named after the last folder of its path. cleanPath drops a trailing slash,
    // without which "/films/demo/" would give an empty name instead of "demo";
    // fromNativeSeparators comes first because get_project_path returns native separators.
    const QString name = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(project_path))).fileName();
    if (!validate_project_name(name)) {
        return fail(QStringLiteral("Invalid project name '%1'").arg(name));
    }
    // The second test catches a folder that fails the validity check but still holds a
    // data/shots.db, so that database is not touched. An existing folder that meets neither test
    // is accepted.
    if (is_valid_zepra_project(project_path) || QFileInfo::exists(QDir(project_path).filePath("data/shots.db"))) {
        return fail(QStringLiteral("A project already exists at '%1'").arg(project_path));
    }
    // From here on the disk changes, so the checks above have to come first.
    if (!create_project_structure(project_path)) {
        return fail(QStringLiteral("Cannot create the folders of '%1'").arg(project_path));
    }
    if (!init_project_db(project_path)) {
        return fail(QStringLiteral("Cannot create the database of '%1'").arg(project_path));
    }
    Json settings = Json::object();
    // The key is written with an empty value, so the new settings file has it from the start.
    settings[project_key::LAST_SELECTED_WORKFLOW] = "";
    // The day is taken in UTC: at 00:30 on 2 May in a zone two hours ahead, the date stored is 1
    // May.
    settings[project_key::PROJECT_START_DATE] =
        to_std(QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd")));
    // A local string, because `error` may be null and fail() still needs the text for the console.
    QString write_error;
    if (!write_project_settings(project_path, settings, &write_error)) {
        return fail(write_error);
    }
    if (!record_new_project(project_path, &write_error)) {
        return fail(write_error);
    }
    return true;
}

NewProjectStandIn::NewProjectStandIn(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Project Wizard"));
    setWindowIcon(QIcon(work_file(QStringLiteral("assets/icons/movie_creation_24dp_E3E3E3.svg"))));
    setMinimumSize(600, 500);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("project_name"));
    m_name->setPlaceholderText(QStringLiteral("my_project"));
    form->addRow(QStringLiteral("Project name:"), m_name);

    auto* location_row = new QHBoxLayout();
    m_location = new QLineEdit(this);
    m_location->setObjectName(QStringLiteral("project_location"));
    // Only a starting text: no folder is made here, and the user may change it before Finish.
    m_location->setText(QDir::toNativeSeparators(QDir(QDir::homePath()).filePath(QStringLiteral("Documents/ZEPRA Projects"))));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &NewProjectStandIn::browse_location);
    location_row->addWidget(m_location);
    location_row->addWidget(browse);
    form->addRow(QStringLiteral("Location:"), location_row);

    m_author = new QLineEdit(this);
    m_author->setObjectName(QStringLiteral("author"));
    form->addRow(QStringLiteral("Author:"), m_author);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Finish"));
    // Finish runs the override, so the dialog closes as accepted only after the project was made.
    // Cancel goes straight to QDialog::reject and creates nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &NewProjectStandIn::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString NewProjectStandIn::get_project_path() const
{
    const QString folder = m_location->text().trimmed();
    if (folder.isEmpty()) {
        return {};
    }
    QString name = m_name->text().trimmed();
    // A blank name falls back to the one shown as placeholder: location "/home/u/films" then gives
    // "/home/u/films/my_project".
    if (name.isEmpty()) {
        name = QStringLiteral("my_project");
    }
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

Json NewProjectStandIn::get_project_data() const
{
    Json data = Json::object();
    data["project_name"] = to_std(m_name->text().trimmed());
    data["author"] = to_std(m_author->text().trimmed());
    data["description"] = to_std(m_description->toPlainText().trimmed());
    return data;
}

void NewProjectStandIn::browse_location()
{
    // The chooser is given the current location as its start. An empty result means no choice was
    // made, and the field keeps its text.
    const QString folder = dialogs::pick_existing_directory(this, QStringLiteral("Select Project Location"),
                                                            m_location->text().trimmed());
    if (!folder.isEmpty()) {
        m_location->setText(QDir::toNativeSeparators(folder));
    }
}

void NewProjectStandIn::accept()
{
    // This runs as a slot, and Qt does not support exceptions leaving one, so a std::exception
    // ends in an error box and the dialog stays open.
    try {
        const Json data = get_project_data();
        const QString project_path = get_project_path();
        if (project_path.isEmpty()) {
            dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Invalid project path."));
            // Returning without QDialog::accept() keeps the dialog and its entries for another
            // try.
            return;
        }
        if (!create_project(data, project_path)) {
            dialogs::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Failed to create project. Check the error log for details."));
            return;
        }
        const QString name = json_string(data, "project_name");
        dialogs::information(this, QStringLiteral("Project Created"),
                             QStringLiteral("Project '") + name + QStringLiteral("' created successfully!\n\nLocation: ") +
                                 project_path + QStringLiteral("\nAuthor: ") + json_string(data, "author"));
        dialogs::OwnedMessageBox box(
            QMessageBox::Information, QStringLiteral("Project Created Successfully"),
            QStringLiteral("Project '") + name + QStringLiteral("' created successfully!\n\nLocation: ") +
                project_path +
                QStringLiteral("\n\nIMPORTANT: When you press OK, this application will close.\n\n"
                               "You will need to manually restart ZEPRA to fully load the new project.\n\n"
                               "This is required because:\n"
                               "• The application needs to reload the project configuration\n"
                               "• Database connections need to be re-established\n"
                               "• UI components need to be refreshed with the new project data\n\n"
                               "Press OK to continue."),
            QMessageBox::Ok, this);
        box->setDefaultButton(QMessageBox::Ok);
        // The box runs an event loop in which this dialog may be deleted, so after a false result
        // no member may be used.
        if (!dialogs::run_message_box(box)) {
            return; // the dialog went while the box was open
        }
        if (box->clickedButton() == box->button(QMessageBox::Ok)) {
            // quit(), not exit(): before the main event loop, exit() would end every later exec() at once.
            QCoreApplication::quit();
        }
        // quit() returns to the caller, so these two lines still run. Directly connected listeners
        // get the path before the dialog closes.
        emit project_created(project_path);
        QDialog::accept();
    } catch (const std::exception& e) {
        dialogs::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Failed to create project: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace core
