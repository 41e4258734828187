/*
 * Asks the 3D viewer's code where a model's thumbnail belongs and returns that path only when a
 * file is there; an empty model path gives no value.
 */
#include "asset_library/gallery/thumbnail_lookup.h"

#include "viewers/model/model_thumbnail.h"

#include <QFileInfo>

namespace asset_library
{

std::optional<QString> get_cached_thumbnail(const QString& model_path)
{
    if (model_path.isEmpty()) {
        return std::nullopt;
    }
    const QString thumbnail = viewers::model_thumbnail_path(model_path);
    return QFileInfo(thumbnail).isFile() ? std::optional<QString>(thumbnail) : std::nullopt;
}

} // namespace asset_library
