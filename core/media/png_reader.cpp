#include "core/media/png_reader.h"

#include <QFile>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <vector>

namespace core
{
namespace
{

// libpng's and zlib's state (the inflate window among it) and the file's read buffer.
constexpr qint64 STATE_BYTES = 256 * 1024;
// libpng keeps a row and the row before it, each as wide as the widest pixel on the way through
// the transforms: 64 bits (16-bit colour with alpha).
constexpr qint64 LIBPNG_ROW_PIXEL_BYTES = 2 * 8;
// The sums of one pixel of a smaller picture: a 64-bit sum for each of its four bytes.
constexpr qint64 SUM_BYTES = 4 * 8;
// The most samples of a row summed in 32 bits at once: 65536 x 255 x 255 stays below 2^32.
constexpr qint64 RUN_SAMPLES = 65536;
// Where a pixel's alpha lies among its four bytes in QImage's 32-bit layouts.
constexpr int ALPHA_BYTE = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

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

// The fewest passes of an interlaced file that a picture of `size` needs.
Grid interlaced_grid(const PngHeader& header, QSize size)
{
    for (const Grid& grid : ADAM7_GRIDS) {
        const qint64 across = (qint64(header.width) + grid.step_x - 1) / grid.step_x;
        const qint64 down = (qint64(header.height) + grid.step_y - 1) / grid.step_y;
        if (across >= SAMPLES_PER_PIXEL * size.width() && down >= SAMPLES_PER_PIXEL * size.height()) {
            return grid;
        }
    }
    return ADAM7_GRIDS[6];
}

// A smaller picture averaged from the pixels the file gives, in any order: every output pixel sums
// the samples that fall into its rectangle of the file's picture. Colour is summed premultiplied by
// alpha, so a transparent pixel's colour does not bleed into its neighbours.
class BoxFilter final
{
public:
    BoxFilter(QSize from, QSize to, int step_x, int step_y)
        : m_from(from), m_to(to), m_sums(size_t(to.width()) * size_t(to.height()) * 4, 0),
          m_count_x(size_t(to.width()), 0), m_count_y(size_t(to.height()), 0)
    {
        for (qint64 x = 0; x < from.width(); x += step_x) {
            ++m_count_x[size_t(x * to.width() / from.width())];
        }
        for (qint64 y = 0; y < from.height(); y += step_y) {
            ++m_count_y[size_t(y * to.height() / from.height())];
        }
    }
    Q_DISABLE_COPY_MOVE(BoxFilter)

    // `count` pixels of row `y`, the first at column `x0`, then every `dx`-th.
    void add_row(const uchar* pixels, int y, int x0, int dx, int count, bool alpha)
    {
        const qint64 from_width = m_from.width();
        const qint64 to_width = m_to.width();
        quint64* line = m_sums.data() + size_t(qint64(y) * m_to.height() / m_from.height()) * size_t(to_width) * 4;
        qint64 column = qint64(x0) * to_width / from_width;
        qint64 x = x0;
        for (int i = 0; i < count;) {
            // The samples of this row that fall into the column, summed in 32 bits (at most
            // RUN_SAMPLES of them, so that no sum overflows), then added to the column's sums.
            const qint64 next = ((column + 1) * from_width + to_width - 1) / to_width; // the column's end
            const int run = int(std::min<qint64>({(next - x + dx - 1) / dx, count - i, RUN_SAMPLES}));
            quint32 sum[4] = {0, 0, 0, 0};
            const uchar* p = pixels + qsizetype(i) * 4;
            if (alpha) {
                for (int k = 0; k < run; ++k, p += 4) {
                    const quint32 a = p[ALPHA_BYTE];
                    for (int byte = 0; byte < 4; ++byte) {
                        sum[byte] += byte == ALPHA_BYTE ? a : p[byte] * a;
                    }
                }
            } else {
                for (int k = 0; k < run; ++k, p += 4) {
                    for (int byte = 0; byte < 4; ++byte) {
                        sum[byte] += p[byte];
                    }
                }
            }
            quint64* cell = line + column * 4;
            for (int byte = 0; byte < 4; ++byte) {
                cell[byte] += sum[byte];
            }
            i += run;
            x += qint64(run) * dx;
            if (x >= next) {
                column = x * to_width / from_width; // a pass's samples may lie further apart than a column
            }
        }
    }

    QImage image(bool alpha) const
    {
        QImage out(m_to, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (out.isNull()) {
            return out;
        }
        for (int y = 0; y < m_to.height(); ++y) {
            uchar* at = out.scanLine(y);
            const quint64* cell = m_sums.data() + size_t(y) * size_t(m_to.width()) * 4;
            for (int x = 0; x < m_to.width(); ++x, at += 4, cell += 4) {
                const quint64 n = std::max<quint64>(1, quint64(m_count_x[size_t(x)]) * m_count_y[size_t(y)]);
                const quint64 colour_n = alpha ? 255 * n : n;
                for (int byte = 0; byte < 4; ++byte) {
                    if (byte == ALPHA_BYTE) {
                        at[byte] = alpha ? uchar((cell[byte] + n / 2) / n) : 0xFF;
                    } else {
                        at[byte] = uchar((cell[byte] + colour_n / 2) / colour_n);
                    }
                }
            }
        }
        return out;
    }

private:
    QSize m_from;
    QSize m_to;
    std::vector<quint64> m_sums;
    std::vector<quint32> m_count_x;
    std::vector<quint32> m_count_y;
};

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

} // namespace

qint64 png_read_bytes(const PngHeader& header, QSize size)
{
    const qint64 width = header.width;
    const qint64 height = header.height;
    const qint64 libpng = STATE_BYTES + (width + 8) * LIBPNG_ROW_PIXEL_BYTES;
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    if (size == QSize(header.width, header.height)) {
        return libpng + width * height * 4;
    }
    // The row the sums are added from, the sums with their counts, and the picture made of them.
    return libpng + width * 4 + pixels * SUM_BYTES + (qint64(size.width()) + size.height()) * 4 + pixels * 4;
}

PngRead read_png_picture(const QString& path, const PngHeader& header, QSize size, const CancelCheck& cancelled)
{
    PngRead read;
    const QSize full(header.width, header.height);
    Reading reading;
    reading.file.setFileName(path);
    if (!size.isValid() || size.isEmpty() || size.width() > full.width() || size.height() > full.height()) {
        read.error = QStringLiteral("no picture of %1x%2 from one of %3x%4")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(full.width())
                         .arg(full.height());
        return read;
    }
    if (!reading.file.open(QIODevice::ReadOnly)) {
        read.error = reading.file.errorString();
        return read;
    }
    Target target;
    QImage whole;
    std::vector<uchar> row;
    std::optional<BoxFilter> filter;
    if (size == full) {
        // Alpha is known once libpng has read the chunks; the layouts with and without it share
        // their bytes, so the picture takes the one it needs afterwards without a copy.
        whole = QImage(full, QImage::Format_ARGB32);
        target.whole = whole.bits();
        target.bytes_per_line = whole.bytesPerLine();
    } else {
        target.grid = header.interlaced ? interlaced_grid(header, size) : Grid{1, 1, 1};
        row.resize(size_t(header.width) * 4);
        filter.emplace(full, size, target.grid.step_x, target.grid.step_y);
        target.row = row.data();
        target.filter = &*filter;
    }
    if (size == full && whole.isNull()) {
        read.error = QStringLiteral("out of memory");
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
    if (size != full) {
        read.image = filter->image(target.alpha);
    } else if (target.alpha) {
        whole.convertTo(QImage::Format_ARGB32_Premultiplied);
        read.image = std::move(whole);
    } else {
        whole.reinterpretAsFormat(QImage::Format_RGB32);
        read.image = std::move(whole);
    }
    if (read.image.isNull()) {
        read.error = QStringLiteral("out of memory");
    }
    return read;
}

} // namespace core
