#pragma once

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

// A shot: its shot_id and shot_name (null for NULL).
using ShotEntry = std::pair<qint64, QString>;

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

} // namespace storyboard::starring_store
