#pragma once

#include "core/base/cancel_check.h"
#include "core/media/png_chunks.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// The program's own PNG reader (libpng), used for every PNG that is shown: libpng's transforms
// bring every kind of PNG (16-bit, grey, palette, grey with alpha, transparency chunks) to 8-bit
// colour row by row, so no kind needs the whole picture in the image library's own layout. A picture
// smaller than the file's, or a part of it, is averaged into place as the rows arrive
// (core/media/box_filter.h), and an interlaced one is read only through the passes that the smaller
// size needs; the whole picture is written into its rows directly. The cancel check is asked before every row: a
// stopped decode ends within a row, quietly. A file that libpng cannot read says why, through `error`.
//
// Thread-safe; never throws but for a failed allocation.
namespace core
{

struct PngRead
{
    QImage image;  // RGB32, or premultiplied ARGB32 when the PNG carries alpha; null on failure
    QString error; // libpng's reason ("Read Error", "IDAT: CRC error", ...) when it failed
    bool cancelled = false;
};

// The bytes that read_png_picture holds at its peak for a picture of `size` (no larger than `source`
// in either direction) from the part `source` of a PNG with `header`: libpng's rows and state, and
// the whole picture, or for a smaller one or a part the sums of its box filter and the picture.
qint64 png_read_bytes(const PngHeader& header, QRect source, QSize size);

// The part `source` of the PNG at `path` (the whole picture, or a rectangle inside it), whose chunks
// core::check_image_file has walked (`header` is what it found), at `size`: the source's own size,
// or smaller in either direction, averaged from the file's pixels.
PngRead read_png_picture(const QString& path, const PngHeader& header, QRect source, QSize size,
                         const CancelCheck& cancelled);

} // namespace core
