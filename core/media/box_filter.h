#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// A smaller picture averaged from the pixels a reader gives, row by row and in any order: every
// output pixel sums the samples that fall into its rectangle of the part of the file's picture that
// is shown (`source`; pixels outside it are passed over). Colour is summed premultiplied by alpha,
// so a transparent pixel's colour does not bleed into its neighbours. The readers of the program
// (core/media/png_reader.h, core/media/jpeg_reader.h) hand it their rows in QImage's 32-bit layout,
// so that no reader holds more than a row of the file's picture.
//
// One thread at a time; never throws but for a failed allocation.
namespace core
{

class BoxFilter final
{
public:
    // The samples the reader gives lie every `step_x`-th column and `step_y`-th row of the picture
    // (an interlaced file's first passes), counted from its top left corner.
    BoxFilter(QRect source, QSize to, int step_x = 1, int step_y = 1);
    Q_DISABLE_COPY_MOVE(BoxFilter)

    // The bytes a filter from `source` to `to` holds, beside the row it is given.
    static qint64 bytes_for(QSize to);

    // `count` pixels of row `y`, the first at column `x0`, then every `dx`-th.
    void add_row(const uchar* pixels, int y, int x0, int dx, int count, bool alpha);
    // The averages: RGB32, or premultiplied ARGB32 with `alpha`; null when it cannot be allocated.
    QImage image(bool alpha) const;

private:
    QRect m_from;
    QSize m_to;
    std::vector<quint64> m_sums;
    std::vector<quint32> m_count_x;
    std::vector<quint32> m_count_y;
};

// Where a reader's rows go, all of it made before the reader starts, so that a jump out of a C
// library leaves nothing to clean up but the library's own structures: the whole picture's rows,
// or the row that a box filter averages into a smaller picture.
class RowDestination final
{
public:
    RowDestination() = default;
    Q_DISABLE_COPY_MOVE(RowDestination)

    // The whole picture in `format`; false when it cannot be allocated.
    bool to_whole(QSize size, QImage::Format format);
    // A smaller picture `to` averaged from `source`, from rows of `row_pixels` pixels of 4 bytes.
    void to_filter(QRect source, QSize to, int row_pixels, int step_x = 1, int step_y = 1);

    uchar* whole_bits() { return m_whole.isNull() ? nullptr : m_whole.bits(); }
    qsizetype bytes_per_line() const { return m_whole.bytesPerLine(); }
    uchar* row() { return m_row.data(); }
    BoxFilter* filter() { return m_filter ? &*m_filter : nullptr; }

    // The picture made: the whole one, or the filter's averages (premultiplied ARGB32 with alpha).
    QImage take(bool alpha);

private:
    QImage m_whole;
    std::vector<uchar> m_row;
    std::optional<BoxFilter> m_filter;
};

} // namespace core
