#include "storyboard/metadata/ffprobe_runs.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/metadata/video_probe.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{

using storyboard::MediaMetadata;

// A stand-in ffprobe that notes each run in `runs_file`, takes `seconds` and describes a 64x48 video.
void counting_ffprobe(const storyboard_testing::FakeTools& tools, const QString& runs_file, const QString& seconds)
{
    tools.script(QStringLiteral("ffprobe"),
                 QStringLiteral("echo run >> '%1'\nsleep %2\necho '{\"format\": {\"duration\": \"2.0\"}, \"streams\": "
                                "[{\"codec_type\": \"video\", \"width\": 64, \"height\": 48, \"r_frame_rate\": "
                                "\"10/1\", \"codec_name\": \"h264\"}]}'")
                     .arg(runs_file, seconds));
}

int runs_in(const QString& runs_file)
{
    QFile file(runs_file);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
}

// The three readers of a video's ffprobe report: the loader's probe, the cards' lookup without its
// cache file, and the lookup's ffprobe reader itself.
std::vector<std::function<std::optional<MediaMetadata>(const QString&, const core::CancelCheck&)>> readers()
{
    return {
        [](const QString& video, const core::CancelCheck& cancelled) {
            return storyboard::video_probe::extract_video_metadata(video, cancelled);
        },
        [](const QString& video, const core::CancelCheck& cancelled) {
            return storyboard::get_video_info_with_fallback(video, false, QString(), cancelled);
        },
        [](const QString& video, const core::CancelCheck& cancelled) {
            return storyboard::get_video_info_ffprobe(video, cancelled);
        },
    };
}

// Runs every reader on `video` at once, each on its own thread; returns the widths they read.
std::vector<int> read_at_once(const QString& video, const std::vector<core::CancelCheck>& cancels = {})
{
    const auto all = readers();
    std::vector<int> widths(all.size(), -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < all.size(); ++i) {
        const core::CancelCheck cancelled = i < cancels.size() ? cancels[i] : core::CancelCheck{};
        threads.emplace_back([&, i, cancelled] {
            const std::optional<MediaMetadata> record = all[i](video, cancelled);
            widths[i] = record ? static_cast<int>(record->integer("width")) : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return widths;
}

// A video of 2000 bytes of filler and a counting ffprobe that takes `seconds`, nothing remembered.
struct ProbeSetup
{
    storyboard_testing::FakeTools tools;
    testing_support::TempProject project;
    QString runs = project.file("runs.txt");
    QString video = project.file("media/1/video_01.mp4");

    explicit ProbeSetup(const QString& seconds)
    {
        storyboard::ffprobe_runs::forget_finished_runs();
        counting_ffprobe(tools, runs, seconds);
        storyboard_testing::write_filler(video, 2000);
    }
};

} // namespace

TEST(FfprobeRuns, TheReadersOfAVideoShareOneRunPerVersionOfTheFile)
{
    const ProbeSetup setup(QStringLiteral("0.3"));
    const QString& runs = setup.runs;
    const QString& video = setup.video;

    // At the same time: one run answers all three.
    EXPECT_EQ(read_at_once(video), (std::vector<int>{64, 64, 64}));
    EXPECT_EQ(runs_in(runs), 1);
    // Later: the finished run still answers.
    for (const auto& read : readers()) {
        ASSERT_TRUE(read(video, {}));
    }
    EXPECT_EQ(runs_in(runs), 1);
    // A replaced file is another version: probed again, once.
    storyboard_testing::write_filler(video, 3000);
    EXPECT_EQ(read_at_once(video), (std::vector<int>{64, 64, 64}));
    EXPECT_EQ(runs_in(runs), 2);
}

TEST(FfprobeRuns, AWaiterRunsTheProgramItselfWhenTheOwnerStopsAndStopsWhenItIsCancelled)
{
    const ProbeSetup setup(QStringLiteral("0.5"));
    const QString& runs = setup.runs;
    const QString& video = setup.video;

    QElapsedTimer clock;
    clock.start();
    const core::CancelCheck soon = [&clock] { return clock.elapsed() > 200; };
    // The first reader starts the run and stops it early; the others wait for it, then one of them
    // runs the program again and answers the rest.
    std::atomic_bool first_started{false};
    const core::CancelCheck owner = [&] {
        first_started = true;
        return soon();
    };
    std::thread first([&] { storyboard::video_probe::extract_video_metadata(video, owner); });
    while (!first_started) {
        std::this_thread::yield();
    }
    const std::vector<int> widths = read_at_once(video, {core::CancelCheck{}, core::CancelCheck{}, soon});
    first.join();
    EXPECT_EQ(widths[0], 64);
    EXPECT_EQ(widths[1], 64);
    EXPECT_EQ(widths[2], 0); // cancelled while it waited: no record
    EXPECT_EQ(runs_in(runs), 2);
}
