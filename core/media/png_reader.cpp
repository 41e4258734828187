#include "core/media/png_reader.h"

#include "core/media/box_filter.h"

#include <QFile>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <optional>

namespace core
{
namespace
{

// libpng's and zlib's state (the inflate window among it), the file's read buffer, and what the
// image library's workers hold while they premultiply a whole picture's alpha.
constexpr qint64 STATE_BYTES = 512 * 1024;
// libpng keeps a row and the row before it, each as wide as the widest pixel on the way through
// the transforms: 64 bits (16-bit colour with alpha).
constexpr qint64 LIBPNG_ROW_PIXEL_BYTES = 2 * 8;

// Known chunks that the picture does not need, skipped unread: no compressed text or colour profile
// costs memory or time, and none says anything on the console. (Five bytes each, with the NUL.)
constexpr png_byte SKIPPED_CHUNKS[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                      "sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// The pixels of a smaller picture's passes through an interlaced file: after the first `passes` of
// Adam7 the file has given every `step_x`-th pixel of every `step_y`-th row.
struct Grid
{
    int passes;
    int step_x;
    int step_y;
};
constexpr Grid ADAM7_GRIDS[] = {{1, 8, 8}, {2, 4, 8}, {3, 4, 4}, {4, 2, 4}, {5, 2, 2}, {6, 1, 2}, {7, 1, 1}};
// Samples averaged into each pixel of a smaller picture, at least, in each direction.
constexpr qint64 SAMPLES_PER_PIXEL = 2;

// The fewest passes of an interlaced file that a picture of `size` from `source` needs.
Grid interlaced_grid(QRect source, QSize size)
{
    for (const Grid& grid : ADAM7_GRIDS) {
        const qint64 across = qint64(source.width()) / grid.step_x;
        const qint64 down = qint64(source.height()) / grid.step_y;
        if (across >= SAMPLES_PER_PIXEL * size.width() && down >= SAMPLES_PER_PIXEL * size.height()) {
            return grid;
        }
    }
    return ADAM7_GRIDS[6];
}

// What libpng's callbacks reach: the file, the jump back out of libpng and its last message.
struct Reading
{
    QFile file;
    std::jmp_buf jump;
    char message[256] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
    std::snprintf(reading->message, sizeof reading->message, "%s", message);
    std::longjmp(reading->jump, 1);
}

// libpng's warnings (a benign fault it has mended, a chunk it skipped) stay off the console.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep data, size_t length)
{
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    if (reading->file.read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length)) {
        png_error(png, "Read Error");
    }
}

// Every kind of PNG as 8-bit colour in QImage's 32-bit layout, alpha or filler in its byte.
void to_eight_bit_colour(png_structp png, png_infop info)
{
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (depth == 16) {
        png_set_scale_16(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
}

// Where the rows go, all of it made before libpng starts: a jump out of libpng then leaves nothing
// to clean up but libpng's own structures.
struct Target
{
    uchar* whole = nullptr; // the whole picture's first row, or null for a smaller picture
    qsizetype bytes_per_line = 0;
    BoxFilter* filter = nullptr; // a smaller picture's sums
    uchar* row = nullptr;        // and the row they are added from
    Grid grid{1, 1, 1};
    bool alpha = false;
    bool cancelled = false;
};

// The rows of a pass: how many, how wide, and where its first pixel lies and how far apart they are.
struct PassRows
{
    int rows;
    int columns;
    int y0;
    int dy;
    int x0;
    int dx;
};

// The whole picture is written into its rows; any other is averaged by a box filter.
bool reads_whole(const PngHeader& header, QRect source, QSize size)
{
    return source == QRect(0, 0, header.width, header.height) && size == source.size();
}

PassRows pass_rows(const PngHeader& header, int pass)
{
    if (!header.interlaced) {
        return {header.height, header.width, 0, 1, 0, 1};
    }
    const auto width = png_uint_32(header.width);
    const auto height = png_uint_32(header.height);
    return {int(PNG_PASS_ROWS(height, pass)), int(PNG_PASS_COLS(width, pass)), int(PNG_PASS_START_ROW(pass)),
            int(PNG_PASS_ROW_OFFSET(pass)),   int(PNG_PASS_START_COL(pass)),   int(PNG_PASS_COL_OFFSET(pass))};
}

// False, with libpng's message, when libpng fails; true otherwise, cancelled or not.
bool read_rows(Reading& reading, const PngHeader& header, Target& target, const CancelCheck& cancelled)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(reading.message, sizeof reading.message, "out of memory");
        return false;
    }
    if (setjmp(reading.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reading, on_read);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SKIPPED_CHUNKS, int(sizeof SKIPPED_CHUNKS / 5));
    png_read_info(png, info);
    to_eight_bit_colour(png, info);
    // The whole picture takes every pass into its rows; a smaller one reads the passes it needs as
    // the small pictures they are.
    const int passes = target.whole && header.interlaced ? png_set_interlace_handling(png) : target.grid.passes;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(header.width) * 4) {
        png_error(png, "unexpected row layout");
    }
    target.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
    for (int pass = 0; pass < passes && !target.cancelled; ++pass) {
        const PassRows rows =
            target.whole ? PassRows{header.height, header.width, 0, 1, 0, 1} : pass_rows(header, pass);
        if (rows.rows == 0 || rows.columns == 0) {
            continue; // libpng skips an empty pass
        }
        for (int r = 0; r < rows.rows; ++r) {
            if (is_cancelled(cancelled)) {
                target.cancelled = true;
                break;
            }
            if (target.whole) {
                png_read_row(png, target.whole + qsizetype(r) * target.bytes_per_line, nullptr);
            } else {
                png_read_row(png, target.row, nullptr);
                target.filter->add_row(target.row, rows.y0 + r * rows.dy, rows.x0, rows.dx, rows.columns, target.alpha);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The target of a picture of `size` from `source` and the rows it goes into, made before libpng
// starts; why it cannot be read when it cannot.
std::optional<QString> prepare_rows(const PngHeader& header, QRect source, QSize size, Target& target,
                                    RowDestination& rows)
{
    const QRect full(0, 0, header.width, header.height);
    if (!full.contains(source) || source.isEmpty() || size.isEmpty() || size.width() > source.width() ||
        size.height() > source.height()) {
        return QStringLiteral("no picture of %1x%2 from %3x%4 of one of %5x%6")
            .arg(size.width())
            .arg(size.height())
            .arg(source.width())
            .arg(source.height())
            .arg(full.width())
            .arg(full.height());
    }
    if (!reads_whole(header, source, size)) {
        target.grid = header.interlaced ? interlaced_grid(source, size) : Grid{1, 1, 1};
        rows.to_filter(source, size, header.width, target.grid.step_x, target.grid.step_y);
        target.row = rows.row();
        target.filter = rows.filter();
        return std::nullopt;
    }
    // Alpha is known once libpng has read the chunks; the layouts with and without it share their
    // bytes, so the picture takes the one it needs afterwards without a copy.
    if (!rows.to_whole(full.size(), QImage::Format_ARGB32)) {
        return QStringLiteral("out of memory");
    }
    target.whole = rows.whole_bits();
    target.bytes_per_line = rows.bytes_per_line();
    return std::nullopt;
}

} // namespace

qint64 png_read_bytes(const PngHeader& header, QRect source, QSize size)
{
    const qint64 width = header.width;
    const qint64 height = header.height;
    const qint64 libpng = STATE_BYTES + (width + 8) * LIBPNG_ROW_PIXEL_BYTES;
    if (reads_whole(header, source, size)) {
        return libpng + width * height * 4;
    }
    // The row the sums are added from, the sums with their counts, and the picture made of them.
    return libpng + width * 4 + BoxFilter::bytes_for(size) + qint64(size.width()) * size.height() * 4;
}

PngRead read_png_picture(const QString& path, const PngHeader& header, QRect source, QSize size,
                         const CancelCheck& cancelled)
{
    PngRead read;
    Target target;
    RowDestination rows;
    if (std::optional<QString> refusal = prepare_rows(header, source, size, target, rows)) {
        read.error = *refusal;
        return read;
    }
    Reading reading;
    reading.file.setFileName(path);
    if (!reading.file.open(QIODevice::ReadOnly)) {
        read.error = reading.file.errorString();
        return read;
    }
    if (!read_rows(reading, header, target, cancelled)) {
        read.error = QString::fromLatin1(reading.message);
        return read;
    }
    read.cancelled = target.cancelled;
    if (target.cancelled) {
        return read;
    }
    read.image = rows.take(target.alpha);
    if (target.whole && target.alpha) {
        read.image.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else if (target.whole) {
        read.image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    if (read.image.isNull()) {
        read.error = QStringLiteral("out of memory");
    }
    return read;
}

} // namespace core
