#pragma once

#include "core/base/cancel_check.h"
#include "core/store/shot_records.h"

#include <QString>

#include <optional>

namespace SQLite
{
class Database;
}

// The reads of the galleries' automatic stars on an open connection, and the wait of a connection
// that a stop ends. Each read throws the library's exception on a database failure. Internal to
// storyboard.
namespace storyboard::automatic_stars_store
{

enum class Pick {
    Starred,      // the starred one (the first one, should there be several)
    FirstByTakeId // the one whose take_id sorts first
};
// The shot's take of the type and that pick among those whose file_path is not NULL, with its
// take_id and file_path filled.
std::optional<core::Take> take_of(SQLite::Database& db, qint64 shot_id, const QString& take_type, Pick pick);

// While it lasts, the connection's wait for a lock that another connection holds (its busy wait,
// DB_BUSY_TIMEOUT at most) gives up as soon as `cancelled` answers true: the statement then fails
// as the database is busy. A stop never waits for other connections' reads or writes to end.
class CancellableWait final
{
public:
    CancellableWait(SQLite::Database& db, core::CancelCheck cancelled);
    ~CancellableWait();
    CancellableWait(const CancellableWait&) = delete;
    CancellableWait& operator=(const CancellableWait&) = delete;

private:
    static int keep_waiting(void* self, int count);

    SQLite::Database& m_db;
    core::CancelCheck m_cancelled;
    qint64 m_started_ms = 0;
};

} // namespace storyboard::automatic_stars_store
