#pragma once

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
// layout the image library encodes). No value, with `error`, for a file that cannot be read or
// decoded.
std::optional<QByteArray> replacement_png(const QString& source_path, QString* error = nullptr);

// Writes `bytes` over the take file `take_path` (absolute) through a temporary file renamed over
// it, so a failed write leaves the old take whole. Refused, with the reason in `error`, when the
// project is held by another owner or the path does not lie inside the project's media folder.
bool write_take_file(const QString& project_path, const QString& take_path, const QByteArray& bytes,
                     QString* error = nullptr);

} // namespace storyboard
