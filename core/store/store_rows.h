#pragma once

// Reading statement rows into the store's records and tables. Internal to core/store.

#include "core/store/shot_records.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>

namespace core::store_detail
{

// A column as a record value: integer qlonglong, real double, text QString, blob QByteArray, NULL null.
QVariant record_value(const SQLite::Column& column);
// The current row with the statement's column names.
Record row_record(SQLite::Statement& statement);
// An integer column's value; no value for NULL or a stored text or real.
std::optional<qint64> integer_or_none(const SQLite::Column& column);
// Runs the statement to its end into a table.
DataTable read_table(SQLite::Statement& statement, RealValues reals);

} // namespace core::store_detail
