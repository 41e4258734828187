#include "health/analysis/health_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace health::store
{
namespace
{

QString text_of(const SQLite::Column& column)
{
    return QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
}

Value value_of(const SQLite::Column& column)
{
    if (column.isNull()) {
        return Value();
    }
    if (column.isInteger()) {
        return Value(qint64(column.getInt64()));
    }
    if (column.isFloat()) {
        return Value(column.getDouble());
    }
    return Value(text_of(column));
}

// A file_path column that must hold text.
QString path_of(const SQLite::Column& column, const char* table)
{
    if (!column.isText()) {
        throw std::runtime_error(std::string("a file_path of the ") + table +
                                 " table is not text: " + column.getString());
    }
    return text_of(column);
}

std::vector<QString> paths(SQLite::Database& db, const char* sql, const char* table)
{
    SQLite::Statement query(db, sql);
    std::vector<QString> result;
    while (query.executeStep()) {
        result.push_back(path_of(query.getColumn(0), table));
    }
    return result;
}

} // namespace

std::vector<ShotRow> shots(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT shot_id, shot_name FROM shots WHERE shot_id IS NOT NULL");
    std::vector<ShotRow> result;
    while (query.executeStep()) {
        result.push_back({qint64(query.getColumn(0).getInt64()), value_of(query.getColumn(1))});
    }
    return result;
}

std::vector<QString> take_paths(SQLite::Database& db)
{
    return paths(db, "SELECT file_path FROM takes WHERE file_path IS NOT NULL", "takes");
}

std::vector<QString> asset_paths(SQLite::Database& db)
{
    return paths(db, "SELECT file_path FROM assets WHERE file_path IS NOT NULL", "assets");
}

std::vector<TakeRow> takes_with_shots(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT t.take_id, t.file_path, t.shot_id, t.take_type, s.shot_name "
                                "FROM takes t JOIN shots s ON t.shot_id = s.shot_id WHERE t.file_path IS NOT NULL");
    std::vector<TakeRow> result;
    while (query.executeStep()) {
        result.push_back({value_of(query.getColumn(0)), path_of(query.getColumn(1), "takes"),
                          value_of(query.getColumn(2)), value_of(query.getColumn(3)), value_of(query.getColumn(4))});
    }
    return result;
}

std::vector<AssetRow> named_assets(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT id_key, file_path, asset_name, asset_type FROM assets "
                                "WHERE asset_name IS NOT NULL");
    std::vector<AssetRow> result;
    while (query.executeStep()) {
        result.push_back({value_of(query.getColumn(0)), value_of(query.getColumn(1)), value_of(query.getColumn(2)),
                          value_of(query.getColumn(3))});
    }
    return result;
}

QSet<QString> asset_names(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT asset_name FROM assets WHERE asset_name IS NOT NULL");
    QSet<QString> names;
    while (query.executeStep()) {
        const SQLite::Column column = query.getColumn(0);
        if (column.isText()) {
            names.insert(text_of(column));
        }
    }
    return names;
}

} // namespace health::store
