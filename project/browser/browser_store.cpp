/*
 * Reads the meta table and the row counts of a project database, opening a connection for each
 * call. The connection is declared before the statements that use it, so it outlives them.
 */
#include "project/browser/browser_store.h"

#include "core/base/database.h"

#include <stdexcept>

#include <SQLiteCpp/SQLiteCpp.h>

namespace project
{

namespace
{

// COUNT(*) yields one row even for an empty table; the 0 covers a statement that yields none.
qint64 count_rows(SQLite::Database& db, const char* sql)
{
    SQLite::Statement query(db, sql);
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

} // namespace

ProjectFacts read_project_facts(const QString& project_path)
{
    auto db = core::open_project_reader(project_path);
    ProjectFacts facts;
    SQLite::Statement meta(*db, "SELECT key, value FROM meta");
    while (meta.executeStep()) {
        const SQLite::Column value = meta.getColumn(1);
        // The NULL test keeps a NULL value a null QString, distinct from a stored empty text.
        facts.meta.insert(core::column_text(meta.getColumn(0)),
                          value.isNull() ? QString() : QString::fromUtf8(value.getText()));
    }
    facts.shot_count = count_rows(*db, "SELECT COUNT(*) FROM shots");
    facts.media_count = count_rows(*db, "SELECT COUNT(*) FROM takes");
    return facts;
}

RowCounts read_row_counts(const QString& project_path)
{
    auto db = core::open_project_reader(project_path);
    RowCounts counts;
    counts.shots = count_rows(*db, "SELECT COUNT(*) FROM shots");
    counts.takes = count_rows(*db, "SELECT COUNT(*) FROM takes");
    return counts;
}

} // namespace project
