#include "core/store/catalogue.h"

#include "core/base/database.h"
#include "core/base/utf8_text.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

namespace core
{
namespace
{

std::string quoted_identifier(const QString& name)
{
    QString escaped = name;
    // A quote inside the name is doubled so that it cannot end the identifier early: a"b goes out
    // as "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QString(QLatin1Char('"') + escaped + QLatin1Char('"')).toStdString();
}

} // namespace

QStringList table_names(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type='table'");
    QStringList names;
    while (query.executeStep()) {
        names << text_from_utf8(query.getColumn(0).getText());
    }
    return names;
}

std::vector<TableColumn> table_columns(SQLite::Database& db, const QString& table)
{
    SQLite::Statement query(db, "PRAGMA table_info(" + quoted_identifier(table) + ")");
    std::vector<TableColumn> columns;
    while (query.executeStep()) {
        TableColumn column;
        column.cid = query.getColumn(0).getInt64();
        column.name = text_from_utf8(query.getColumn(1).getText());
        column.type = QString::fromUtf8(query.getColumn(2).getText());
        column.notnull = query.getColumn(3).getInt64();
        // DEFAULT NULL arrives as the text NULL, so an empty optional means that no default was
        // declared.
        if (!query.getColumn(4).isNull()) {
            column.dflt_value = QString::fromUtf8(query.getColumn(4).getText());
        }
        column.pk = query.getColumn(5).getInt64();
        columns.push_back(std::move(column));
    }
    return columns;
}

} // namespace core
