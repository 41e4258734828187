/*
 * Reads values from ffprobe's JSON into a metadata record, accepting the several forms a number
 * may take. read_video_stream fills the record member by member and stops with a reason at the
 * first one of a wrong form. Its caller then uses set_unreadable_stream to overwrite whatever was
 * already set.
 */
#include "storyboard/metadata/probe_values.h"

#include <QStringList>

#include <cmath>

namespace storyboard::probe_values
{

std::optional<qint64> whole_number(const core::Json& value)
{
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_float()) {
        return whole_part(value.get<double>());
    }
    if (value.is_string()) {
        bool ok = false;
        // toLongLong takes the whole text or nothing, so " 1080 " gives 1080 but "10.5" gives no
        // number.
        const qint64 number = core::to_q(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

QString read_video_stream(const core::Json& stream, MediaMetadata& record,
                          const std::function<void(const QString&, const QString&)>& bad_rate)
{
    namespace key = metadata_key;
    for (const char* side : {key::WIDTH, key::HEIGHT}) {
        const auto member = stream.find(side);
        if (member == stream.end()) {
            record.set(side, 0);
            continue;
        }
        const std::optional<qint64> value = whole_number(*member);
        if (!value) {
            // A bad height returns here with the width already in the record and fps and codec not
            // yet set.
            return QStringLiteral("%1 is not a whole number: %2").arg(QLatin1String(side), core::to_q(member->dump()));
        }
        record.set(side, *value);
    }
    const auto rate = stream.find("r_frame_rate");
    if (rate == stream.end()) {
        record.set(key::FPS, 0.0);
    } else if (!rate->is_string()) {
        return QStringLiteral("r_frame_rate is a %1, not a text").arg(QLatin1String(rate->type_name()));
    } else {
        const QString text = core::to_q(rate->get<std::string>());
        const FrameRate fps = parse_frame_rate(text);
        // A text that is no rate does not fail the stream: the callback hears of it, fps becomes
        // 0.0 and the codec is still read.
        if (!fps.value && bad_rate) {
            bad_rate(text, fps.error);
        }
        record.set(key::FPS, fps.value.value_or(0.0));
    }
    const auto codec = stream.find("codec_name");
    // The codec is stored as the report has it, without a check that it is a text.
    record.set(key::CODEC, codec == stream.end() ? core::Json("unknown") : *codec);
    return QString();
}

void set_unreadable_stream(MediaMetadata& record)
{
    record.set(metadata_key::WIDTH, 0);
    record.set(metadata_key::HEIGHT, 0);
    record.set(metadata_key::FPS, 0.0);
    record.set(metadata_key::CODEC, "unknown");
}

} // namespace storyboard::probe_values
