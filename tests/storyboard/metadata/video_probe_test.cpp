/*
 * Checks how a video's metadata record is built, first from report text alone and then with tools
 * run on a file. The first four tests hand ffprobe JSON or ffmpeg text straight to the readers and
 * compare what comes back with expected values. The last two call extract_video_metadata on a file
 * on disk, and a FakeTools object in each block sets which tools can be found. Together they pin
 * the order of choice: ffprobe if found, else ffmpeg, else plain file facts, with no second try
 * after a tool fails.
 */
#include "storyboard/metadata/ffmpeg_report.h"
#include "storyboard/metadata/video_probe.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/storyboard/metadata/metadata_log.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"

#include <gtest/gtest.h>

using storyboard::MediaMetadata;
namespace probe = storyboard::video_probe;
namespace report = storyboard::ffmpeg_report;

namespace
{

core::Json parse(const char* text)
{
    return core::Json::parse(text);
}

// Returns the field names in the order the record iterates them. Comparing the vectors fails when
// two names swap places, so the order of the fields is pinned as well as their presence.
std::vector<std::string> keys(const MediaMetadata& record)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : record.json().items()) {
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(FfprobeReport, ReadsDurationAndTheFirstVideoStream)
{
    // The audio stream comes first and a second video stream follows, so taking stream 0 or the
    // last video stream would give a wrong size and codec. The height is text while the width is a
    // number, and both must end as numbers.
    const MediaMetadata record = probe::read_ffprobe_report(parse(R"({
        "streams": [{"codec_type": "audio", "codec_name": "aac"},
                    {"codec_type": "video", "codec_name": "h264", "width": 1920, "height": "1080", "r_frame_rate": "30000/1001"},
                    {"codec_type": "video", "codec_name": "vp9", "width": 10, "height": 10}],
        "format": {"duration": "3725.5"}})"));
    // 3725.5 s is 1 h (3600) + 2 min (120) + 5.5 s, and the formatted text drops the half second.
    // The rate is the quotient 30000 / 1001.
    EXPECT_EQ(record.json(), parse(R"({"duration": 3725.5, "duration_formatted": "01:02:05", "width": 1920,
        "height": 1080, "fps": 29.97002997002997, "codec": "h264", "type": "video"})"));
    EXPECT_EQ(keys(record),
              (std::vector<std::string>{"duration", "duration_formatted", "width", "height", "fps", "codec", "type"}));
}

TEST(FfprobeReport, UnusableValuesGiveTheirFallbacks)
{
    struct Case
    {
        const char* report;
        // The whole record as JSON, so a field left out here must also be absent from the result.
        const char* expected;
    };
    // A value that fails falls back in its own way. A rate of "1/2/3" gives 0.0 and leaves the
    // size alone, a width of 2.9 is cut to 2, and a missing height is 0. A duration of "N/A" or
    // null gives the integer 0, while a missing duration leaves out both duration fields. 360000 s
    // is 100 hours, so the hours neither wrap at 24 nor stop at two digits. A duration of 1e300 is
    // kept as a number, but its formatted text falls back to zero.
    const Case cases[] = {
        // frame rates
        {R"({"streams": [{"codec_type": "video", "width": 2, "height": 2, "r_frame_rate": "0/0"}]})",
         R"({"width": 2, "height": 2, "fps": 0.0, "codec": "unknown", "type": "video"})"},
        {R"({"streams": [{"codec_type": "video", "width": 2, "height": 2, "r_frame_rate": "25"}]})",
         R"({"width": 2, "height": 2, "fps": 25.0, "codec": "unknown", "type": "video"})"},
        {R"({"streams": [{"codec_type": "video", "width": 2, "height": 2, "r_frame_rate": "1/2/3"}]})",
         R"({"width": 2, "height": 2, "fps": 0.0, "codec": "unknown", "type": "video"})"},
        {R"({"streams": [{"codec_type": "video", "width": 2.9, "codec_name": "av1"}]})",
         R"({"width": 2, "height": 0, "fps": 0.0, "codec": "av1", "type": "video"})"},
        // a width that is no number, or a rate that is no text: all four fall back
        {R"({"streams": [{"codec_type": "video", "width": "abc", "height": 5, "r_frame_rate": "25", "codec_name": "h264"}]})",
         R"({"width": 0, "height": 0, "fps": 0.0, "codec": "unknown", "type": "video"})"},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": 5, "r_frame_rate": 25, "codec_name": "h264"}]})",
         R"({"width": 0, "height": 0, "fps": 0.0, "codec": "unknown", "type": "video"})"},
        // durations
        {R"({"format": {"duration": "N/A"}})", R"({"duration": 0, "duration_formatted": "00:00:00", "type": "video"})"},
        {R"({"format": {"duration": null}})", R"({"duration": 0, "duration_formatted": "00:00:00", "type": "video"})"},
        {R"({"format": {"duration": 65.4}})",
         R"({"duration": 65.4, "duration_formatted": "00:01:05", "type": "video"})"},
        {R"({"format": {"duration": 360000}})",
         R"({"duration": 360000.0, "duration_formatted": "100:00:00", "type": "video"})"},
        {R"({"format": {}, "streams": [{"codec_type": "audio"}]})", R"({"type": "video"})"},
        // numbers no whole number can hold: unknown
        {R"({"streams": [{"codec_type": "video", "width": 1e300, "height": 5, "r_frame_rate": "25", "codec_name": "h264"}]})",
         R"({"width": 0, "height": 0, "fps": 0.0, "codec": "unknown", "type": "video"})"},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": -1e300, "codec_name": "h264"}]})",
         R"({"width": 0, "height": 0, "fps": 0.0, "codec": "unknown", "type": "video"})"},
        {R"({"format": {"duration": "1e300"}})",
         R"({"duration": 1e300, "duration_formatted": "00:00:00", "type": "video"})"},
        {R"({"format": {"duration": -1e300}})",
         R"({"duration": -1e300, "duration_formatted": "00:00:00", "type": "video"})"},
    };
    for (const Case& c : cases) {
        // Adds the input report to a failure message, as the checks below share their lines among
        // all the cases.
        SCOPED_TRACE(c.report);
        const MediaMetadata record = probe::read_ffprobe_report(parse(c.report));
        EXPECT_EQ(record.json(), parse(c.expected));
        // The integer 0 and the number 0.0 stay apart.
        EXPECT_EQ(record.json().dump(), parse(c.expected).dump());
    }
    // A report of the wrong shape throws instead of falling back: streams must not be an object,
    // even an empty one, and the top level must not be an array.
    EXPECT_THROW(probe::read_ffprobe_report(parse(R"({"streams": {}})")), probe::ProbeError);
    EXPECT_THROW(probe::read_ffprobe_report(parse(R"([1])")), probe::ProbeError);
}

TEST(FfmpegReport, ReadsSizeAndRateFromTheirOwnPieces)
{
    // ffmpeg's own form: size, rate and tbr each stand in a piece of their own.
    const QString real_report = QStringLiteral(
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/p/media/1/video_01.mp4':\r\n"
        "  Duration: 00:01:23.45, start: 0.000000, bitrate: 1234 kb/s\r\n"
        "  Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR "
        "16:9], 25 fps, 25 tbr, 12800 tbn (default)\r\n"
        "  Stream #0:1(und): Audio: aac (LC), 48000 Hz, stereo, fltp\r\n");
    const MediaMetadata record = probe::read_ffmpeg_report(real_report);
    // 00:01:23.45 is 60 + 23.45 = 83.45 s. The record has no codec field although the stream line
    // names h264, which sets it apart from an ffprobe record.
    EXPECT_EQ(record.json(), parse(R"({"duration": 83.45, "duration_formatted": "00:01:23", "width": 1920,
        "height": 1080, "fps": 25.0, "type": "video"})"));

    struct Case
    {
        const char* line;
        // An empty optional means that the line holds no such value, which differs from a value
        // read as 0.
        std::optional<int> width;
        std::optional<int> height;
        std::optional<double> fps;
    };
    // Within a piece, fps goes before tbr: "30 fps 60 tbr" gives 30. With tbr alone, that is the
    // rate, and the "90k tbn" after it does not replace it. In the last case the codec tag
    // 0x31637661 has digits on both sides of an x, yet must not be taken for a size.
    const Case cases[] = {
        {"Video: h264, 1280x720 30 fps", 1280, 720, 30.0},
        {"Video: h264, 1280x720 [SAR 1:1 DAR 16:9] 50 tbr", 1280, 720, 50.0},
        {"Video: h264, 1280x720 30 fps 60 tbr", 1280, 720, 30.0},
        {"Video: h264, 640x480, 23.98 tbr, 90k tbn", 640, 480, 23.98},
        {"Video: h264 (avc1 / 0x31637661), yuv420p", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const report::StreamLine line = report::parse_video_line(QString::fromLatin1(c.line));
        EXPECT_EQ(line.width, c.width);
        EXPECT_EQ(line.height, c.height);
        EXPECT_EQ(line.fps, c.fps);
        // A missing size or rate is no issue; issues are for pieces that are there but do not
        // read.
        EXPECT_TRUE(line.issues.empty());
    }
}

TEST(FfmpegReport, TellsThePiecesThatDoNotRead)
{
    // The size is read before the rate fails, so 0 by 1 stays in the result and the single issue
    // is about the rate.
    const report::StreamLine bad_rate = report::parse_video_line(QStringLiteral("Video: x, 0x1 abc fps"));
    EXPECT_EQ(bad_rate.width, 0);
    EXPECT_EQ(bad_rate.height, 1);
    EXPECT_FALSE(bad_rate.fps);
    ASSERT_EQ(bad_rate.issues.size(), 1u);
    EXPECT_EQ(bad_rate.issues[0].problem, report::StreamLine::Problem::Fps);

    // Here the size fails first, on the "a" before the x, and that ends the reading of this piece.
    const report::StreamLine bad_size = report::parse_video_line(QStringLiteral("Video: ax1 25 fps"));
    EXPECT_FALSE(bad_size.width);
    EXPECT_FALSE(bad_size.fps); // the failing piece's rate is not read
    ASSERT_EQ(bad_size.issues.size(), 1u);
    EXPECT_EQ(bad_size.issues[0].problem, report::StreamLine::Problem::Resolution);

    // 25 hours are 25 * 3600 = 90000 s, so an hour count above 23 is accepted.
    EXPECT_EQ(report::parse_duration_line(QStringLiteral("  Duration: 25:00:00.00, start: 0")).seconds, 90000.0);
    // "N/A" is a known answer: no seconds, but no error either. Letters in place of the clock, as
    // in the check after it, do set the error text.
    const report::DurationLine not_available = report::parse_duration_line(QStringLiteral("Duration: N/A, start: 0"));
    EXPECT_FALSE(not_available.seconds);
    EXPECT_TRUE(not_available.error.isEmpty());
    EXPECT_FALSE(report::parse_duration_line(QStringLiteral("Duration: aa:bb:cc")).error.isEmpty());

    // Later lines win; a line with both markers is a duration line; nothing found leaves the type alone.
    EXPECT_EQ(probe::read_ffmpeg_report(QStringLiteral("Video: 10x10 5 fps\nVideo: 20x30 6 fps\n")).json(),
              parse(R"({"width": 20, "height": 30, "fps": 6.0, "type": "video"})"));
    EXPECT_EQ(probe::read_ffmpeg_report(QStringLiteral("Duration: 00:00:01.00, Video: 10x10 5 fps")).json(),
              parse(R"({"duration": 1.0, "duration_formatted": "00:00:01", "type": "video"})"));
    EXPECT_EQ(probe::read_ffmpeg_report(QStringLiteral("nothing here")).json(), parse(R"({"type": "video"})"));
}

TEST(VideoProbe, RealToolsDescribeATestVideoAndOptionLikeNamesStayFiles)
{
    testing_support::TempProject project;
    // The file name begins like ffmpeg's own -i option, and both tools must still open it as the
    // input.
    const QString video = project.file("media/1/-i.mp4");
    storyboard_testing::write_test_video(video);
    {
        // The block ends this FakeTools before the next one is made, so the tools of one case do
        // not carry over into the other.
        storyboard_testing::FakeTools tools;
        tools.real(QStringLiteral("ffprobe"));
        const std::optional<MediaMetadata> record = probe::extract_video_metadata(video);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->width(), 64);
        EXPECT_EQ(record->height(), 48);
        EXPECT_DOUBLE_EQ(record->number("fps"), 10.0);
        EXPECT_EQ(record->text("codec"), QStringLiteral("h264"));
        EXPECT_EQ(record->text("duration_formatted"), QStringLiteral("00:00:01"));
    }
    {
        storyboard_testing::FakeTools tools;
        tools.real(QStringLiteral("ffmpeg"));
        const std::optional<MediaMetadata> record = probe::extract_video_metadata(video);
        ASSERT_TRUE(record);
        // The ffmpeg route yields the same fields in the same order as ffprobe, less the codec.
        EXPECT_EQ(keys(*record),
                  (std::vector<std::string>{"duration", "duration_formatted", "width", "height", "fps", "type"}));
        EXPECT_EQ(record->width(), 64);
        EXPECT_DOUBLE_EQ(record->number("fps"), 10.0);
    }
}

TEST(VideoProbe, TheFoundToolAloneDecides)
{
    testing_support::TempProject project;
    const QString video = project.file("media/1/video_01.mp4");
    storyboard_testing::write_test_video(video);
    // Lives across the blocks below, so messages add up from one case to the next, and later
    // checks must count or compare instead of expecting an empty log.
    storyboard_testing::MetadataLog log;
    {
        // ffprobe fails: ffmpeg is not tried, although it is there.
        storyboard_testing::FakeTools tools;
        // The logged failure is made up of the exit status and what the script wrote to stderr.
        tools.script(QStringLiteral("ffprobe"), QStringLiteral("echo broken >&2\nexit 1"));
        // Leaves a file behind if it is run, so the absence of ffmpeg_ran below shows that ffmpeg
        // was not started.
        tools.script(QStringLiteral("ffmpeg"), QStringLiteral("touch '%1/ffmpeg_ran'").arg(project.path()));
        EXPECT_FALSE(probe::extract_video_metadata(video));
        EXPECT_TRUE(log.contains(QStringLiteral("ffprobe failed for %1: exit status 1: broken").arg(video)));
        EXPECT_FALSE(project.exists("ffmpeg_ran"));
    }
    {
        storyboard_testing::FakeTools tools;
        // The script itself ends with success, but its output is no JSON. That counts as an
        // ffprobe failure too.
        tools.script(QStringLiteral("ffprobe"), QStringLiteral("echo '{not json'"));
        EXPECT_FALSE(probe::extract_video_metadata(video));
        // One message is from the block above and one from this call.
        EXPECT_EQ(log.count_containing(QStringLiteral("ffprobe failed for ")), 2);
    }
    {
        // ffmpeg alone, failing: nothing, silently.
        storyboard_testing::FakeTools tools;
        // The output holds a duration line that could be read, so the empty result shows that exit
        // status 1 outweighs what was printed.
        tools.script(QStringLiteral("ffmpeg"), QStringLiteral("echo '  Duration: 00:00:05.00,' >&2\nexit 1"));
        const int before = log.messages().size();
        EXPECT_FALSE(probe::extract_video_metadata(video));
        EXPECT_EQ(log.messages().size(), before);
    }
    {
        // Neither tool: the file facts, exactly.
        storyboard_testing::FakeTools tools;
        // Fixes the time after the file is written, since writing would change it again. The exact
        // modified_time below depends on this.
        ASSERT_TRUE(testing_support::set_modification_time(video, core::clock::from_utc(2024, 5, 1, 12, 34, 56)));
        const std::optional<MediaMetadata> record = probe::extract_video_metadata(video);
        ASSERT_TRUE(record);
        // The size is asked from the disk because the encoded length is not a fixed number.
        // Duration, width, height and fps are absent, not zero.
        EXPECT_EQ(record->json(), core::Json({{"type", "video"},
                                              {"file_size", QFileInfo(video).size()},
                                              {"modified_time", "2024-05-01T12:34:56Z"},
                                              {"codec", "unknown"}}));
        // This file was never written. Without a tool there are then no facts to fall back on, and
        // unlike a failing ffmpeg this is logged.
        EXPECT_FALSE(probe::extract_video_metadata(project.file("media/1/gone.mp4")));
        EXPECT_TRUE(log.contains(
            QStringLiteral("Error extracting video metadata for %1: ").arg(project.file("media/1/gone.mp4"))));
    }
}
