#pragma once

#include "core/store/shot_records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The File menu's CSV exports into data/csv/: every table of the database (one file each, one
// time stamp per export) and the list of starred takes. Their form: a header of the column names,
// CR LF after every record, UTF-8 without a byte-order mark, a cell quoted only when it holds a
// comma, a quote or a line break, NULL as an empty cell, and values typed by column as the
// snapshot types them (a column of integers with a NULL is written as reals: 12.0). These files
// are not the Shots page's export: they do not read back through the shots CSV import.
namespace project::exports
{

inline constexpr const char* EXPORT_LINE_END = "\r\n";

// The rows of a table as the export writes them.
std::vector<QStringList> export_cells(const core::DataTable& table);

// Writes each table that has rows as <table>_<ts>.csv in `csv_folder` (an existing folder),
// printing one console line per written or failed table; returns the written files' paths in the
// table order.
QStringList export_tables_to_csv(const QString& db_path, const QString& csv_folder, const QString& stamp);

struct StarredTakesExport
{
    std::optional<QString> path; // the file written
    QString error;               // why the export failed; empty with no path: no starred take
};

// data/csv/starred_takes_<ts>.csv of `project_path`, the file_path column the take's file under
// `paths_folder` (the project folder named by config.json). Prints "No starred takes found to
// export", "Exported <n> starred takes to: <path>" or nothing (the caller reports a failure).
StarredTakesExport export_starred_takes(const QString& project_path, const QString& paths_folder, const QString& stamp);

} // namespace project::exports
