#pragma once

#include "core/base/cancel_check.h"
#include "core/base/file_stamp.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// The files of base-image takes as the image takes dialog changes them: the picture that replaces
// a take, checked before anything is written, and the writes that put it (or no bytes, zeroing the
// take out) in the take's place.
//
//     const std::optional<ReplacementPicture> picture = prepare_replacement(chosen, &error, cancelled);
//     if (picture) { write_replacement(project, shot_id, take, *picture, &error); }
//
// Any thread; never throws.
namespace storyboard
{

// The box at which a replacement must decode to count as a picture the program can show: the
// image card's.
inline constexpr QSize REPLACEMENT_CHECK_BOX{280, 170};

// What replaces a take's picture once it has been checked.
struct ReplacementPicture
{
    // A file named ".png" (any letter case) goes in byte for byte, whatever picture it holds: its
    // path, and its status when it was checked (a file changed since is not written).
    QString copy_of;
    core::FileStamp checked;
    // Any other picture goes in as its PNG encoding.
    QByteArray png;
};

// Checks the chosen file and makes what replaces the take with it. A file named ".png" must pass
// the program's file checks and decode at REPLACEMENT_CHECK_BOX within the decode bound, as its card
// would show it; it is then copied as it is, never read whole into memory. Any other picture is
// decoded whole and encoded as PNG: colour with alpha and palette images as RGB, every other pixel
// mode kept (a grey image with alpha is written as RGBA, the nearest layout the image library
// encodes); the decode, the converted copy and the encoding are counted together under the bound.
// No value, with the reason in `error`, for a file that is not a regular file, cannot be read, fails
// the checks, is too large to show ("Too large to show: …"), does not decode, or changed while it
// was checked, and once `cancelled` answers true ("cancelled"). Blocks for as long as a large
// picture takes: for a worker.
std::optional<ReplacementPicture> prepare_replacement(const QString& source_path, QString* error = nullptr,
                                                      const core::CancelCheck& cancelled = {});

// Puts the checked picture in the place of the take file `take_path`: a copy of the chosen file or
// its encoding, through a temporary file renamed over the take, so a failed write leaves the old
// take whole. A chosen file that has changed since its check is refused and nothing is written.
// The same refusals as write_take_file.
bool write_replacement(const QString& project_path, std::optional<qint64> shot_id, const QString& take_path,
                       const ReplacementPicture& picture, QString* error = nullptr);

// Writes `bytes` over the take file `take_path` (absolute) of shot `shot_id` through a temporary
// file renamed over it, so a failed write leaves the old take whole. Refused, with the reason in
// `error` and nothing touched, when the project is held by another owner, when the path does not
// lie inside the shot's own folder media/<shot_id>/ (links resolved), or when the file or the
// shot folder is a symbolic link: a write never goes through a link into another shot's folder.
bool write_take_file(const QString& project_path, std::optional<qint64> shot_id, const QString& take_path,
                     const QByteArray& bytes, QString* error = nullptr);

} // namespace storyboard
