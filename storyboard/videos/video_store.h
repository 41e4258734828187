#pragma once

#include "core/store/shot_records.h"

#include <QString>

#include <vector>

namespace SQLite
{
class Database;
}

// The Videos tab's queries on an open connection. Each function throws on a database failure.
namespace storyboard::video_store
{

// The final-video takes of the shot (when it exists) by take_id, with take_id, file_path and
// starred (its stored integer value, no value for NULL) filled. Throws std::runtime_error when a
// take has no file_path.
std::vector<core::Take> final_videos_of_shot(SQLite::Database& db, qint64 shot_id);

} // namespace storyboard::video_store
