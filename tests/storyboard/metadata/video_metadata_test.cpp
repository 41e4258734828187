/*
 * Checks how a video's duration, size, frame rate and codec are read, cached and reported. The
 * plain tests feed numbers and report texts straight to the formatter and the parsers. The
 * VideoLookup tests run the whole lookup, or one of its readers, on files in a temporary project:
 * a cached record answers first, then ffprobe, then ffmpeg, then the facts of the file itself.
 * FakeTools takes over the program search path from its construction to the end of its test, so
 * the point where it is created decides which tools a lookup meets.
 */
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/external_program.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/video_metadata.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using storyboard::MediaMetadata;
using storyboard_testing::FakeTools;
namespace vm = storyboard::video_metadata;

namespace
{

core::Json parse(const char* text)
{
    return core::Json::parse(text);
}

// Keeps the order in which the object lists its members, since the tests check that order as well
// as the names.
std::vector<std::string> keys(const core::Json& object)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) {
        names.push_back(name);
    }
    return names;
}

// A file that cannot be opened reads as empty, so runs() gives 0 for a tool that was never started
// and so has no .runs file.
QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

core::Json read_cache(const QString& project)
{
    return core::Json::parse(read_bytes(project + "/data/video_metadata_cache.json").toStdString());
}

// A fake tool that notes each of its runs in `<tools>/<name>.runs`.
QString counting(const QString& tools, const QString& name, const QString& body)
{
    // The three values go in with one arg() call, which replaces the markers in a single pass; a
    // percent sign inside `body` is therefore not taken for a marker.
    return QStringLiteral("echo run >> '%1/%2.runs'\n%3").arg(tools, name, body);
}

int runs(const FakeTools& tools, const QString& name)
{
    return static_cast<int>(read_bytes(tools.path() + "/" + name + ".runs").count('\n'));
}

} // namespace

// Covers both spellings of zero. No value, zero, a negative, a number that is not finite and one
// too large give the padded "00:00:00", while 0.5 is a real duration cut to whole seconds and
// gives "0:00:00". With days, 200000 seconds are 2 * 86400 plus 27200, and 27200 is 7 hours, 33
// minutes and 20 seconds.
TEST(VideoDuration, WritesHoursUnpaddedAndWholeDaysFirst)
{
    const std::pair<std::optional<double>, const char*> cases[] = {
        {std::nullopt, "00:00:00"},
        {0.0, "00:00:00"},
        {-5.0, "00:00:00"},
        {0.5, "0:00:00"},
        {65.9, "0:01:05"},
        {3725.0, "1:02:05"},
        {86399.0, "23:59:59"},
        {86400.0, "1 day, 0:00:00"},
        {200000.0, "2 days, 7:33:20"},
        {std::numeric_limits<double>::infinity(), "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {1e20, "00:00:00"},
    };
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds ? std::to_string(*seconds) : "none");
        EXPECT_EQ(vm::format_duration(seconds).toStdString(), expected);
    }
    // duration_text() has no special case for zero: the padded form comes from format_duration()
    // alone.
    EXPECT_EQ(vm::duration_text(0).toStdString(), "0:00:00");
}

TEST(VideoFfprobeReport, ReadsTheReportWithItsFallbacksAndLines)
{
    struct Case
    {
        const char* report;
        const char* expected;
        const char* line; // a console line the case prints, or ""
    };
    // In the first case the audio stream is passed over, the first video stream wins over the
    // second, and the height given as a string is converted. A rate with denominator 0 gives 0.0
    // without a console line, even for "abc/0", whereas "abc/2" and "30/1/2" print one and keep
    // the size and codec. A width that is no number or a null rate resets the whole stream: size
    // 0x0, rate 0.0, codec "unknown".
    const Case cases[] = {
        {R"({"format": {"duration": "83.9"}, "streams": [{"codec_type": "audio"},
            {"codec_type": "video", "codec_name": "h264", "width": 1920, "height": "1080", "r_frame_rate": "30000/1001"},
            {"codec_type": "video", "codec_name": "vp9", "width": 8}]})",
         R"({"duration": 83.9, "duration_formatted": "0:01:23", "width": 1920, "height": 1080,
             "fps": 29.97002997002997, "codec": "h264"})",
         ""},
        // no duration: the fill-in comes last
        {R"({"streams": [{"codec_type": "video", "width": 2, "height": 2, "r_frame_rate": "25/1"}]})",
         R"({"width": 2, "height": 2, "fps": 25.0, "codec": "unknown", "duration": 0, "duration_formatted": "00:00:00"})",
         ""},
        // only audio: no codec, integer fill-ins
        {R"({"format": {"duration": 90061.5}, "streams": [{"codec_type": "audio"}]})",
         R"({"duration": 90061.5, "duration_formatted": "1 day, 1:01:01", "width": 0, "height": 0, "fps": 0})", ""},
        {R"({"format": {"duration": "N/A"}})",
         R"({"duration": 0, "duration_formatted": "00:00:00", "width": 0, "height": 0, "fps": 0})",
         "Error parsing duration: "},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": 4, "r_frame_rate": "0/0"}]})",
         R"({"width": 4, "height": 4, "fps": 0.0, "codec": "unknown", "duration": 0, "duration_formatted": "00:00:00"})",
         ""},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": 4, "r_frame_rate": "abc/0"}]})",
         R"({"width": 4, "height": 4, "fps": 0.0, "codec": "unknown", "duration": 0, "duration_formatted": "00:00:00"})",
         ""},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": 4, "r_frame_rate": "30/1/2", "codec_name": "av1"}]})",
         R"({"width": 4, "height": 4, "fps": 0.0, "codec": "av1", "duration": 0, "duration_formatted": "00:00:00"})",
         "Error parsing frame rate '30/1/2': "},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": 4, "r_frame_rate": "abc/2"}]})",
         R"({"width": 4, "height": 4, "fps": 0.0, "codec": "unknown", "duration": 0, "duration_formatted": "00:00:00"})",
         "Error parsing frame rate 'abc/2': "},
        {R"({"streams": [{"codec_type": "video", "width": "abc", "height": 4, "r_frame_rate": "25", "codec_name": "h264"}]})",
         R"({"width": 0, "height": 0, "fps": 0.0, "codec": "unknown", "duration": 0, "duration_formatted": "00:00:00"})",
         "Error parsing video stream info: "},
        {R"({"streams": [{"codec_type": "video", "width": 4, "height": 4, "r_frame_rate": null}]})",
         R"({"width": 0, "height": 0, "fps": 0.0, "codec": "unknown", "duration": 0, "duration_formatted": "00:00:00"})",
         "Error parsing video stream info: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // A new capture for each case, so that the check for no lines below cannot see what an
        // earlier case printed.
        core::ConsoleCapture console;
        const MediaMetadata record = vm::read_ffprobe_report(parse(c.report));
        // Same members, same order, and the integer 0 apart from 0.0.
        EXPECT_EQ(record.json().dump(), parse(c.expected).dump());
        if (*c.line) {
            EXPECT_TRUE(console.contains(QString::fromUtf8(c.line))) << console.lines().join('\n').toStdString();
        } else {
            EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
        }
    }
    // A report of the wrong shape is the caller's to handle: a top level that is no object, or
    // streams that are no list, throws instead of giving a record of zeros.
    EXPECT_THROW(vm::read_ffprobe_report(parse("[]")), std::runtime_error);
    EXPECT_THROW(vm::read_ffprobe_report(parse(R"({"streams": {"a": 1}})")), std::runtime_error);
}

TEST(VideoFfmpegReport, ReadsOnlyWhatItsLinesCarry)
{
    // ffmpeg's own form: size, rate and tbr stand in pieces of their own; all three are read.
    std::optional<MediaMetadata> record = vm::read_ffmpeg_report(
        QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/p/media/1/video_01.mp4':\r\n"
                       "  Duration: 00:01:23.45, start: 0.000000, bitrate: 1234 kb/s\r\n"
                       "  Stream #0:0(und): Video: h264 (High), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9], 25 "
                       "fps, 25 tbr\r\n"));
    ASSERT_TRUE(record);
    // The duration is 60 + 23.45 = 83.45 seconds and its text drops the fraction. The stream line
    // names h264, but the record has no codec member.
    EXPECT_EQ(
        record->json().dump(),
        parse(R"({"duration": 83.45, "duration_formatted": "0:01:23", "width": 1920, "height": 1080, "fps": 25.0})")
            .dump());

    struct Case
    {
        const char* text;
        const char* expected; // "" for no record
        const char* line;
    };
    // Hours may pass 24: 25:00:00.00 is 90000 seconds, one day and one hour. The fps value wins
    // over tbr (30, not 60), and tbr stands in when there is no fps (50). A bad rate keeps the
    // size already read, but a bad size gives no record even though "25 fps" follows it. "N/A" is
    // an ordinary answer and prints nothing, unlike "aa:bb:cc".
    const Case cases[] = {
        {"  Duration: 25:00:00.00, start: 0", R"({"duration": 90000.0, "duration_formatted": "1 day, 1:00:00"})", ""},
        {"  Duration: N/A, start: 0.000000", "", ""},
        {"  Duration: aa:bb:cc, start: 0", "", "Error parsing duration: "},
        {"Video: h264, 1280x720 30 fps 60 tbr", R"({"width": 1280, "height": 720, "fps": 30.0})", ""},
        {"Video: h264, 1280x720 [SAR 1:1 DAR 16:9] 50 tbr", R"({"width": 1280, "height": 720, "fps": 50.0})", ""},
        {"Video: h264, 0x1 abc fps", R"({"width": 0, "height": 1})", "Error parsing fps: "},
        {"Video: h264, ax1 25 fps", "", "Error parsing resolution: "},
        // a line with both markers counts for its duration only
        {"Duration: 00:00:05.00, Video: h264, 640x480 25 fps", R"({"duration": 5.0, "duration_formatted": "0:00:05"})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core::ConsoleCapture console;
        record = vm::read_ffmpeg_report(QString::fromUtf8(c.text));
        if (*c.expected) {
            ASSERT_TRUE(record);
            EXPECT_EQ(record->json().dump(), parse(c.expected).dump());
        } else {
            EXPECT_FALSE(record);
        }
        if (*c.line) {
            EXPECT_TRUE(console.contains(QString::fromUtf8(c.line))) << console.lines().join('\n').toStdString();
        } else {
            EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
        }
        EXPECT_FALSE(record && record->has("codec"));
    }
}

// GoogleTest builds the fixture anew for each test, so each starts with its own project folder and
// no cache entry from another test.
class VideoLookup : public ::testing::Test
{
protected:
    // Gives a real 64x48 video that the machine's ffprobe can read; tests that need a file the
    // tools fail on write filler instead.
    QString video(const QString& relative = QStringLiteral("media/12/video_01.mp4")) const
    {
        const QString path = project.file(relative);
        storyboard_testing::write_test_video(path);
        return path;
    }

    QString cache_file() const { return project.file("data/video_metadata_cache.json"); }

    testing_support::TempProject project;
};

TEST_F(VideoLookup, RefusesMissingAndPlaceholderFilesBeforeAnyTool)
{
    FakeTools tools;
    // The script fails on purpose: what counts here is whether it was started, which its .runs
    // file shows.
    tools.script("ffprobe", counting(tools.path(), "ffprobe", "exit 1"));
    core::ConsoleCapture console;

    EXPECT_FALSE(storyboard::get_video_info_with_fallback(project.file("media/1/none.mp4"), true, project.path()));
    EXPECT_TRUE(console.lines().isEmpty());
    // The cache was asked for, yet a refused file must not even create its folder.
    EXPECT_FALSE(QFileInfo::exists(project.file("data")));

    const QString empty = project.file("media/1/video_01.mp4");
    storyboard_testing::write_filler(empty, 0);
    EXPECT_FALSE(storyboard::get_video_info_with_fallback(empty, true, project.path()));
    EXPECT_TRUE(console.contains("Video file is empty (0 bytes): " + empty));
    const QString small = project.file("media/1/video_02.mp4");
    // 1023 bytes is the largest size still refused; 1024 below is the smallest one accepted.
    storyboard_testing::write_filler(small, 1023);
    EXPECT_FALSE(storyboard::get_video_info_with_fallback(small, true, project.path()));
    EXPECT_TRUE(console.contains("Video file is very small (1023 bytes), likely a placeholder: " + small));
    EXPECT_EQ(runs(tools, "ffprobe"), 0);

    // 1024 bytes go on to the tools.
    const QString enough = project.file("media/1/video_03.mp4");
    storyboard_testing::write_filler(enough, 1024);
    // ffprobe fails and the search path holds no ffmpeg, so this record comes from the facts of
    // the file. The run count shows that the size check let the file through.
    EXPECT_TRUE(storyboard::get_video_info_with_fallback(enough, true, project.path()));
    EXPECT_EQ(runs(tools, "ffprobe"), 1);
}

TEST_F(VideoLookup, ReadsARealVideoWithFfprobeAndAnswersAgainFromTheCache)
{
    const QString path = video();
    core::ConsoleCapture console;
    // No FakeTools exists yet, so this lookup runs the real ffprobe and fills the cache that the
    // second lookup must use.
    std::optional<MediaMetadata> record = storyboard::get_video_info_with_fallback(path, true, project.path());
    ASSERT_TRUE(record);
    EXPECT_EQ(keys(record->json()),
              (std::vector<std::string>{"duration", "duration_formatted", "width", "height", "fps", "codec"}));
    EXPECT_EQ(record->width(), 64);
    EXPECT_EQ(record->height(), 48);
    EXPECT_DOUBLE_EQ(record->number("fps"), 10.0);
    EXPECT_EQ(record->text("duration_formatted").toStdString(), "0:00:01");
    EXPECT_EQ(record->text("codec").toStdString(), "h264");

    // The file begins "{", a line break and two spaces, and holds the record under path and time.
    const QByteArray bytes = read_bytes(cache_file());
    EXPECT_TRUE(bytes.startsWith("{\n  \"")) << bytes.toStdString();
    const QString key = storyboard::video_metadata_cache_key(path, core::stat_file(path));
    // The key is the path, an underscore and the modification time in UTC, so a changed time makes
    // the old entry unreachable without deleting it.
    EXPECT_TRUE(key.startsWith(path + "_20") && key.endsWith('Z')) << key.toStdString();
    EXPECT_EQ(read_cache(project.path())[key.toStdString()], record->json());

    // The next lookup runs no tool.
    FakeTools tools;
    // The script passes its arguments on to the real ffprobe, so a lookup that missed the cache
    // would succeed too. That is why the hit is proved by the run count and the console line, not
    // by the record alone.
    tools.script("ffprobe", counting(tools.path(), "ffprobe", "exec /usr/bin/ffprobe \"$@\""));
    const std::optional<MediaMetadata> again = storyboard::get_video_info_with_fallback(path, true, project.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->json().dump(), record->json().dump());
    EXPECT_TRUE(console.contains("Using cached metadata for " + path));
    EXPECT_EQ(runs(tools, "ffprobe"), 0);

    // A touched video has a new key: it is read again and gets an entry of its own.
    ASSERT_TRUE(testing_support::set_modification_time(path, core::clock::from_utc(2024, 3, 5, 14, 7, 9, 123456)));
    EXPECT_TRUE(storyboard::get_video_info_with_fallback(path, true, project.path()));
    EXPECT_EQ(runs(tools, "ffprobe"), 1);
    // The time is set down to the microsecond, and the key must keep all six digits: two writes
    // within one second would otherwise share an entry.
    EXPECT_TRUE(read_cache(project.path()).contains(core::to_std(path + "_2024-03-05T14:07:09.123456Z")));
}

TEST_F(VideoLookup, WithoutTheCacheNothingIsReadOrWritten)
{
    const QString path = video();
    // Removed first, so that finding no folder after the lookup proves that the lookup did not
    // make one.
    QDir(project.file("data")).removeRecursively();
    EXPECT_TRUE(storyboard::get_video_info_with_fallback(path, false, project.path()));
    EXPECT_FALSE(QFileInfo::exists(project.file("data")));

    // Without a project the cache lies in the application folder.
    const QString app_cache = core::app_file("video_metadata_cache.json");
    // This file lies outside the temporary project and may be left from an earlier run, so it goes
    // first; the entry found below then comes from this lookup.
    QFile::remove(app_cache);
    EXPECT_TRUE(storyboard::get_video_info_with_fallback(path, true));
    EXPECT_TRUE(core::Json::parse(read_bytes(app_cache).toStdString())
                    .contains(core::to_std(storyboard::video_metadata_cache_key(path, core::stat_file(path)))));
    EXPECT_FALSE(QFileInfo::exists(project.file("data")));
}

TEST_F(VideoLookup, FallsBackFromFfprobeToFfmpegAndStoresWhatFfmpegRead)
{
    const QString path = project.file("media/3/take with blanks.mp4");
    // 5000 bytes pass the size check, but the content is no video; both tools are scripts, so what
    // they answer does not depend on it.
    storyboard_testing::write_filler(path, 5000);
    FakeTools tools;
    // printf writes each argument on a line of its own, which shows that the path with blanks
    // arrives as one argument. The %s is left alone by arg(), which replaces only numbered
    // markers.
    tools.script(
        "ffprobe",
        QStringLiteral("printf '%s\\n' \"$@\" > '%1/ffprobe.args'\necho 'Invalid data' >&2\nexit 1").arg(tools.path()));
    // The report goes to standard error, where ffmpeg writes it, and the script ends with code 0;
    // a failing code would discard the report.
    tools.script("ffmpeg", counting(tools.path(), "ffmpeg",
                                    "echo '  Duration: 00:00:05.50, start: 0.000000' >&2\n"
                                    "echo '  Stream #0:0: Video: h264, yuv420p, 320x240, 24 fps, 24 tbr' >&2"));
    core::ConsoleCapture console;
    std::optional<MediaMetadata> record = storyboard::get_video_info_with_fallback(path, true, project.path());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->json().dump(),
              parse(R"({"duration": 5.5, "duration_formatted": "0:00:05", "width": 320, "height": 240, "fps": 24.0})")
                  .dump());
    // The tool's own error text is passed on in the message, with its line break.
    EXPECT_TRUE(console.contains("ffprobe command failed for " + path + ": Invalid data\n"));
    // Eight arguments, the path whole as the last one.
    EXPECT_EQ(QString::fromUtf8(read_bytes(tools.path() + "/ffprobe.args")).split('\n', Qt::SkipEmptyParts),
              (QStringList{"-v", "error", "-print_format", "json", "-show_format", "-show_streams", "file:" + path}));

    // A stored record that lacks a value every caller reads is no hit: the readers run again.
    const QString key = storyboard::video_metadata_cache_key(path, core::stat_file(path));
    // This record has no fps and no duration_formatted. It is stored under the key the lookup will
    // use, so the entry is found and then turned down.
    storyboard::save_to_cache(cache_file(), key, MediaMetadata(parse(R"({"width": 1, "height": 1, "duration": 1})")));
    ASSERT_TRUE(storyboard::get_video_info_with_fallback(path, true, project.path()));
    // One run for the first lookup and one for the second; a hit would have left the count at 1.
    EXPECT_EQ(runs(tools, "ffmpeg"), 2);
    // The complete record has replaced the partial one under the same key.
    EXPECT_EQ(read_cache(project.path())[key.toStdString()], record->json());
}

TEST_F(VideoLookup, FfmpegFailuresGiveNoRecord)
{
    const QString path = project.file("media/3/video_01.mp4");
    storyboard_testing::write_filler(path, 5000);
    FakeTools tools;
    // The duration line could be read, but the exit code 1 must win: no record comes from a failed
    // run.
    tools.script("ffmpeg", "echo '  Duration: 00:00:05.50, start: 0' >&2\nexit 1");
    core::ConsoleCapture console;
    EXPECT_FALSE(storyboard::get_video_info_ffmpeg(path));
    EXPECT_TRUE(console.contains("ffmpeg command failed with return code 1"));
    EXPECT_FALSE(storyboard::get_video_info_ffprobe(path));
    EXPECT_TRUE(console.contains("ffprobe not found in PATH, skipping ffprobe method"));

    // Success with no output: the empty text is not JSON, so the reader reports a parse error and
    // gives no record.
    tools.script("ffprobe", "exit 0");
    // The call above has already searched for ffprobe and not found it, so the program cache is
    // reset before the new script is looked for.
    core::reset_program_cache();
    EXPECT_FALSE(storyboard::get_video_info_ffprobe(path));
    EXPECT_TRUE(console.contains("Error parsing ffprobe JSON output for " + path + ": "));

    // Shortens the tool timeout to 200 ms until the end of the test, far below the five seconds
    // the script sleeps.
    const core::ScopedDelay short_wait(storyboard::VIDEO_TOOL_TIMEOUT, std::chrono::milliseconds(200));
    // exec makes the sleep take the place of the shell, so the process that the timeout deals with
    // is the sleeping one and no child is left behind.
    tools.script("ffmpeg", "exec sleep 5");
    EXPECT_FALSE(storyboard::get_video_info_ffmpeg(path));
    EXPECT_TRUE(console.contains("ffmpeg command timed out for " + path));
}

TEST_F(VideoLookup, WithoutToolsTheFileFactsAnswerButAreNotStored)
{
    const QString path = project.file("media/4/clip.MOV");
    storyboard_testing::write_filler(path, 5000);
    ASSERT_TRUE(testing_support::set_modification_time(path, core::clock::from_utc(2024, 3, 5, 14, 7, 9)));
    // Left empty on purpose: neither tool can be found while it lives, so the lookup falls through
    // to its last reader.
    FakeTools tools;
    core::ConsoleCapture console;
    const std::optional<MediaMetadata> record = storyboard::get_video_info_with_fallback(path, true, project.path());
    ASSERT_TRUE(record);
    // Size, rate and duration are filled with zeros, and the codec is guessed from the suffix
    // alone: the filler holds no video, yet ".MOV" gives "prores". A time of whole seconds is
    // written without a fraction.
    EXPECT_EQ(record->json().dump(), parse(R"({"width": 0, "height": 0, "fps": 0.0, "duration": 0,
        "duration_formatted": "00:00:00", "file_size": 5000, "modified_time": "2024-03-05T14:07:09Z",
        "codec": "prores"})")
                                         .dump());
    EXPECT_TRUE(console.contains("ffprobe not found in PATH, skipping ffprobe method"));
    EXPECT_TRUE(console.contains("ffmpeg not found in PATH, skipping ffmpeg method"));
    // Nothing is stored, so a later lookup with a tool reads the video properly.
    EXPECT_FALSE(QFileInfo::exists(cache_file()));
    const std::optional<MediaMetadata> again = storyboard::get_video_info_with_fallback(path, true, project.path());
    ASSERT_TRUE(again);
    // The same answer twice does not mean a cache hit: the facts are gathered again, as the
    // missing console line below shows.
    EXPECT_EQ(again->json(), record->json());
    EXPECT_FALSE(console.contains("Using cached metadata"));

    // The suffix is compared without regard to case (".AVI" gives "mpeg4"), and an unlisted suffix
    // or none at all gives "unknown".
    for (const auto& [name, codec] :
         {std::pair{"clip.mkv", "unknown"}, {"clip", "unknown"}, {"a.AVI", "mpeg4"}, {"take.mp4", "h264"}}) {
        SCOPED_TRACE(name);
        const QString other = project.file(QStringLiteral("media/4/") + name);
        storyboard_testing::write_filler(other, 2000);
        EXPECT_EQ(storyboard::get_video_info_file_metadata(other)->text("codec").toStdString(), codec);
    }
}

TEST_F(VideoLookup, CacheKeepsEveryEntryInInsertionOrderPastAHundred)
{
    const QString file = cache_file();
    const MediaMetadata record(parse(R"({"width": 1, "height": 2, "fps": 3.0, "duration": 4})"));
    for (int i = 0; i < 250; ++i) {
        // The number is padded to three digits, so entry i has the key "/v/z" plus i as 000 to
        // 249, and its place in the file can be checked by index.
        storyboard::save_to_cache(file, QStringLiteral("/v/z%1.mp4_t").arg(i, 3, 10, QLatin1Char('0')), record);
    }
    // A replacement keeps its place and the count.
    storyboard::save_to_cache(file, "/v/z050.mp4_t", MediaMetadata(parse(R"({"width": 9})")));
    core::Json stored = read_cache(project.path());
    ASSERT_EQ(stored.size(), 250u);
    // Index 50 is where the key was first inserted; a store that removed and appended it would
    // have it at 249.
    EXPECT_EQ(keys(stored)[50], "/v/z050.mp4_t");
    EXPECT_EQ(stored["/v/z050.mp4_t"], parse(R"({"width": 9})"));

    // A new key, whatever it sorts like, goes last; nothing inserted before it goes.
    storyboard::save_to_cache(file, QStringLiteral("/v/a\u00e9.mp4_t"), record);
    stored = read_cache(project.path());
    ASSERT_EQ(stored.size(), 251u);
    EXPECT_EQ(keys(stored).front(), "/v/z000.mp4_t");
    // Read back, the key holds the two UTF-8 bytes of the letter, while the file itself carries
    // the ASCII escape checked below.
    EXPECT_EQ(keys(stored).back(), "/v/a\xc3\xa9.mp4_t");
    EXPECT_TRUE(read_bytes(file).contains("\"/v/a\\u00e9.mp4_t\""));
}

TEST_F(VideoLookup, AnUnreadableCacheIsReportedThenReplacedWithABackup)
{
    const QString path = video();
    // The first text is not JSON at all; the second is valid JSON but a list where the cache needs
    // an object. Both must be treated alike.
    for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[]")}) {
        SCOPED_TRACE(bad.toStdString());
        project.write("data/video_metadata_cache.json", bad);
        core::ConsoleCapture console;
        const std::optional<MediaMetadata> record =
            storyboard::get_video_info_with_fallback(path, true, project.path());
        // A broken cache costs only the time of a new read: the lookup goes on to the tools and
        // still gives the record.
        ASSERT_TRUE(record);
        EXPECT_EQ(record->width(), 64);
        EXPECT_TRUE(console.contains("Error reading cache: ")) << console.lines().join('\n').toStdString();
        // The old bytes are kept unchanged beside the new cache. In the second round the backup
        // must hold "[]", so a newer backup replaces the older one.
        EXPECT_EQ(read_bytes(cache_file() + ".bak"), bad);
        // The new cache starts from nothing and holds just the entry of this lookup.
        EXPECT_EQ(read_cache(project.path()).size(), 1u);
    }
}
