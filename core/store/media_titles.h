#pragma once

#include <QString>

namespace core
{

// A short title for a media file: "<shot name> - <file>", "<asset folder> - <file>",
// "Shot <folder> - <file>", "<older shot folder> - <file>" or the file name alone, decided by
// the components after the first one named "media". Reads the shots table of
// <project_path>/data/shots.db for all-digit folders; never writes, never fails to its caller.
// An empty project_path counts as a failed lookup: the error line and "Shot <folder> - <file>".
QString get_shot_name_from_file_path(const QString& project_path, const QString& file_path);

} // namespace core
