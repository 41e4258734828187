#pragma once

#include <QString>

#include <chrono>
#include <optional>

// One clock for every time text the program writes, so tests can fix the time.
namespace core::clock
{

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();

// Tests fix the clock; std::nullopt returns to the real time.
void set_fixed_now(std::optional<TimePoint> fixed);

// Builds a time point from UTC calendar fields (for tests and parsing).
TimePoint from_utc(int year, int month, int day, int hour, int minute, int second, int microsecond = 0);

// "YYYY-MM-DDTHH:MM:SSZ"
QString utc_iso_seconds(TimePoint t = now());
// "YYYY-MM-DDTHH:MM:SS.mmmZ", the fraction cut, not rounded
QString utc_iso_millis(TimePoint t = now());
// "YYYY-MM-DDTHH:MM:SS.ffffffZ"; without the fraction when the microseconds are zero
QString utc_iso_micros(TimePoint t = now());
// "YYYY-MM-DDTHH:MM:SS.ffffff+00:00"; without the fraction when the microseconds are zero
QString utc_iso_offset(TimePoint t = now());
// "YYYY-MM-DDTHH:MM:SS.ffffff" in local time with no zone; without the fraction when the microseconds are zero
QString local_iso_micros(TimePoint t = now());
// "%Y%m%d_%H%M%S" in UTC and in local time
QString utc_stamp(TimePoint t = now());
QString local_stamp(TimePoint t = now());
// "%Y%m%d_%H%M%S_mmm" in local time, the milliseconds cut (not rounded) from the microseconds
QString local_stamp_millis(TimePoint t = now());
// "YYYY-MM-DD HH:MM:SS" in local time
QString local_seconds(TimePoint t = now());
// "YYYY-MM-DD HH:MM:SS,mmm" in local time, the milliseconds cut (not rounded) from the microseconds
QString local_seconds_millis(TimePoint t = now());

// Parses ISO 8601 text with or without fraction, with "Z", "+HH:MM" or no offset (read as UTC).
std::optional<TimePoint> parse_iso(const QString& text);

} // namespace core::clock
