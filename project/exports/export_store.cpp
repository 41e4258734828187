/*
 * Runs fixed SELECT statements on the connection passed in and turns the rows into Qt values. The
 * table readers leave the conversion to the shared row reader, asking for reals as numbers; only
 * the meta pairs are converted here, cell by cell.
 */
#include "project/exports/export_store.h"

#include "core/base/database.h"
#include "core/base/utf8_text.h"
#include "core/store/store_rows.h"

#include <stdexcept>

namespace project::exports
{

namespace
{

QVariant column_value(const SQLite::Column& column)
{
    // NULL is tested first because getText() gives an empty string for it, which would look like
    // empty text. A blob passes none of the tests and is read as text.
    if (column.isNull()) {
        return QVariant();
    }
    if (column.isInteger()) {
        return QVariant::fromValue<qint64>(column.getInt64());
    }
    if (column.isFloat()) {
        return QVariant(column.getDouble());
    }
    return QVariant(core::text_from_utf8(column.getText()));
}

} // namespace

const std::array<ExportTable, 5>& export_tables()
{
    // Static, so the returned reference stays valid after the call. A sixth entry does not compile
    // until the 5 is changed here and in the header.
    static const std::array<ExportTable, 5> tables{{
        {"shots", "SELECT * FROM shots ORDER BY order_number"},
        {"takes", "SELECT * FROM takes"},
        {"assets", "SELECT * FROM assets"},
        {"meta", "SELECT * FROM meta"},
        {"deleted_shots", "SELECT * FROM deleted_shots"},
    }};
    return tables;
}

core::DataTable read_export_table(SQLite::Database& db, const ExportTable& table)
{
    SQLite::Statement query(db, table.query);
    return core::store_detail::read_table(query, core::RealValues::AsNumber);
}

std::vector<std::pair<QString, QVariant>> read_meta_rows(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT key, value FROM meta");
    std::vector<std::pair<QString, QVariant>> rows;
    while (query.executeStep()) {
        rows.emplace_back(core::text_from_utf8(query.getColumn(0).getText()), column_value(query.getColumn(1)));
    }
    return rows;
}

core::DataTable read_starred_takes(SQLite::Database& db)
{
    // A NULL `starred` does not equal 1, so such a take is left out.
    SQLite::Statement query(db, "SELECT s.shot_id, s.shot_name, s.section, t.take_type, t.file_path FROM takes t "
                                "INNER JOIN shots s ON t.shot_id = s.shot_id WHERE t.starred = 1 "
                                "ORDER BY s.order_number, t.take_type");
    return core::store_detail::read_table(query, core::RealValues::AsNumber);
}

} // namespace project::exports
