#pragma once

#include <QString>

#include <optional>

class QWidget;

// Creating a new project folder from the wizard's three values: the folder tree, the database
// with its meta rows, the first shot-name mapping, the optional shots CSV import and
// project_config.json, and only then the switch of the application config.json to the new folder.
// GUI thread: it shows the lock guard's box and a button-less progress box over `parent`.
namespace project
{

// The name page's values, each trimmed.
struct ProjectData
{
    QString project_name;
    QString author;
    QString description;
};

// The CSV page's choice: whether to import, and the trimmed file path when ticked.
struct CsvData
{
    bool import_csv = false;
    std::optional<QString> csv_file;
};

struct CreationResult
{
    bool created = false;
    // Created, but the shots CSV import that was asked for failed (the project is kept).
    bool csv_import_failed = false;
};

// "<project>/logs/project_initialisation_error_log.txt", where a failed creation appends its entry.
QString creation_error_log_path(const QString& project_path);

// True when the folder already holds a ZEPRA project (its database or its shot-name mapping):
// a new project is never written over another one's rows and mapping.
bool holds_project(const QString& project_path);

// Creates the project at `project_path` (see the file comment). A locked target, a target that
// holds a project or is a file, or any failed step ends in the failure path: the progress box is
// closed, an entry is appended to the creation error log, and created=false. Folders and files
// made before a failure stay; config.json is switched only by the last step, so a failed creation
// leaves the previous project configured. Never throws.
CreationResult create_project(const ProjectData& project_data, const QString& project_path, const CsvData& csv_data,
                              QWidget* parent);

} // namespace project
