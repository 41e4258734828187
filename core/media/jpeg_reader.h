#pragma once

#include "core/base/cancel_check.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// The program's own JPEG reader (libjpeg), used for every JPEG that is shown or decoded: libjpeg's
// DCT scaling decodes the picture at M/8 of each side (M from 1 to 8), the smallest that still gives
// the size shown, and the rest of the way is averaged as the rows arrive (core/media/box_filter.h),
// so a decode at the size shown holds a few rows beside the picture shown. A progressive file, or
// one whose components come in scans of their own, holds libjpeg's coefficients of the whole picture
// (2 bytes a coefficient, every component at its own sampling) until its last scan is in.
//
// The cancel check is asked before every scanline and, while a progressive file's scans come in,
// before every row of them: a stopped decode ends there, quietly. A file that libjpeg cannot read
// says why, through `error`; libjpeg's warnings (a file cut short, stray bytes) stay off the console,
// and what it decoded is the picture. Orientation tags are not applied, as the image library's
// reader leaves them by default.
//
// Thread-safe; never throws but for a failed allocation. libjpeg's errors come back through a jump
// taken in a frame that holds no C++ object.
namespace core
{

// The facts of a JPEG that its decode's memory follows, as libjpeg reads them from its headers.
struct JpegFrame
{
    int width = 0;
    int height = 0;
    int components = 3;
    int h_sampling[4] = {1, 1, 1, 1};
    int v_sampling[4] = {1, 1, 1, 1};
    // libjpeg keeps the coefficients of the whole picture between scans: a progressive file, or a
    // sequential one whose components come in scans of their own.
    bool buffered = false;

    QSize size() const { return QSize(width, height); }
    bool operator==(const JpegFrame&) const = default;
};

// The headers of the JPEG at `path`, up to its first scan; no value, with libjpeg's reason in
// `error`, for a file that libjpeg cannot read as a JPEG.
std::optional<JpegFrame> read_jpeg_header(const QString& path, QString* error);

// The size libjpeg decodes a picture of `full` into at `eighths`/8 of each side.
QSize jpeg_scaled_size(QSize full, int eighths);
// The smallest eighths (1 to 8) at which `source` comes out at least `size` in each direction.
int jpeg_eighths_for(QSize source, QSize size);

struct JpegRequest
{
    int eighths = 8;        // libjpeg's DCT scaling
    QRect source;           // the part of the picture shown, in its own pixels (the whole picture when empty)
    QSize size;             // the result: the source at that scale, or smaller in either direction
    bool keep_grey = false; // a grey file in 8-bit grey, the image library's own layout, not RGB32
};

struct JpegRead
{
    QImage image;  // RGB32 (or Grayscale8 with keep_grey); null on failure or cancel
    QString error; // libjpeg's reason when it failed
    bool cancelled = false;
    qint64 steps = 0; // the scanlines and the rows of scans read, one between two asks of the cancel check
};

// The bytes that read_jpeg_picture holds at its peak for `request` of a JPEG with `frame`: libjpeg's
// state and working rows, its coefficients for a buffered file, and the picture, or for a smaller one
// or a part the row, the sums of its box filter and the picture.
qint64 jpeg_read_bytes(const JpegFrame& frame, const JpegRequest& request);

// The JPEG at `path`, whose headers read_jpeg_header gave as `frame`, as `request` asks. A file that
// no longer has those headers (replaced since) is not decoded: its memory was counted for them.
JpegRead read_jpeg_picture(const QString& path, const JpegFrame& frame, const JpegRequest& request,
                           const CancelCheck& cancelled);

} // namespace core
