#pragma once

#include <QString>

// The extension and stem of a file name as the media code reads them, from the name's last dot.
// Pure functions; any thread.
namespace core
{

// The last name component's extension from its last dot, as written: "photo.PNG" gives ".PNG";
// a name without a dot, ending in one, or whose only dot is its first character (".png") has none.
QString file_extension(const QString& file_path);
// The last name component without that extension ("base_01.png" gives "base_01").
QString file_stem(const QString& file_path);

} // namespace core
