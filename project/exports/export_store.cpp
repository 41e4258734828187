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

std::string quoted_identifier(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QString(QLatin1Char('"') + escaped + QLatin1Char('"')).toStdString();
}

} // namespace

std::unique_ptr<SQLite::Database> open_reader(const QString& db_path)
{
    QString error;
    auto db = core::open_database(db_path, core::DbOpen::ReadOnly, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

QStringList read_table_names(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type='table'");
    QStringList names;
    while (query.executeStep()) {
        names << core::text_from_utf8(query.getColumn(0).getText());
    }
    return names;
}

std::vector<TableColumn> read_table_columns(SQLite::Database& db, const QString& table)
{
    SQLite::Statement query(db, "PRAGMA table_info(" + quoted_identifier(table) + ")");
    std::vector<TableColumn> columns;
    while (query.executeStep()) {
        TableColumn column;
        column.cid = query.getColumn(0).getInt64();
        column.name = core::text_from_utf8(query.getColumn(1).getText());
        column.type = QString::fromUtf8(query.getColumn(2).getText());
        column.notnull = query.getColumn(3).getInt64();
        if (!query.getColumn(4).isNull()) {
            column.dflt_value = QString::fromUtf8(query.getColumn(4).getText());
        }
        column.pk = query.getColumn(5).getInt64();
        columns.push_back(std::move(column));
    }
    return columns;
}

const std::array<ExportTable, 5>& export_tables()
{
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

std::vector<std::pair<QString, std::optional<QString>>> read_take_files(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT take_id, file_path FROM takes");
    std::vector<std::pair<QString, std::optional<QString>>> rows;
    while (query.executeStep()) {
        std::optional<QString> file_path;
        if (!query.getColumn(1).isNull()) {
            file_path = core::text_from_utf8(query.getColumn(1).getText());
        }
        rows.emplace_back(core::text_from_utf8(query.getColumn(0).getText()), std::move(file_path));
    }
    return rows;
}

core::DataTable read_starred_takes(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT s.shot_id, s.shot_name, s.section, t.take_type, t.file_path FROM takes t "
                                "INNER JOIN shots s ON t.shot_id = s.shot_id WHERE t.starred = 1 "
                                "ORDER BY s.order_number, t.take_type");
    return core::store_detail::read_table(query, core::RealValues::AsNumber);
}

} // namespace project::exports
