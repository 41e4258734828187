#pragma once

#include "core/store/shot_records.h"

#include <QString>
#include <QVariant>

// How the snapshot and the CSV exports write the values of a table read from the database. A
// table is typed by column, as a data frame would type it: the kind of every value of a column
// decides how each of them is written.
namespace project::exports
{

enum class ColumnKind {
    Integer, // integers only: each written as an integer
    Real,    // numbers with at least one real or NULL: each a real number, NULL as NaN
    Mixed,   // at least one text: each by its own kind, NULL as null
    Null,    // NULLs only (or no rows)
};

ColumnKind column_kind(const core::DataTable& table, int column);

// The shortest decimal text that reads back as the same double, always with a point or an
// exponent: 2.0, 0.1, 0.0001, 1e-05, 1e+16, 1.2345678901234568e+17, -0.0. Infinities and NaN give
// "inf", "-inf" and "nan".
QString float_text(double value);

// A value of the table as the column kind makes it: a qint64, a double (NaN for NULL in a Real
// column), a QString, or a null QVariant.
QVariant typed_value(const QVariant& stored, ColumnKind kind);

} // namespace project::exports
