/*
 * Looks an extension up, lower-cased and with its dot, in the picture or video list.
 */
#include "storyboard/metadata/media_extensions.h"

namespace storyboard
{

bool is_image_extension(const QString& extension)
{
    return IMAGE_EXTENSIONS.contains(extension.toLower());
}

bool is_video_extension(const QString& extension)
{
    return VIDEO_EXTENSIONS.contains(extension.toLower());
}

} // namespace storyboard
