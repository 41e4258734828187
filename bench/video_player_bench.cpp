// The floating video player opened and closed again and again, as a user plays one take after
// another: each open plays a real one-second 1920 x 1080 H.264 video with sound through Qt
// Multimedia for about a second (until the position passes PLAY_MS or the video ends), then the
// window closes as its title bar's close does and is deleted.
//
// "BM_PlayerOpens" reports the program's resident memory (VmRSS) before the first open
// ("rss_start_mb") and after 20, 100 and 200 opens ("rss_20_mb", "rss_100_mb", "rss_200_mb"), and
// what the last 180 opens added ("growth_20_to_200_mb"). The floor is "rss_20_mb", measured in the
// same run: what the program holds once the first opens have made what it keeps for reuse (the
// libraries' caches, GStreamer's registry, the first threads); memory that each open leaves behind
// shows as a growth above it that goes on, open after open.
// ZEPRA_PLAYER_OPENS sets another number of opens (the figures at 20 and 100 are read when that
// many have been made).
//
// The player runs on an X display, as users meet it: its video sink and GStreamer's GL threads are
// those of a real window, which the offscreen platform would replace by others. Without a display
// the benchmark runs itself again under a private Xvfb (xvfb-run).

#include "bench/widget_bench_main.h"
#include "tests/support/TempProject.h"
#include "tests/support/process_memory.h"
#include "tests/support/wait_until.h"
#include "viewers/video/FloatingVideoPlayer.h"
#include "viewers/video/media_pipeline.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <unistd.h>

namespace
{

constexpr int PLAY_MS = 900;
constexpr int WAIT_MS = 30000;

// A one-second 1920 x 1080 H.264 video with an AAC sound track, made with ffmpeg.
bool make_video(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"),  QStringLiteral("-loglevel"),
                  QStringLiteral("error"),     QStringLiteral("-y"),
                  QStringLiteral("-f"),        QStringLiteral("lavfi"),
                  QStringLiteral("-i"),        QStringLiteral("testsrc2=duration=1:size=1920x1080:rate=25"),
                  QStringLiteral("-f"),        QStringLiteral("lavfi"),
                  QStringLiteral("-i"),        QStringLiteral("sine=frequency=440:duration=1"),
                  QStringLiteral("-c:v"),      QStringLiteral("libx264"),
                  QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"),      QStringLiteral("aac"),
                  QStringLiteral("-shortest"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

double resident_mb()
{
    return double(testing_support::resident_memory_kib()) / 1024.0;
}

// One open: plays the video for about a second, then asks the window to close as its title bar
// does (a close event from the window system) and lets the closed window be deleted.
bool play_once(const QString& video, const QString& project)
{
    if (!viewers::FloatingVideoPlayer::play_video(video, project)) {
        return false;
    }
    viewers::FloatingVideoPlayer* player = viewers::FloatingVideoPlayer::get_instance();
    viewers::player::MediaPipeline* pipeline = player->media_player();
    const bool played = testing_support::wait_until(
        [pipeline] { return pipeline->position() >= PLAY_MS || pipeline->media_status() == QMediaPlayer::EndOfMedia; },
        WAIT_MS);
    QCloseEvent close;
    QCoreApplication::sendEvent(player->windowHandle(), &close);
    const bool closed = testing_support::wait_until([] { return !viewers::FloatingVideoPlayer::is_open(); }, WAIT_MS);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return played && closed;
}

void BM_PlayerOpens(benchmark::State& state)
{
    const int asked = qEnvironmentVariableIntValue("ZEPRA_PLAYER_OPENS");
    const int opens = asked > 0 ? asked : 200;
    const int first = std::min(20, opens);
    const int middle = std::min(100, opens);
    testing_support::TempProject project;
    const QString video = project.file(QStringLiteral("media/other/clip.mp4"));
    project.write(QStringLiteral("media/other/clip.mp4"), QByteArray());
    if (!make_video(video)) {
        state.SkipWithError("ffmpeg could not make the video");
        return;
    }
    for (auto _ : state) {
        std::map<int, double> rss{{0, resident_mb()}};
        int failed = 0;
        QElapsedTimer timer;
        timer.start();
        for (int open = 1; open <= opens; ++open) {
            failed += play_once(video, project.path()) ? 0 : 1;
            if (open == first || open == middle || open == opens) {
                rss[open] = resident_mb();
                std::fprintf(stderr, "after %d opens: %.1f MB resident (%lld ms)\n", open, rss[open],
                             static_cast<long long>(timer.elapsed()));
            }
        }
        state.counters["rss_start_mb"] = rss[0];
        state.counters["rss_20_mb"] = rss[first];
        state.counters["rss_100_mb"] = rss[middle];
        state.counters["rss_200_mb"] = rss[opens];
        state.counters["growth_0_to_20_mb"] = rss[first] - rss[0];
        state.counters["growth_20_to_200_mb"] = rss[opens] - rss[first];
        state.counters["failed_opens"] = failed;
        state.counters["ms_per_open"] = double(timer.elapsed()) / opens;
    }
}
BENCHMARK(BM_PlayerOpens)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::vector<char*> again{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                     const_cast<char*>("-screen 0 1600x1000x24")};
            again.insert(again.end(), argv, argv + argc);
            again.push_back(nullptr);
            execvp("xvfb-run", again.data());
            std::perror("xvfb-run");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return run_widget_benchmarks(argc, argv);
}
