#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

// How far two pictures of the same size lie apart, channel by channel, in the layout of the first.
namespace picture_testing
{

struct Difference
{
    int most = 0;      // the largest difference of one channel of one pixel
    double mean = 0.0; // over every channel of every pixel
};

inline Difference difference(const QImage& a, const QImage& other)
{
    const QImage b = other.convertToFormat(a.format());
    Difference d;
    qint64 sum = 0;
    const int bytes = a.bytesPerLine() < a.width() * 4 ? a.width() : a.width() * 4;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < bytes; ++x) {
            const int delta = std::abs(int(p[x]) - int(q[x]));
            d.most = std::max(d.most, delta);
            sum += delta;
        }
    }
    d.mean = double(sum) / std::max<qint64>(1, qint64(a.height()) * bytes);
    return d;
}

} // namespace picture_testing
