#pragma once

#include "core/store/shot_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}

// The assets table and the asset folders: one row per media file of an asset, an asset being the
// rows that share one asset_name and one asset_type, its files in media/<folder type>/<name>/.
// The queries run on an open connection and throw the library's exception on a database failure.
namespace core
{

// The type folder of an asset type: "characters" for "character", "locations" for "location",
// the type text itself for any other type.
QString asset_folder_type(const QString& asset_type);

// <project>/media/<folder type>/<asset name>, confined to the media folder: empty when the name or
// the type folder is not one plain path component ("", ".", "..", a separator) or the folder would
// lie outside <project>/media (a symbolic link out of it).
QString asset_folder_path(const QString& project_path, const QString& asset_name, const QString& asset_type);

// True when the name is one or more ASCII letters, digits, underscores or hyphens.
bool validate_asset_name(const QString& asset_name);

// One asset of the gallery.
struct AssetKey
{
    QString asset_name;
    QString asset_type;

    bool operator==(const AssetKey& other) const = default;
};

// The number of distinct (asset_name, asset_type) pairs whose name matches "%<filter>%" (SQLite's
// LIKE: "%" and "_" are wildcards, ASCII letters match in either case); all of them for an empty
// filter.
qint64 count_assets(SQLite::Database& db, const QString& search_filter);

// One page of those pairs: characters first, then locations, then every other type, each group
// ordered by name (byte order).
std::vector<AssetKey> asset_page(SQLite::Database& db, const QString& search_filter, qint64 limit, qint64 offset);

// The file_path of the asset's first starred row (NULL as an empty text), or no value when none is
// starred.
std::optional<QString> starred_asset_path(SQLite::Database& db, const AssetKey& asset);

// The number of rows named exactly `asset_name`, of any type.
qint64 count_assets_named(SQLite::Database& db, const QString& asset_name);

// The first "<asset_name>_<i>" (i = 1, 2, ...) that no row bears as its name. Writes nothing.
QString unused_asset_name(SQLite::Database& db, const QString& asset_name);

// Every row, in stored order.
std::vector<Asset> all_assets(SQLite::Database& db);

// One more than the highest number after "asset_" among the id_key values matching
// LIKE 'asset_%' (read as SQLite reads an integer: its leading digits, 0 without any); 1 when no
// row matches.
qint64 next_asset_number(SQLite::Database& db);
// "asset_" and the number with at least four digits: asset_0001, asset_10000.
QString asset_id_key(qint64 number);
// The current UTC time as an asset's created_date: 2025-03-14T09:26:53.589793Z (no fraction when
// the microseconds are zero).
QString asset_created_date();

void insert_asset(SQLite::Database& db, const Asset& asset);

// ---- the files of one asset, as its media dialog changes them (rows by name and type) ----

struct AssetFileRow
{
    QString file_path;             // NULL as an empty text
    std::optional<qint64> starred; // NULL, or a value that is not an integer, as no value
};

// The file_path and starred of every row of the asset, in stored order.
std::vector<AssetFileRow> asset_file_rows(SQLite::Database& db, const AssetKey& asset);

// The number of rows of the asset.
qint64 count_asset_rows(SQLite::Database& db, const AssetKey& asset);

// The number of rows of the asset whose file_path is exactly `file_path`.
qint64 count_asset_file_rows(SQLite::Database& db, const AssetKey& asset, const QString& file_path);

// Makes `file_path` the asset's one starred file, in one transaction: starred 0 on every row of
// the asset, then 1 on its rows of exactly that file_path. Without such a row nothing changes (the
// clearing is rolled back) and 0 is returned; otherwise the number of rows starred.
qint64 star_asset_file(SQLite::Database& db, const AssetKey& asset, const QString& file_path);

// Deletes the asset's rows of exactly that file_path (duplicates included); the number deleted.
qint64 delete_asset_file_rows(SQLite::Database& db, const AssetKey& asset, const QString& file_path);

// Deletes every row of the asset; the number deleted.
qint64 delete_asset_rows(SQLite::Database& db, const AssetKey& asset);

// ---- creating an asset: its folder, its first file, its first row ----

struct AssetCreation
{
    enum class Status {
        Created,
        InvalidName,   // empty, or not letters, digits, underscores and hyphens
        AlreadyExists, // something lies at the asset folder's place
        Failed,        // `error` says why; nothing was left behind
    };
    Status status = Status::Failed;
    QString error;
    QString folder_path;   // the asset folder
    QString relative_path; // the first file as stored: media/<folder type>/<name>/<file>
    QString id_key;
};

// Creates <project>/media/<folder type>/<name>/ with its first file, a copy of `source_file`
// named <name><its last extension> (contents, times and permission bits kept), or an empty
// "placeholder.png" when no file is given, and inserts the asset's first row (starred 0). The
// write goes through the own-write entry of the project lock. A failure after the folder was made
// removes the folder again, so a retry does not meet an existing folder.
AssetCreation create_asset(const QString& project_path, const QString& asset_name, const QString& asset_type,
                           const std::optional<QString>& source_file);

} // namespace core
