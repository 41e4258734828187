#pragma once

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <vector>

// The read-only queries of the file validator, each on a connection the caller holds open. Every
// function throws SQLite::Exception when its statement fails.
namespace validation::file_store
{

// A takes row as the file checks read it: its id and stored path (a null text for NULL).
struct StoredTake
{
    QString take_id;
    QString file_path;
};

// Every takes row (take_id, file_path), in the order returned.
std::vector<StoredTake> take_files(SQLite::Database& db);

// The takes rows whose file_path is not NULL.
std::vector<StoredTake> take_files_with_path(SQLite::Database& db);
qint64 count_take_files_with_path(SQLite::Database& db);

// Final video takes of shots that have a shots row, with the shot's name (no value for NULL).
struct FinalVideoTake
{
    QString shot_id;
    QString file_path;
    std::optional<QString> shot_name;
};
std::vector<FinalVideoTake> final_video_takes(SQLite::Database& db);

// Rows of `assets` whose file_path is exactly `file_path`.
qint64 count_assets_with_path(SQLite::Database& db, const QString& file_path);

// Tables of the catalogue, the engine's own included.
qint64 count_tables(SQLite::Database& db);

} // namespace validation::file_store
