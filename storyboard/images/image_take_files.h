#pragma once

#include "core/base/cancel_check.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The files of base-image takes as the image takes dialog changes them: the picture that replaces
// a take, and the write that puts new bytes (or none, zeroing the take out) in its place.
//
// Any thread; never throws.
namespace storyboard
{

// The PNG bytes that replace a take's picture: a file named ".png" (any letter case) as it is,
// byte for byte; any other image decoded and encoded as PNG, colour with alpha and palette images
// as RGB, every other pixel mode kept (a grey image with alpha is written as RGBA, the nearest
// layout the image library encodes). The decode, the converted copy and the encoding are counted
// together under the decode bound (core/media/image_files.h); a picture that could never fit there
// is refused with its reason. No value, with `error`, for a file that cannot be read or decoded, or
// once `cancelled` answers true. Blocks for as long as a large picture takes: for a worker.
std::optional<QByteArray> replacement_png(const QString& source_path, QString* error = nullptr,
                                          const core::CancelCheck& cancelled = {});

// Writes `bytes` over the take file `take_path` (absolute) of shot `shot_id` through a temporary
// file renamed over it, so a failed write leaves the old take whole. Refused, with the reason in
// `error` and nothing touched, when the project is held by another owner, when the path does not
// lie inside the shot's own folder media/<shot_id>/ (links resolved), or when the file or the
// shot folder is a symbolic link: a write never goes through a link into another shot's folder.
bool write_take_file(const QString& project_path, std::optional<qint64> shot_id, const QString& take_path,
                     const QByteArray& bytes, QString* error = nullptr);

} // namespace storyboard
