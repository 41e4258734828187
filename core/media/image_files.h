#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Image files as the program's media views use them: a cheap validity test before a file is shown
// or reused as a cache hit, and a decode fitted to the size at which it is shown.
//
//     if (core::is_valid_image_file(path)) {
//         const QImage shown = core::load_scaled_image(path, QSize(280, 170), Qt::KeepAspectRatioByExpanding);
//     }
//
// Both are thread-safe and never throw; a decode belongs on a worker (core/base/background_task.h).
namespace core
{

// Whether something at `path` (links followed) is a regular file. Media files are opened only
// then: opening a named pipe or a device waits for a writer or never ends. Never throws.
bool is_regular_media_file(const QString& path);

// 89 50 4E 47 0D 0A 1A 0A
inline constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Exists, not empty (a named pipe or a device has no size and is never opened), and (for a
// ".png" name, any letter case) begins with the PNG signature. Other extensions pass without
// being read. Errors print "Error checking image file validity: <error>".
bool is_valid_image_file(const QString& file_path);
// The same test for callers that report its failure in their own words: a file that cannot be read
// answers false and fills `error` with the reason instead of printing it.
bool is_valid_image_file(const QString& file_path, QString* error);

// The memory that decodes of whole pictures may hold at once, shared by every thread of the
// process. A PNG is decoded at its full size before it is scaled (8 MiB for 1920 x 1080): the
// galleries' and the previews' pools together decoded 16 of them at a time when a page of 50 cards
// filled, which set the program's peak memory. load_scaled_image waits for its share.
inline constexpr int IMAGE_DECODE_BUDGET_MIB = 48;
// What the decodes running now hold of it, in MiB.
int image_decodes_in_flight_mib();

// The picture decoded and scaled to `box` (smooth, with the given aspect-ratio mode); a null image
// when the file does not load or is not a regular file. Waits while decodes of other threads hold the
// decode budget.
QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The name of a pixel layout the image library decodes into, as the metadata records and the image
// reports write it: "1", "P" (palette), "L" (8-bit grey), "I;16", "A", "RGBA", "RGB"; empty for
// no layout.
QString pixel_mode_name(QImage::Format format);

} // namespace core
