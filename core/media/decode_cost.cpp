#include "core/media/decode_cost.h"

#include <algorithm>

namespace core
{
namespace
{

// The readers' state: libtiff's or libwebp's tables, libpng's and zlib's, the file's read buffer,
// and the image library's scaling tables.
constexpr qint64 READER_STATE_BYTES = 512 * 1024;
// libpng's row and the row before it, as wide as the widest pixel on the way (16-bit RGBA).
constexpr qint64 PNG_ROW_PIXEL_BYTES = 2 * 8;

qint64 pixels_of(QSize size)
{
    return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0;
}

// The bits of a pixel the reader decodes into: 32 when it does not say before it reads (a GIF and
// a WebP decode into RGB32 or ARGB32).
int bits_of(QImage::Format format)
{
    return format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
}

// Whether the image library's readers take the whole picture through the RGBA path of libtiff,
// which decodes a strip or tile at a time into a buffer of its own.
bool tiff_reads_rgba(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// What the reader keeps beside the picture while it reads.
qint64 reading_bytes(const LibraryDecode& decode)
{
    const qint64 pixels = pixels_of(decode.full);
    switch (decode.reader) {
    case PictureFormat::Bmp:
        return qint64(decode.full.width()) * 4; // a row as stored
    case PictureFormat::Png:
        return (qint64(decode.full.width()) + 8) * PNG_ROW_PIXEL_BYTES;
    case PictureFormat::Gif:
        return decode.gif.restores ? pixels * 4 : 0;
    case PictureFormat::Webp:
        // The file whole, a lossless picture's own pixels or a lossy one's alpha plane, and an
        // animation's canvas and frame.
        return decode.file_bytes +
               (decode.webp.lossless ? pixels * 4
                : decode.webp.alpha  ? pixels
                                     : 0) +
               (decode.webp.animated ? pixels * 8 : 0);
    case PictureFormat::Tiff:
        if (decode.tiff.known) {
            return decode.tiff.largest_stored + (tiff_reads_rgba(decode.format) ? decode.tiff.largest_decoded : 0);
        }
        break;
    case PictureFormat::Jpeg:
    case PictureFormat::Unknown:
        break;
    }
    // A layout not read from the header: one strip as stored and decoded may be the whole picture.
    return decode.file_bytes + pixels * 4;
}

} // namespace

DecodeCost library_decode_cost(const LibraryDecode& decode)
{
    const qint64 pixels = pixels_of(decode.full);
    DecodeCost cost;
    cost.largest_allocation = (pixels * bits_of(decode.format) + 7) / 8;
    const qint64 picture = cost.largest_allocation;
    const qint64 read = picture + reading_bytes(decode);
    qint64 after = picture;
    if (decode.use == DecodeUse::Native) {
        // The caller's work holds its copies beside the picture.
        after += qint64(decode.work_copies) * pixels * std::max(4, (bits_of(decode.format) + 7) / 8);
    } else {
        // Into the layout the window draws: in place when the reader's is as wide (and shrunk to it),
        // else a new picture beside it.
        const qint64 drawn = pixels * 4;
        const qint64 converting = bits_of(decode.format) < 32 ? picture + drawn : picture;
        after = drawn;
        if (decode.use == DecodeUse::Shown) {
            const QRect source = decode.source.isEmpty() ? QRect(QPoint(0, 0), decode.full) : decode.source;
            const qint64 crop = source.size() != decode.full ? pixels_of(source.size()) * 4 : 0;
            after += crop + pixels_of(decode.shown) * 4;
        }
        after = std::max(after, converting);
    }
    cost.bytes = READER_STATE_BYTES + std::max(read, after);
    return cost;
}

} // namespace core
