#pragma once

#include <QString>

#include <optional>

namespace asset_library
{

// The cached thumbnail of a 3D model: the picture the 3D viewer stored beside it
// (thumbnails/<stem>_thumbnail.png), when that file exists; no value otherwise. The asset card and
// the asset media dialogs show it as the model's preview, and the media dialogs delete it with the
// model. Built in: nothing is loaded from the working folder. Any thread.
std::optional<QString> get_cached_thumbnail(const QString& model_path);

} // namespace asset_library
