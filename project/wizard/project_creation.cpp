/*
 * Runs the creation of a project as one fixed sequence inside a single try block. The helpers for
 * the required steps turn a false return and its error text into an exception, so the first
 * failure skips the rest and reaches the one handler in create_project, which logs it and returns
 * an empty result. Two steps are softer: a CSV import that returns false only sets a flag, and the
 * last timestamp only prints a warning. The order matters, since the checks must see the folder
 * before anything is written and the later steps write into the tree made by the earlier ones.
 */
#include "project/wizard/project_creation.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/lock/operation_validator.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "core/store/project_settings_file.h"
#include "core/store/shots_csv_import.h"
#include "project/wizard/project_switch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace project
{

namespace
{

// Carries a step's error text up to the handler in create_project. It derives from
// std::runtime_error, so the same handler takes it together with whatever standard exceptions the
// core functions throw.
class CreationError : public std::runtime_error
{
public:
    explicit CreationError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The button-less box that shows which step runs; painted between the steps.
class ProgressBox final
{
public:
    // Uses show() and not exec(), so the constructor returns and the creation goes on while the
    // box is visible. The steps block the GUI thread, hence the explicit processEvents(): without
    // it the box might not be drawn before the first step starts.
    explicit ProgressBox(QWidget* parent)
        : m_box(QMessageBox::NoIcon, QStringLiteral("Creating Project"),
                QStringLiteral("Creating project structure..."), QMessageBox::NoButton, parent)
    {
        m_box->show();
        QApplication::processEvents();
    }
    Q_DISABLE_COPY_MOVE(ProgressBox)

    void set_text(const QString& text)
    {
        // processEvents() can run any pending handler, so the box is looked up again at each call
        // and a missing one is passed over.
        if (!m_box.get()) {
            return;
        }
        m_box->setText(text);
        // repaint() draws at once; a plain setText() only schedules a paint, which would wait
        // until the next blocking step is over.
        m_box->repaint();
        QApplication::processEvents();
    }
    void close()
    {
        if (m_box.get()) {
            m_box->accept();
        }
    }

private:
    core::dialogs::OwnedMessageBox m_box;
};

// A folder that already holds a project, or a file in the folder's place, is never created over.
void refuse_existing_project(const QString& project_path)
{
    const QFileInfo target(project_path);
    // Tested first because the later checks treat the path as a folder. A path that does not exist
    // yet passes, and so does an existing folder without project files.
    if (target.exists() && !target.isDir()) {
        throw CreationError(QStringLiteral("'%1' is a file, not a folder").arg(project_path));
    }
    if (holds_project(project_path)) {
        throw CreationError(QStringLiteral("'%1' already holds a ZEPRA project").arg(project_path));
    }
    // Only the last part of the path is judged as a name, so the folders above it may be called
    // anything.
    const QString name = core::path_file_name(project_path);
    if (!core::validate_project_name(name)) {
        throw CreationError(QStringLiteral("Invalid project name '%1'").arg(name));
    }
}

// Makes only the levels above the project: for "/work/films/alpha" it ensures "/work/films" and
// leaves "alpha" to create_project_structure.
void make_parent_folder(const QString& project_path)
{
    const QString parent = QFileInfo(project_path).absolutePath();
    if (QFileInfo(parent).isDir()) {
        return;
    }
    // The second test asks the disk again, so the step passes only when a real folder stands there
    // afterwards.
    if (!QDir().mkpath(parent) || !QFileInfo(parent).isDir()) {
        throw CreationError(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(parent)));
    }
    core::console(QStringLiteral("Created parent directory: ") + QDir::toNativeSeparators(parent));
}

void write_project_meta(const QString& project_path, const ProjectData& data)
{
    QString error;
    if (!core::write_meta_rows(project_path,
                               {{QStringLiteral("author"), data.author},
                                {QStringLiteral("project_name"), data.project_name},
                                {QStringLiteral("description"), data.description}},
                               &error)) {
        throw CreationError(error);
    }
}

void write_initial_mapping(const QString& project_path)
{
    QString error;
    if (!core::ShotNameMapping(project_path).save_initial_mapping(&error)) {
        throw CreationError(error);
    }
}

void write_settings_file(const QString& project_path)
{
    core::Json settings = core::Json::object();
    settings[core::project_key::LAST_SELECTED_WORKFLOW] = "";
    // The first ten characters of an ISO timestamp are its date: "2025-03-09T22:15:00" gives
    // "2025-03-09". The date is in UTC, so near midnight it can differ from the user's local day.
    settings[core::project_key::PROJECT_START_DATE] =
        core::to_std(core::clock::utc_iso_seconds(core::clock::now()).left(10));
    QString error;
    if (!core::write_project_settings(project_path, settings, &error)) {
        throw CreationError(error);
    }
}

// The creation time replaced at the very end; a failure here does not fail the creation.
void stamp_final_created_at(const QString& project_path)
{
    const QString stamp = core::clock::utc_iso_seconds(core::clock::now());
    QString error;
    if (core::write_meta_rows(project_path, {{QStringLiteral("created_at"), stamp}}, &error)) {
        core::console(QStringLiteral("Final created_at timestamp set to: ") + stamp);
    } else {
        core::console(QStringLiteral("Warning: Could not set final created_at timestamp: ") + error);
    }
}

QString true_or_false(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Appends the four lines of one failure; never throws.
void write_error_log(const QString& project_path, const QString& error)
{
    try {
        const QString logs = QDir(project_path).filePath(QStringLiteral("logs"));
        // QFile::open() creates the file but not its folders, and a creation that failed early may
        // have left no project folder at all.
        if (!QDir().mkpath(logs) || !QFileInfo(logs).isDir()) {
            throw CreationError(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(logs)));
        }
        QFile log(creation_error_log_path(project_path));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            throw CreationError(log.errorString());
        }
        const QString entry =
            core::clock::utc_iso_offset(core::clock::now()) + QStringLiteral("Z - ERROR: ") + error +
            QStringLiteral("\n  Project path that failed: ") + project_path +
            QStringLiteral("\n  Project path exists: ") + true_or_false(QFileInfo::exists(project_path)) +
            QStringLiteral("\n  Parent directory exists: ") +
            true_or_false(QFileInfo::exists(QFileInfo(project_path).absolutePath())) + QLatin1Char('\n');
        const QByteArray bytes = entry.toUtf8();
        // The length is compared in UTF-8 bytes, as QString::size() would count UTF-16 units and
        // differ for a path with accents. flush() belongs to the test because write() may only
        // fill a buffer, and a full disk then shows up here.
        if (log.write(bytes) != bytes.size() || !log.flush()) {
            throw CreationError(log.errorString());
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Failed to write error log: ") + core::error_text(e));
    }
}

} // namespace

// Only builds the path and touches no file. Its folder part must stay the same as the "logs"
// folder that write_error_log creates.
QString creation_error_log_path(const QString& project_path)
{
    return QDir(project_path).filePath(QStringLiteral("logs/project_initialisation_error_log.txt"));
}

// Either file is enough, so a folder that holds just one of the two is refused as well.
bool holds_project(const QString& project_path)
{
    const QDir folder(project_path);
    return QFileInfo::exists(folder.filePath(QStringLiteral("data/shots.db"))) ||
           QFileInfo::exists(folder.filePath(QStringLiteral("data/shot_name_mapping.json")));
}

CreationResult create_project(const ProjectData& project_data, const QString& project_path, const CsvData& csv_data,
                              QWidget* parent)
{
    // Stays empty until the checks have passed, so a refused target never shows the progress box;
    // the handler below therefore tests it before closing.
    std::optional<ProgressBox> progress;
    CreationResult result;
    try {
        core::OperationValidator validator(parent);
        validator.validate_operation(QStringLiteral("write"), QStringLiteral("New project creation"), project_path);
        refuse_existing_project(project_path);

        progress.emplace(parent);
        make_parent_folder(project_path);
        // Must precede the database and mapping steps, whose files live under the project's data
        // folder.
        core::create_project_structure(project_path);

        progress->set_text(QStringLiteral("Setting up database..."));
        core::init_project_db(project_path);

        progress->set_text(QStringLiteral("Setting up shot name mapping..."));
        write_initial_mapping(project_path);
        write_project_meta(project_path, project_data);

        // All three conditions are needed: a ticked import without a path, or with an empty one,
        // counts as no import and leaves csv_import_failed false.
        if (csv_data.import_csv && csv_data.csv_file && !csv_data.csv_file->isEmpty()) {
            progress->set_text(QStringLiteral("Importing CSV data..."));
            // A false return is recorded and the creation continues with the settings; an
            // exception from the import would fail the whole creation.
            result.csv_import_failed =
                !core::populate_database_from_csv(core::work_file(*csv_data.csv_file), project_path);
        }

        progress->set_text(QStringLiteral("Creating project configuration..."));
        write_settings_file(project_path);

        // Last: config.json names the new folder only once it holds a whole project.
        progress->set_text(QStringLiteral("Updating configuration..."));
        update_config_qt(project_path);

        stamp_final_created_at(project_path);
        progress->close();
        result.created = true;
        return result;
    } catch (const std::exception& e) {
        if (progress) {
            progress->close();
        }
        write_error_log(project_path, core::error_text(e));
        // A fresh result is returned and not the partly filled one: if the CSV import failed and
        // the settings file then could not be written, the caller gets created=false and
        // csv_import_failed=false.
        return {};
    }
}

} // namespace project
