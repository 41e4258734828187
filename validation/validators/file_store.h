#pragma once

#include "core/store/shot_records.h"

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <vector>

// The read-only queries of the file validator, each on a connection the caller holds open. Every
// function throws SQLite::Exception when its statement fails.
namespace validation::file_store
{

// Every takes row whose file_path is not NULL, in the order returned, with its take_id and
// file_path; the other fields are not read.
std::vector<core::Take> take_files_with_path(SQLite::Database& db);
qint64 count_take_files_with_path(SQLite::Database& db);

// Final video takes (shot_id and file_path read) of shots that have a shots row, with the shot's
// name (no value for NULL).
struct FinalVideoTake
{
    core::Take take;
    std::optional<QString> shot_name;
};
std::vector<FinalVideoTake> final_video_takes(SQLite::Database& db);

// Rows of `assets` whose file_path is exactly `file_path`.
qint64 count_assets_with_path(SQLite::Database& db, const QString& file_path);

// Tables of the catalogue, the engine's own included.
qint64 count_tables(SQLite::Database& db);

} // namespace validation::file_store
