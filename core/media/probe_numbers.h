#pragma once

#include <QString>

#include <optional>

// Numbers as ffprobe writes them as text in its reports: decimals ("12.345000") and frame rates
// ("<numerator>/<denominator>"). Read the same way by the metadata loader, the video metadata
// lookup and the video player's information line. Pure functions; any thread.
namespace core
{

// A decimal number written as text ("12.345000", " 25 "); nothing when the text is none.
std::optional<double> real_number(const QString& text);

struct FrameRate
{
    std::optional<double> value;
    QString error; // why there is no value
};

// "30000/1001" gives 29.97002997002997 and "25" gives 25.0. A zero denominator gives 0.0 without
// reading the numerator ("0/0", "abc/0"); a piece that is no number, or more or fewer than two
// pieces around "/" ("30/1/2"), gives no value and the reason.
FrameRate parse_frame_rate(const QString& text);

} // namespace core
