#pragma once

#include <QString>

// Sizes in megabytes (bytes divided by 1,048,576) as the clean-up records and texts give them:
// rounded to a number of decimals from the exact quotient, an exact half going to the even digit.
namespace cleanup
{

constexpr qint64 BYTES_PER_MB = 1048576;

// 131072 bytes to 2 decimals: 0.12; 393216 bytes: 0.38.
double megabytes(qint64 bytes, int decimals);
// The same in fixed-point text with exactly `decimals` digits: "1.5", "0.0", "100.0".
QString megabytes_text(qint64 bytes, int decimals);

} // namespace cleanup
