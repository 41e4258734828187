/*
 * Turns the result of one SQL statement into an in-memory DataTable and offers two helpers for
 * such tables. query_table keeps integers as qint64 and other non-null values as text, and
 * value_text later turns any cell into a string. drop_column keeps headers and cells aligned.
 */
#include "shots/bulk/table_query.h"

#include "core/base/database.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace shots
{

DataTable query_table(SQLite::Database& db, const char* sql, const QString& bound_text, bool bind_first)
{
    DataTable table;
    SQLite::Statement query(db, sql);
    // The flag decides, not the text, so an empty string can still be bound as parameter 1.
    if (bind_first) {
        core::bind_text(query, 1, bound_text);
    }
    // Names are read before the first step, so a query without rows still returns its headers.
    const int count = query.getColumnCount();
    for (int c = 0; c < count; ++c) {
        table.columns << QString::fromUtf8(query.getColumnName(c));
    }
    while (query.executeStep()) {
        QVariantList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c) {
            const SQLite::Column column = query.getColumn(c);
            if (column.isNull()) {
                row << QVariant();
            } else if (column.isInteger()) {
                row << QVariant::fromValue<qint64>(column.getInt64());
            } else if (column.isFloat()) {
                // Keep SQLite's own text of the number, so that an export writes what is stored.
                row << QVariant(QString::fromUtf8(column.getText()));
            } else {
                row << QVariant(core::column_text(column));
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

QString value_text(const QVariant& value)
{
    if (value.isNull()) {
        return QString();
    }
    if (value.typeId() == QMetaType::LongLong) {
        return QString::number(value.toLongLong());
    }
    return value.toString();
}

void drop_column(DataTable& table, const QString& name)
{
    const qsizetype index = table.columns.indexOf(name);
    if (index < 0) {
        return;
    }
    table.columns.removeAt(index);
    for (QVariantList& row : table.rows) {
        // A row too short to hold this column is left as it is.
        if (index < row.size()) {
            row.removeAt(index);
        }
    }
}

} // namespace shots
