/*
 * Supplies the current time, writes time points in fixed text layouts and reads ISO text back. The
 * formatters go through split(), which yields a whole UTC second plus microseconds; the local
 * variants convert only the second, so the fraction is the same in either zone. The only shared
 * state is the optional fixed time, which now() reads and set_fixed_now() replaces under one
 * mutex.
 */
#include "core/base/clock.h"

#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdio>
#include <ctime>

namespace core::clock
{
namespace
{

QMutex g_mutex;
// Empty means that now() reads the system clock. Guarded by g_mutex.
std::optional<TimePoint> g_fixed;

// A time point cut at the second: utc is built from whole seconds, so the part below a second is
// found in micros alone.
struct Parts
{
    QDateTime utc;  // to the millisecond
    int micros = 0; // 0..999999
};

Parts split(TimePoint t)
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    qint64 secs = us / 1000000;
    qint64 frac = us % 1000000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. One
    // microsecond before the epoch gives secs 0 and frac -1, which becomes secs -1 and frac
    // 999999, that is 23:59:59.999999 of the day before.
    if (frac < 0) {
        frac += 1000000;
        secs -= 1;
    }
    Parts p;
    p.utc = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    p.micros = static_cast<int>(frac);
    return p;
}

QString base_text(const Parts& p)
{
    return p.utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString micro_fraction(int micros)
{
    // Padded with zeros to six digits: 42 becomes ".000042".
    return QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
}

} // namespace

TimePoint now()
{
    QMutexLocker lock(&g_mutex);
    if (g_fixed) {
        return *g_fixed;
    }
    return std::chrono::system_clock::now();
}

void set_fixed_now(std::optional<TimePoint> fixed)
{
    QMutexLocker lock(&g_mutex);
    g_fixed = fixed;
}

TimePoint from_utc(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    // The microseconds are added as a duration, so 1000000 or more carries into the following
    // seconds.
    return TimePoint(std::chrono::seconds(dt.toSecsSinceEpoch())) + std::chrono::microseconds(microsecond);
}

QString utc_iso_seconds(TimePoint t)
{
    return base_text(split(t)) + QLatin1Char('Z');
}

QString utc_iso_millis(TimePoint t)
{
    const Parts p = split(t);
    // Integer division cuts the fraction: 999999 gives ".999" and never spills into the next
    // second.
    return base_text(p) + QStringLiteral(".%1Z").arg(p.micros / 1000, 3, 10, QLatin1Char('0'));
}

QString utc_iso_micros(TimePoint t)
{
    const Parts p = split(t);
    // The length therefore varies: 20 characters on a whole second, 27 otherwise.
    if (p.micros == 0) {
        return base_text(p) + QLatin1Char('Z');
    }
    return base_text(p) + micro_fraction(p.micros) + QLatin1Char('Z');
}

QString utc_iso_offset(TimePoint t)
{
    const Parts p = split(t);
    const QString fraction = p.micros == 0 ? QString() : micro_fraction(p.micros);
    return base_text(p) + fraction + QStringLiteral("+00:00");
}

QString local_iso_micros(TimePoint t)
{
    const Parts p = split(t);
    // With no zone in the text, two instants an hour apart can read the same when the clocks go
    // back.
    const QString base = p.utc.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return p.micros == 0 ? base : base + micro_fraction(p.micros);
}

QString utc_stamp(TimePoint t)
{
    return split(t).utc.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString local_stamp(TimePoint t)
{
    return split(t).utc.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString local_stamp_millis(TimePoint t)
{
    const Parts p = split(t);
    // The milliseconds come from micros, since a format field on the whole-second QDateTime would
    // print 000.
    return p.utc.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss_")) +
           QStringLiteral("%1").arg(p.micros / 1000, 3, 10, QLatin1Char('0'));
}

QString local_seconds(TimePoint t)
{
    return split(t).utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString local_seconds_millis(TimePoint t)
{
    // Written for every line of some logs: the C library's reentrant conversion, which does not
    // read the zone files again on every call as QDateTime's local time does.
    const Parts p = split(t);
    const time_t seconds = static_cast<time_t>(p.utc.toSecsSinceEpoch());
    struct tm local = {};
    localtime_r(&seconds, &local);
    char text[64];
    // struct tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d,%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, p.micros / 1000);
    return QString::fromLatin1(text);
}

std::optional<TimePoint> parse_iso(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only the number of digits; this turns away 2024-02-30 or an hour of 24.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    QString frac = m.captured(7);
    int micros = 0;
    if (!frac.isEmpty()) {
        // Padding and then cutting to six digits scales any fraction to microseconds: "5" becomes
        // 500000, and "123456789" becomes 123456.
        frac = QString(frac + QStringLiteral("000000")).left(6);
        micros = frac.toInt();
    }
    qint64 offset_secs = 0;
    const QString off = m.captured(8);
    if (!off.isEmpty() && off != QLatin1String("Z")) {
        QString digits = off.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+05:30" and "+0530" both reduce to "0530", giving 5 * 3600 + 30 * 60 = 19800 seconds.
        offset_secs = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (off.startsWith(QLatin1Char('-'))) {
            offset_secs = -offset_secs;
        }
    }
    const QDateTime dt(date, time, QTimeZone::utc());
    // A positive offset is ahead of UTC, hence the subtraction: 12:00:00+05:30 is 06:30:00 UTC.
    return TimePoint(std::chrono::seconds(dt.toSecsSinceEpoch() - offset_secs)) + std::chrono::microseconds(micros);
}

} // namespace core::clock
