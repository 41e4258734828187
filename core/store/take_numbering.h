#pragma once

#include "core/store/placeholder_takes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}

// The numbering of new takes, one rule for every dialog that adds takes (the Shots page's add
// takes, the Images and the Videos takes dialogs): a new take follows the highest number that the
// shot already uses for its kind, so that a new file never lands on a number a row or a file of
// the shot holds, and its take id is the one shot creation gives the same file.
namespace core
{

// The take number zero-padded to at least two digits (7 -> "07", 100 -> "100").
QString take_number_text(int number);

// The number a take file name carries: the last "_" part of the name without its last extension,
// when there are at least two parts and it is all digits; no value otherwise.
std::optional<int> take_number_of_file(const QString& file_path);

// The highest number the names carry (0 for none).
int highest_take_number(const QStringList& file_names);

// The numbers of `count` new takes after `latest`: latest + 1 to latest + count. Take numbers are
// ints, so a count that would pass the largest one (a file named base_2147483647.png) throws
// std::overflow_error with the reason instead of wrapping round to negative numbers.
std::vector<int> next_take_numbers(int latest, int count);

// The kinds of numbered takes: base images (base_<NN>.png) and videos (video_<NN>.mp4 with its
// workflow image video_<NN>.png, which shares the video's number).
enum class TakeKind {
    BaseImage,
    Video,
};

// The highest number the shot uses for the kind: every takes row of the shot of that kind
// (base_image or final_video), its file present or not, and every entry of media/<shot_id>/ named
// after the kind ("base_..." or "video_...", any extension and letter case, placeholders and
// files without a row included). Throws the library's exception on a database failure.
int latest_take_number(SQLite::Database& db, const QString& project_path, qint64 shot_id, TakeKind kind);

// The file and row of take `number` of `take_type` (base_image: base_<NN>.png, final_video:
// video_<NN>.mp4, video_workflow: video_<NN>.png), unstarred, its id made from the file's name
// without extension as at shot creation.
PlaceholderTake numbered_take(const QString& take_type, int number);

} // namespace core
