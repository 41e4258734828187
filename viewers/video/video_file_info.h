#pragma once

#include "core/base/cancel_check.h"

#include <QString>
#include <QStringList>

#include <optional>

// The video player's information line about the loaded file, for example
// "1920x1080 • 5000 kb/s • 24.00 fps • 12.3MB", and whether the file has sound (which decides
// whether the level bar moves). Both come from ffprobe runs: the program is looked up on PATH,
// beside the program and in the system's program folders (core::find_program), then checked with
// "-version" before every probe; the video goes to it as an absolute "file:" input. Without a
// working ffprobe the line is the file size alone and the file counts as silent.
//
// Every function blocks its thread while ffprobe runs (5 s for the version check, 10 s for the
// stream probe, 5 s for the audio probe): the player calls them on a worker. Any thread.
namespace viewers::player
{

inline constexpr int VERSION_TEST_TIMEOUT_MS = 5000;
inline constexpr int VIDEO_PROBE_TIMEOUT_MS = 10000;
inline constexpr int AUDIO_PROBE_TIMEOUT_MS = 5000;
inline const QString NO_VIDEO_LOADED = QStringLiteral("No video loaded");

// The probe's four values; each may be absent. An absent frame rate was unreadable (never
// replaced by a guess); the bit rate is in kilobits per second.
struct VideoStreamInfo
{
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> fps;
    std::optional<double> bitrate;

    bool operator==(const VideoStreamInfo&) const = default;
};

// The values of the stream probe's output ("1920,1080,30000/1001,5000000"): nothing at all when
// its first line has fewer than four fields or the size is not whole numbers.
VideoStreamInfo parse_video_probe_output(const QString& output);
// The line: size, bit rate and frame rate where present and not 0, then always `file_size`,
// joined by " • ".
QString information_line(const VideoStreamInfo& info, const QString& file_size);

// Whether `program` answers "-version" with exit status 0 and a text naming ffprobe.
bool test_ffprobe_executable(const QString& program, const core::CancelCheck& cancelled = {});
// The ffprobe to use, or an empty text when none is found or none works.
QString find_ffprobe(const core::CancelCheck& cancelled = {});
// The first video stream's values; all absent (after "ffprobe not found, skipping video metadata
// extraction" or "Error getting video info: <error>") when the probe cannot tell.
VideoStreamInfo get_video_info(const QString& video_path, const core::CancelCheck& cancelled = {});
// Whether the file has an audio stream; false when ffprobe cannot tell ("Error checking audio:
// <error>" when it failed to run).
bool video_has_audio(const QString& video_path, const core::CancelCheck& cancelled = {});
// The whole information line of a file: "No video loaded" for an empty path or that very text.
QString video_information_line(const QString& video_path, const core::CancelCheck& cancelled = {});

// The folders searched after PATH and the program's own folder (the system's program folders);
// tests replace them, and no value restores them.
QStringList ffprobe_extra_dirs();
void set_ffprobe_extra_dirs(std::optional<QStringList> dirs);

} // namespace viewers::player
