/*
 * Runs the catalogue and row queries of the schema checks on a connection the caller owns. Rows
 * are copied into Qt values before a function returns, so results outlive the statement that
 * produced them. Names and take types given to the SELECT statements are bound as parameters,
 * while column_names first checks its table against a fixed list.
 */
#include "validation/schema/schema_store.h"

#include "core/base/database.h"
#include "core/store/catalogue.h"

#include <stdexcept>

namespace validation::schema_store
{

namespace
{

std::optional<QString> optional_text(const SQLite::Column& column)
{
    if (column.isNull()) {
        return std::nullopt;
    }
    return core::column_text(column);
}

// The table names interpolated into PRAGMA statements come only from the validator's fixed lists.
void require_project_table(const QString& table)
{
    static const QStringList known = {QStringLiteral("shots"), QStringLiteral("takes"), QStringLiteral("assets"),
                                      QStringLiteral("deleted_shots"), QStringLiteral("meta")};
    if (!known.contains(table)) {
        throw std::invalid_argument("not a project table: " + table.toStdString());
    }
}

} // namespace

bool has_table(SQLite::Database& db, const QString& table)
{
    // The comparison is case-sensitive, unlike SQLite's own name lookup: a table created as Shots
    // is not found as shots. Views do not count.
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?");
    core::bind_text(query, 1, table);
    return query.executeStep();
}

QStringList column_names(SQLite::Database& db, const QString& table)
{
    // An unknown name throws std::invalid_argument, not SQLite::Exception, before the database is
    // touched.
    require_project_table(table);
    QStringList names;
    for (const core::TableColumn& column : core::table_columns(db, table)) {
        names.append(column.name);
    }
    return names;
}

MetaRows meta_rows(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT key, value FROM meta");
    MetaRows rows;
    while (query.executeStep()) {
        rows.emplace_back(optional_text(query.getColumn(0)), optional_text(query.getColumn(1)));
    }
    return rows;
}

std::vector<TakePair> takes_without_partner(SQLite::Database& db, const QString& take_type, const QString& other_type)
{
    // The inner shot_id match keeps NULLs harmless: without it, one NULL shot_id among the partner
    // takes would make NOT IN reject every row. A take whose own shot_id is NULL is always
    // returned, as its inner set is empty. A shot with takes at a.mp4 and b.mp4 and no partner
    // gives two pairs; one partner take removes both.
    SQLite::Statement query(db, "SELECT DISTINCT t1.shot_id, t1.file_path FROM takes t1 "
                                "WHERE t1.take_type = ? AND t1.shot_id NOT IN ("
                                "SELECT t2.shot_id FROM takes t2 WHERE t2.take_type = ? AND t2.shot_id = t1.shot_id)");
    core::bind_text(query, 1, take_type);
    core::bind_text(query, 2, other_type);
    std::vector<TakePair> pairs;
    while (query.executeStep()) {
        pairs.push_back({optional_text(query.getColumn(0)), optional_text(query.getColumn(1))});
    }
    return pairs;
}

} // namespace validation::schema_store
