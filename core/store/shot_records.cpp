/*
 * Holds database rows as ordered lists of column and value pairs, and turns rows and tables into
 * text. Look-ups walk the list from the front, which keeps the column order and suits short rows.
 * NULL is carried as a null QVariant throughout, so it stays distinct from an empty text until
 * value_text flattens it.
 */
#include "core/store/shot_records.h"

#include <algorithm>

namespace core
{

// Does not look for an existing column; with a duplicate, value() and set() reach only the first.
void Record::append(const QString& column, const QVariant& value)
{
    m_entries.emplace_back(column, value);
}

bool Record::contains(const QString& column) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == column; });
}

// A missing column and a stored NULL look alike here; contains() tells them apart.
QVariant Record::value(const QString& column) const
{
    for (const auto& e : m_entries) {
        if (e.first == column) {
            return e.second;
        }
    }
    return QVariant();
}

// The fallback replaces a missing column or NULL, but not an empty text.
QString Record::text(const QString& column, const QString& fallback) const
{
    const QVariant v = value(column);
    if (!v.isValid() || v.isNull()) {
        return fallback;
    }
    return v.toString();
}

QStringList Record::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const auto& e : m_entries) {
        out.append(e.first);
    }
    return out;
}

void Record::set(const QString& column, const QVariant& value)
{
    for (auto& e : m_entries) {
        if (e.first == column) {
            e.second = value;
            return;
        }
    }
    append(column, value);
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

std::vector<QStringList> text_rows(const DataTable& table)
{
    std::vector<QStringList> rows;
    rows.reserve(table.rows.size());
    for (const QVariantList& row : table.rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QVariant& value : row) {
            cells << value_text(value);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

void drop_column(DataTable& table, const QString& name)
{
    const qsizetype index = table.columns.indexOf(name);
    if (index < 0) {
        return;
    }
    table.columns.removeAt(index);
    for (QVariantList& row : table.rows) {
        // Cells belong to columns by position, and a row too short to hold this one is left as it
        // is.
        if (index < row.size()) {
            row.removeAt(index);
        }
    }
}

Record take_record(const Take& take)
{
    // A null string becomes NULL, while an empty one stays a text.
    const auto text = [](const QString& value) { return value.isNull() ? QVariant() : QVariant(value); };
    Record record;
    record.append(QStringLiteral("take_id"), text(take.take_id));
    record.append(QStringLiteral("shot_id"), QVariant::fromValue<qlonglong>(take.shot_id));
    record.append(QStringLiteral("take_type"), text(take.take_type));
    record.append(QStringLiteral("file_path"), text(take.file_path));
    // An unset star becomes NULL, whereas a stored 0 stays 0.
    record.append(QStringLiteral("starred"), take.starred ? QVariant::fromValue<qlonglong>(*take.starred) : QVariant());
    record.append(QStringLiteral("created_date"), text(take.created_date));
    return record;
}

} // namespace core
