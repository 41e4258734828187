#pragma once

#include "core/store/shot_records.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <SQLiteCpp/SQLiteCpp.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The SQL of the snapshot and the CSV exports: every statement reads, none writes. Each function
// runs on the connection it is given and throws SQLite::Exception on a failure of the database.
namespace project::exports
{

// One table of the exports: its name and the query that reads all of its rows.
struct ExportTable
{
    const char* name;
    const char* query;
};
// shots (by order_number), takes, assets, meta, deleted_shots.
const std::array<ExportTable, 5>& export_tables();

// Every row of one of the export tables' queries, with the statement's column names; integers as
// qint64, reals as double, text as QString, NULL as a null QVariant.
core::DataTable read_export_table(SQLite::Database& db, const ExportTable& table);

// The meta table's rows (key, value), in the database's order.
std::vector<std::pair<QString, QVariant>> read_meta_rows(SQLite::Database& db);

// shot_id, shot_name, section, take_type, file_path of every starred take whose shot exists, by
// the shot's order_number, then take_type.
core::DataTable read_starred_takes(SQLite::Database& db);

} // namespace project::exports
