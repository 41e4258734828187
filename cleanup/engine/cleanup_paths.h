#pragma once

#include <QString>

// Paths of the clean-up engine: where a take's file lies, what part of a path a name test looks
// at, and the confinement of every deletion to the project's media folder.
namespace cleanup::paths
{

// The project folder joined with a stored take or asset path by the program's one join of stored
// paths (core::media_file_path), cleaned, in the platform's form.
QString take_full_path(const QString& project_path, const QString& stored_path);

// The part of `path` below the project folder ("media/12/video_01.mp4"), or the whole path when it
// lies elsewhere: name tests look at this part, so the project folder's own name never decides.
QString inside_project_text(const QString& project_path, const QString& path);

// The path with its extension (from the last dot of the file name) replaced by `suffix` (".png");
// a name without one gets the suffix appended.
QString with_suffix(const QString& path, const QString& suffix);

// Empty when `path` lies inside <project>/media/ (links resolved, media/ itself excluded);
// otherwise the reason it may not be deleted.
QString outside_media_reason(const QString& project_path, const QString& path);

} // namespace cleanup::paths
