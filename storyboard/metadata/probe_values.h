#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <optional>

// Values as ffprobe writes them in its reports (frame rates as "<numerator>/<denominator>",
// widths as numbers or texts), read the same way by every reader of them: the metadata loader's
// video stage, the video metadata lookup and the video player's information line. Pure functions;
// any thread.
namespace storyboard::probe_values
{

// A whole number: an integer, a real number cut toward zero, true or false as 1 or 0, or a text
// that spells a whole number ("1080"); nothing for anything else ("abc", "10.5", null).
std::optional<qint64> whole_number(const core::Json& value);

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

} // namespace storyboard::probe_values
