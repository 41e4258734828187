/*
 * Checks the pieces around the video player that work without its window: reading ffprobe's output
 * into an information line, showing file sizes, finding and running ffprobe, and drawing the audio
 * level bar. The text tests feed fixed strings and numbers straight to the parsing and formatting
 * functions. The ffprobe test puts a shell script in the program's place and reads back the
 * arguments the script wrote down. The level bar is checked both by its own numbers and by a few
 * pixels of a grabbed picture.
 */
#include "core/base/console.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "viewers/shared/viewer_support.h"
#include "viewers/video/AudioLevelIndicator.h"
#include "viewers/video/video_file_info.h"

#include <QImage>

#include <gtest/gtest.h>

using viewers::AudioLevelIndicator;
namespace player = viewers::player;

namespace
{

// As std::string the results compare directly with the literals in the tables, and a failure
// prints readable text.
std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(VideoInformationLine, ReadsTheProbeAndLeavesOutWhatIsNotThere)
{
    struct Case
    {
        const char* output;
        const char* line;
    };
    // The bit rate is divided by 1000 and rounded, so 1234567 shows as 1235 kb/s, and the frame
    // rate is the fraction worked out, 30000/1001 giving 29.97. A width of 0 drops only the
    // resolution, while an unreadable width or a missing fourth field leaves nothing but the size.
    const Case cases[] = {
        {"1920,1080,24/1,5000000\n", "1920x1080 \u2022 5000 kb/s \u2022 24.00 fps \u2022 12.3MB"},
        {"1920,1080,30000/1001,1234567", "1920x1080 \u2022 1235 kb/s \u2022 29.97 fps \u2022 12.3MB"},
        {"1920,1080,25/1,N/A", "1920x1080 \u2022 25.00 fps \u2022 12.3MB"},
        {"1920,1080,24/1,", "1920x1080 \u2022 24.00 fps \u2022 12.3MB"},
        // an unreadable rate is left out, never guessed; a rate of 0 is no rate
        {"1920,1080,0/0,N/A", "1920x1080 \u2022 12.3MB"},
        {"1920,1080,abc,N/A", "1920x1080 \u2022 12.3MB"},
        {"1920,1080,0/1,N/A", "1920x1080 \u2022 12.3MB"},
        {"0,1080,25/1,800000", "800 kb/s \u2022 25.00 fps \u2022 12.3MB"},
        {"N/A,N/A,25/1,N/A", "12.3MB"},
        {"1920,1080,25/1", "12.3MB"},
        {"", "12.3MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const player::VideoStreamInfo info = player::parse_video_probe_output(QString::fromUtf8(c.output));
        EXPECT_EQ(text(player::information_line(info, QStringLiteral("12.3MB"))), c.line);
    }
    EXPECT_EQ(text(player::video_information_line(QString())), "No video loaded");
    // The placeholder given in place of a path comes back as it is, with no size or stream details
    // added.
    EXPECT_EQ(text(player::video_information_line(QStringLiteral("No video loaded"))), "No video loaded");
}

TEST(VideoInformationLine, SizesStepByThousandTwentyFour)
{
    // The unit is chosen before rounding: 1048575 bytes is one short of a megabyte, so it stays in
    // KB although 1023.999 rounds to 1024.0. The LL suffix keeps the last product, 2 to the power
    // 50, in 64 bits.
    const std::pair<qint64, const char*> sizes[] = {{512, "512.0B"},
                                                    {1023, "1023.0B"},
                                                    {1024, "1.0KB"},
                                                    {1048575, "1024.0KB"},
                                                    {1048576, "1.0MB"},
                                                    {12897485, "12.3MB"},
                                                    {1099511627776LL * 1024, "1.0PB"}};
    for (const auto& [bytes, shown] : sizes) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(text(viewers::viewer_support::format_file_size(bytes)), shown);
    }
    core::ConsoleCapture console;
    EXPECT_EQ(text(viewers::viewer_support::file_size_text("/nonexistent/video.mp4")), "Unknown");
    EXPECT_TRUE(console.contains("Error getting file size: "));
}

TEST(VideoInformationLine, FfprobeIsCheckedByItsVersionAndProbedWithTheFileWhole)
{
    testing_support::TempProject project;
    const QString video = project.file("media/other/take one.mp4");
    storyboard_testing::write_test_video(video, true);
    storyboard_testing::FakeTools tools;
    // With no extra folders to search, the lookup below has to come up with the script. The
    // setting outlives the test, so the last line hands it back.
    player::set_ffprobe_extra_dirs(QStringList());
    // The version check exits before anything is noted, so the args file holds only the two
    // probes, in the order they ran. The fourth argument is the stream selector, which decides
    // whether the script answers for video or for sound.
    tools.script("ffprobe", QStringLiteral("if [ \"$1\" = -version ]; then echo 'ffprobe version 5.1'; exit 0; fi\n"
                                           "printf '%s\\n' \"$@\" >> '%1/args'\n"
                                           "case \"$4\" in v:0) echo '640,360,25/1,96000';; a:0) echo 'audio';; esac")
                                .arg(tools.path()));
    EXPECT_TRUE(player::test_ffprobe_executable(tools.path() + "/ffprobe"));
    EXPECT_EQ(player::find_ffprobe(), tools.path() + "/ffprobe");
    const player::VideoStreamInfo info = player::get_video_info(video);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    EXPECT_EQ(info.fps, 25.0);
    // The script's 96000 bits per second are kept as kilobits.
    EXPECT_EQ(info.bitrate, 96.0);
    EXPECT_TRUE(player::video_has_audio(video));
    QFile args(tools.path() + "/args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script writes one argument per line, so a path broken at the space in "take one.mp4"
    // would show up as two entries. The "file:" prefix makes ffprobe take the rest as a file name,
    // even if it looks like a protocol.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height,r_frame_rate,bit_rate", "-of", "csv=p=0", "file:" + video, "-v",
                           "quiet", "-select_streams", "a:0", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                           "file:" + video}));

    // A failing probe says nothing and tells nothing.
    tools.script("ffprobe", "if [ \"$1\" = -version ]; then echo ffprobe; exit 0; fi\nexit 1");
    core::ConsoleCapture console;
    // The script still passes the version check, so it is the probe itself that fails here, and
    // the result equals a default-made info.
    EXPECT_EQ(player::get_video_info(video), player::VideoStreamInfo());
    EXPECT_FALSE(player::video_has_audio(video));
    EXPECT_TRUE(console.lines().isEmpty());
    player::set_ffprobe_extra_dirs(std::nullopt);
}

TEST(AudioLevelBar, ClampsColoursAndDrawsTheLevel)
{
    AudioLevelIndicator bar;
    EXPECT_EQ(bar.level(), 0.0);
    EXPECT_EQ(bar.bar_colour(), AudioLevelIndicator::GREEN);
    // The upper bounds belong to the lower colour: 0.3 is still green and 0.7 still yellow. Levels
    // outside 0 to 1 are clamped before the colour is chosen.
    const std::tuple<double, double, QColor> cases[] = {
        {-0.5, 0.0, AudioLevelIndicator::GREEN},   {0.3, 0.3, AudioLevelIndicator::GREEN},
        {0.31, 0.31, AudioLevelIndicator::YELLOW}, {0.7, 0.7, AudioLevelIndicator::YELLOW},
        {0.71, 0.71, AudioLevelIndicator::RED},    {1.7, 1.0, AudioLevelIndicator::RED},
    };
    for (const auto& [given, shown, colour] : cases) {
        SCOPED_TRACE(given);
        bar.update_level(given);
        EXPECT_DOUBLE_EQ(bar.level(), shown);
        EXPECT_EQ(bar.bar_colour(), colour);
    }

    // Drawn: a centred bar from the bottom up to the level, the ground on either side of it.
    bar.resize(20, 200);
    bar.update_level(0.5);
    const QImage picture = bar.grab().toImage();
    const QRectF drawn = bar.bar_rect();
    // For a 20 by 200 widget this gives a bar about 15.4 wide and, at level 0.5, about 96.2 high.
    // Centred on x 10 it spans roughly 2.3 to 17.7, so the pixel at x 0 lies beside it and the one
    // at y 20 lies above it.
    EXPECT_NEAR(drawn.width(), 20 * 0.8 / 1.04, 0.01);
    EXPECT_NEAR(drawn.height(), 200 * 0.5 / 1.04, 0.01);
    EXPECT_NEAR(drawn.center().x(), 10, 0.01);
    EXPECT_EQ(QColor(picture.pixel(10, 190)), AudioLevelIndicator::YELLOW);
    EXPECT_NE(QColor(picture.pixel(10, 20)), AudioLevelIndicator::YELLOW);
    EXPECT_NE(QColor(picture.pixel(0, 190)), AudioLevelIndicator::YELLOW);
    bar.update_level(0);
    EXPECT_TRUE(bar.bar_rect().height() == 0);
}
