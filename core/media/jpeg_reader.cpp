#include "core/media/jpeg_reader.h"

#include "core/media/box_filter.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <optional>

#include <jpeglib.h>

namespace core
{
namespace
{

// libjpeg's state: its tables, its Huffman decoders and the stdio source's read buffer.
constexpr qint64 STATE_BYTES = 256 * 1024;
// A libjpeg coefficient block: 64 coefficients of 2 bytes.
constexpr qint64 BLOCK_BYTES = 64 * 2;
// The largest sampling factor a JPEG may give a component.
constexpr int MAX_SAMPLING = 4;

// What libjpeg's callbacks reach: the jump back out of libjpeg and its last message.
struct Errors
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void on_error(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg's warnings (a file cut short, which it ends with grey rows, stray bytes between markers)
// stay off the console, as libpng's do.
void on_message(j_common_ptr) {}

// The facts of the file libjpeg has read the headers of.
JpegFrame frame_of(const jpeg_decompress_struct& info)
{
    JpegFrame frame;
    frame.width = int(info.image_width);
    frame.height = int(info.image_height);
    frame.components = info.num_components;
    for (int c = 0; c < std::min(info.num_components, 4); ++c) {
        frame.h_sampling[c] = info.comp_info[c].h_samp_factor;
        frame.v_sampling[c] = info.comp_info[c].v_samp_factor;
    }
    frame.buffered = jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info));
    return frame;
}

// Where the rows go, all of it made before libjpeg starts: a jump out of libjpeg then leaves
// nothing to clean up but libjpeg's own structures.
struct Target
{
    uchar* whole = nullptr; // the whole scaled picture's first row, or null for a smaller one or a part
    qsizetype bytes_per_line = 0;
    BoxFilter* filter = nullptr; // a smaller picture's sums
    uchar* row = nullptr;        // and the row they are added from
    QRect scaled_source;         // the part shown, in the scaled picture's pixels
    JpegFrame expected;
    QSize scaled;
    bool keep_grey = false;
    bool cancelled = false;
    qint64 steps = 0;
};

// libjpeg's CMYK, as Adobe writes it (inverted), to RGB32 in place, as the image library converts it.
void cmyk_to_rgb32(uchar* row, int pixels)
{
    auto* out = reinterpret_cast<QRgb*>(row);
    for (int i = 0; i < pixels; ++i, row += 4) {
        const int k = row[3];
        out[i] = qRgb(k * row[0] / 255, k * row[1] / 255, k * row[2] / 255);
    }
}

J_COLOR_SPACE output_space(const jpeg_decompress_struct& info, bool keep_grey)
{
    if (info.num_components == 1 && keep_grey) {
        return JCS_GRAYSCALE;
    }
    if (info.num_components == 4) {
        return JCS_CMYK;
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return JCS_EXT_BGRX;
#else
    return JCS_EXT_XRGB;
#endif
}

// The scans of a buffered file, read into libjpeg's coefficients: false once cancelled.
bool read_scans(jpeg_decompress_struct& info, Target& target, const CancelCheck& cancelled)
{
    for (;;) {
        if (is_cancelled(cancelled)) {
            target.cancelled = true;
            return false;
        }
        ++target.steps;
        const int status = jpeg_consume_input(&info);
        if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) {
            return true;
        }
    }
}

// The scanlines, into the picture or the box filter: false once cancelled.
bool read_scanlines(jpeg_decompress_struct& info, Target& target, const CancelCheck& cancelled)
{
    const bool cmyk = info.out_color_space == JCS_CMYK;
    while (info.output_scanline < info.output_height) {
        if (is_cancelled(cancelled)) {
            target.cancelled = true;
            return false;
        }
        ++target.steps;
        const int y = int(info.output_scanline);
        JSAMPROW row = target.whole ? target.whole + qsizetype(y) * target.bytes_per_line : target.row;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            return true; // libjpeg has nothing more to give
        }
        if (cmyk) {
            cmyk_to_rgb32(row, int(info.output_width));
        }
        if (!target.whole) {
            target.filter->add_row(row, y, 0, 1, int(info.output_width), false);
        }
    }
    return true;
}

// The picture's rows, once libjpeg has read the headers of a file that still has the frame it was
// counted for: false, with the reason in `errors`, when it has not. Holds no C++ object: libjpeg's
// jump passes over it.
bool decode_rows(jpeg_decompress_struct& info, Errors& errors, const JpegRequest& request, Target& target,
                 const CancelCheck& cancelled)
{
    if (!(frame_of(info) == target.expected)) {
        std::snprintf(errors.message, sizeof errors.message, "the file changed while it was read");
        return false;
    }
    info.scale_num = unsigned(request.eighths);
    info.scale_denom = 8;
    info.out_color_space = output_space(info, target.keep_grey);
    info.buffered_image = jpeg_has_multiple_scans(&info);
    jpeg_start_decompress(&info);
    if (QSize(int(info.output_width), int(info.output_height)) != target.scaled) {
        std::snprintf(errors.message, sizeof errors.message, "unexpected output size");
        return false;
    }
    if (!info.buffered_image) {
        read_scanlines(info, target, cancelled);
    } else if (read_scans(info, target, cancelled)) {
        jpeg_start_output(&info, info.input_scan_number);
        if (read_scanlines(info, target, cancelled)) {
            jpeg_finish_output(&info);
        }
    }
    return true;
}

// One run of libjpeg over `file`: its headers into `frame`, and, given a target, its rows too.
// False, with libjpeg's message, when libjpeg fails; true otherwise, cancelled or not. The frame
// holds no C++ object, so that libjpeg's jump back into it skips no destructor.
bool run_libjpeg(std::FILE* file, Errors& errors, JpegFrame& frame, const JpegRequest* request, Target* target,
                 const CancelCheck* cancelled)
{
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error;
    errors.manager.output_message = on_message;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    frame = frame_of(info);
    const bool read = !target || decode_rows(info, errors, *request, *target, *cancelled);
    jpeg_destroy_decompress(&info);
    return read;
}

// The coefficients libjpeg keeps between the scans of a buffered JPEG: every component's blocks,
// its rows and columns of blocks rounded up to its sampling factors.
qint64 coefficient_bytes(const JpegFrame& frame)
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
        const qint64 h = std::clamp(frame.h_sampling[c], 1, MAX_SAMPLING);
        const qint64 v = std::clamp(frame.v_sampling[c], 1, MAX_SAMPLING);
        const qint64 across = (qint64(frame.width) * h + h_max * 8 - 1) / (h_max * 8);
        const qint64 down = (qint64(frame.height) * v + v_max * 8 - 1) / (v_max * 8);
        bytes += (across + h - 1) / h * h * ((down + v - 1) / v * v) * BLOCK_BYTES;
    }
    return bytes;
}

// libjpeg's rows on the way to the picture: an iMCU row of every component at the scaled size with
// the rows around it that the smoothing upsampler reads, the upsampled rows and the converted row.
qint64 working_bytes(const JpegFrame& frame, QSize scaled)
{
    int v_max = 1;
    for (int c = 0; c < std::clamp(frame.components, 1, 4); ++c) {
        v_max = std::max(v_max, std::clamp(frame.v_sampling[c], 1, MAX_SAMPLING));
    }
    const qint64 rows = qint64(v_max) * 8 * 3 + 4;
    return qint64(scaled.width() + 64) * 4 * rows;
}

QRect whole_or(QRect source, QSize full)
{
    return source.isEmpty() ? QRect(QPoint(0, 0), full) : source;
}

// The part shown in the scaled picture's pixels: the source's columns and rows at that scale, every
// one that any of the source's pixels reaches.
QRect scaled_rect(QRect source, int eighths, QSize scaled)
{
    const int left = int(qint64(source.left()) * eighths / 8);
    const int top = int(qint64(source.top()) * eighths / 8);
    const int right = int(std::min<qint64>(scaled.width(), (qint64(source.right() + 1) * eighths + 7) / 8));
    const int bottom = int(std::min<qint64>(scaled.height(), (qint64(source.bottom() + 1) * eighths + 7) / 8));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool reads_whole(QRect scaled_source, QSize scaled, QSize size)
{
    return scaled_source == QRect(QPoint(0, 0), scaled) && size == scaled;
}

// The target of `request` and the rows it goes into, made before libjpeg starts; why the request
// cannot be read when it cannot.
std::optional<QString> prepare_rows(const JpegFrame& frame, const JpegRequest& request, Target& target,
                                    RowDestination& rows)
{
    target.expected = frame;
    target.scaled = jpeg_scaled_size(frame.size(), request.eighths);
    target.keep_grey = request.keep_grey;
    target.scaled_source = scaled_rect(whole_or(request.source, frame.size()), request.eighths, target.scaled);
    const QSize size = request.size;
    if (request.eighths < 1 || request.eighths > 8 || target.scaled_source.isEmpty() || size.isEmpty() ||
        size.width() > target.scaled_source.width() || size.height() > target.scaled_source.height()) {
        return QStringLiteral("no picture of %1x%2 from one of %3x%4")
            .arg(size.width())
            .arg(size.height())
            .arg(frame.width)
            .arg(frame.height);
    }
    if (!reads_whole(target.scaled_source, target.scaled, size)) {
        target.keep_grey = false;
        rows.to_filter(target.scaled_source, size, target.scaled.width());
        target.row = rows.row();
        target.filter = rows.filter();
        return std::nullopt;
    }
    const bool grey = request.keep_grey && frame.components == 1;
    if (!rows.to_whole(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32)) {
        return QStringLiteral("out of memory");
    }
    target.whole = rows.whole_bits();
    target.bytes_per_line = rows.bytes_per_line();
    return std::nullopt;
}

} // namespace

std::optional<JpegFrame> read_jpeg_header(const QString& path, QString* error)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        if (error) {
            *error = QStringLiteral("cannot open the file");
        }
        return std::nullopt;
    }
    Errors errors;
    JpegFrame frame;
    const bool read = run_libjpeg(file, errors, frame, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!read) {
        if (error) {
            *error = QString::fromLatin1(errors.message);
        }
        return std::nullopt;
    }
    return frame;
}

QSize jpeg_scaled_size(QSize full, int eighths)
{
    return QSize(int((qint64(full.width()) * eighths + 7) / 8), int((qint64(full.height()) * eighths + 7) / 8));
}

int jpeg_eighths_for(QSize source, QSize size)
{
    for (int eighths = 1; eighths < 8; ++eighths) {
        if (qint64(source.width()) * eighths >= qint64(size.width()) * 8 &&
            qint64(source.height()) * eighths >= qint64(size.height()) * 8) {
            return eighths;
        }
    }
    return 8;
}

qint64 jpeg_read_bytes(const JpegFrame& frame, const JpegRequest& request)
{
    const QSize scaled = jpeg_scaled_size(frame.size(), request.eighths);
    qint64 bytes = STATE_BYTES + working_bytes(frame, scaled) + (frame.buffered ? coefficient_bytes(frame) : 0);
    const QRect source = scaled_rect(whole_or(request.source, frame.size()), request.eighths, scaled);
    const qint64 shown = qint64(request.size.width()) * request.size.height();
    if (reads_whole(source, scaled, request.size)) {
        return bytes + shown * (request.keep_grey && frame.components == 1 ? 1 : 4);
    }
    // The row the sums are added from, the sums with their counts, and the picture made of them.
    return bytes + qint64(scaled.width()) * 4 + BoxFilter::bytes_for(request.size) + shown * 4;
}

JpegRead read_jpeg_picture(const QString& path, const JpegFrame& frame, const JpegRequest& request,
                           const CancelCheck& cancelled)
{
    JpegRead read;
    Target target;
    RowDestination rows;
    if (std::optional<QString> refusal = prepare_rows(frame, request, target, rows)) {
        read.error = *refusal;
        return read;
    }
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        read.error = QStringLiteral("cannot open the file");
        return read;
    }
    Errors errors;
    JpegFrame read_frame;
    const bool decoded = run_libjpeg(file, errors, read_frame, &request, &target, &cancelled);
    std::fclose(file);
    read.steps = target.steps;
    read.cancelled = target.cancelled;
    if (!decoded) {
        read.error = QString::fromLatin1(errors.message);
    } else if (!target.cancelled) {
        read.image = rows.take(false);
        if (read.image.isNull()) {
            read.error = QStringLiteral("out of memory");
        }
    }
    return read;
}

} // namespace core
