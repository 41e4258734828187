#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The lines of the report that ffmpeg writes to its error stream about its input, as the video
// metadata readers read them:
//
//     Duration: 00:01:23.45, start: 0.000000, bitrate: 1234 kb/s
//     Stream #0:0(und): Video: h264 (High), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 12800
//     tbn
//
// A "Duration:" line gives the length (the text up to the next ",", as hours:minutes:seconds). A
// "Video:" line gives the frame size and the frame rate, each from its own comma-separated piece
// as ffmpeg writes them: the size from a piece whose first word is <width>x<height>, the rate from
// the number before "fps" (or before "tbr" when the line has no "fps" piece). A piece that holds a
// size and a rate together ("1280x720 30 fps") gives both. A line holding both markers counts as
// a "Duration:" line only. Any thread; pure functions.
namespace storyboard::ffmpeg_report
{

struct DurationLine
{
    std::optional<double> seconds; // hours * 3600 + minutes * 60 + seconds
    QString error;                 // the pieces did not read as numbers ("N/A" is no error: nothing is found)
};

// `line` contains "Duration:".
DurationLine parse_duration_line(const QString& line);

struct StreamLine
{
    enum class Problem {
        Resolution, // a piece with an "x" and a rate whose size does not read; its rate is not read either
        Fps,        // the word before "fps" is no number
        Tbr,        // the word before "tbr" is no number
    };
    struct Issue
    {
        Problem problem;
        QString error;
    };

    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> fps;
    std::vector<Issue> issues;
};

// `line` contains "Video:" (and not "Duration:").
StreamLine parse_video_line(const QString& line);

// The report's lines with CR LF and lone CR read as line breaks.
QStringList report_lines(const QString& text);

} // namespace storyboard::ffmpeg_report
