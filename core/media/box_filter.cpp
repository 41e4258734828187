#include "core/media/box_filter.h"

#include <algorithm>

namespace core
{
namespace
{

// The sums of one output pixel: a 64-bit sum for each of its four bytes.
constexpr qint64 SUM_BYTES = 4 * 8;
// The most samples of a row summed in 32 bits at once: 65536 x 255 x 255 stays below 2^32.
constexpr qint64 RUN_SAMPLES = 65536;
// Where a pixel's alpha lies among its four bytes in QImage's 32-bit layouts.
constexpr int ALPHA_BYTE = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

// The first sample at or after `from` of a row whose samples start at `x0`, every `dx`-th.
qint64 first_sample_at(qint64 from, qint64 x0, qint64 dx)
{
    return x0 >= from ? 0 : (from - x0 + dx - 1) / dx;
}

// The sums of each byte of `run` pixels, colour premultiplied by alpha with `alpha`.
void sum_run(const uchar* p, qint64 run, bool alpha, quint32* sum)
{
    if (alpha) {
        for (qint64 k = 0; k < run; ++k, p += 4) {
            const quint32 a = p[ALPHA_BYTE];
            for (int byte = 0; byte < 4; ++byte) {
                sum[byte] += byte == ALPHA_BYTE ? a : p[byte] * a;
            }
        }
        return;
    }
    for (qint64 k = 0; k < run; ++k, p += 4) {
        for (int byte = 0; byte < 4; ++byte) {
            sum[byte] += p[byte];
        }
    }
}

} // namespace

BoxFilter::BoxFilter(QRect source, QSize to, int step_x, int step_y)
    : m_from(source), m_to(to), m_sums(size_t(to.width()) * size_t(to.height()) * 4, 0),
      m_count_x(size_t(to.width()), 0), m_count_y(size_t(to.height()), 0)
{
    for (qint64 x = first_sample_at(source.left(), 0, step_x) * step_x; x <= source.right(); x += step_x) {
        ++m_count_x[size_t((x - source.left()) * to.width() / source.width())];
    }
    for (qint64 y = first_sample_at(source.top(), 0, step_y) * step_y; y <= source.bottom(); y += step_y) {
        ++m_count_y[size_t((y - source.top()) * to.height() / source.height())];
    }
}

qint64 BoxFilter::bytes_for(QSize to)
{
    const qint64 pixels = qint64(to.width()) * qint64(to.height());
    return pixels * SUM_BYTES + (qint64(to.width()) + to.height()) * 4;
}

void BoxFilter::add_row(const uchar* pixels, int y, int x0, int dx, int count, bool alpha)
{
    if (y < m_from.top() || y > m_from.bottom()) {
        return;
    }
    const qint64 from_width = m_from.width();
    const qint64 to_width = m_to.width();
    const qint64 row = qint64(y - m_from.top()) * m_to.height() / m_from.height();
    quint64* line = m_sums.data() + size_t(row) * size_t(to_width) * 4;
    const qint64 end = std::min<qint64>(count, first_sample_at(qint64(m_from.left()) + from_width, x0, dx));
    qint64 i = first_sample_at(m_from.left(), x0, dx);
    qint64 x = x0 + i * dx - m_from.left(); // within the source's columns
    qint64 column = i < end ? x * to_width / from_width : 0;
    while (i < end) {
        // The samples of this row that fall into the column, summed in 32 bits (at most RUN_SAMPLES
        // of them, so that no sum overflows), then added to the column's sums.
        const qint64 next = ((column + 1) * from_width + to_width - 1) / to_width; // the column's end
        const qint64 run = std::min<qint64>({(next - x + dx - 1) / dx, end - i, RUN_SAMPLES});
        quint32 sum[4] = {0, 0, 0, 0};
        sum_run(pixels + i * 4, run, alpha, sum);
        quint64* cell = line + column * 4;
        for (int byte = 0; byte < 4; ++byte) {
            cell[byte] += sum[byte];
        }
        i += run;
        x += run * dx;
        if (x >= next) {
            column = x * to_width / from_width; // a pass's samples may lie further apart than a column
        }
    }
}

QImage BoxFilter::image(bool alpha) const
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

bool RowDestination::to_whole(QSize size, QImage::Format format)
{
    m_whole = QImage(size, format);
    return !m_whole.isNull();
}

void RowDestination::to_filter(QRect source, QSize to, int row_pixels, int step_x, int step_y)
{
    m_row.resize(size_t(row_pixels) * 4);
    m_filter.emplace(source, to, step_x, step_y);
}

QImage RowDestination::take(bool alpha)
{
    return m_filter ? m_filter->image(alpha) : std::move(m_whole);
}

} // namespace core
