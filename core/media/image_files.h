#pragma once

#include "core/base/cancel_check.h"
#include "core/base/file_stamp.h"
#include "core/media/png_chunks.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QImageReader;

// Image files as the program's media views use them: a cheap validity test before a file is shown
// or reused as a cache hit, and a decode fitted to the size at which it is shown.
//
//     if (core::is_valid_image_file(path)) {
//         // on a worker (core/base/background_task.h), with the task's cancel check
//         const core::DecodedImage shown =
//             core::decode_scaled_image(path, QSize(280, 170), Qt::KeepAspectRatioByExpanding, cancelled);
//     }
//
// All are thread-safe and never throw; a decode belongs on a worker, never on the GUI thread.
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

// The memory that picture decodes may hold at once, shared by every thread of the process: 2 GiB,
// twice the largest picture the image library may reserve (IMAGE_ALLOCATION_LIMIT_MIB), so that the
// whole of the largest picture in the layout the window draws (1 GiB at 16384 x 16384 pixels) is
// decoded with room beside it for its copy or for the scaled decodes of a page. A decode counts
// what it really holds at its peak, whatever its reader (core/media/decode_cost.h,
// core/media/png_reader.h, core/media/jpeg_reader.h), and waits on its worker, in the order the
// decodes asked, until that fits beside the decodes in flight; it gives up when its cancel check
// turns true. A decode that could never fit is refused with its reason. Every PNG and JPEG shown is
// read row by row at the size shown, which holds little more than the picture shown (and a
// progressive JPEG's coefficients), so a page of the largest PNGs costs a few MiB a card.
inline constexpr int IMAGE_DECODE_BUDGET_MIB = 2048;
// What the decodes running now hold of it, in MiB.
int image_decodes_in_flight_mib();

// Tests only: sets the bound to `mib` for the life of the object (and, when that is below the
// program's, the largest picture reserved in one piece to half of it, as IMAGE_ALLOCATION_LIMIT_MIB
// is of the program's bound, so that small pictures stand for large ones), and notes the most that
// the decodes held at once meanwhile (those already running count from the start).
class ScopedImageDecodeBudget final
{
public:
    explicit ScopedImageDecodeBudget(int mib);
    ~ScopedImageDecodeBudget();
    Q_DISABLE_COPY_MOVE(ScopedImageDecodeBudget)

    int most_held_mib() const;

private:
    qint64 m_previous_bound = 0;
};

// The largest picture that is decoded: 16384 x 16384 pixels' worth (268,435,456 pixels), in any
// proportions. The image library's allocation limit is raised, once for the process, to the 1 GiB
// that such a picture takes in a 32-bit layout (Qt keeps one limit for the whole process, not one
// per reader); every decode refuses a larger picture by its header before the library reserves
// anything, and a picture the library would reserve more for (16-bit channels past 8192 x 16384
// pixels' worth, 134,217,728 pixels, in a TIFF: the PNGs and JPEGs are read by the program itself)
// by its count.
inline constexpr qint64 IMAGE_MAX_PIXELS = 16384LL * 16384LL;
inline constexpr int IMAGE_ALLOCATION_LIMIT_MIB = int(IMAGE_MAX_PIXELS * 4 / (1024 * 1024));
static_assert(IMAGE_DECODE_BUDGET_MIB >= 2 * IMAGE_ALLOCATION_LIMIT_MIB);
// "Too large to show: 20000×20000 pixels, more than 268 megapixels (16384×16384)" for a picture
// past the bound; nothing for a size within it or one that is not known.
std::optional<QString> image_size_refusal(QSize size);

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
// The image library's name of the reader of the picture at `path` when its first bytes are those of
// a format the program shows ("png", "jpeg", "gif", "bmp", "tiff", "webp"), whatever its name; empty
// for any other (an MNG, an SVG, an icon, ...) and for a file that cannot be opened. A caller that
// reads a size or a header through QImageReader sets this format and setAutoDetectImageFormat(false),
// so that no other reader of the image library sees the file.
QByteArray shown_picture_format(const QString& path);
// What the reader of a file decodes once the file passes check_image_file and its first bytes are
// those of a format the program shows (PNG, JPEG, BMP, GIF, TIFF, WebP), read by that format's
// reader alone; a null image otherwise, without the library having decoded the file.
QImage read_checked_image(QImageReader& reader);

// A decode's picture, or what the user is told of why there is none.
struct DecodedImage
{
    QImage image;       // null when the file was not decoded
    QString reason;     // set for a picture past IMAGE_MAX_PIXELS (image_size_refusal), one whose decode
                        // could never fit in IMAGE_DECODE_BUDGET_MIB ("Too large to show: 16384×16384
                        // pixels take 2304 MiB to decode, more than 2048 MiB"), one of another format
                        // than those shown ("Cannot show: the file holds a picture of the MNG format,
                        // ...") and one of those whose header gives no size; empty for a file the checks
                        // refused, one its reader cannot decode and a cancelled decode, which the views
                        // show in their own words
    QSize picture_size; // the picture's own size, as its header gives it; invalid when not read.
                        // A whole picture decoded smaller than this is shown reduced (decode_full_image)

    bool reduced() const { return !image.isNull() && picture_size.isValid() && image.size() != picture_size; }
};

// The picture decoded at the size it is shown, fitted to `box` (smooth, with the given aspect-ratio
// mode): with Qt::KeepAspectRatioByExpanding it covers the box and is cropped to it, centred, so that
// the result is never larger than the box whatever the picture's proportions (a picture smaller than
// the box is scaled up). The file's first bytes choose its reader: PNGs and JPEGs are read by the
// program itself at the size shown (a JPEG at the smallest of libjpeg's scales that gives it), BMP,
// GIF, TIFF and WebP by the image library's reader of that format; a file of any other format is
// refused with its reason. Refused without decoding when the file is not a regular file, fails
// check_image_file, is past IMAGE_MAX_PIXELS, gives no size or its decode could never fit in the
// budget. Waits for its share of the decode budget, and gives up (an empty result) once `cancelled`
// answers true: while it waits, while a PNG or a JPEG is read (within a row of it, or a row of a
// progressive JPEG's scans), or once another format has been read. A PNG or JPEG that its reader
// cannot read prints "Error decoding image <path>: <the reader's reason>"; a cancelled one prints
// nothing. Orientation tags are not applied. For a worker: never call it on the GUI thread.
DecodedImage decode_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
                                 const CancelCheck& cancelled = {});
// The whole picture at its own size (orientation tags not applied), in the layout the window draws
// without a copy (RGB32, or premultiplied ARGB32 with alpha). A JPEG whose whole decode could not fit
// the bound (a progressive file's coefficients beside its whole picture) is decoded at the largest
// of libjpeg's scales, 7/8 down to 1/8 of each side, whose decode fits: `picture_size` still gives
// its own size, and reduced() says so. The same refusals, share and cancel as decode_scaled_image.
DecodedImage decode_full_image(const QString& path, const CancelCheck& cancelled = {});

// What a caller of decode_native_image does with the picture while the decode's share is still
// held: `run` gets the picture (and may replace it), and `copies` counts the pictures of its size
// (at 4 bytes a pixel, or the reader's own pixel size when wider) that the work holds beside it,
// such as a converted copy and an encoding.
struct ImageWork
{
    std::function<void(QImage&)> run;
    int copies = 0;
};
// The whole picture at its own size in the image library's own layout for its pixel mode (grey,
// palette, 16-bit channels, ...; orientation tags not applied), the reader chosen by the file's
// content, then `work` run on it; for a caller that reads its size by decoding or converts and
// encodes it. The same checks, refusals, share (with the work's copies) and cancel as
// decode_scaled_image; `image` is what the work left.
DecodedImage decode_native_image(const QString& path, const CancelCheck& cancelled = {}, const ImageWork& work = {});
// decode_scaled_image's picture alone: a null image when there is none.
QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
                         const CancelCheck& cancelled = {});

// The name of a pixel layout the image library decodes into, as the metadata records and the image
// reports write it: "1", "P" (palette), "L" (8-bit grey), "I;16", "A", "RGBA", "RGB"; empty for
// no layout.
QString pixel_mode_name(QImage::Format format);

} // namespace core
