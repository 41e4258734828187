#pragma once

#include "core/base/file_stamp.h"
#include "core/media/png_chunks.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QImageReader;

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
// Why a media file with the status `stamp` (core::stat_file of `path`) is not opened: "No such file
// or directory: '<path>'" when nothing is there, "cannot read '<path>': not a regular file" for a
// folder, a named pipe or a device; nothing for a regular file.
std::optional<QString> media_file_refusal(const QString& path, const FileStamp& stamp);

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

// What check_image_file found: whether the file may be handed to the image library, and for a PNG
// the header its check read.
struct ImageFileCheck
{
    bool readable = false;
    std::optional<PngHeader> png; // set for a file that begins with the PNG signature and passed
    QString error;                // why the file is not readable
};

// The check every user's image passes before the image library reads it (sizes, thumbnails, the
// viewers, the metadata reads): a regular file that can be opened, and one that begins with the PNG
// signature (whatever its name) must pass walk_png_chunks, so no chunk declares more bytes than the
// file holds. Other formats pass after their first bytes. The answer is remembered in memory for the
// path until the file's size, modification time or inode changes, so a refused file costs one status
// read at every later ask; nothing of it is stored on disk.
ImageFileCheck check_image_file(const QString& path);
// The same as a yes or no, with the reason of a refusal in `error`.
bool image_reader_may_open(const QString& path, QString* error = nullptr);
// What the reader of a file decodes once the file passes check_image_file; a null image otherwise,
// without the library having seen the file.
QImage read_checked_image(QImageReader& reader);

// The picture decoded and scaled to `box` (smooth, with the given aspect-ratio mode); a null image
// when the file does not load, is not a regular file or fails check_image_file. Waits while
// decodes of other threads hold the decode budget.
QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The name of a pixel layout the image library decodes into, as the metadata records and the image
// reports write it: "1", "P" (palette), "L" (8-bit grey), "I;16", "A", "RGBA", "RGB"; empty for
// no layout.
QString pixel_mode_name(QImage::Format format);

} // namespace core
