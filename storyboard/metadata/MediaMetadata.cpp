/*
 * Wraps a JSON object as a metadata record and reads typed values from it, giving the caller's
 * fallback for a missing or unsuitable number. Floating-point values become integers through
 * whole_part(), which refuses those that a 64-bit integer cannot hold.
 */
#include "storyboard/metadata/MediaMetadata.h"

#include <cmath>

namespace storyboard
{

MediaMetadata::MediaMetadata(core::Json object)
{
    // m_fields already starts as an empty object, so skipping the assignment leaves a valid empty
    // map for the accessors.
    if (object.is_object()) {
        m_fields = std::move(object);
    }
}

MediaMetadata MediaMetadata::empty_record()
{
    MediaMetadata record;
    record.set(metadata_key::WIDTH, 0);
    record.set(metadata_key::HEIGHT, 0);
    record.set(metadata_key::TYPE, "unknown");
    return record;
}

bool MediaMetadata::is_blank() const
{
    return is_empty() || *this == empty_record();
}

bool MediaMetadata::has(const char* key) const
{
    return m_fields.contains(key);
}

QString MediaMetadata::text(const char* key, const QString& fallback) const
{
    return core::json_string(m_fields, key, fallback);
}

qint64 MediaMetadata::integer(const char* key, qint64 fallback) const
{
    const auto it = m_fields.find(key);
    if (it == m_fields.end()) {
        return fallback;
    }
    if (it->is_number_integer()) {
        return it->get<qint64>();
    }
    if (it->is_number_float()) {
        return whole_part(it->get<double>()).value_or(fallback);
    }
    return fallback;
}

double MediaMetadata::number(const char* key, double fallback) const
{
    const auto it = m_fields.find(key);
    return it != m_fields.end() && it->is_number() ? it->get<double>() : fallback;
}

std::optional<qint64> whole_part(double value)
{
    // 2^63 is exact as a double; every value below it in magnitude converts without overflow.
    constexpr double LIMIT = 9223372036854775808.0;
    // The range is tested before the cast, because converting a double outside the integer's range
    // is undefined behaviour in C++.
    if (!std::isfinite(value) || value >= LIMIT || value <= -LIMIT) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::trunc(value));
}

QString format_duration(double seconds)
{
    // NaN fails the comparison as well and gives 0. 3725.9 becomes 3725: 1 hour, 125 / 60 = 2
    // minutes and 5 seconds, so "01:02:05".
    const qint64 whole = seconds > 0 ? whole_part(seconds).value_or(0) : 0;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(whole / 3600) + QLatin1Char(':') + two((whole % 3600) / 60) + QLatin1Char(':') + two(whole % 60);
}

} // namespace storyboard
