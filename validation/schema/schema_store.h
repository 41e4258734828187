#pragma once

#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <utility>
#include <vector>

// The read-only introspection statements of the schema validator, each on a connection the
// caller holds open. Every function throws SQLite::Exception when its statement fails.
namespace validation::schema_store
{

// True when the catalogue lists a table of exactly this name (one of the project tables).
bool has_table(SQLite::Database& db, const QString& table);

// Column names of a project table in column order (none for a missing table).
QStringList column_names(SQLite::Database& db, const QString& table);

// The `meta` rows, key and value as stored (no value for NULL), in the order returned.
using MetaRows = std::vector<std::pair<std::optional<QString>, std::optional<QString>>>;
MetaRows meta_rows(SQLite::Database& db);

// Distinct (shot_id, file_path) pairs of takes of `take_type` in shots that have no take of
// `other_type`; values as text, no value for NULL.
struct TakePair
{
    std::optional<QString> shot_id;
    std::optional<QString> file_path;
};
std::vector<TakePair> takes_without_partner(SQLite::Database& db, const QString& take_type, const QString& other_type);

} // namespace validation::schema_store
