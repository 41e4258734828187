#pragma once

#include <QString>
#include <QStringList>

// The file names the metadata loader treats as media: the extractor chooses its reader by them,
// the cache store classes its keys by them and the section pre-warming walks them in this order.
namespace storyboard
{

// ".tiff" only: a ".tif" file is none of them.
inline const QStringList IMAGE_EXTENSIONS{QStringLiteral(".png"),  QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                          QStringLiteral(".bmp"),  QStringLiteral(".gif"), QStringLiteral(".tiff"),
                                          QStringLiteral(".webp")};
inline const QStringList VIDEO_EXTENSIONS{QStringLiteral(".mp4"), QStringLiteral(".mov"),  QStringLiteral(".avi"),
                                          QStringLiteral(".mkv"), QStringLiteral(".webm"), QStringLiteral(".flv")};

// The last name component's extension from its last dot, as written: "photo.PNG" gives ".PNG";
// a name without a dot, ending in one, or whose only dot is its first character (".png") has none.
QString file_extension(const QString& file_path);
// The last name component without that extension ("base_01.png" gives "base_01").
QString file_stem(const QString& file_path);

bool is_image_extension(const QString& extension); // any letter case
bool is_video_extension(const QString& extension);

} // namespace storyboard
