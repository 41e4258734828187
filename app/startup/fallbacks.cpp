/*
 * Provides simple built-in versions of the database, export and project configuration services,
 * which probe() installs when the real service is missing. Each public function names itself on
 * the console, does its work inside a try block, and turns a std::exception into a console line
 * and a neutral result: false, an empty value or the all-sections choice. Helpers can therefore
 * report trouble by throwing, and callers have to judge by the result alone.
 */
#include "app/startup/fallbacks.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/csv.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/sections.h"
#include "core/config/app_config.h"
#include "core/store/project_settings_file.h"
#include "core/store/shot_store.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace app
{

namespace
{

void announce(const char* name)
{
    core::console(QStringLiteral("Using fallback implementation for ") + QString::fromLatin1(name));
}

void report_failure(const char* name, const QString& error)
{
    core::console(QStringLiteral("Fallback ") + QString::fromLatin1(name) + QStringLiteral(" failed: ") + error);
}

// Carries an error text to the catch block of the calling fallback, which prints it through
// report_failure(). Being noreturn, it also lets the code after a failed check rely on that check.
[[noreturn]] void fail(const QString& error)
{
    throw std::runtime_error(error.toStdString());
}

QString db_path_of(const QString& project_path)
{
    return core::project_db_path(project_path);
}

// Copies the stored table into the record's own DataTable, with the cells as text. It catches
// nothing, so callers must do so.
DataTable read_shots_table(const QString& project_path)
{
    auto db = core::open_project_reader(project_path);
    const core::DataTable stored = core::load_project_table(*db, core::ProjectTable::Shots);
    DataTable table;
    table.columns = stored.columns;
    table.rows = core::text_rows(stored);
    return table;
}

// Shared body of the two section fallbacks, which differ only in the name they print. A project
// without a database file gives an empty list and no failure line; an exception gives the same
// empty list with one.
QStringList sections(const char* name, const QString& project_path)
{
    announce(name);
    try {
        if (!QFileInfo::exists(db_path_of(project_path)))
            return {};
        auto db = core::open_project_reader(project_path);
        return core::distinct_sections(*db);
    } catch (const std::exception& e) {
        report_failure(name, core::error_text(e));
        return {};
    }
}

// The project_config.json object (empty when the file is missing); throws when it cannot be used.
core::Json read_project_config(const QString& project_path)
{
    QString error;
    std::optional<core::Json> settings = core::read_project_settings(project_path, &error);
    if (!settings)
        fail(error);
    return std::move(*settings);
}

} // namespace

// A missing file and an unreadable one both give an empty object; only the second prints a failure
// line. The recovery choice has no effect here.
core::Json fallback_load_config(bool use_recovery)
{
    Q_UNUSED(use_recovery);
    announce("load_config");
    try {
        const core::JsonReadResult read = core::read_app_config(core::work_config_path());
        if (read.status == core::JsonReadStatus::Missing)
            return core::Json::object();
        if (!read.ok())
            fail(read.error);
        return read.value;
    } catch (const std::exception& e) {
        report_failure("load_config", core::error_text(e));
        return core::Json::object();
    }
}

// Folders that already exist are accepted, so a repeat call succeeds. Work stops at the first
// failure and what was made before stays: if media is a plain file, data is created, logs is not
// tried and the result is false.
bool fallback_create_project_structure(const QString& project_path)
{
    announce("create_project_structure");
    try {
        const QDir project(project_path);
        for (const char* name : {"data", "media", "logs"}) {
            const QString folder = project.filePath(QString::fromLatin1(name));
            const QFileInfo info(folder);
            if (info.exists() && !info.isDir())
                fail(QStringLiteral("File exists: '%1'").arg(folder));
            if (!QDir().mkpath(folder))
                fail(QStringLiteral("Could not create folder: '%1'").arg(folder));
        }
        return true;
    } catch (const std::exception& e) {
        report_failure("create_project_structure", core::error_text(e));
        return false;
    }
}

DataTable fallback_load_data_from_db(const QString& project_path)
{
    announce("load_data_from_db");
    try {
        if (!QFileInfo::exists(db_path_of(project_path)))
            return {};
        return read_shots_table(project_path);
    } catch (const std::exception& e) {
        report_failure("load_data_from_db", core::error_text(e));
        return {};
    }
}

QStringList fallback_get_all_sections(const QString& project_path)
{
    return sections("get_all_sections", project_path);
}

QStringList fallback_get_sections_from_db(const QString& project_path)
{
    return sections("get_sections_from_db", project_path);
}

// An empty result covers both a project without a database and a failed export; only the failure
// prints a line. A returned path means write_csv_file reported success.
QString fallback_export_shots_to_csv(const QString& project_path)
{
    announce("export_shots_to_csv");
    try {
        if (!QFileInfo::exists(db_path_of(project_path)))
            return {};
        // Read first, so that a database that cannot be read leaves no folder behind.
        const DataTable table = read_shots_table(project_path);
        const QString folder = QDir(project_path).filePath(QStringLiteral("data/csv"));
        // This also makes the data folder when it is not there yet.
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("Could not create folder: '%1'").arg(folder));
        const QString file_name = QStringLiteral("shots_") + core::clock::local_stamp() + QStringLiteral(".csv");
        const QString path = QDir(folder).filePath(file_name);
        QString error;
        if (!core::write_csv_file(path, table.columns, table.rows, &error))
            fail(error);
        return path;
    } catch (const std::exception& e) {
        report_failure("export_shots_to_csv", core::error_text(e));
        return {};
    }
}

bool fallback_save_section_selection(const QString& project_path, const QString& section)
{
    announce("save_section_selection");
    try {
        // The file is written only into an existing project folder; nothing is created around it.
        if (!QFileInfo(project_path).isDir())
            fail(QStringLiteral("No such project folder: '%1'").arg(project_path));
        QString error;
        if (!core::write_project_settings_member(project_path, core::project_key::LAST_SELECTED_SECTION,
                                                 core::to_std(section), core::SECTION_CHOICE_INDENT, &error))
            fail(error);
        return true;
    } catch (const std::exception& e) {
        report_failure("save_section_selection", core::error_text(e));
        return false;
    }
}

// A missing file or key is an ordinary case and gives the all-sections choice without a failure
// line; a file that cannot be used gives the same choice after one.
QString fallback_load_section_selection(const QString& project_path)
{
    announce("load_section_selection");
    try {
        if (!QFileInfo::exists(core::get_project_config_path(project_path)))
            return core::ALL_SECTIONS;
        const core::Json config = read_project_config(project_path);
        const auto it = config.find(core::project_key::LAST_SELECTED_SECTION);
        if (it == config.end())
            return core::ALL_SECTIONS;
        if (it->is_string())
            return core::to_q(it->get<std::string>());
        // A stored value that is not a string is turned into JSON text instead of being discarded.
        return core::to_q(core::dump_json(*it, -1));
    } catch (const std::exception& e) {
        report_failure("load_section_selection", core::error_text(e));
        return core::ALL_SECTIONS;
    }
}

} // namespace app
