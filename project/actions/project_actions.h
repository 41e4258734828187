#pragma once

#include "core/base/json_file.h"
#include "core/store/table_export_result.h"

#include <QString>

class QWidget;

namespace project
{

// The project's project_config.json as an object; {"theme": "dark"} when it is missing or holds
// no JSON object (the reason is written to the console).
core::Json load_project_config(const QString& project_path);

// Tells the user where a successful export went: the shots alone (with the reason the tables are
// missing), one CSV file, or the folder and the files it holds.
void show_export_result(QWidget* parent, const core::TableExportResult& exported);

// Opens the README beside the program (`root` is the program's folder) with the desktop's
// program; a missing file or no such program is told to the user.
void open_documentation(QWidget* parent, const QString& root);

} // namespace project
