/*
 * Runs the SQL behind the shots table: lookups, ordered lists, inserts, renumbering, field
 * updates, deletions and whole-table loads. Typed reads select SHOT_COLUMNS and hand the row to
 * shot_of, which reads by position; untyped reads go through row_record for one row or read_table
 * for many. Functions that take a connection let exceptions pass and start no transaction, so a
 * change made of several statements is only as atomic as the caller's transaction makes it.
 * Functions that take a path go through with_reader, which opens a connection for one call and
 * turns an exception into no value.
 */
#include "core/store/shot_store.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/utf8_text.h"
#include "core/store/store_rows.h"

#include <stdexcept>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{
namespace store_detail
{

// Follows the storage class of this one value, not the declared type of the column, so the same
// column can give a qlonglong in one row and a QString in another. NULL matches none of the tests
// and falls through to the invalid QVariant at the end.
QVariant record_value(const SQLite::Column& column)
{
    if (column.isInteger()) {
        return QVariant::fromValue<qlonglong>(column.getInt64());
    }
    if (column.isFloat()) {
        return column.getDouble();
    }
    if (column.isText()) {
        return text_from_utf8(QByteArrayView(column.getText(), column.getBytes()));
    }
    if (column.isBlob()) {
        // The QByteArray copies the bytes, because SQLite's pointer is valid only until the
        // statement steps on, is reset or is finalized.
        return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    }
    return QVariant();
}

// The statement must stand on a row, that is, executeStep() has just returned true.
Record row_record(SQLite::Statement& statement)
{
    Record record;
    const int count = statement.getColumnCount();
    for (int i = 0; i < count; ++i) {
        record.append(QString::fromUtf8(statement.getColumnName(i)), record_value(statement.getColumn(i)));
    }
    return record;
}

// The integer affinity of order_number converts a text such as "12" to the integer 12 but keeps
// "12a" as text. Such a text, a real and NULL all give no value here, instead of the 0 that a
// plain getInt64() would make of "12a".
std::optional<qint64> integer_or_none(const SQLite::Column& column)
{
    if (!column.isInteger()) {
        return std::nullopt;
    }
    return column.getInt64();
}

namespace
{

// Text as column_text gives it: up to the first NUL byte.
QString stored_text(const SQLite::Column& column)
{
    const char* text = column.getText();
    // The byte count bounds the search for the NUL: the five bytes "ab", NUL, "cd" give "ab", and
    // a text without a NUL is taken whole.
    return QString::fromUtf8(text, qsizetype(qstrnlen(text, uint(column.getBytes()))));
}

} // namespace

// Steps the statement to its end, so parameters must be bound before and the statement must not
// have been stepped yet. Column names are read before the first step, so a query without rows
// still gives a table with its headings.
DataTable read_table(SQLite::Statement& statement, RealValues reals)
{
    DataTable table;
    const int count = statement.getColumnCount();
    for (int c = 0; c < count; ++c) {
        table.columns << QString::fromUtf8(statement.getColumnName(c));
    }
    // One column object per column, made once: each reads the current row of the statement.
    std::vector<SQLite::Column> columns;
    while (statement.executeStep()) {
        // SQLiteCpp throws from getColumn() while no row is current, so the column objects can
        // only be made after the first successful step.
        if (columns.empty()) {
            columns.reserve(size_t(count));
            for (int c = 0; c < count; ++c) {
                columns.push_back(statement.getColumn(c));
            }
        }
        QVariantList row;
        row.reserve(count);
        for (const SQLite::Column& column : columns) {
            // The type is read before any text is fetched: SQLite leaves the reported type
            // undefined once a value has been converted, as a real is by getText().
            const int type = column.getType();
            if (type == SQLite::Null) {
                row.append(QVariant());
            } else if (type == SQLite::INTEGER) {
                row.append(QVariant::fromValue<qint64>(column.getInt64()));
            } else if (type == SQLite::FLOAT) {
                row.append(reals == RealValues::AsText ? QVariant(stored_text(column)) : QVariant(column.getDouble()));
            } else {
                // Blobs land here along with texts and are decoded as UTF-8 up to their first NUL,
                // unlike in record_value, which keeps their bytes.
                row.append(QVariant(stored_text(column)));
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace store_detail

namespace
{

using store_detail::integer_or_none;

// shot_of reads these columns by position: 0 to 2 are the id, order number and name, 3 to 11 the
// nine text fields, 12 the creation date. A change of order here must be made there too.
constexpr const char* SHOT_COLUMNS = "shot_id, order_number, shot_name, section, description, image_prompt, "
                                     "colour_scheme_image, time_of_day, location, country, year, video_prompt, "
                                     "created_date";

Shot shot_of(SQLite::Statement& query)
{
    Shot shot;
    shot.shot_id = query.getColumn(0).getInt64();
    shot.order_number = integer_or_none(query.getColumn(1));
    shot.shot_name = column_text(query.getColumn(2));
    ShotFields& f = shot.fields;
    // Same order as columns 3 to 11 of SHOT_COLUMNS; swapping two entries would silently exchange
    // two fields, since all of them are texts.
    QString* texts[] = {&f.section,  &f.description, &f.image_prompt, &f.colour_scheme_image, &f.time_of_day,
                        &f.location, &f.country,     &f.year,         &f.video_prompt};
    int index = 3;
    for (QString* text : texts) {
        *text = column_text(query.getColumn(index++));
    }
    // After the nine fields the index stands at 12, the position of created_date.
    shot.created_date = column_text(query.getColumn(index));
    return shot;
}

// The clause is pasted into the SQL as it is, so callers pass fixed text and bind their values to
// its placeholders.
std::string shot_select(const char* where)
{
    return std::string("SELECT ") + SHOT_COLUMNS + " FROM shots " + where;
}

// Only a null QString becomes NULL; an empty but non-null one is bound as text, which keeps "not
// given" apart from "given as empty".
void bind_nullable_text(SQLite::Statement& statement, int index, const QString& value)
{
    if (value.isNull()) {
        statement.bind(index);
    } else {
        bind_text(statement, index, value);
    }
}

// qint64 is long long, while int64_t is plain long on some platforms; the cast selects SQLiteCpp's
// 64-bit overload without ambiguity.
void bind_id(SQLite::Statement& statement, int index, qint64 id)
{
    statement.bind(index, static_cast<int64_t>(id));
}

// Runs `read` on a read-only connection of its own; no value (with `error`) on any failure.
template <typename T, typename Read>
std::optional<T> with_reader(const QString& db_path, QString* error, const Read& read)
{
    try {
        // The opened connection is a temporary that lives until `read` has returned, so `read`
        // must hand back plain values and nothing that still refers to the connection. When it
        // returns an optional itself, an empty one passes through with `error` untouched.
        return read(*open_reader(db_path));
    } catch (const std::exception& e) {
        if (error) {
            *error = error_text(e);
        }
        return std::nullopt;
    }
}

} // namespace

std::optional<Shot> find_shot(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement query(db, shot_select("WHERE shot_id = ?"));
    bind_id(query, 1, shot_id);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return shot_of(query);
}

std::vector<Shot> find_shots_named(SQLite::Database& db, const QString& shot_name)
{
    SQLite::Statement query(db, shot_select("WHERE shot_name = ? ORDER BY shot_id"));
    bind_text(query, 1, shot_name);
    std::vector<Shot> shots;
    while (query.executeStep()) {
        shots.push_back(shot_of(query));
    }
    return shots;
}

ShotLookup resolve_shot_name(SQLite::Database& db, const QString& shot_name)
{
    ShotLookup lookup;
    const std::vector<Shot> shots = find_shots_named(db, shot_name);
    if (shots.empty()) {
        // The status stays at its initial NotFound.
        lookup.error = QStringLiteral("No shot named %1").arg(shot_name);
    } else if (shots.size() > 1) {
        lookup.status = ShotLookup::Status::Ambiguous;
        lookup.error = QStringLiteral("Several shots are named %1").arg(shot_name);
    } else {
        lookup.status = ShotLookup::Status::Found;
        lookup.shot = shots.front();
    }
    return lookup;
}

ShotLookup resolve_shot_name_or_id(SQLite::Database& db, const QString& text,
                                   std::optional<qint64> (*as_id)(const QString&))
{
    ShotLookup lookup = resolve_shot_name(db, text);
    // A name wins over an id: the text "12" finds the shot named "12" even when another shot has
    // the id 12. An ambiguous name also ends here, so the id is never used to choose among shots
    // of the same name.
    if (lookup.status != ShotLookup::Status::NotFound) {
        return lookup;
    }
    // A null `as_id` turns the fallback off. When the text is no id, or no shot has that id, the
    // lookup keeps the NotFound status and the message about the name.
    if (const std::optional<qint64> id = as_id ? as_id(text) : std::nullopt) {
        if (std::optional<Shot> shot = find_shot(db, *id)) {
            lookup.status = ShotLookup::Status::Found;
            lookup.shot = std::move(*shot);
            lookup.by_id = true;
            // The failed name search left its message here, which would contradict the Found
            // status.
            lookup.error.clear();
        }
    }
    return lookup;
}

std::optional<Record> shot_record(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement query(db, "SELECT * FROM shots WHERE shot_id = ?");
    bind_id(query, 1, shot_id);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return store_detail::row_record(query);
}

qint64 count_shots(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT COUNT(*) FROM shots");
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

QStringList shot_names_in_order(SQLite::Database& db)
{
    // SQLite sorts NULL order numbers first, then numbers, then texts that could not be converted.
    // Shots with equal order numbers come in no defined order.
    SQLite::Statement query(db, "SELECT shot_name FROM shots ORDER BY order_number");
    QStringList names;
    while (query.executeStep()) {
        names.append(column_text(query.getColumn(0)));
    }
    return names;
}

std::vector<qint64> shot_ids_in_order(SQLite::Database& db, const std::optional<QString>& section)
{
    // The built-in LOWER folds ASCII letters only, so "É" and "é" stay different. A NULL section
    // never equals the parameter, so such shots appear only when no section is given. An optional
    // that holds an empty string still filters.
    SQLite::Statement query(db, section
                                    ? "SELECT shot_id FROM shots WHERE LOWER(section) = LOWER(?) ORDER BY order_number"
                                    : "SELECT shot_id FROM shots ORDER BY order_number");
    if (section) {
        bind_text(query, 1, *section);
    }
    std::vector<qint64> ids;
    while (query.executeStep()) {
        ids.push_back(query.getColumn(0).getInt64());
    }
    return ids;
}

QStringList distinct_sections(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT DISTINCT section FROM shots WHERE section IS NOT NULL AND section != ''");
    QStringList sections;
    while (query.executeStep()) {
        sections << column_text(query.getColumn(0));
    }
    return sections;
}

std::optional<qint64> max_order_number_below(SQLite::Database& db, qint64 bound)
{
    // With order numbers 1, 2 and 5 and a bound of 5 the answer is 2. NULL fails the comparison
    // and a text sorts above every number, so neither can become the maximum.
    SQLite::Statement query(db, "SELECT MAX(order_number) FROM shots WHERE order_number < ?");
    bind_id(query, 1, bound);
    // An aggregate without GROUP BY gives one row even when nothing matches, and MAX is then NULL;
    // the NULL test is what detects "no such shot".
    if (!query.executeStep() || query.getColumn(0).isNull()) {
        return std::nullopt;
    }
    return query.getColumn(0).getInt64();
}

qint64 insert_shot(SQLite::Database& db, const NewShot& shot)
{
    return ShotInsert(db).run(shot);
}

ShotInsert::ShotInsert(SQLite::Database& db) : m_db(db) {}

// Defined here because the header only forward-declares SQLite::Statement, and destroying the
// unique_ptr members needs the complete type.
ShotInsert::~ShotInsert() = default;

qint64 ShotInsert::run(const NewShot& shot)
{
    const bool with_date = !shot.created_date.isNull();
    // A reference to the member itself, so that the statement prepared below stays for later rows.
    // There are two forms because the column's default applies only when created_date is left out
    // of the column list; binding NULL to it would store NULL.
    std::unique_ptr<SQLite::Statement>& prepared = with_date ? m_with_date : m_without_date;
    if (!prepared) {
        prepared = std::make_unique<SQLite::Statement>(
            m_db, with_date ? "INSERT INTO shots (order_number, shot_name, section, description, "
                              "image_prompt, colour_scheme_image, time_of_day, location, country, "
                              "year, video_prompt, created_date) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                            : "INSERT INTO shots (order_number, shot_name, section, description, "
                              "image_prompt, colour_scheme_image, time_of_day, location, country, "
                              "year, video_prompt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    SQLite::Statement& insert = *prepared;
    // Every parameter is bound again below. The reset makes the statement runnable after an earlier
    // run; its answer repeats a failure of that run, which was thrown then.
    insert.tryReset();
    // Text is tested first so that it reaches the database unconverted: toLongLong() would turn
    // "12a" into 0, whereas the column keeps it as text. A null QString inside the variant is also
    // caught here and stored as NULL.
    if (shot.order_number.typeId() == QMetaType::QString) {
        bind_nullable_text(insert, 1, shot.order_number.toString());
    } else if (shot.order_number.isNull() || !shot.order_number.isValid()) {
        insert.bind(1);
    } else {
        bind_id(insert, 1, shot.order_number.toLongLong());
    }
    bind_nullable_text(insert, 2, shot.shot_name);
    const ShotFields& f = shot.fields;
    // Same order as parameters 3 to 11 of both INSERT forms.
    const QString* texts[] = {&f.section,  &f.description, &f.image_prompt, &f.colour_scheme_image, &f.time_of_day,
                              &f.location, &f.country,     &f.year,         &f.video_prompt};
    int index = 3;
    for (const QString* text : texts) {
        bind_nullable_text(insert, index++, *text);
    }
    if (with_date) {
        // The index is now 12, the last parameter, which only the form with the date has.
        bind_text(insert, index, shot.created_date);
    }
    insert.exec();
    // The row id belongs to the connection and changes with its next insert, so it is taken right
    // after exec().
    return m_db.getLastInsertRowid();
}

// With order numbers 1, 2, 3 and reference 2, After gives 1, 2, 4 and frees 3, while AtOrAfter
// gives 1, 3, 4 and frees 2.
void make_room_in_order(SQLite::Database& db, qint64 reference, OrderShift shift)
{
    SQLite::Statement update(db, shift == OrderShift::After
                                     ? "UPDATE shots SET order_number = order_number + 1 WHERE order_number > ?"
                                     : "UPDATE shots SET order_number = order_number + 1 WHERE order_number >= ?");
    bind_id(update, 1, reference);
    update.exec();
}

// `current` must be the order number the shot has in the database, since it bounds the range that
// shifts. Moving 2 to 4 among 1 to 5 turns 3 and 4 into 2 and 3; moving 4 to 2 turns 2 and 3 into
// 3 and 4. Equal numbers shift nothing.
void move_shot_in_order(SQLite::Database& db, qint64 shot_id, qint64 current, qint64 target)
{
    if (target > current) {
        SQLite::Statement shift(db, "UPDATE shots SET order_number = order_number - 1 "
                                    "WHERE order_number > ? AND order_number <= ?");
        bind_id(shift, 1, current);
        bind_id(shift, 2, target);
        shift.exec();
    } else if (target < current) {
        SQLite::Statement shift(db, "UPDATE shots SET order_number = order_number + 1 "
                                    "WHERE order_number >= ? AND order_number < ?");
        bind_id(shift, 1, target);
        bind_id(shift, 2, current);
        shift.exec();
    }
    // The shot is placed last and by its id. Placed first, in the move from 2 to 4 it would
    // already stand at 4, fall into the shifted range and end at 3.
    SQLite::Statement place(db, "UPDATE shots SET order_number = ? WHERE shot_id = ?");
    bind_id(place, 1, target);
    bind_id(place, 2, shot_id);
    place.exec();
}

void rename_shot(SQLite::Database& db, qint64 shot_id, const QString& shot_name)
{
    SQLite::Statement update(db, "UPDATE shots SET shot_name = ? WHERE shot_id = ?");
    bind_text(update, 1, shot_name);
    bind_id(update, 2, shot_id);
    update.exec();
}

int update_shot_fields(SQLite::Database& db, qint64 shot_id, const ShotFields& fields, FieldWrite mode)
{
    const std::pair<const char*, const QString*> columns[] = {
        {"description", &fields.description},
        {"image_prompt", &fields.image_prompt},
        {"colour_scheme_image", &fields.colour_scheme_image},
        {"video_prompt", &fields.video_prompt},
        {"section", &fields.section},
        {"time_of_day", &fields.time_of_day},
        {"location", &fields.location},
        {"country", &fields.country},
        {"year", &fields.year},
    };
    QStringList assignments;
    QStringList values;
    // Both lists grow together, so the n-th value belongs to the n-th placeholder. NonEmptyOnly
    // with just a section and a year gives "section = ?, year = ?", with the values bound at 1 and
    // 2 and the shot id at 3.
    for (const auto& [column, value] : columns) {
        if (mode == FieldWrite::All || !value->isEmpty()) {
            assignments << QLatin1String(column) + QStringLiteral(" = ?");
            values << *value;
        }
    }
    // Without assignments the statement would have an empty SET list, which is no valid SQL.
    // FieldWrite::All cannot get here, as it takes every column.
    if (assignments.isEmpty()) {
        return 0;
    }
    // The column names come from the fixed list above; only the values are bound.
    const QString sql = QStringLiteral("UPDATE shots SET ") + assignments.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE shot_id = ?");
    SQLite::Statement update(db, sql.toStdString());
    int index = 1;
    for (const QString& value : values) {
        // Empty inputs are stored as empty text, never NULL.
        update.bind(index++, value.toStdString());
    }
    bind_id(update, index, shot_id);
    return update.exec();
}

// Takes go first, so that no takes row refers to a missing shot between the two statements.
void delete_shot_rows(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement takes(db, "DELETE FROM takes WHERE shot_id = ?");
    bind_id(takes, 1, shot_id);
    takes.exec();
    SQLite::Statement shot(db, "DELETE FROM shots WHERE shot_id = ?");
    bind_id(shot, 1, shot_id);
    shot.exec();
}

void record_deleted_shot(SQLite::Database& db, qint64 old_shot_id, const QString& shot_name,
                         const QString& created_date)
{
    SQLite::Statement insert(db,
                             created_date.isNull()
                                 ? "INSERT INTO deleted_shots (old_shot_id, shot_name) VALUES (?, ?)"
                                 : "INSERT INTO deleted_shots (old_shot_id, shot_name, created_date) VALUES (?, ?, ?)");
    bind_id(insert, 1, old_shot_id);
    bind_text(insert, 2, shot_name);
    // SQLiteCpp throws when a parameter index does not exist, so the third value is bound only
    // under the same condition that chose the longer SQL.
    if (!created_date.isNull()) {
        bind_text(insert, 3, created_date);
    }
    insert.exec();
}

DataTable load_shots_table(SQLite::Database& db, const std::optional<QString>& section, RealValues reals)
{
    SQLite::Statement query(db, section ? "SELECT * FROM shots WHERE LOWER(section) = LOWER(?) ORDER BY order_number"
                                        : "SELECT * FROM shots ORDER BY order_number");
    if (section) {
        bind_text(query, 1, *section);
    }
    return store_detail::read_table(query, reals);
}

DataTable load_shot_list_table(SQLite::Database& db)
{
    // These names and their order equal shots_csv_columns(), the headings that the CSV import
    // requires.
    SQLite::Statement query(db, "SELECT order_number, shot_name, section, description, image_prompt, "
                                "colour_scheme_image, time_of_day, location, country, year, video_prompt FROM shots "
                                "ORDER BY order_number");
    return store_detail::read_table(query, RealValues::AsText);
}

QString project_table_name(ProjectTable table)
{
    switch (table) {
    case ProjectTable::Shots:
        return QStringLiteral("shots");
    case ProjectTable::Takes:
        return QStringLiteral("takes");
    case ProjectTable::Assets:
        return QStringLiteral("assets");
    case ProjectTable::Meta:
        return QStringLiteral("meta");
    // Leaves the switch for the final return, which gives the function a result on every path,
    // while naming each enumerator lets the compiler warn about a new one that is not handled.
    case ProjectTable::DeletedShots:
        break;
    }
    return QStringLiteral("deleted_shots");
}

DataTable load_project_table(SQLite::Database& db, ProjectTable table)
{
    // The table name is one of the fixed names above, never outside text.
    const QString sql = QStringLiteral("SELECT * FROM ") + project_table_name(table);
    // There is no ORDER BY, so callers cannot rely on an order of the rows.
    SQLite::Statement query(db, sql.toStdString());
    return store_detail::read_table(query, RealValues::AsText);
}

std::optional<Shot> read_shot(const QString& db_path, qint64 shot_id, QString* error)
{
    // A shot that does not exist and a failed read both give no value; only the failure writes to
    // `error`.
    return with_reader<Shot>(db_path, error, [shot_id](SQLite::Database& db) { return find_shot(db, shot_id); });
}

std::optional<qint64> read_shot_count(const QString& db_path, QString* error)
{
    return with_reader<qint64>(db_path, error, [](SQLite::Database& db) { return count_shots(db); });
}

std::optional<QStringList> read_sections(const QString& db_path, QString* error)
{
    return with_reader<QStringList>(db_path, error, [](SQLite::Database& db) { return distinct_sections(db); });
}

QString read_shot_section(const QString& db_path, std::optional<qint64> shot_id, const QString& shot_name)
{
    if (!shot_id) {
        return QStringLiteral("Unknown");
    }
    QString error;
    const std::optional<Shot> shot = read_shot(db_path, *shot_id, &error);
    // The text starts empty and is filled only by a failure, so a shot that is merely missing
    // gives "Unknown" without a console line.
    if (!error.isEmpty()) {
        console(QStringLiteral("Error getting section for shot %1: %2").arg(shot_name, error));
    }
    if (!shot || shot->fields.section.isEmpty()) {
        return QStringLiteral("Unknown");
    }
    return shot->fields.section;
}

std::optional<qint64> read_take_count(const QString& db_path, qint64 shot_id, const QString& take_type, QString* error)
{
    // Capturing `take_type` by reference holds because the lambda runs before with_reader returns.
    return with_reader<qint64>(db_path, error, [shot_id, &take_type](SQLite::Database& db) {
        // The join leaves out takes whose shots row is gone. COUNT gives exactly one row, 0 when
        // nothing matches, so the result of the step needs no test.
        SQLite::Statement count(db, "SELECT COUNT(*) FROM takes t JOIN shots s ON t.shot_id = s.shot_id "
                                    "WHERE s.shot_id = ? AND t.take_type = ?");
        count.bind(1, static_cast<int64_t>(shot_id));
        bind_text(count, 2, take_type);
        count.executeStep();
        return count.getColumn(0).getInt64();
    });
}

} // namespace core
