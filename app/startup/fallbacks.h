#pragma once

#include "app/startup/components.h"
#include "core/base/json_file.h"

#include <QString>
#include <QStringList>

// Built-in stand-ins for the database-operations, export and configuration-manager components.
// Each prints "Using fallback implementation for <name>" on every call, catches every failure
// (printed as "Fallback <name> failed: <error>") and returns a neutral value. They keep no state;
// a database fallback opens one read-only connection and closes it before it returns, and never
// creates a database that does not exist.
namespace app
{

// config.json in the working folder as parsed (any JSON type); an empty object when the file is
// missing or cannot be read. `use_recovery` has no effect.
core::Json fallback_load_config(bool use_recovery = false);

// Creates data, media and logs under the project folder; false (folders made so far stay) on failure.
bool fallback_create_project_structure(const QString& project_path);

// Every row and column of `shots`, rows in database order; empty without a database or on failure.
DataTable fallback_load_data_from_db(const QString& project_path);

// The distinct non-empty sections in database order; empty without a database or on failure.
QStringList fallback_get_all_sections(const QString& project_path);
QStringList fallback_get_sections_from_db(const QString& project_path);

// Writes data/csv/shots_<local stamp>.csv with every column of `shots`; returns its path, or an
// empty text when nothing was written.
QString fallback_export_shots_to_csv(const QString& project_path);

// Stores `last_selected_section` in the project's project_config.json, keeping every other key.
bool fallback_save_section_selection(const QString& project_path, const QString& section);

// The stored section, or "All Sections" when the file or the key is missing or on failure.
QString fallback_load_section_selection(const QString& project_path);

} // namespace app
