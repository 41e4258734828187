/*
 * Reads a shot's final-video takes over a connection that the caller opens and keeps, turning each
 * row into a core::Take.
 */
#include "storyboard/videos/video_store.h"

#include "core/base/database.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace storyboard::video_store
{

std::vector<core::Take> final_videos_of_shot(SQLite::Database& db, qint64 shot_id)
{
    // The join drops takes whose shots row does not exist.
    SQLite::Statement query(db, "SELECT t.take_id, t.file_path, t.starred FROM takes t "
                                "JOIN shots s ON t.shot_id = s.shot_id "
                                "WHERE s.shot_id = ? AND t.take_type = 'final_video' ORDER BY t.take_id");
    query.bind(1, static_cast<int64_t>(shot_id));
    std::vector<core::Take> takes;
    while (query.executeStep()) {
        // One NULL path ends the whole call; the takes gathered so far are discarded with the
        // local vector.
        if (query.getColumn(1).isNull()) {
            throw std::runtime_error("a final video take has no file_path");
        }
        core::Take take;
        take.take_id = core::column_text(query.getColumn(0));
        take.shot_id = shot_id;
        take.take_type = QString::fromLatin1(core::TAKE_FINAL_VIDEO);
        take.file_path = core::column_text(query.getColumn(1));
        const SQLite::Column starred = query.getColumn(2);
        // Leaving the field unset keeps NULL distinct from a stored 0.
        if (!starred.isNull()) {
            take.starred = starred.getInt64();
        }
        takes.push_back(std::move(take));
    }
    return takes;
}

} // namespace storyboard::video_store
