#pragma once

#include "core/base/file_names.h"
#include "core/media/image_extensions.h"

#include <QString>
#include <QStringList>

// The file names the metadata loader treats as media: the extractor chooses its reader by them,
// the cache store classes its keys by them and the section pre-warming walks them in this order.
namespace storyboard
{

// The program's one list of picture extensions (core/media/image_extensions.h): ".tiff" only, a
// ".tif" file is none of them.
using core::IMAGE_EXTENSIONS;
inline const QStringList VIDEO_EXTENSIONS{QStringLiteral(".mp4"), QStringLiteral(".mov"),  QStringLiteral(".avi"),
                                          QStringLiteral(".mkv"), QStringLiteral(".webm"), QStringLiteral(".flv")};

// The extension and stem of a name (core/base/file_names.h).
using core::file_extension;
using core::file_stem;

bool is_image_extension(const QString& extension); // any letter case
bool is_video_extension(const QString& extension);

} // namespace storyboard
