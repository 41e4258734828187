/*
 * Reads and changes the takes table, mostly on a connection the caller owns. Queries that yield
 * Take values share one column order, which take_of decodes by position, and inserts go through
 * one prepared statement held by TakeInsert. These functions start no transaction, so a caller
 * that needs several changes to stand or fall together must open one around them. The exception is
 * the last overload, which opens its own connections, commits its own change and reports failure
 * by its result instead of throwing.
 */
#include "core/store/take_store.h"

#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/store_rows.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{
namespace
{

// Reads by position, so every query passed here must select take_id, shot_id, take_type,
// file_path, starred and created_date in that order, with NULL in the place of a column it leaves
// out. A NULL shot_id reads as 0.
Take take_of(SQLite::Statement& query)
{
    Take take;
    take.take_id = column_text(query.getColumn(0));
    take.shot_id = query.getColumn(1).getInt64();
    take.take_type = column_text(query.getColumn(2));
    take.file_path = column_text(query.getColumn(3));
    // Stays without a value for NULL, which keeps "no star information" apart from a stored 0.
    take.starred = store_detail::integer_or_none(query.getColumn(4));
    take.created_date = column_text(query.getColumn(5));
    return take;
}

std::vector<Take> takes_of(SQLite::Statement& query)
{
    std::vector<Take> takes;
    while (query.executeStep()) {
        takes.push_back(take_of(query));
    }
    return takes;
}

} // namespace

std::vector<Take> takes_of_shot(SQLite::Database& db, qint64 shot_id, const std::optional<QString>& take_type)
{
    SQLite::Statement query(db, take_type ? "SELECT take_id, shot_id, take_type, file_path, starred, created_date "
                                            "FROM takes WHERE shot_id = ? AND take_type = ?"
                                          : "SELECT take_id, shot_id, take_type, file_path, starred, created_date "
                                            "FROM takes WHERE shot_id = ?");
    query.bind(1, static_cast<int64_t>(shot_id));
    // The second placeholder exists only in the typed query; binding it in the other one would be
    // an out-of-range error.
    if (take_type) {
        bind_text(query, 2, *take_type);
    }
    return takes_of(query);
}

std::vector<Take> all_takes(SQLite::Database& db)
{
    // starred and created_date are not read (NULL in their place): a database made before those
    // columns existed reads too.
    SQLite::Statement query(db, "SELECT take_id, shot_id, take_type, file_path, NULL, NULL FROM takes");
    return takes_of(query);
}

std::vector<Take> all_take_files(SQLite::Database& db)
{
    // The NULLs hold the positions take_of expects, so takes from here have shot_id 0 and must not
    // be matched to shots by it.
    SQLite::Statement query(db, "SELECT take_id, NULL, NULL, file_path, NULL, NULL FROM takes");
    return takes_of(query);
}

RecordList take_records_of_shot(SQLite::Database& db, qint64 shot_id)
{
    // The star lets the records follow whatever columns this database has, including ones the Take
    // struct does not know.
    SQLite::Statement query(db, "SELECT * FROM takes WHERE shot_id=?");
    query.bind(1, static_cast<int64_t>(shot_id));
    RecordList records;
    while (query.executeStep()) {
        records.append(store_detail::row_record(query));
    }
    return records;
}

QStringList take_paths_of_shots_named(SQLite::Database& db, const QString& shot_name, const QString& take_type)
{
    // Matching is by name, so when several shots share it their paths come back in one list with
    // nothing to tell them apart.
    SQLite::Statement query(db, "SELECT t.file_path FROM takes t JOIN shots s ON t.shot_id = s.shot_id "
                                "WHERE s.shot_name = ? AND t.take_type = ?");
    bind_text(query, 1, shot_name);
    bind_text(query, 2, take_type);
    QStringList paths;
    while (query.executeStep()) {
        if (!query.getColumn(0).isNull()) {
            paths << column_text(query.getColumn(0));
        }
    }
    return paths;
}

qint64 count_takes_of_shots_named(SQLite::Database& db, const QString& shot_name)
{
    SQLite::Statement count(db, "SELECT COUNT(*) FROM takes t JOIN shots s ON t.shot_id = s.shot_id "
                                "WHERE s.shot_name = ?");
    bind_text(count, 1, shot_name);
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

void insert_take(SQLite::Database& db, const Take& take, TakeConflict conflict)
{
    // Prepares the statement anew on each call; a loop over many takes is better served by one
    // TakeInsert.
    TakeInsert(db, conflict).run(take);
}

// With Replace, SQLite deletes the conflicting row and inserts a new one. Nothing of the old row
// survives, its star and date included, so the take passed in must carry every value worth
// keeping.
TakeInsert::TakeInsert(SQLite::Database& db, TakeConflict conflict)
    : m_insert(std::make_unique<SQLite::Statement>(
          db, conflict == TakeConflict::Replace
                  ? "INSERT OR REPLACE INTO takes (take_id, shot_id, take_type, file_path, "
                    "starred, created_date) VALUES (?, ?, ?, ?, ?, ?)"
                  : "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred, "
                    "created_date) VALUES (?, ?, ?, ?, ?, ?)"))
{
}

// Defined here because the header only forward-declares SQLite::Statement, and unique_ptr needs
// the complete type to delete it.
TakeInsert::~TakeInsert() = default;

void TakeInsert::run(const Take& take)
{
    SQLite::Statement& insert = *m_insert;
    // Every parameter is bound again below. The reset makes the statement runnable after an earlier
    // run; its answer repeats a failure of that run, which was thrown then.
    insert.tryReset();
    bind_text(insert, 1, take.take_id);
    insert.bind(2, static_cast<int64_t>(take.shot_id));
    bind_text(insert, 3, take.take_type);
    bind_text(insert, 4, take.file_path);
    // A take without a star value stores an explicit NULL, which also overrides the column's
    // default of 0.
    if (take.starred) {
        insert.bind(5, static_cast<int64_t>(*take.starred));
    } else {
        insert.bind(5);
    }
    if (take.created_date.isNull()) {
        insert.bind(6);
    } else {
        bind_text(insert, 6, take.created_date);
    }
    insert.exec();
}

bool star_take(SQLite::Database& db, qint64 shot_id, const QString& take_id, const QString& take_type)
{
    {
        // The check must precede the clearing update, or an unknown take_id would strip the
        // current star and set none. The inner block ends the query before the updates run.
        SQLite::Statement exists(db, "SELECT COUNT(*) FROM takes WHERE take_id = ? AND shot_id = ? AND take_type = ?");
        bind_text(exists, 1, take_id);
        exists.bind(2, static_cast<int64_t>(shot_id));
        bind_text(exists, 3, take_type);
        if (!exists.executeStep() || exists.getColumn(0).getInt64() == 0) {
            return false;
        }
    }
    // Clears the whole type first, the chosen take included, then sets the one. In the opposite
    // order the clearing would wipe the new star.
    SQLite::Statement clear(db, "UPDATE takes SET starred = 0 WHERE shot_id = ? AND take_type = ?");
    clear.bind(1, static_cast<int64_t>(shot_id));
    bind_text(clear, 2, take_type);
    clear.exec();
    SQLite::Statement set(db, "UPDATE takes SET starred = 1 WHERE take_id = ? AND shot_id = ? AND take_type = ?");
    bind_text(set, 1, take_id);
    set.bind(2, static_cast<int64_t>(shot_id));
    bind_text(set, 3, take_type);
    // exec returns the number of changed rows, so this is true only if the take was still there
    // for the second update.
    return set.exec() > 0;
}

std::optional<Take> starred_take_record(SQLite::Database& db, qint64 shot_id, const QString& take_type)
{
    SQLite::Statement query(db, "SELECT take_id, shot_id, take_type, file_path, starred, created_date FROM takes "
                                "WHERE shot_id = ? AND take_type = ? AND starred = 1");
    query.bind(1, static_cast<int64_t>(shot_id));
    bind_text(query, 2, take_type);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return take_of(query);
}

std::vector<std::pair<qint64, QString>> starred_take_paths(SQLite::Database& db, const QString& take_type)
{
    // A shot with two starred takes of the type yields two pairs with the same shot_id, so callers
    // should not assume one entry per shot.
    SQLite::Statement query(db, "SELECT s.shot_id, t.file_path FROM takes t JOIN shots s ON t.shot_id = s.shot_id "
                                "WHERE t.take_type = ? AND t.starred = 1 AND t.file_path IS NOT NULL "
                                "ORDER BY s.shot_id");
    bind_text(query, 1, take_type);
    std::vector<std::pair<qint64, QString>> paths;
    while (query.executeStep()) {
        paths.emplace_back(query.getColumn(0).getInt64(), column_text(query.getColumn(1)));
    }
    return paths;
}

// Looks across all shots and types, not within one shot.
bool take_exists(SQLite::Database& db, const QString& take_id)
{
    SQLite::Statement count(db, "SELECT COUNT(*) FROM takes WHERE take_id = ?");
    bind_text(count, 1, take_id);
    return count.executeStep() && count.getColumn(0).getInt64() > 0;
}

bool has_starred_column(SQLite::Database& db)
{
    // Column 1 of each table_info row is the column's name. A missing takes table yields no rows,
    // so the answer is then false rather than an exception.
    SQLite::Statement pragma(db, "PRAGMA table_info(takes)");
    while (pragma.executeStep()) {
        if (column_text(pragma.getColumn(1)) == QLatin1String("starred")) {
            return true;
        }
    }
    return false;
}

bool add_starred_column_if_missing(SQLite::Database& db)
{
    if (has_starred_column(db)) {
        return false;
    }
    // Rows already stored read as 0, that is unstarred, once the column is added.
    db.exec("ALTER TABLE takes ADD COLUMN starred INTEGER DEFAULT 0");
    return true;
}

std::optional<bool> add_starred_column_if_missing(const QString& project_path, const QString& db_path, QString* error)
{
    try {
        // A database that has the column is only read, so a project held elsewhere is left alone.
        if (has_starred_column(*open_reader(db_path))) {
            return false;
        }
        auto db = open_for_writing_or_throw(project_path, db_path);
        // Takes the write lock at the start, so no other connection can add the column between the
        // check below and the ALTER. If anything throws before the commit, the destructor rolls
        // back.
        ImmediateTransaction transaction(*db);
        // Checks again under the lock: if another writer added the column since the first look,
        // this returns false and the commit changes nothing.
        const bool added = add_starred_column_if_missing(*db);
        transaction.commit();
        return added;
    } catch (const std::exception& e) {
        // The caller may pass no error pointer; the empty result still tells failure apart from
        // false.
        if (error) {
            *error = error_text(e);
        }
        return std::nullopt;
    }
}

} // namespace core
