/*
 * Picks a shot's starred or first take with one SELECT, and swaps a connection's SQLite busy
 * handler for one that polls a cancel check. The star run calls the lookup while it reads and
 * again inside its write, with the cancellable wait installed on the same connection each time.
 */
#include "storyboard/gallery/automatic_stars_store.h"

#include "core/base/database.h"

#include <QDeadlineTimer>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace storyboard::automatic_stars_store
{

std::optional<core::Take> take_of(SQLite::Database& db, qint64 shot_id, const QString& take_type, Pick pick)
{
    SQLite::Statement query(db, pick == Pick::Starred
                                    ? "SELECT take_id, file_path FROM takes WHERE shot_id = ? AND take_type = ? "
                                      "AND starred = 1 AND file_path IS NOT NULL"
                                    : "SELECT take_id, file_path FROM takes WHERE shot_id = ? AND take_type = ? "
                                      "AND file_path IS NOT NULL ORDER BY take_id LIMIT 1");
    query.bind(1, static_cast<int64_t>(shot_id));
    core::bind_text(query, 2, take_type);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    core::Take take;
    take.take_id = core::column_text(query.getColumn(0));
    take.shot_id = shot_id;
    take.take_type = take_type;
    take.file_path = core::column_text(query.getColumn(1));
    return take;
}

CancellableWait::CancellableWait(SQLite::Database& db, core::CancelCheck cancelled)
    : m_db(db), m_cancelled(std::move(cancelled))
{
    // The connection keeps a raw pointer to this object, so it must not move and must be destroyed
    // before the connection.
    sqlite3_busy_handler(m_db.getHandle(), &CancellableWait::keep_waiting, this);
}

CancellableWait::~CancellableWait()
{
    // Installs the ordinary timeout in place of this handler, so no later wait calls into the
    // destroyed object.
    m_db.setBusyTimeout(core::DB_BUSY_TIMEOUT.ms());
}

int CancellableWait::keep_waiting(void* self, int count)
{
    constexpr int STEP_MS = 5;
    auto* wait = static_cast<CancellableWait*>(self);
    const qint64 now = QDeadlineTimer::current().deadline();
    // SQLite counts from 0 again for each new lock wait, so each wait gets the full time limit.
    if (count == 0) {
        wait->m_started_ms = now;
    }
    if (core::is_cancelled(wait->m_cancelled) || now - wait->m_started_ms >= core::DB_BUSY_TIMEOUT.ms()) {
        return 0; // the statement fails as busy
    }
    // A nonzero return makes SQLite try the lock again.
    QThread::msleep(STEP_MS);
    return 1;
}

} // namespace storyboard::automatic_stars_store
