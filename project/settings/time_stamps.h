#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Reading the time stamps of the project database and of log lines, and showing them in a named
// time zone. Formats are strptime-style: %Y four digits; %m, %d, %H, %M, %S one or two digits in
// their ranges; %f one to six digits of a fraction of a second; a space matches one or more
// white-space characters; other characters stand as written, letters in either case. A format
// reads a text only when it takes the whole text and the date exists. Pure functions.
namespace project
{

// The time the text gives in `format`, as a UTC date-time (the stamps carry no zone), or no value.
std::optional<QDateTime> read_time_stamp(const QString& text, const QString& format);

// A creation time of the database: the whole text as "%Y-%m-%dT%H:%M:%S.%fZ", else its first ten
// characters as "%Y-%m-%d" (that date at midnight), else no value.
std::optional<QDateTime> parse_datetime(const QString& dt_str);

// One stamp in the first of the log forms that reads it, taken as UTC and shown in `zone` as
// "%Y-%m-%d %H:%M:%S %Z%z" ("2024-05-01 12:03:04 AEST+1000"); text that no form reads comes back
// unchanged. Throws std::runtime_error when `zone` is not a known time zone.
QString parse_and_convert_datetime(const QString& dt_str, const QTimeZone& zone);

// Each line that begins with a stamp (a date, "T" or a white-space character, a time, an optional
// fraction and an optional "Z" or ",") gets that stamp converted; other lines, and a final line
// feed, stay as they are.
QString convert_log_datetime(const QString& log_content, const QTimeZone& zone);

// Each line that begins with a full UTC stamp with a fraction ("2024-05-01T02:03:04.567Z") becomes
// the converted stamp, one space and the rest of the line as it stood.
QString convert_new_format_datetime(const QString& log_content, const QTimeZone& zone);

} // namespace project
