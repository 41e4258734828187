// The printed analysis of a project database, for diagnosis at a console.

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/catalogue.h"
#include "validation/console_analysis.h"
#include "validation/file_system.h"
#include "validation/schema/DatabaseValidator.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace validation
{

namespace
{

QString joined(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace

// The expected lists are filled before anything can fail, so a missing or unreadable database
// still yields them. The reads then run in order inside one try, and the first one to throw leaves
// its own field and all later ones empty.
DatabaseInfo DatabaseValidator::get_database_info() const
{
    DatabaseInfo info;
    info.expected_structure.tables = expected_tables();
    for (const auto& key : expected_meta_keys()) {
        info.expected_structure.meta_keys.append(key.first);
    }
    info.expected_structure.shots_columns = expected_shots_columns();
    info.expected_structure.takes_columns = expected_takes_columns();
    info.expected_structure.assets_columns = expected_assets_columns();
    try {
        // Being inside the try, an existence test that itself fails is swallowed here, and the
        // database counts as absent.
        if (!fs::exists(m_db_path)) {
            return info;
        }
        // Set before the open, so a file that is there but cannot be opened still reports as
        // existing, with empty lists.
        info.database_exists = true;
        const core::Connection db = core::open_reader(fs::to_text(m_db_path));
        info.tables = core::table_names(*db);
        // A database without a meta table throws here, which leaves the three column lists empty
        // although the table names were already read. A missing shots, takes or assets table only
        // gives an empty list, so the reads after it go on.
        info.meta_data = schema_store::meta_rows(*db);
        info.shots_columns = schema_store::column_names(*db, QStringLiteral("shots"));
        info.takes_columns = schema_store::column_names(*db, QStringLiteral("takes"));
        info.assets_columns = schema_store::column_names(*db, QStringLiteral("assets"));
    } catch (const std::exception&) {
        // What could be read stays; the rest keeps its defaults.
    }
    return info;
}

ValidationResult DatabaseValidator::print_database_analysis() const
{
    console_analysis::print_title(QStringLiteral("DATABASE SCHEMA ANALYSIS"));
    // The validation comes first because it may throw when the existence test fails, and
    // get_database_info would hide that failure. Each call opens its own connection, so a write
    // between them can make the two disagree.
    const ValidationResult result = validate_schema();
    const DatabaseInfo info = get_database_info();
    core::console(QStringLiteral("Database: ") + db_path());
    core::console(info.database_exists ? QStringLiteral("Exists: \u2705 Yes") : QStringLiteral("Exists: \u274C No"));
    if (info.database_exists) {
        core::console(QStringLiteral("Overall Status: ") + status_word(result.passed));
        core::console(QStringLiteral("Tables Found: ") + joined(info.tables));
        if (!info.meta_data.empty()) {
            core::console(QString());
            core::console(QStringLiteral("Meta Data:"));
            for (const auto& [key, value] : info.meta_data) {
                // Both values go in through one arg call: a key that itself contains %2 is printed
                // as it is, whereas chained calls would substitute into it.
                core::console(QStringLiteral("  %1: %2").arg(text_or_none(key), text_or_none(value)));
            }
        }
        core::console(QString());
        core::console(QStringLiteral("Shots Table Columns: ") + joined(info.shots_columns));
        core::console(QStringLiteral("Takes Table Columns: ") + joined(info.takes_columns));
        core::console(QStringLiteral("Assets Table Columns: ") + joined(info.assets_columns));
    }
    // Printed for an absent database too, since the validation entries are then the only findings
    // to show.
    console_analysis::print_sections(result, QStringLiteral("SCHEMA ERRORS:"), QStringLiteral("SCHEMA WARNINGS:"),
                                     QStringLiteral("SCHEMA INFO:"));
    core::console(QString());
    core::console(QStringLiteral("Expected v1.0 Schema:"));
    core::console(QStringLiteral("  Required tables: ") + joined(info.expected_structure.tables));
    core::console(QStringLiteral("  Required meta keys: ") + joined(info.expected_structure.meta_keys));
    core::console(QStringLiteral("  Required shots columns: ") + joined(info.expected_structure.shots_columns));
    console_analysis::print_rule();
    return result;
}

bool validate_database_schema_cli(const QString& db_path)
{
    return console_analysis::run_check(QStringLiteral("Error during database validation: "), [&db_path] {
        const ValidationResult result = DatabaseValidator(db_path).print_database_analysis();
        // Warnings do not affect the answer; one error entry turns it false even if passed is
        // still set.
        return result.passed && result.errors.isEmpty();
    });
}

} // namespace validation
