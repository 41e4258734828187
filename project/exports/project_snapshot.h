#pragma once

#include "core/base/json_file.h"

#include <QString>

// The project snapshot's content: one record of the whole project at the moment of saving (its
// settings file, the database's schema and rows, the take files against the media folder, the
// project folder's entries and the version values), which Save Project writes as
// data/saves/project_state_<ts>.zepra. Only reads; every section reader opens its own read-only
// connection and never throws: a failure becomes an `error` member or an empty section.
namespace project::exports
{

inline constexpr const char* SNAPSHOT_FORMAT_VERSION = "1.0";

// `tables` (the catalogue's tables) and `columns` (their table_info rows); `error` on a failure,
// with what was read before it.
core::Json database_schema_info(const QString& db_path);
// The rows of shots (by order_number), takes and assets, typed by column; [] on a failure.
core::Json shots_data(const QString& db_path);
core::Json takes_data(const QString& db_path);
core::Json assets_data(const QString& db_path);
// schema_version and app_version of the meta table ("unknown" when absent), or only `error`.
core::Json version_info(const QString& db_path);

// database_references, media_files, missing_files and orphaned_files of the project's takes
// against the files under media/; `error` after a failure, with what was gathered before it.
core::Json file_routing_matrix(const QString& project_path, const QString& db_path);
// One member per entry directly in the project folder ("folder_<name>" with the names of its
// files, "file_<name>" with its size); `error` after a failure.
core::Json project_structure(const QString& project_path);

// The whole record, its members in the snapshot's order; `error` as an eleventh member when the
// project settings file could not be read.
core::Json collect_project_data(const QString& project_path);

} // namespace project::exports
