#include "core/media/decode_cost.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace core
{
namespace
{

// The bytes read from the start of a JPEG to find its frame and first scan headers.
constexpr qint64 JPEG_HEADER_WINDOW = 256 * 1024;
// A libjpeg coefficient block: 64 coefficients of 2 bytes.
constexpr qint64 JPEG_BLOCK_BYTES = 64 * 2;
// libjpeg decodes at M/8 of each side (M from 1 to 8), the image library choosing the smallest M
// that still gives at least the size asked for.
constexpr int JPEG_SCALE_DENOMINATOR = 8;
// libjpeg's rows on the way to the picture (the rows of an MCU row of each component, those the
// smoothing upsampler reads around them, the image library's own row), per byte of an output row.
constexpr qint64 JPEG_WORKING_ROWS = 64;
// The readers' state: libjpeg's or libtiff's tables, libpng's and zlib's, the file's read buffer.
constexpr qint64 READER_STATE_BYTES = 512 * 1024;

qint64 pixels_of(QSize size)
{
    return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0;
}

qint64 round_up(qint64 value, qint64 multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

qint64 bytes_per_pixel_at_least_4(QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
    return std::max<qint64>(4, (bits + 7) / 8);
}

// The bytes of a picture of `pixels` in `format` (32 bits a pixel when the reader does not say).
qint64 picture_bytes(qint64 pixels, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
    return (pixels * bits + 7) / 8;
}

// The layouts that smooth scaling works in without converting the picture first.
bool scales_as_it_is(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ||
           format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_RGBX64;
}

bool drawn_as_it_is(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// The coefficients libjpeg keeps between the scans of a buffered JPEG: every component's blocks,
// its rows and columns of blocks rounded up to its sampling factors.
qint64 jpeg_coefficient_bytes(const JpegFrame& frame)
{
    const int components = std::clamp(frame.components, 1, 4);
    int h_max = 1;
    int v_max = 1;
    for (int c = 0; c < components; ++c) {
        h_max = std::max(h_max, frame.h_sampling[c]);
        v_max = std::max(v_max, frame.v_sampling[c]);
    }
    qint64 bytes = 0;
    for (int c = 0; c < components; ++c) {
        const qint64 h = std::max(1, frame.h_sampling[c]);
        const qint64 v = std::max(1, frame.v_sampling[c]);
        const qint64 across = (qint64(frame.width) * h + h_max * 8 - 1) / (h_max * 8);
        const qint64 down = (qint64(frame.height) * v + v_max * 8 - 1) / (v_max * 8);
        bytes += round_up(across, h) * round_up(down, v) * JPEG_BLOCK_BYTES;
    }
    return bytes;
}

// The size libjpeg decodes a JPEG of `full` into for the size `shown`.
QSize jpeg_output_size(QSize full, QSize shown)
{
    if (shown == full || shown.isEmpty()) {
        return full;
    }
    const double factor = std::min(double(full.width()) / shown.width(), double(full.height()) / shown.height());
    const qint64 scale =
        std::clamp(qint64(std::ceil(JPEG_SCALE_DENOMINATOR / factor)), qint64(1), qint64(JPEG_SCALE_DENOMINATOR));
    return QSize(int((qint64(full.width()) * scale + JPEG_SCALE_DENOMINATOR - 1) / JPEG_SCALE_DENOMINATOR),
                 int((qint64(full.height()) * scale + JPEG_SCALE_DENOMINATOR - 1) / JPEG_SCALE_DENOMINATOR));
}

DecodeCost jpeg_cost(const LibraryDecode& decode)
{
    JpegFrame frame = decode.jpeg.value_or(JpegFrame());
    if (frame.width <= 0 || frame.height <= 0) {
        frame.width = decode.full.width();
        frame.height = decode.full.height();
    }
    const QSize out = jpeg_output_size(decode.full, decode.use == DecodeUse::Shown ? decode.shown : decode.full);
    const bool grey = frame.components == 1;
    const qint64 out_pixels = pixels_of(out);
    DecodeCost cost;
    cost.largest_allocation = out_pixels * (grey ? 1 : 4);
    cost.bytes = READER_STATE_BYTES + cost.largest_allocation + qint64(out.width()) * JPEG_WORKING_ROWS * 4;
    if (frame.buffered) {
        cost.bytes += jpeg_coefficient_bytes(frame);
    }
    if (decode.use == DecodeUse::Shown && out != decode.shown) {
        cost.bytes += pixels_of(decode.shown) * 4 + (grey ? out_pixels * 4 : 0);
    } else if (decode.use == DecodeUse::Drawn && grey) {
        cost.bytes += out_pixels * 4;
    }
    cost.bytes += qint64(decode.work_copies) * out_pixels * 4;
    return cost;
}

// What a reader keeps beside the picture it decodes into.
qint64 reader_own_bytes(const LibraryDecode& decode)
{
    const qint64 pixels = pixels_of(decode.full);
    const QByteArray& name = decode.reader;
    if (name == "bmp" || name == "ppm" || name == "pgm" || name == "pbm") {
        return 0; // read into the picture's rows
    }
    if (name == "png") {
        return (qint64(decode.full.width()) + 8) * 16; // libpng's row and the row before it
    }
    if (name == "webp") {
        return decode.file_bytes + (decode.animated ? pixels * 4 : 0); // the file whole, a frame
    }
    if (name == "gif") {
        return pixels * 4; // the frame it composes onto
    }
    // TIFF's strips (one strip may be the whole picture, decoded and as stored), and every other
    // reader, counted as generously.
    return decode.file_bytes + pixels * 4;
}

} // namespace

std::optional<JpegFrame> read_jpeg_frame(QIODevice& device)
{
    device.seek(0);
    const QByteArray head = device.read(JPEG_HEADER_WINDOW);
    const auto byte = [&head](qsizetype at) { return at < head.size() ? int(quint8(head.at(at))) : -1; };
    if (byte(0) != 0xFF || byte(1) != 0xD8) {
        return std::nullopt;
    }
    JpegFrame frame;
    bool sequential = false;
    bool seen_frame = false;
    qsizetype at = 2;
    while (at + 4 <= head.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        const bool is_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (is_frame && at + 10 <= head.size()) {
            seen_frame = true;
            sequential = marker == 0xC0 || marker == 0xC1;
            frame.height = (byte(at + 5) << 8) | byte(at + 6);
            frame.width = (byte(at + 7) << 8) | byte(at + 8);
            frame.components = std::clamp(byte(at + 9), 1, 4);
            for (int c = 0; c < frame.components; ++c) {
                const int sampling = byte(at + 11 + 3 * c);
                frame.h_sampling[c] = std::clamp(sampling >> 4, 1, 4);
                frame.v_sampling[c] = std::clamp(sampling & 0x0F, 1, 4);
            }
        } else if (marker == 0xDA) {
            // A scan that carries every component is the only one of a sequential file.
            frame.buffered = !(seen_frame && sequential && byte(at + 4) == frame.components);
            return frame;
        }
        at += 2 + length;
    }
    frame.buffered = true;
    if (!seen_frame) {
        frame = JpegFrame();
    }
    return frame;
}

bool is_animated_webp(QIODevice& device)
{
    device.seek(0);
    const QByteArray head = device.read(21);
    return head.size() == 21 && head.startsWith("RIFF") && head.mid(8, 8) == "WEBPVP8X" && (head.at(20) & 0x02);
}

DecodeCost library_decode_cost(const LibraryDecode& decode)
{
    if (decode.reader == "jpeg" || decode.jpeg) {
        return jpeg_cost(decode);
    }
    const qint64 pixels = pixels_of(decode.full);
    DecodeCost cost;
    cost.largest_allocation = picture_bytes(pixels, decode.format);
    cost.bytes = READER_STATE_BYTES + cost.largest_allocation + reader_own_bytes(decode);
    const qint64 wide = bytes_per_pixel_at_least_4(decode.format);
    if (decode.use == DecodeUse::Shown && decode.shown != decode.full) {
        cost.bytes += (scales_as_it_is(decode.format) ? 0 : pixels * wide) + pixels_of(decode.shown) * wide;
    } else if (decode.use == DecodeUse::Drawn && !drawn_as_it_is(decode.format)) {
        cost.bytes += pixels * 4;
    }
    cost.bytes += qint64(decode.work_copies) * pixels * wide;
    return cost;
}

} // namespace core
