#pragma once

#include "health/analysis/routing_record.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace SQLite
{
class Database;
}

// The health analysis's reads of the project database, on a connection the caller opened (read
// only). Values come as stored: NULL as no value, integers, reals and texts as themselves. Each
// function throws on a database failure, and a stored file_path that is not text ends the read
// with a failure naming it.
namespace health::store
{

struct ShotRow
{
    qint64 shot_id = 0;
    Value shot_name;
};
// shot_id and shot_name of every shot whose shot_id is not NULL, in stored order.
std::vector<ShotRow> shots(SQLite::Database& db);

// Every non-NULL file_path of `takes`, in stored order.
std::vector<QString> take_paths(SQLite::Database& db);
// Every non-NULL file_path of `assets`, in stored order.
std::vector<QString> asset_paths(SQLite::Database& db);

struct TakeRow
{
    Value take_id;
    QString file_path;
    Value shot_id;
    Value take_type;
    Value shot_name;
};
// The takes with a file_path whose shot exists, with the shot's name, one by one in the order the
// database returns them.
void for_each_take_with_shot(SQLite::Database& db, const std::function<void(const TakeRow&)>& take);

// Both reads of the takes in one: every non-NULL file_path of `takes` (take_paths), and the rows
// for_each_take_with_shot gives, in the order the database returns them.
struct TakeFiles
{
    std::vector<QString> paths;
    std::vector<TakeRow> with_shots;
};
TakeFiles take_files(SQLite::Database& db);

struct AssetRow
{
    Value id_key;
    Value file_path;
    Value asset_name;
    Value asset_type;
};
// The assets rows whose asset_name is not NULL, in the order the database returns them.
std::vector<AssetRow> named_assets(SQLite::Database& db);

// Every asset_name that is a text.
QSet<QString> asset_names(SQLite::Database& db);

} // namespace health::store
