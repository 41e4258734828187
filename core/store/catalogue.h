#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}

// What the database's catalogue says of its tables, on an open connection. Each function throws
// the library's exception on a database failure.
namespace core
{

// One row of SQLite's table_info pragma.
struct TableColumn
{
    qint64 cid = 0;
    QString name;
    QString type;
    qint64 notnull = 0;
    std::optional<QString> dflt_value; // no value for NULL
    qint64 pk = 0;
};

// Names of the tables in the catalogue, in its order (views, indexes and triggers left out).
QStringList table_names(SQLite::Database& db);
// The columns of one table in column order, none for a missing table; the name is quoted as an
// identifier.
std::vector<TableColumn> table_columns(SQLite::Database& db, const QString& table);

} // namespace core
