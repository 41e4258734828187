// The decodes of core/media/image_files.h: each file checked, told by its first bytes, counted and
// read by the program's own PNG or JPEG reader or by one of the image library's allowed readers.
#include "core/media/image_files.h"

#include "core/base/console.h"
#include "core/media/decode_budget.h"
#include "core/media/decode_cost.h"
#include "core/media/jpeg_reader.h"
#include "core/media/picture_formats.h"
#include "core/media/png_reader.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

namespace core
{
namespace
{

// The most pixels the image library's GIF reader reads: it fails on a GIF of 16384 x 16384 pixels'
// worth, one pixel within the program's own bound.
constexpr qint64 GIF_MAX_PIXELS = IMAGE_MAX_PIXELS - 1;

// Raised once for the process; see IMAGE_MAX_PIXELS.
void raise_allocation_limit()
{
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MIB); });
}

qint64 pixels_of(QSize size)
{
    return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0;
}

// Why a decode of `bytes` (the largest piece of it `largest` bytes) never runs: it could never fit
// under the bound, or the image library would refuse to reserve its picture.
std::optional<QString> memory_refusal(QSize full, qint64 bytes, qint64 largest)
{
    const QString size = QStringLiteral("%1\u00D7%2 pixels").arg(full.width()).arg(full.height());
    // Half the bound, as IMAGE_ALLOCATION_LIMIT_MIB is of IMAGE_DECODE_BUDGET_MIB, when a test lowers it.
    const qint64 bound = image_decode_bound_bytes();
    const qint64 limit = std::min(qint64(IMAGE_ALLOCATION_LIMIT_MIB) * BYTES_PER_MIB, bound / 2);
    if (largest > limit) {
        return QStringLiteral("Too large to show: %1 take %2 MiB in one piece, more than %3 MiB")
            .arg(size)
            .arg(mib_rounded_up(largest))
            .arg(limit / BYTES_PER_MIB);
    }
    if (bytes > bound) {
        return QStringLiteral("Too large to show: %1 take %2 MiB to decode, more than %3 MiB")
            .arg(size)
            .arg(mib_rounded_up(bytes))
            .arg(bound / BYTES_PER_MIB);
    }
    return std::nullopt;
}

// What is asked of a decode: a picture fitted to a box, or the whole one for drawing or in the
// reader's own layout for the caller's work.
struct Request
{
    std::optional<std::pair<QSize, Qt::AspectRatioMode>> box;
    DecodeUse use = DecodeUse::Shown;
    const ImageWork* work = nullptr;
};

// Where a picture goes: the part of it that is shown (`exact`, and the whole pixels that hold it,
// which a reader reads) and the size it is shown at.
struct Placement
{
    QRectF exact;
    QRect source;
    QSize size;
};

// Fitted into the box; scaled to cover it and cropped to it, centred, by expanding, so that no
// picture shown is larger than its box however long and thin it is. The whole picture at its own
// size without a box.
Placement place(QSize full, const Request& request)
{
    const QRect whole(QPoint(0, 0), full);
    if (!request.box || !request.box->first.isValid() || request.box->first.isEmpty() || full.isEmpty()) {
        return {QRectF(whole), whole, full};
    }
    const QSize box = request.box->first;
    switch (request.box->second) {
    case Qt::KeepAspectRatioByExpanding: {
        const double scale = std::max(double(box.width()) / full.width(), double(box.height()) / full.height());
        const QSizeF part(std::min<double>(full.width(), box.width() / scale),
                          std::min<double>(full.height(), box.height() / scale));
        const QRectF exact(QPointF((full.width() - part.width()) / 2, (full.height() - part.height()) / 2), part);
        return {exact, exact.toAlignedRect() & whole, box};
    }
    case Qt::IgnoreAspectRatio:
        return {QRectF(whole), whole, box};
    case Qt::KeepAspectRatio:
        break;
    }
    return {QRectF(whole), whole, full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))};
}

// What a reader gives: the size shown, but in a direction where the picture is shown larger than
// its source the source's own size, scaled up afterwards (fitted).
QSize read_size(const Placement& placement)
{
    return placement.size.boundedTo(placement.source.size());
}

// A picture read at `read` scaled up to the size shown: the part shown, at the scale shown, and the
// size the whole read picture takes at that scale, of which the part is cropped. It is at most a few
// pictures of the size shown: the part lies within a pixel of the picture read on each side.
struct ScalingUp
{
    QRectF part;
    QSize scaled;
};

ScalingUp scaling_up(QSize read, const Placement& at)
{
    const double fx = double(read.width()) / at.source.width();
    const double fy = double(read.height()) / at.source.height();
    const QRectF part((at.exact.x() - at.source.x()) * fx, (at.exact.y() - at.source.y()) * fy, at.exact.width() * fx,
                      at.exact.height() * fy);
    const double kx = at.size.width() / part.width();
    const double ky = at.size.height() / part.height();
    return {QRectF(part.x() * kx, part.y() * ky, at.size.width(), at.size.height()),
            QSize(std::max(at.size.width(), int(std::lround(read.width() * kx))),
                  std::max(at.size.height(), int(std::lround(read.height() * ky))))};
}

// The bytes that fitting a picture read at `read` to the size shown adds.
qint64 fitting_bytes(QSize read, const Placement& at)
{
    return read == at.size ? 0 : (pixels_of(scaling_up(read, at).scaled) + pixels_of(at.size)) * 4;
}

// The picture read at `read` (of the placement's source) as it is shown: scaled up where it was read
// smaller than shown, then cropped to the part shown, as the image library scales the whole picture
// and the box crops it.
QImage fitted(QImage image, const Placement& at)
{
    if (image.isNull() || image.size() == at.size) {
        return image;
    }
    const ScalingUp up = scaling_up(image.size(), at);
    const QImage scaled = image.scaled(up.scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = QImage();
    const QPoint corner(std::clamp(int(std::lround(up.part.x())), 0, up.scaled.width() - at.size.width()),
                        std::clamp(int(std::lround(up.part.y())), 0, up.scaled.height() - at.size.height()));
    return scaled.copy(QRect(corner, at.size));
}

// The whole picture in the layout a window draws without converting it again; in place where that
// layout is no wider than the reader's.
void convert_for_drawing(QImage& image)
{
    const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != drawn) {
        image.convertTo(drawn);
    }
}

void print_decode_error(const QString& path, const QString& error)
{
    if (!error.isEmpty()) {
        console(QStringLiteral("Error decoding image %1: %2").arg(path, error));
    }
}

// A PNG through the program's own reader: at the size shown, averaged as its rows arrive, or whole.
DecodedImage decode_png(const QString& path, const PngHeader& header, const Request& request,
                        const CancelCheck& cancelled)
{
    DecodedImage decoded;
    const QSize full(header.width, header.height);
    decoded.picture_size = full;
    if (std::optional<QString> refusal = image_size_refusal(full)) {
        decoded.reason = *refusal;
        return decoded;
    }
    const Placement at = place(full, request);
    const QSize read = read_size(at);
    const qint64 bytes = png_read_bytes(header, at.source, read) + fitting_bytes(read, at);
    if (std::optional<QString> refusal = memory_refusal(full, bytes, 0)) {
        decoded.reason = *refusal;
        return decoded;
    }
    const DecodeShare share(bytes, cancelled);
    if (!share.held()) {
        return decoded;
    }
    PngRead png = read_png_picture(path, header, at.source, read, cancelled);
    print_decode_error(path, png.error);
    if (!png.image.isNull() && !is_cancelled(cancelled)) {
        decoded.image = fitted(std::move(png.image), at);
    }
    return decoded;
}

// What the JPEG reader is asked for: the part shown at the smallest of libjpeg's scales that gives
// it; the whole picture, or at the largest scale whose decode fits the bound when the whole does
// not (a progressive file's coefficients beside its whole picture); the whole in its own layout.
JpegRequest jpeg_request(const JpegFrame& frame, const Request& request, const Placement& at)
{
    JpegRequest jpeg;
    if (request.use == DecodeUse::Shown) {
        jpeg.source = at.source;
        jpeg.size = read_size(at);
        jpeg.eighths = jpeg_eighths_for(at.source.size(), jpeg.size);
        return jpeg;
    }
    jpeg.keep_grey = request.use == DecodeUse::Native;
    jpeg.size = frame.size();
    if (request.use == DecodeUse::Native) {
        return jpeg;
    }
    const qint64 bound = image_decode_bound_bytes();
    for (; jpeg.eighths > 1; --jpeg.eighths) {
        jpeg.size = jpeg_scaled_size(frame.size(), jpeg.eighths);
        if (jpeg_read_bytes(frame, jpeg) <= bound) {
            return jpeg;
        }
    }
    jpeg.size = jpeg_scaled_size(frame.size(), jpeg.eighths);
    return jpeg;
}

// A JPEG through the program's own reader.
DecodedImage decode_jpeg(const QString& path, const Request& request, const CancelCheck& cancelled)
{
    DecodedImage decoded;
    QString error;
    const std::optional<JpegFrame> frame = read_jpeg_header(path, &error);
    if (!frame) {
        print_decode_error(path, error);
        return decoded;
    }
    decoded.picture_size = frame->size();
    if (std::optional<QString> refusal = image_size_refusal(frame->size())) {
        decoded.reason = *refusal;
        return decoded;
    }
    const Placement at = place(frame->size(), request.use == DecodeUse::Shown ? request : Request());
    const JpegRequest jpeg = jpeg_request(*frame, request, at);
    const Placement shown = request.use == DecodeUse::Shown ? at : Placement{at.exact, at.source, jpeg.size};
    qint64 bytes = jpeg_read_bytes(*frame, jpeg) + fitting_bytes(jpeg.size, shown);
    if (request.work) {
        bytes += qint64(request.work->copies) * pixels_of(frame->size()) * 4;
    }
    if (std::optional<QString> refusal = memory_refusal(frame->size(), bytes, 0)) {
        decoded.reason = *refusal;
        return decoded;
    }
    const DecodeShare share(bytes, cancelled);
    if (!share.held()) {
        return decoded;
    }
    JpegRead read = read_jpeg_picture(path, *frame, jpeg, cancelled);
    print_decode_error(path, read.error);
    if (read.image.isNull() || is_cancelled(cancelled)) {
        return decoded;
    }
    decoded.image = fitted(std::move(read.image), shown);
    if (request.work && request.work->run) {
        request.work->run(decoded.image);
    }
    return decoded;
}

// Why a picture of `size` is not decoded by the image library's reader of `format`: past the pixel
// bound, or one the reader itself refuses to read (the GIF reader reads fewer pixels than the bound,
// and says nothing of why).
std::optional<QString> reader_size_refusal(PictureFormat format, QSize size)
{
    if (std::optional<QString> refusal = image_size_refusal(size)) {
        return refusal;
    }
    if (format == PictureFormat::Gif && pixels_of(size) > GIF_MAX_PIXELS) {
        return QStringLiteral("Too large to show: %1\u00D7%2 pixels; GIFs are read up to %3 pixels")
            .arg(size.width())
            .arg(size.height())
            .arg(GIF_MAX_PIXELS);
    }
    return std::nullopt;
}

// The facts of the file that what the library's reader holds follows.
LibraryDecode library_facts(const QString& path, PictureFormat format, QImage::Format layout, QSize full,
                            const Placement& at, const Request& request)
{
    LibraryDecode facts;
    facts.full = full;
    facts.source = at.source;
    facts.shown = at.size;
    facts.format = layout;
    facts.reader = format;
    facts.use = request.use;
    facts.work_copies = request.work ? request.work->copies : 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        facts.file_bytes = file.size();
        if (format == PictureFormat::Tiff) {
            facts.tiff = read_tiff_layout(file);
        } else if (format == PictureFormat::Gif) {
            facts.gif = read_gif_facts(file);
        } else if (format == PictureFormat::Webp) {
            facts.webp = read_webp_facts(file);
        }
    }
    return facts;
}

// What the caller asked for, from the picture the library's reader gave, once the reader is gone.
void finish_library_picture(QImage& image, const Placement& at, const Request& request, const CancelCheck& cancelled)
{
    if (request.use == DecodeUse::Native) {
        if (request.work && request.work->run) {
            request.work->run(image);
        }
        return;
    }
    convert_for_drawing(image);
    if (request.use == DecodeUse::Drawn || is_cancelled(cancelled)) {
        return;
    }
    if (at.source.size() != image.size()) {
        image = image.copy(at.source);
    }
    if (image.size() != at.size) {
        image = image.scaled(at.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

// A BMP, GIF, TIFF or WebP (or a PNG in its own layout) through the image library's reader of that
// format alone, never another that the library would pick by the file's content or name. A file
// whose header gives no size is refused: its decode could not be counted.
DecodedImage decode_with_library(const QString& path, PictureFormat format, const Request& request,
                                 const CancelCheck& cancelled)
{
    DecodedImage decoded;
    std::optional<DecodeShare> share;
    Placement at;
    QImage image;
    {
        QImageReader reader(path, library_reader_name(format));
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty()) {
            decoded.reason = QStringLiteral("Cannot show: the file's header gives no picture size");
            return decoded;
        }
        decoded.picture_size = size;
        if (std::optional<QString> refusal = reader_size_refusal(format, size)) {
            decoded.reason = *refusal;
            return decoded;
        }
        at = place(size, request.use == DecodeUse::Shown ? request : Request());
        const DecodeCost cost =
            library_decode_cost(library_facts(path, format, reader.imageFormat(), size, at, request));
        if (std::optional<QString> refusal = memory_refusal(size, cost.bytes, cost.largest_allocation)) {
            decoded.reason = *refusal;
            return decoded;
        }
        share.emplace(cost.bytes, cancelled);
        if (!share->held()) {
            return decoded;
        }
        image = reader.read();
    } // the reader and what it keeps are gone before the picture is changed
    if (image.isNull() || is_cancelled(cancelled)) {
        return decoded;
    }
    finish_library_picture(image, at, request, cancelled);
    if (!is_cancelled(cancelled)) {
        decoded.image = std::move(image);
    }
    return decoded;
}

// A file of another format than the ones shown: refused, naming its format where the image library
// knows it, without any reader having decoded it.
DecodedImage refuse_format(const QString& path)
{
    DecodedImage decoded;
    const QByteArray name = QImageReader::imageFormat(path);
    if (!name.isEmpty()) {
        decoded.reason = QStringLiteral("Cannot show: the file holds a picture of the %1 format, not one of the "
                                        "formats shown (PNG, JPEG, BMP, GIF, TIFF, WebP)")
                             .arg(QString::fromLatin1(name).toUpper());
    }
    return decoded;
}

// The file checked, then read by the program's PNG or JPEG reader or the image library's.
DecodedImage decode(const QString& path, const Request& request, const CancelCheck& cancelled)
{
    raise_allocation_limit();
    const ImageFileCheck check = is_cancelled(cancelled) ? ImageFileCheck() : check_image_file(path);
    if (!check.readable) {
        return DecodedImage();
    }
    if (check.png && request.use != DecodeUse::Native) {
        return decode_png(path, *check.png, request, cancelled);
    }
    QFile file(path);
    const PictureFormat format = file.open(QIODevice::ReadOnly) ? sniff_picture_format(file) : PictureFormat::Unknown;
    file.close();
    switch (format) {
    case PictureFormat::Jpeg:
        return decode_jpeg(path, request, cancelled);
    case PictureFormat::Png:
    case PictureFormat::Gif:
    case PictureFormat::Bmp:
    case PictureFormat::Tiff:
    case PictureFormat::Webp:
        return decode_with_library(path, format, request, cancelled);
    case PictureFormat::Unknown:
        break;
    }
    return refuse_format(path);
}

} // namespace

DecodedImage decode_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode, const CancelCheck& cancelled)
{
    Request request;
    request.box = std::make_pair(box, mode);
    return decode(path, request, cancelled);
}

DecodedImage decode_full_image(const QString& path, const CancelCheck& cancelled)
{
    Request request;
    request.use = DecodeUse::Drawn;
    return decode(path, request, cancelled);
}

DecodedImage decode_native_image(const QString& path, const CancelCheck& cancelled, const ImageWork& work)
{
    Request request;
    request.use = DecodeUse::Native;
    request.work = &work;
    return decode(path, request, cancelled);
}

QImage load_scaled_image(const QString& path, QSize box, Qt::AspectRatioMode mode, const CancelCheck& cancelled)
{
    return decode_scaled_image(path, box, mode, cancelled).image;
}

} // namespace core
