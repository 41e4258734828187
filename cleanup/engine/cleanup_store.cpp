/*
 * Holds the SQL of the clean-up engine, each function running one statement on a connection that
 * the caller owns. No function opens a transaction, so a caller that needs several reads to agree
 * must hold one around them.
 */
#include "cleanup/engine/cleanup_store.h"

#include "core/base/database.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace cleanup::store
{
namespace
{

// A take from the columns take_id, shot_id, take_type, file_path.
core::Take take_of(SQLite::Statement& query)
{
    // Columns are read by position, so each query passed here must select these four first and in
    // this order.
    core::Take take;
    take.take_id = core::column_text(query.getColumn(0));
    take.shot_id = query.getColumn(1).getInt64();
    take.take_type = core::column_text(query.getColumn(2));
    take.file_path = core::column_text(query.getColumn(3));
    return take;
}

std::vector<core::Take> read_takes(SQLite::Statement& query)
{
    std::vector<core::Take> takes;
    while (query.executeStep()) {
        takes.push_back(take_of(query));
    }
    return takes;
}

} // namespace

qint64 count_takes(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT COUNT(*) FROM takes");
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

std::vector<core::Take> takes_of_existing_shots(SQLite::Database& db)
{
    // The inner join drops takes whose shot is gone. The sort matters to the analysis, which keeps
    // the first empty take of a kind.
    SQLite::Statement query(db, "SELECT t.take_id, s.shot_id, t.take_type, t.file_path FROM takes t "
                                "JOIN shots s ON t.shot_id = s.shot_id ORDER BY s.shot_id, t.take_type, t.take_id");
    return read_takes(query);
}

std::vector<core::Shot> shots_by_id(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT shot_id, shot_name FROM shots ORDER BY shot_id");
    std::vector<core::Shot> shots;
    while (query.executeStep()) {
        core::Shot shot;
        shot.shot_id = query.getColumn(0).getInt64();
        shot.shot_name = core::column_text(query.getColumn(1));
        shots.push_back(std::move(shot));
    }
    return shots;
}

std::optional<TakeOfShot> find_take_with_shot(SQLite::Database& db, const QString& take_id)
{
    SQLite::Statement query(db, "SELECT t.take_id, s.shot_id, t.take_type, t.file_path, s.shot_name FROM takes t "
                                "JOIN shots s ON t.shot_id = s.shot_id WHERE t.take_id = ?");
    // Parameters count from 1, while the columns read below count from 0.
    core::bind_text(query, 1, take_id);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    // The shot's name comes fifth, after the four columns that take_of reads.
    TakeOfShot found{take_of(query), core::column_text(query.getColumn(4))};
    return found;
}

int delete_take(SQLite::Database& db, const QString& take_id)
{
    SQLite::Statement remove(db, "DELETE FROM takes WHERE take_id = ?");
    core::bind_text(remove, 1, take_id);
    // Returns the number of rows deleted, so 0 means that no take had this id.
    return remove.exec();
}

} // namespace cleanup::store
