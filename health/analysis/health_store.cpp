/*
 * Reads shots, takes and assets from the project database into plain rows. Each query prepares a
 * RowReader, steps it with next() and copies the columns out before the following step. Take rows
 * are built by TakeRows, which reuses texts that repeat from row to row. When a read throws, the
 * reader's destructor finalizes the statement on the way out.
 */
#include "health/analysis/health_store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace health::store
{
namespace
{

// A statement of the analysis's reads, stepped through SQLite's own interface: each value of a
// row costs a call or two, where the library's column objects cost several (the analysis reads
// every take). Failures throw SQLite::Exception with the database's message, as the library's
// statements do.
class RowReader final
{
public:
    // The handle is borrowed, so the database must outlive the reader. When the constructor
    // throws, the destructor does not run, but nothing leaks: a failed prepare leaves the
    // statement null.
    RowReader(SQLite::Database& db, const char* sql) : m_db(db.getHandle())
    {
        const int result = sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr);
        if (result != SQLITE_OK) {
            throw SQLite::Exception(m_db, result);
        }
    }
    ~RowReader() { sqlite3_finalize(m_statement); }
    Q_DISABLE_COPY_MOVE(RowReader)

    bool next()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW) {
            return true;
        }
        // Without this check a read that breaks off halfway would look like a shorter table.
        if (result != SQLITE_DONE) {
            throw SQLite::Exception(m_db, result);
        }
        return false;
    }

    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    // The text must be asked for before its length, since that call may convert the value to UTF-8
    // and the length is then that of the converted form. The view points into SQLite's memory and
    // is good only until the next step or the end of the statement.
    QByteArrayView bytes(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
    }

    Value value(int column) const
    {
        switch (type(column)) {
        case SQLITE_NULL:
            return Value();
        case SQLITE_INTEGER:
            return Value(integer(column));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(m_statement, column));
        // Texts and blobs both end here and are decoded as UTF-8.
        default:
            return Value(QString::fromUtf8(bytes(column)));
        }
    }

    // A file_path value, which must be text.
    QString path(int column, const char* table) const
    {
        // The type is asked for before the bytes, because SQLite leaves it undefined after a
        // conversion. NULL does not get this far: the queries that use this method filter it out.
        if (type(column) != SQLITE_TEXT) {
            throw std::runtime_error(std::string("a file_path of the ") + table +
                                     " table is not text: " + bytes(column).toByteArray().toStdString());
        }
        return QString::fromUtf8(bytes(column));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// The values of a column whose texts repeat (a shot's name on each of its takes, the few take
// types): the last few texts are kept and handed out again while the stored bytes are the same.
class RepeatedTexts final
{
public:
    // Comparing the stored bytes first saves decoding a repeated text again. Values of other types
    // bypass the kept entries.
    Value of(const RowReader& row, int column)
    {
        if (row.type(column) != SQLITE_TEXT) {
            return row.value(column);
        }
        const QByteArrayView bytes = row.bytes(column);
        for (const auto& [stored, value] : m_kept) {
            if (stored == bytes) {
                return value;
            }
        }
        Value value(QString::fromUtf8(bytes));
        // The entry kept longest goes first, however recently it was used: after A, B, C, D a new
        // E pushes out A, and a later A is decoded again.
        if (m_kept.size() == KEPT) {
            m_kept.erase(m_kept.begin());
        }
        // The key is a deep copy, as the row's own bytes are gone after the next step.
        m_kept.emplace_back(bytes.toByteArray(), value);
        return value;
    }

private:
    static constexpr std::size_t KEPT = 4;
    std::vector<std::pair<QByteArray, Value>> m_kept;
};

// The take rows of the columns take_id, file_path, shot_id, take_type and shot_name, in this order.
class TakeRows final
{
public:
    // Column 1 is not read here: the caller passes the path it has already checked to be text.
    TakeRow of(const RowReader& rows, const QString& file_path)
    {
        return {rows.value(0), file_path, rows.value(2), m_take_types.of(rows, 3), m_shot_names.of(rows, 4)};
    }

private:
    RepeatedTexts m_take_types;
    RepeatedTexts m_shot_names;
};

std::vector<QString> paths(SQLite::Database& db, const char* sql, const char* table)
{
    RowReader rows(db, sql);
    std::vector<QString> result;
    while (rows.next()) {
        result.push_back(rows.path(0, table));
    }
    return result;
}

} // namespace

std::vector<ShotRow> shots(SQLite::Database& db)
{
    RowReader rows(db, "SELECT shot_id, shot_name FROM shots WHERE shot_id IS NOT NULL");
    std::vector<ShotRow> result;
    while (rows.next()) {
        result.push_back({rows.integer(0), rows.value(1)});
    }
    return result;
}

std::vector<QString> take_paths(SQLite::Database& db)
{
    return paths(db, "SELECT file_path FROM takes WHERE file_path IS NOT NULL", "takes");
}

std::vector<QString> asset_paths(SQLite::Database& db)
{
    return paths(db, "SELECT file_path FROM assets WHERE file_path IS NOT NULL", "assets");
}

// The callback runs while the statement still stands on the row, and the row passed to it is a
// temporary, so it must copy what it wants to keep.
void for_each_take_with_shot(SQLite::Database& db, const std::function<void(const TakeRow&)>& take)
{
    RowReader rows(db, "SELECT t.take_id, t.file_path, t.shot_id, t.take_type, s.shot_name "
                       "FROM takes t JOIN shots s ON t.shot_id = s.shot_id WHERE t.file_path IS NOT NULL");
    TakeRows made;
    while (rows.next()) {
        take(made.of(rows, rows.path(1, "takes")));
    }
}

TakeFiles take_files(SQLite::Database& db)
{
    // The LEFT JOIN keeps takes without a shot, so their paths are still listed. Column 5 is 1
    // when the join found a shot and 0 when it did not, because a NULL shot_id matches nothing.
    RowReader rows(db, "SELECT t.take_id, t.file_path, t.shot_id, t.take_type, s.shot_name, s.shot_id IS NOT NULL "
                       "FROM takes t LEFT JOIN shots s ON t.shot_id = s.shot_id WHERE t.file_path IS NOT NULL");
    TakeRows made;
    TakeFiles files;
    while (rows.next()) {
        files.paths.push_back(rows.path(1, "takes"));
        if (rows.integer(5) != 0) {
            files.with_shots.push_back(made.of(rows, files.paths.back()));
        }
    }
    return files;
}

std::vector<AssetRow> named_assets(SQLite::Database& db)
{
    // file_path is read as a plain value here, so a NULL or a number in it does not end the read
    // as it does for the path lists.
    RowReader rows(db, "SELECT id_key, file_path, asset_name, asset_type FROM assets WHERE asset_name IS NOT NULL");
    std::vector<AssetRow> result;
    while (rows.next()) {
        result.push_back({rows.value(0), rows.value(1), rows.value(2), rows.value(3)});
    }
    return result;
}

QSet<QString> asset_names(SQLite::Database& db)
{
    RowReader rows(db, "SELECT asset_name FROM assets WHERE asset_name IS NOT NULL");
    QSet<QString> names;
    while (rows.next()) {
        // A name stored as a number or blob passes the NULL filter but is left out of the set.
        if (rows.type(0) == SQLITE_TEXT) {
            names.insert(QString::fromUtf8(rows.bytes(0)));
        }
    }
    return names;
}

} // namespace health::store
