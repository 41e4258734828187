#pragma once

#include <QString>
#include <QStringList>

// The file name extensions of pictures, lower case with their dot, in the order in which the
// metadata loader's section pre-warming walks them. The image library reads every one of them
// (PNG, JPEG, BMP, GIF, TIFF, WebP). ".tiff" only: a ".tif" file is none of them for the metadata
// loader, while the floating image viewer accepts ".tif" beside them.
namespace core
{

inline const QStringList IMAGE_EXTENSIONS{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                          QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".tiff"),
                                          QStringLiteral(".webp")};

} // namespace core
