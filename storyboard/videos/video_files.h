#pragma once

#include <QString>

// Quick looks at a shot's video files on disk for the Videos tab: whether a file can be a video,
// and how many take videos a shot's folder holds. Never throw; any thread.
namespace storyboard
{

// False for a missing or empty file; a ".mp4" file (any letter case) must have "ftyp" at bytes
// 4 to 7, the type of an ISO media file's first box; any other non-empty file passes unread.
// A failure prints "Error checking video file validity: <error>" and gives false.
bool is_valid_video_file(const QString& file_path);

// The regular files directly in <project>/media/<shot_id>/ whose name begins with "video_" and
// whose extension (any letter case) is .mp4, .webm, .mkv or .gif; placeholders count. 0 for a
// missing folder; a failure prints "Error getting shot media count: <error>" and gives 0.
int shot_media_count(const QString& project_path, qint64 shot_id);

} // namespace storyboard
