/*
 * Reads time stamps through regular expressions built from strptime-style formats, and rewrites
 * the stamps at the start of log lines in a display zone. The log converters share one line loop,
 * which hands each stamp to parse_and_convert_datetime, and that tries the known forms through
 * read_time_stamp. Every parsed stamp is taken as UTC. Text in no known form comes back unchanged,
 * while an invalid zone throws once a stamp has been read.
 */
#include "project/settings/time_stamps.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>
#include <stdexcept>

namespace project
{
namespace
{

// The regular expression of a strptime-style format: the directives as named groups with the
// ranges of their fields, a space as a run of white space, the rest literally.
QRegularExpression format_expression(const QString& format)
{
    // Each directive may occur once per format, since group names must be unique within a pattern.
    QString pattern;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A '%' at the very end has no directive after it and is matched literally.
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            switch (format.at(++i).toLatin1()) {
            case 'Y':
                pattern += QStringLiteral("(?<Y>[0-9]{4})");
                break;
            case 'm':
                // Two-digit choices come before one-digit ones, so digits without separators split
                // greedily: in "2024115_" the month is 11 and the day 5.
                pattern += QStringLiteral("(?<m>1[0-2]|0[1-9]|[1-9])");
                break;
            case 'd':
                // The day is not checked against the month here; read_time_stamp rejects 30
                // February through QDate.
                pattern += QStringLiteral("(?<d>3[01]|[12][0-9]|0[1-9]|[1-9])");
                break;
            case 'H':
                pattern += QStringLiteral("(?<H>2[0-3]|[01][0-9]|[0-9])");
                break;
            case 'M':
                pattern += QStringLiteral("(?<M>[0-5][0-9]|[0-9])");
                break;
            case 'S':
                pattern += QStringLiteral("(?<S>[0-5][0-9]|[0-9])");
                break;
            case 'f':
                pattern += QStringLiteral("(?<f>[0-9]{1,6})");
                break;
            default:
                throw std::logic_error("unsupported time format directive");
            }
        } else if (c == QLatin1Char(' ')) {
            pattern += QStringLiteral("\\s+");
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    // Anchoring makes the format cover the whole text, so "%Y-%m-%d" does not match a stamp that
    // goes on with a time.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::UseUnicodePropertiesOption);
}

// A group that the format lacks is captured as empty text and takes the fallback.
int field(const QRegularExpressionMatch& match, const char* name, int fallback = 0)
{
    const QString text = match.captured(QLatin1String(name));
    return text.isEmpty() ? fallback : text.toInt();
}

// The log forms, in the order they are tried.
const QStringList& log_formats()
{
    static const QStringList formats{
        QStringLiteral("%Y-%m-%dT%H:%M:%S.%fZ"), QStringLiteral("%Y-%m-%dT%H:%M:%SZ"),
        QStringLiteral("%Y-%m-%d %H:%M:%S"),     QStringLiteral("%Y-%m-%d %H:%M:%S,%f"),
        QStringLiteral("%Y%m%d_%H%M%S"),
    };
    return formats;
}

QString offset_text(int seconds)
{
    // The sign is taken before the division, which would lose it for offsets under an hour: -1800
    // seconds gives "-0030", and 36000 gives "+1000".
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return sign +
           QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Converts the stamp at the head of every line that `head` matches; `separator` goes between the
// converted stamp and the rest of the line.
QString convert_line_heads(const QString& content, const QRegularExpression& head, const QString& separator,
                           const QTimeZone& zone)
{
    if (content.isEmpty()) {
        return content;
    }
    // A carriage return stays at the end of its line and a final newline leaves an empty last
    // piece, so joining restores the same line ends.
    QStringList lines = content.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QRegularExpressionMatch match = head.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        // `head` must start with ^ and capture its whole match as group 1, because the rest of the
        // line is cut off by the stamp's length alone.
        const QString stamp = match.captured(1);
        line = parse_and_convert_datetime(stamp, zone) + separator + line.mid(stamp.size());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

std::optional<QDateTime> read_time_stamp(const QString& text, const QString& format)
{
    // Each thread keeps the expressions of the formats it has read (a handful, fixed).
    static thread_local QHash<QString, QRegularExpression> expressions;
    // One cache per thread needs no lock. An unsupported format throws before anything is
    // inserted.
    auto found = expressions.constFind(format);
    if (found == expressions.constEnd()) {
        found = expressions.insert(format, format_expression(format));
    }
    const QRegularExpressionMatch match = found->match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Absent date fields default to 1900-01-01. The field ranges still let through dates such as
    // 2024-02-30, which end here.
    const QDate date(field(match, "Y", 1900), field(match, "m", 1), field(match, "d", 1));
    if (!date.isValid()) {
        return std::nullopt;
    }
    const QString fraction = match.captured(QStringLiteral("f"));
    // The digits are a decimal fraction, so they are padded on the right: "5" becomes 500000 and
    // gives 500 ms. Digits beyond milliseconds are cut off, so "123456" gives 123.
    const int millis = fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).toInt() / 1000;
    const QTime time(field(match, "H"), field(match, "M"), field(match, "S"), millis);
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> parse_datetime(const QString& dt_str)
{
    if (dt_str.isEmpty()) {
        return std::nullopt;
    }
    if (auto full = read_time_stamp(dt_str, QStringLiteral("%Y-%m-%dT%H:%M:%S.%fZ"))) {
        return full;
    }
    // Other forms keep only their date: "2024-03-05T22:15:00Z" becomes midnight UTC of that day.
    // Use this result for dates, not for times.
    return read_time_stamp(dt_str.left(10), QStringLiteral("%Y-%m-%d"));
}

QString parse_and_convert_datetime(const QString& dt_str, const QTimeZone& zone)
{
    if (dt_str.isEmpty()) {
        return dt_str;
    }
    std::optional<QDateTime> utc;
    for (const QString& format : log_formats()) {
        if ((utc = read_time_stamp(dt_str, format))) {
            break;
        }
    }
    if (!utc) {
        return dt_str;
    }
    // Checked only after a stamp was read, so a log without readable stamps passes even with an
    // invalid zone.
    if (!zone.isValid()) {
        throw std::runtime_error("unknown time zone");
    }
    // In Brisbane "2024-03-05T22:15:00Z" becomes "2024-03-06 08:15:00 ", then the zone's
    // abbreviation and "+1000". Abbreviation and offset are those in force at that moment, so
    // daylight saving is respected. Fractions are dropped.
    const QDateTime local = utc->toTimeZone(zone);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zone.abbreviation(local) +
           offset_text(local.offsetFromUtc());
}

QString convert_log_datetime(const QString& log_content, const QTimeZone& zone)
{
    // Pass raw log text only: a converted line again starts with a date and time that this pattern
    // matches, so a second run would shift it once more.
    static const QRegularExpression head(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2}[T\\s][0-9]{2}:[0-9]{2}:[0-9]{2}(?:\\.[0-9]+)?[Z,]?)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return convert_line_heads(log_content, head, QString(), zone);
}

QString convert_new_format_datetime(const QString& log_content, const QTimeZone& zone)
{
    // Needs the T, a fraction and the Z, so its own output does not match again. The added space
    // parts the offset from text that directly follows the Z, as in "...123456Z[INFO]".
    static const QRegularExpression head(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]+Z)"));
    return convert_line_heads(log_content, head, QStringLiteral(" "), zone);
}

} // namespace project
