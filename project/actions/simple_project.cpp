/*
 * Creates a whole project from a name and a location and makes the application configuration point
 * at it. create_project_simple handles the user's side: it checks the input, asks about an
 * existing folder, calls write_simple_project and then offers the restart. write_simple_project
 * runs its steps in a fixed order, since the database lies inside the folder tree and the first
 * shot needs the database. The steps report failure by throwing through step_failed, and
 * write_simple_project turns that into false and a text for the error box.
 */
#include "project/actions/simple_project.h"

#include "core/base/clock.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/config/app_config.h"
#include "core/lock/own_write_check.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "core/store/project_settings_file.h"
#include "core/store/shot_insertion.h"
#include "core/store/shot_store.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace project
{
namespace
{

// A failed step, with the text the error box shows.
[[noreturn]] void step_failed(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Colours are palette() roles rather than fixed values, so the box follows the palette in use.
const QString SUCCESS_STYLE = QStringLiteral(
    "QMessageBox { background-color: palette(window); border: 2px solid palette(highlight); border-radius: 8px; }"
    "QMessageBox QLabel { font-size: 12px; color: palette(text); }"
    "QMessageBox QLabel#text { font-size: 14px; font-weight: bold; color: palette(text); }"
    "QMessageBox QLabel#informativeText { font-size: 12px; color: palette(text); }"
    "QMessageBox QLabel#detailedText { font-size: 11px; color: palette(text); background-color: palette(base); "
    "border: 1px solid palette(mid); border-radius: 4px; padding: 8px; }"
    "QPushButton { background-color: palette(button); color: palette(button-text); border: none; "
    "padding: 8px 16px; border-radius: 4px; font-weight: bold; }"
    "QPushButton:hover { background-color: palette(alternate-base); }");

// The first shot, as the add-shot dialog makes the first shot of an empty project: id 1 and
// order 1 in a new database, its default texts, media/<id>/ with the three placeholders and their
// takes rows, and the mapping entry. A database that holds shots already keeps them as they are.
void add_first_shot(const QString& project_folder)
{
    QString error;
    const std::optional<qint64> count = core::read_shot_count(core::get_database_path(project_folder), &error);
    // No value means the count could not be read, which is not the same as 0: treating it as empty
    // would try to insert a shot into a database in an unknown state.
    if (!count) {
        step_failed(error);
    }
    // Makes the step repeatable: writing into an existing project with 12 shots returns here and
    // adds no thirteenth.
    if (*count > 0) {
        return;
    }
    core::NewShotFields fields;
    fields.shot_name = QString::fromLatin1(SIMPLE_PROJECT_FIRST_SHOT);
    const core::InsertShotResult result = core::insert_new_shot(project_folder, core::get_database_path(project_folder),
                                                                fields, core::ShotPlacement::First, 0, 1);
    if (!result.ok) {
        step_failed(result.error);
    }
}

void write_settings(const QString& project_folder)
{
    core::Json settings = core::Json::object();
    settings[core::project_key::LAST_SELECTED_WORKFLOW] = "";
    // Ten characters are the length of a date written as YYYY-MM-DD, so the time of day is cut
    // off.
    settings[core::project_key::PROJECT_START_DATE] = core::to_std(core::clock::local_seconds().left(10));
    settings[core::project_key::THEME] = "dark";
    QString error;
    if (!core::write_project_settings(project_folder, settings, &error)) {
        step_failed(error);
    }
}

// Builds the text for the expandable details of the box; the empty entries become blank lines once
// the list is joined.
QString restart_details()
{
    return QStringList{
        QStringLiteral("IMPORTANT: To load the new project properly, you need to restart the application."),
        QString(),
        QStringLiteral("This is required because:"),
        QStringLiteral("• The application needs to reload the project configuration"),
        QStringLiteral("• Database connections need to be re-established"),
        QStringLiteral("• UI components need to be refreshed with the new project data"),
        QString(),
        QStringLiteral("Please save any unsaved work and restart ZEPRA to start using your new project."),
    }
        .join(QLatin1Char('\n'));
}

// True when the user chose OK (restart now).
bool confirm_restart(QWidget* main_window, const QString& project_name, const QString& project_folder)
{
    core::dialogs::OwnedMessageBox box(QMessageBox::Information, QStringLiteral("Project Created Successfully"),
                                       QStringLiteral("Project '%1' has been created successfully!").arg(project_name),
                                       QMessageBox::Ok | QMessageBox::Cancel, main_window);
    box->setObjectName(QStringLiteral("project_created_box"));
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown as it is.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("Location: ") + QDir::toNativeSeparators(project_folder));
    box->setDetailedText(restart_details());
    box->setDefaultButton(QMessageBox::Ok);
    box->setStyleSheet(SUCCESS_STYLE);
    // False means the box went away without an answer, for example together with its parent, so
    // its buttons must not be asked for afterwards.
    if (!core::dialogs::run_message_box(box)) {
        return false;
    }
    // Cancel and closing the box both give false here, because only the OK button matches.
    return box->clickedButton() == box->button(QMessageBox::Ok);
}

} // namespace

// "D:/work" and "demo" give "D:/work/demo". QDir::filePath returns an absolute project_name
// unchanged and ignores the location, so the name has to be checked before, as
// create_project_simple does.
QString simple_project_folder(const QString& project_name, const QString& location)
{
    return QDir(location).filePath(project_name);
}

bool write_simple_project(const QString& project_folder, QString* error)
{
    try {
        if (!core::create_project_structure(project_folder)) {
            step_failed(QStringLiteral("Cannot create the project folders in '%1'")
                            .arg(QDir::toNativeSeparators(project_folder)));
        }
        // Needs the folder tree from the step above, and has to precede add_first_shot, which
        // counts and inserts shots in this database.
        if (!core::init_project_db(project_folder)) {
            step_failed(QStringLiteral("Cannot create the project database '%1'")
                            .arg(QDir::toNativeSeparators(core::get_database_path(project_folder))));
        }
        add_first_shot(project_folder);
        write_settings(project_folder);
        // Last: config.json names the folder only once it holds the whole project.
        QString config_error;
        // The absolute path is stored so that a relative location does not depend on the working
        // directory of a later start.
        if (!core::write_app_config_member(core::config_key::PROJECT_PATH,
                                           core::to_std(QFileInfo(project_folder).absoluteFilePath()), &config_error,
                                           core::work_config_path())) {
            step_failed(config_error);
        }
        return true;
    } catch (const std::exception& e) {
        // The caller may pass no error pointer, which is the default; false is then the only sign
        // of the failure.
        if (error) {
            *error = core::error_text(e);
        }
        return false;
    }
}

void create_project_simple(const QString& project_name, const QString& location, QDialog* dialog, QWidget* main_window)
{
    // Both input checks return with the dialog still open, so the user can correct the text and
    // try again.
    if (project_name.isEmpty() || location.isEmpty()) {
        core::dialogs::warning(dialog, QStringLiteral("Input Required"),
                               QStringLiteral("Please enter both project name and location."));
        return;
    }
    if (!core::validate_project_name(project_name)) {
        core::dialogs::warning(dialog, QStringLiteral("Invalid Name"),
                               QStringLiteral("Project name can only contain letters, numbers, hyphens, and "
                                              "underscores."));
        return;
    }
    const QString project_folder = simple_project_folder(project_name, location);
    // Shared by the refused write check and the failed creation, so both show the same box over
    // the dialog.
    const auto fail = [&](const QString& error) {
        core::dialogs::critical(dialog, QStringLiteral("Error"), QStringLiteral("Failed to create project: ") + error);
    };
    if (QFileInfo::exists(project_folder)) {
        const auto answer = core::dialogs::question(
            dialog, QStringLiteral("Project Exists"),
            QStringLiteral("Project folder '%1' already exists.\nDo you want to overwrite it?").arg(project_name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // No is the default button, so pressing Enter by habit leaves the existing folder
        // untouched.
        if (answer != QMessageBox::Yes) {
            return;
        }
        // Another instance may have this folder open.
        QString refusal;
        if (!core::check_own_write(project_folder, &refusal)) {
            fail(refusal);
            return;
        }
    }
    QString error;
    if (!write_simple_project(project_folder, &error)) {
        fail(error);
        return;
    }
    // The restart box runs its own event loop, in which the dialog can be deleted. The QPointer
    // then becomes null and the reject below is skipped instead of reaching a dead object.
    QPointer<QDialog> guarded(dialog);
    // Declining the restart undoes nothing: the project and its entry in the configuration are
    // already written, and only the dialog is closed.
    if (confirm_restart(main_window, project_name, project_folder)) {
        QCoreApplication::quit();
    } else if (guarded) {
        guarded->reject();
    }
}

} // namespace project
