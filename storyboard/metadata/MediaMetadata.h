#pragma once

#include "core/base/json_file.h"

#include <QMetaType>
#include <QString>

#include <optional>

// The media metadata record: the facts the metadata loader gives about one image or video file,
// a map from text keys to an integer, a floating-point number or a text, with its keys in the
// order in which its producer entered them. Handed around by value and stored unchanged in the
// metadata cache file, where the integer 0 and the number 0.0 stay apart.
//
//   image (the image library)  exactly type "image", width, height, format, mode
//   video (ffprobe)            type "video"; duration, duration_formatted when the container has
//                              a duration; width, height, fps, codec when a video stream exists
//   video (ffmpeg)             type "video"; duration, duration_formatted, width, height, fps as
//                              far as its report carries them; never codec
//   video (file facts)         exactly type "video", file_size, modified_time, codec "unknown"
//   the empty metadata record  width 0, height 0, type "unknown" (missing, empty or failed files)
//
// Any thread; a plain value.
namespace storyboard
{

namespace metadata_key
{
inline constexpr const char* TYPE = "type";
inline constexpr const char* WIDTH = "width";
inline constexpr const char* HEIGHT = "height";
inline constexpr const char* FORMAT = "format";
inline constexpr const char* MODE = "mode";
inline constexpr const char* DURATION = "duration";
inline constexpr const char* DURATION_FORMATTED = "duration_formatted";
inline constexpr const char* FPS = "fps";
inline constexpr const char* CODEC = "codec";
inline constexpr const char* FILE_SIZE = "file_size";
inline constexpr const char* MODIFIED_TIME = "modified_time";
} // namespace metadata_key

class MediaMetadata final
{
public:
    // An empty map (no key at all), which is not the empty metadata record.
    MediaMetadata() = default;
    // A record from its JSON object form; anything but an object gives an empty map.
    explicit MediaMetadata(core::Json object);

    // width 0, height 0, type "unknown"
    static MediaMetadata empty_record();

    // No key at all.
    bool is_empty() const { return m_fields.empty(); }
    // Holds nothing a caller could show: no key, or the empty metadata record.
    bool is_blank() const;

    // The file-facts record of a video (no tool was found to read it): answered, never cached, so
    // the video is read properly once a tool is there.
    bool is_file_facts() const { return has(metadata_key::FILE_SIZE); }

    bool has(const char* key) const;
    QString text(const char* key, const QString& fallback = QString()) const;
    // An integer member, or a number member cut toward zero; `fallback` otherwise.
    qint64 integer(const char* key, qint64 fallback = 0) const;
    // Any number member; `fallback` otherwise.
    double number(const char* key, double fallback = 0.0) const;

    QString type() const { return text(metadata_key::TYPE); }
    int width() const { return static_cast<int>(integer(metadata_key::WIDTH)); }
    int height() const { return static_cast<int>(integer(metadata_key::HEIGHT)); }

    // Sets a key (a present key keeps its place).
    void set(const char* key, const core::Json& value) { m_fields[key] = value; }

    const core::Json& json() const { return m_fields; }

    bool operator==(const MediaMetadata& other) const { return m_fields == other.m_fields; }

private:
    core::Json m_fields = core::Json::object();
};

// The whole part of `value`, cut toward zero, when it is finite and fits 64 bits; no value for
// anything else (1e300, -1e300, NaN from a cache file or a probe report), which is unknown.
std::optional<qint64> whole_part(double value);

// A length in seconds as hours, minutes and whole seconds, each at least two digits:
// 65.4 gives "00:01:05", 360000 gives "100:00:00". A negative length, or one that is not a
// number or too large to count, counts as 0.
QString format_duration(double seconds);

} // namespace storyboard

Q_DECLARE_METATYPE(storyboard::MediaMetadata)
