#include "storyboard/metadata/MediaMetadata.h"

#include <cmath>

namespace storyboard
{

MediaMetadata::MediaMetadata(core::Json object)
{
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
    if (it->is_number_float() && std::isfinite(it->get<double>())) {
        return static_cast<qint64>(std::trunc(it->get<double>()));
    }
    return fallback;
}

double MediaMetadata::number(const char* key, double fallback) const
{
    const auto it = m_fields.find(key);
    return it != m_fields.end() && it->is_number() ? it->get<double>() : fallback;
}

QString format_duration(double seconds)
{
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(std::floor(seconds)) : 0;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(whole / 3600) + QLatin1Char(':') + two((whole % 3600) / 60) + QLatin1Char(':') + two(whole % 60);
}

} // namespace storyboard
