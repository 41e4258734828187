/*
 * Turns byte counts into megabytes with integer arithmetic, so that rounding is decided on an
 * exact remainder; the number and the text both start from the same scaled units.
 */
#include "cleanup/engine/megabytes.h"

namespace cleanup
{
namespace
{

qint64 power_of_ten(int decimals)
{
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    return scale;
}

// The quotient bytes * 10^decimals / 2^20 rounded to an integer, half to even.
qint64 scaled_units(qint64 bytes, qint64 scale)
{
    // 393216 bytes at scale 100 give 39321600, that is 37 units and a rest of 524288, exactly
    // half; 37 is odd, so it becomes 38.
    const qint64 scaled = bytes * scale;
    qint64 units = scaled / BYTES_PER_MB;
    const qint64 rest = scaled % BYTES_PER_MB;
    const qint64 half = BYTES_PER_MB / 2;
    if (rest > half || (rest == half && units % 2 != 0)) {
        ++units;
    }
    return units;
}

} // namespace

double megabytes(qint64 bytes, int decimals)
{
    const qint64 scale = power_of_ten(decimals);
    return static_cast<double>(scaled_units(bytes, scale)) / static_cast<double>(scale);
}

QString megabytes_text(qint64 bytes, int decimals)
{
    const qint64 scale = power_of_ten(decimals);
    const qint64 units = scaled_units(bytes, scale);
    QString text = QString::number(units / scale);
    // The remainder is padded with zeros: 105 units at scale 100 give "1" and "05", not "1.5".
    if (decimals > 0) {
        text += QLatin1Char('.') + QStringLiteral("%1").arg(units % scale, decimals, 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace cleanup
