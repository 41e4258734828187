#pragma once

#include "core/base/json_file.h"
#include "core/media/probe_numbers.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QString>

#include <functional>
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

// Decimals and frame rates written as text (core/media/probe_numbers.h).
using core::FrameRate;
using core::parse_frame_rate;
using core::real_number;

// Sets width, height, fps and codec of an ffprobe video stream in the record, in that order: an
// absent size is 0, an absent rate 0.0, an absent codec "unknown", and a rate text that is no
// number 0.0 (after `bad_rate(rate text, reason)` when given). Returns why the stream is not of a
// stream's form (a size that is no whole number, a rate that is no text), leaving the record as far
// as it got: the caller then sets the fallbacks.
QString read_video_stream(const core::Json& stream, MediaMetadata& record,
                          const std::function<void(const QString&, const QString&)>& bad_rate = {});
// The values of a stream that could not be read: width 0, height 0, fps 0.0, codec "unknown".
void set_unreadable_stream(MediaMetadata& record);

} // namespace storyboard::probe_values
