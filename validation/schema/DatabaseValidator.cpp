/*
 * Checks that a project's database has exactly the expected schema and that its video takes are
 * paired with workflow takes. validate_schema opens one reader and passes it, with one shared
 * result, through the table, meta and shots checks; the shots check in turn starts those for
 * takes, pairing and assets. Each check adds its lines to the result and turns its own exceptions
 * into an error line, so a failure in one does not keep validate_schema from going on to the next.
 * The expected names come from static lists that serve both the comparison and the messages.
 */
#include "validation/schema/DatabaseValidator.h"

#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/catalogue.h"
#include "validation/file_system.h"
#include "validation/schema/schema_store.h"

#include <QDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>

namespace validation
{

namespace
{

// The two take kinds that the consistency check pairs, once in each direction.
const QString FINAL_VIDEO = QStringLiteral("final_video");
const QString VIDEO_WORKFLOW = QStringLiteral("video_workflow");

// The column check shared by shots, takes and assets: presence, missing and unexpected columns,
// one information line per column found. False when the table is absent.
bool check_columns(SQLite::Database& cursor, ValidationResult& result, const QString& table,
                   const QStringList& expected)
{
    // Without the table there are no columns to compare, so one error stands for all of them. The
    // name's first letter is raised for the message: "takes" gives "Takes table not found
    // (required for v1.0)". The name must not be empty, since its first character is accessed.
    if (!schema_store::has_table(cursor, table)) {
        result.passed = false;
        QString title = table;
        title[0] = title[0].toUpper();
        result.errors.append(title + QStringLiteral(" table not found (required for v1.0)"));
        return false;
    }
    const QStringList existing = schema_store::column_names(cursor, table);
    const QString expected_text = expected.join(QStringLiteral(", "));
    // Each missing column adds three error lines, so the error count of a report counts lines and
    // not columns: two missing columns make six.
    for (const QString& column : expected) {
        if (existing.contains(column)) {
            continue;
        }
        result.passed = false;
        result.errors.append(QStringLiteral("Missing required column in %1 table: %2").arg(table, column));
        result.errors.append(QStringLiteral("   Column '%1' is missing from %2 table").arg(column, table));
        result.errors.append(QStringLiteral("   Current schema requires these columns: ") + expected_text);
    }
    // The reverse comparison. Together the two loops demand the same set of names, whatever their
    // order in the table. A renamed column fails both ways, once as missing under its old name and
    // once as unexpected under its new one, which makes six lines.
    for (const QString& column : existing) {
        if (expected.contains(column)) {
            continue;
        }
        result.passed = false;
        result.errors.append(
            QStringLiteral("Unexpected column in %1 table: %2 (project must match current schema exactly)")
                .arg(table, column));
        result.errors.append(QStringLiteral("   Column '%1' should be removed from %2 table").arg(column, table));
        result.errors.append(QStringLiteral("   Current schema expects only: ") + expected_text);
    }
    // Lists what is really there, also when the check has failed, so that the report shows the
    // actual columns next to the errors.
    for (const QString& column : existing) {
        const QString kind = expected.contains(column) ? QStringLiteral("expected") : QStringLiteral("unexpected");
        result.info.append(QStringLiteral("Found %1 column: %2.%3").arg(kind, table, column));
    }
    // True means only that the table exists; wrong columns show in result.passed.
    return true;
}

// Joins the values for an error message: a single "1" gives '1', and two values would give '1' or
// '2'.
QString accepted_values_text(const QStringList& accepted)
{
    QStringList quoted;
    for (const QString& value : accepted) {
        quoted.append(QLatin1Char('\'') + value + QLatin1Char('\''));
    }
    return quoted.join(QStringLiteral(" or "));
}

// One indented line per take under the heading that the caller has added, such as "    - Shot 7:
// media/a.mp4 (orphaned workflow entry)". The three values go in with one arg call, so a percent
// sign in a file path is not taken for a marker.
QStringList pair_lines(const std::vector<schema_store::TakePair>& pairs, const QString& tail)
{
    QStringList lines;
    for (const schema_store::TakePair& pair : pairs) {
        lines.append(QStringLiteral("    - Shot %1: %2 (%3)")
                         .arg(text_or_none(pair.shot_id), text_or_none(pair.file_path), tail));
    }
    return lines;
}

} // namespace

// Takes the path only; whether the file exists is tested by validate_schema, at the time of the
// check.
DatabaseValidator::DatabaseValidator(const QString& db_path) : m_db_path(fs::to_path(db_path)) {}

QString DatabaseValidator::db_path() const
{
    return QDir::toNativeSeparators(fs::path_text(m_db_path));
}

// The order here is the order of the missing-table errors and of the "expects only" text. The list
// is built on first use and lives until the program ends, so the returned reference stays valid.
const QStringList& DatabaseValidator::expected_tables()
{
    static const QStringList tables = {QStringLiteral("shots"), QStringLiteral("takes"), QStringLiteral("assets"),
                                       QStringLiteral("deleted_shots"), QStringLiteral("meta")};
    return tables;
}

// Each key comes with the values it may have. An empty list means that the key must be present but
// may hold any value, as with project_info.
const std::vector<std::pair<QString, QStringList>>& DatabaseValidator::expected_meta_keys()
{
    // New projects store "1" and "1.0"; older version values are not accepted.
    static const std::vector<std::pair<QString, QStringList>> keys = {
        {QStringLiteral("schema_version"), {QStringLiteral("1")}},
        {QStringLiteral("app_version"), {QStringLiteral("1.0")}},
        {QStringLiteral("comfyui_output_path"), {}},
        {QStringLiteral("comfyui_URL"), {}},
        {QStringLiteral("project_info"), {}},
    };
    return keys;
}

// The full set for the shots table: check_columns reports a name that is missing from the table
// and a name that is missing from this list alike. A column added to the schema must therefore be
// added here too, and projects without it then fail.
const QStringList& DatabaseValidator::expected_shots_columns()
{
    static const QStringList columns = {QStringLiteral("shot_id"),
                                        QStringLiteral("order_number"),
                                        QStringLiteral("shot_name"),
                                        QStringLiteral("section"),
                                        QStringLiteral("description"),
                                        QStringLiteral("image_prompt"),
                                        QStringLiteral("colour_scheme_image"),
                                        QStringLiteral("time_of_day"),
                                        QStringLiteral("location"),
                                        QStringLiteral("country"),
                                        QStringLiteral("year"),
                                        QStringLiteral("video_prompt"),
                                        QStringLiteral("created_date")};
    return columns;
}

// Compared in the same two-way manner as the shots columns, so this list must follow each change
// of the takes table.
const QStringList& DatabaseValidator::expected_takes_columns()
{
    static const QStringList columns = {QStringLiteral("take_id"),   QStringLiteral("shot_id"),
                                        QStringLiteral("file_path"), QStringLiteral("created_date"),
                                        QStringLiteral("starred"),   QStringLiteral("take_type")};
    return columns;
}

// The key column of this table is called id_key, unlike shot_id and take_id in the other two
// lists.
const QStringList& DatabaseValidator::expected_assets_columns()
{
    static const QStringList columns = {QStringLiteral("id_key"),     QStringLiteral("asset_name"),
                                        QStringLiteral("asset_type"), QStringLiteral("file_path"),
                                        QStringLiteral("starred"),    QStringLiteral("created_date")};
    return columns;
}

// The result starts as passed, and the checks only ever turn it to failed, so a later check cannot
// cancel an earlier failure.
ValidationResult DatabaseValidator::validate_schema() const
{
    ValidationResult result;
    // Tested before opening, so that a missing file gets its own message with the expected
    // location and not a general database error.
    if (!fs::exists(m_db_path)) {
        result.passed = false;
        result.errors.append(QStringLiteral("Database file not found: ") + db_path());
        result.errors.append(QStringLiteral("   This project is missing the required shots.db file"));
        result.errors.append(QStringLiteral("   \u2192 Expected location: data/shots.db"));
        return result;
    }
    try {
        // One reader serves all three checks and closes at the end of this block. A database that
        // cannot be opened lands in the handler below and fails the validation.
        const auto cursor = core::open_reader(fs::to_text(m_db_path));
        _validate_tables(*cursor, result);
        _validate_meta_table(*cursor, result);
        _validate_shots_table(*cursor, result);
    } catch (const std::exception& e) {
        result.passed = false;
        result.errors.append(QStringLiteral("Error accessing database: ") + core::error_text(e));
    }
    return result;
}

// Goes over the names three times: expected but absent, present but not expected, and then an
// information line for every table found. With meta missing and an extra table notes, that gives
// three error lines for each, and notes is listed again as "Found unexpected table".
void DatabaseValidator::_validate_tables(SQLite::Database& cursor, ValidationResult& result) const
{
    try {
        const QStringList existing = core::table_names(cursor);
        const QStringList& expected = expected_tables();
        // SQLite makes this table itself when a table uses AUTOINCREMENT, so it is neither
        // demanded nor counted as unexpected.
        const QString sequence = QStringLiteral("sqlite_sequence");
        for (const QString& table : expected) {
            if (existing.contains(table)) {
                continue;
            }
            result.passed = false;
            result.errors.append(QStringLiteral("Missing required table: ") + table);
            result.errors.append(QStringLiteral("   Required table '%1' is missing from the database").arg(table));
            result.errors.append(QStringLiteral("   This project does not match the current schema"));
        }
        for (const QString& table : existing) {
            if (expected.contains(table) || table == sequence) {
                continue;
            }
            result.passed = false;
            result.errors.append(
                QStringLiteral("Unexpected table found: %1 (project must match current schema exactly)").arg(table));
            result.errors.append(QStringLiteral("   Table '%1' should be removed to match current schema").arg(table));
            result.errors.append(QStringLiteral("   Current schema expects only: ") +
                                 expected.join(QStringLiteral(", ")));
        }
        for (const QString& table : existing) {
            if (expected.contains(table)) {
                result.info.append(QStringLiteral("Found expected table: ") + table);
            } else if (table == sequence) {
                result.info.append(
                    QStringLiteral("Found system table: sqlite_sequence (automatically created by SQLite)"));
            } else {
                result.info.append(QStringLiteral("Found unexpected table: ") + table);
            }
        }
    } catch (const std::exception& e) {
        result.errors.append(QStringLiteral("Error checking tables: ") + core::error_text(e));
    }
}

// Reads all rows into a map first and then goes through the expected keys, so the messages follow
// the order of that list and not of the rows. Keys outside the list are ignored, unlike additional
// tables and columns, which fail.
void DatabaseValidator::_validate_meta_table(SQLite::Database& cursor, ValidationResult& result) const
{
    try {
        if (!schema_store::has_table(cursor, QStringLiteral("meta"))) {
            result.passed = false;
            result.errors.append(QStringLiteral("Meta table not found (required for v1.0)"));
            return;
        }
        // A later row with an equal key replaces an earlier one.
        std::map<QString, std::optional<QString>> meta_data;
        for (const auto& [key, value] : schema_store::meta_rows(cursor)) {
            // A row whose key is null can match no expected key and is left out.
            if (key) {
                meta_data[*key] = value;
            }
        }
        for (const auto& [key, accepted] : expected_meta_keys()) {
            const auto found = meta_data.find(key);
            // Absent and null are different cases: a key without a row fails here, while a row
            // with a null value goes on to the value test.
            if (found == meta_data.end()) {
                result.passed = false;
                result.errors.append(QStringLiteral("Missing required meta key: ") + key);
                continue;
            }
            const std::optional<QString>& value = found->second;
            result.info.append(QStringLiteral("Found meta key: %1 = %2").arg(key, text_or_none(value)));
            // A null value fails only where a list of values is given. Values are compared as
            // text, so a schema_version of "1.0" is refused although "1" is accepted: "Invalid
            // schema_version: '1.0' (expected '1')".
            if (!accepted.isEmpty() && !(value && accepted.contains(*value))) {
                result.passed = false;
                result.errors.append(QStringLiteral("Invalid %1: '%2' (expected %3)")
                                         .arg(key, text_or_none(value), accepted_values_text(accepted)));
            }
        }
    } catch (const std::exception& e) {
        result.errors.append(QStringLiteral("Error checking meta table: ") + core::error_text(e));
    }
}

// Also the starting point for the takes, pairing and assets checks. They run whenever the shots
// table exists, even if its columns are wrong, and are skipped when it is absent.
void DatabaseValidator::_validate_shots_table(SQLite::Database& cursor, ValidationResult& result) const
{
    try {
        if (!check_columns(cursor, result, QStringLiteral("shots"), expected_shots_columns())) {
            return;
        }
        // The order sets the order of the findings in the report. Each of the three catches its
        // own exceptions, so the next one still runs.
        _validate_takes_table(cursor, result);
        _validate_video_workflow_consistency(cursor, result);
        _validate_assets_table(cursor, result);
    } catch (const std::exception& e) {
        result.errors.append(QStringLiteral("Error checking shots table: ") + core::error_text(e));
    }
}

// The answer of check_columns is not needed, because a missing table is already recorded in the
// result and nothing here depends on it.
void DatabaseValidator::_validate_takes_table(SQLite::Database& cursor, ValidationResult& result) const
{
    try {
        check_columns(cursor, result, QStringLiteral("takes"), expected_takes_columns());
    } catch (const std::exception& e) {
        result.errors.append(QStringLiteral("Error checking takes table: ") + core::error_text(e));
    }
}

void DatabaseValidator::_validate_assets_table(SQLite::Database& cursor, ValidationResult& result) const
{
    try {
        check_columns(cursor, result, QStringLiteral("assets"), expected_assets_columns());
    } catch (const std::exception& e) {
        result.errors.append(QStringLiteral("Error checking assets table: ") + core::error_text(e));
    }
}

// The two directions weigh differently: a final video without a workflow entry fails the project,
// while a workflow entry without a final video is only a warning.
void DatabaseValidator::_validate_video_workflow_consistency(SQLite::Database& cursor, ValidationResult& result) const
{
    try {
        const auto videos = schema_store::takes_without_partner(cursor, FINAL_VIDEO, VIDEO_WORKFLOW);
        // The heading gives the full number of takes found, also where append_capped shortens the
        // list below it.
        const int n = int(videos.size());
        if (n > 0) {
            result.passed = false;
            result.errors.append(
                QStringLiteral("Found %1 final_video(s) without matching video_workflow entries in the takes table")
                    .arg(n));
            append_capped(result.errors,
                          pair_lines(videos, QStringLiteral("missing video_workflow entry in takes table")),
                          QStringLiteral("    ... and %1 more videos without workflow entries in takes table"));
        }
        // The same query with the two kinds swapped, which finds the workflow entries left without
        // a video.
        const auto workflows = schema_store::takes_without_partner(cursor, VIDEO_WORKFLOW, FINAL_VIDEO);
        const int m = int(workflows.size());
        if (m > 0) {
            result.warnings.append(
                QStringLiteral("Found %1 video_workflow(s) without matching final_video entries").arg(m));
            append_capped(result.warnings, pair_lines(workflows, QStringLiteral("orphaned workflow entry")),
                          QStringLiteral("    ... and %1 more orphaned workflow entries"));
        }
        // Exactly one information line is added for the four combinations. The first branch has
        // dealt with both being zero, so m == 0 in the next one implies n > 0: with n = 2 and m =
        // 0 it reads "Found 2 videos missing workflow entries". The line comes in addition to the
        // errors and warnings above.
        if (n == 0 && m == 0) {
            result.info.append(QStringLiteral("\u2705 All final_video entries have matching video_workflow entries"));
        } else if (m == 0) {
            result.info.append(MARK_INFO + QStringLiteral("Found %1 videos missing workflow entries").arg(n));
        } else if (n == 0) {
            result.info.append(MARK_INFO + QStringLiteral("Found %1 orphaned workflow entries").arg(m));
        } else {
            result.info.append(
                MARK_INFO +
                QStringLiteral("Found %1 videos missing workflows and %2 orphaned workflows").arg(n).arg(m));
        }
    } catch (const std::exception& e) {
        result.errors.append(QStringLiteral("Error checking video workflow consistency: ") + core::error_text(e));
    }
}

} // namespace validation
