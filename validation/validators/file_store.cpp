/*
 * Runs fixed SELECT statements over the takes, shots, assets and sqlite_master tables and turns
 * their rows into structs or a single number. The row-returning functions step a statement to its
 * end, while the counting ones share a helper that reads one value. No state outlives a call: each
 * function prepares its own statement on the caller's connection, and the statement ends with the
 * function.
 */
#include "validation/validators/file_store.h"

#include "core/base/database.h"

namespace validation::file_store
{

namespace
{

// Reads columns by position, so a query passed in must select take_id first and file_path second.
// No rows give an empty vector.
std::vector<core::Take> read_takes(SQLite::Statement& query)
{
    std::vector<core::Take> takes;
    while (query.executeStep()) {
        core::Take take;
        take.take_id = core::column_text(query.getColumn(0));
        take.file_path = core::column_text(query.getColumn(1));
        takes.push_back(std::move(take));
    }
    return takes;
}

// A bare COUNT(*) yields exactly one row even over an empty table, so the 0 covers only a query
// that returns no row.
qint64 single_count(SQLite::Statement& query)
{
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

} // namespace

std::vector<core::Take> take_files_with_path(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT take_id, file_path FROM takes WHERE file_path IS NOT NULL");
    return read_takes(query);
}

qint64 count_take_files_with_path(SQLite::Database& db)
{
    // Must keep the same WHERE clause as take_files_with_path, so that the count matches its
    // vector. An empty string is not NULL and is counted.
    SQLite::Statement query(db, "SELECT COUNT(*) FROM takes WHERE file_path IS NOT NULL");
    return single_count(query);
}

std::vector<FinalVideoTake> final_video_takes(SQLite::Database& db)
{
    // The inner join drops takes whose shot_id has no shots row. Unlike the queries above, this
    // one lets takes with a NULL file_path through.
    SQLite::Statement query(db, "SELECT t.shot_id, t.file_path, s.shot_name "
                                "FROM takes t "
                                "JOIN shots s ON t.shot_id = s.shot_id "
                                "WHERE t.take_type = 'final_video'");
    std::vector<FinalVideoTake> takes;
    while (query.executeStep()) {
        FinalVideoTake video;
        video.take.shot_id = query.getColumn(0).getInt64();
        // Filled from the literal because the WHERE clause already fixes the value, which saves a
        // column.
        video.take.take_type = QStringLiteral("final_video");
        video.take.file_path = core::column_text(query.getColumn(1));
        const SQLite::Column name = query.getColumn(2);
        if (!name.isNull()) {
            video.shot_name = core::column_text(name);
        }
        takes.push_back(std::move(video));
    }
    return takes;
}

qint64 count_assets_with_path(SQLite::Database& db, const QString& file_path)
{
    SQLite::Statement query(db, "SELECT COUNT(*) FROM assets WHERE file_path = ?");
    core::bind_text(query, 1, file_path);
    return single_count(query);
}

qint64 count_tables(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'");
    return single_count(query);
}

} // namespace validation::file_store
