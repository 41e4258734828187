#pragma once

#include "core/store/table_export_result.h"
#include "shots/bulk/bulk_common.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// CSV exports of the project tables into data/csv/. Values are written as stored text.
namespace shots::export_manager
{

// shots, takes, assets, meta and deleted_shots as <table>_<local stamp>.csv with
// export_summary_<stamp>.txt; on a failure outside the four guarded tables the shots table is
// written to data/shots.csv instead.
core::TableExportResult export_shots_to_csv(const QString& project_path);

// The export's own shot loader: the eleven import columns by order_number; an empty table on
// error ("Error loading data from database: <error>").
DataTable load_data_from_db(const QString& project_path);

// Writes a table as CSV (a NULL as an empty field) atomically.
bool write_table_csv(const QString& path, const DataTable& table, QString* error = nullptr);

struct PageExportResult
{
    bool ok = false; // false when the folder or the shots file could not be written
    QString error;
    // shots, takes, assets, meta; no value for a table whose reading failed
    std::array<std::optional<QString>, 4> paths;
};

// The Shots page manager's export: the shots of `section_filter` (every column but created_date;
// all shots for an empty filter or "All Sections"), takes, assets and meta as
// <table>_<UTC %Y%m%d_%H%M>.csv in data/csv/; no summary, no fallback.
PageExportResult export_page_shots_to_csv(const QString& project_path, const QString& section_filter);

} // namespace shots::export_manager
