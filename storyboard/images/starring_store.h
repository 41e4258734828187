#pragma once

#include "core/base/cancel_check.h"
#include "storyboard/images/starred_image_backend.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite
{
class Database;
}

// The queries and changes of base-image stars on an open connection, for the starred image store
// and its reports. Each function throws the library's exception on a database failure. Internal to
// storyboard/images.
namespace storyboard::starring_store
{

// A shot's base image: its take_id and stored file_path.
using TakePath = std::pair<QString, QString>;
// A shot: its shot_id and shot_name (null for NULL).
using ShotEntry = std::pair<qint64, QString>;

enum class Pick {
    Starred,      // the starred one (the first one, should there be several)
    FirstByTakeId // the first one by take_id
};
// The shot's base image of that pick among those whose file_path is not NULL.
std::optional<TakePath> base_image(SQLite::Database& db, qint64 shot_id, Pick pick);

// shot_name -> shot_id of each shot bearing one of the names; a name several shots bear maps to
// the highest shot_id.
std::map<QString, qint64> shot_ids_named(SQLite::Database& db, const QStringList& shot_names);

// The shot's base-image takes whose file_path is not NULL, by take_id, with take_id, file_path and
// starred (a stored non-zero number) filled.
std::vector<BaseImageTake> base_image_takes(SQLite::Database& db, qint64 shot_id);

// Clears the starred flag of every base image of the shot.
void clear_base_image_stars(SQLite::Database& db, qint64 shot_id);

// One summary per shot (its base images counted), by order_number then shot_id.
std::vector<ShotStarringSummary> starring_summary(SQLite::Database& db);
// The counts of the statistics (the percentage left at 0).
StarringStatistics starring_counts(SQLite::Database& db);
// Shots with several starred base images, with that number, by shot_id.
std::vector<std::pair<ShotEntry, qint64>> shots_with_several_stars(SQLite::Database& db);
// Shots that have base images and none of them starred, by shot_id.
std::vector<ShotEntry> shots_without_star(SQLite::Database& db);
// The take_id of the shot's first base image by take_id.
std::optional<QString> first_base_image_id(SQLite::Database& db, qint64 shot_id);
// Sets the starred flag of the shot's base image `take_id`; false when no row changed.
bool set_base_image_star(SQLite::Database& db, qint64 shot_id, const QString& take_id);

// While it lasts, the connection's wait for a lock that another connection holds (its busy wait,
// DB_BUSY_TIMEOUT at most) gives up as soon as `cancelled` answers true: the statement then fails
// as the database is busy. A stop never waits for other connections' reads to end.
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

} // namespace storyboard::starring_store
