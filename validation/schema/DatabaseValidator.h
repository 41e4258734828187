#pragma once

#include "validation/schema/schema_store.h"
#include "validation/validation_result.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <utility>
#include <vector>

namespace SQLite
{
class Database;
}

namespace validation
{

// The structure the current schema (version 1.0) expects, in the order the messages list it.
struct ExpectedStructure
{
    QStringList tables;
    QStringList meta_keys;
    QStringList shots_columns;
    QStringList takes_columns;
    QStringList assets_columns;
};

// What a database holds, read for the printed analysis; fields that could not be read keep their
// defaults.
struct DatabaseInfo
{
    bool database_exists = false;
    QStringList tables;
    schema_store::MetaRows meta_data;
    QStringList shots_columns;
    QStringList takes_columns;
    QStringList assets_columns;
    ExpectedStructure expected_structure;
};

// Tells whether a project's data/shots.db has exactly the tables, columns and meta keys of the
// current schema and whether every final video take has a workflow image take in its shot.
// Plain value object with fixed expectations; every call opens its own read-only connection on the
// calling thread, so it may run on any thread. It never writes, prints or logs while validating.
class DatabaseValidator final
{
public:
    explicit DatabaseValidator(const QString& db_path);

    // The path in the platform's form.
    QString db_path() const;

    static const QStringList& expected_tables();
    // Each required key with its accepted values; an empty list accepts any value.
    static const std::vector<std::pair<QString, QStringList>>& expected_meta_keys();
    static const QStringList& expected_shots_columns();
    static const QStringList& expected_takes_columns();
    static const QStringList& expected_assets_columns();

    // A fresh record of this call. Database problems of any kind become entries; only a failure
    // of the existence test itself (not mere absence) throws std::filesystem::filesystem_error.
    ValidationResult validate_schema() const;

    // Never reports a failure: what could not be read keeps its default.
    DatabaseInfo get_database_info() const;

    // The analysis report on the console; returns the validation it printed.
    ValidationResult print_database_analysis() const;

private:
    void _validate_tables(SQLite::Database& cursor, ValidationResult& result) const;
    void _validate_meta_table(SQLite::Database& cursor, ValidationResult& result) const;
    void _validate_shots_table(SQLite::Database& cursor, ValidationResult& result) const;
    void _validate_takes_table(SQLite::Database& cursor, ValidationResult& result) const;
    void _validate_video_workflow_consistency(SQLite::Database& cursor, ValidationResult& result) const;
    void _validate_assets_table(SQLite::Database& cursor, ValidationResult& result) const;

    std::filesystem::path m_db_path;
};

// Prints the analysis of the database at `db_path`. True only when its schema validation passed
// without any error entry (the exit status of zepra-check-database). Never throws: a failure is
// printed as "Error during database validation: <error>" and answers false.
bool validate_database_schema_cli(const QString& db_path);

} // namespace validation
