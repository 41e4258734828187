#pragma once

#include <QPixmap>
#include <QString>

// Makes the HTML of a help page self-contained: every local image tag becomes an inline PNG data
// URL (scaled down to at most 900 pixels wide), and an image that cannot be embedded becomes a small
// red message in its place. GUI thread only (QPixmap).
namespace app
{

// The application's data root and the help folders under it.
QString help_base_dir();  // the application folder
QString help_dir();       // <base>/docs/help
QString help_image_dir(); // <base>/docs/help/images

// Replaces each `<img src="...">` whose source names a local file. Sources are read only from
// inside the help folder or the markdown file's own folder; everything else is left as text.
QString embed_images_in_html(const QString& html, const QString& md_path);

// The decoded image of a file, from a least-recently-used cache of 128 entries keyed by path.
// A file Qt cannot read gives a null pixmap, which is cached like any other result.
QPixmap load_pixmap_cached(const QString& img_path);

// Empties the cache (tests).
void clear_pixmap_cache();

} // namespace app
