#pragma once

#include "shots/bulk/bulk_common.h"

#include <QString>

namespace SQLite
{
class Database;
}

namespace shots
{

// Runs a read query and returns its rows with the statement's column names; a NULL is a null
// QVariant, an integer a qint64, a real a double, text and blobs a QString. Throws the library's
// exception on a failure.
DataTable query_table(SQLite::Database& db, const char* sql, const QString& bound_text = QString(),
                      bool bind_first = false);

// The text form of a stored value: integers in decimal, reals as SQLite writes them, NULL as "".
QString value_text(const QVariant& value);

// Removes a column by name, when present.
void drop_column(DataTable& table, const QString& name);

} // namespace shots
