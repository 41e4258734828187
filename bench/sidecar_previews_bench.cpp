// The Videos tab and the video window with videos whose companion pictures are long and thin: a
// page of eight shots, each with a 1 s video, four of them with a 16384 x 2 companion PNG and four
// with a 2 x 16384 one (a few hundred bytes each), and the video window of the first shot open,
// beside the same project whose companions are 64 x 48 (the floor). The cards and the window show
// the companion scaled to cover their boxes (280 x 170, 300 x 180): a 16384 x 2 picture covering a
// card was 1,392,640 x 170 pixels, 903 MiB, which the card kept.
//
// "<project>_resident_mib": the process's resident memory once every card and the window show their
// pictures; "<project>_peak_over_resident_mib": the process's peak while they fill, over what was
// resident before the page; "goal_resident_limit_mib" is the floor's resident memory plus 256 MiB.
// "<project>_fill_ms" until every card and tile shows its picture.
//
//     build/bench/sidecar_previews_bench

#include "bench/media_project.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "storyboard/videos/VideoCard.h"
#include "storyboard/videos/VideoModal.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <malloc.h>

namespace
{

constexpr int SHOTS = 8;
constexpr int WAIT_MS = 120000;

// A project of SHOTS shots, each with a copy of `video` as its final video and a companion picture
// beside it: for the long one, 16384 x 2 for the first half of the shots and 2 x 16384 for the rest.
void build_project(const QString& root, const QString& video, bool long_companions)
{
    bench_project::build_shot_media(root, SHOTS, [](int) {
        return std::vector<bench_project::MediaFile>{{"final_video", QStringLiteral("video_01.mp4"), 0}};
    });
    for (int id = 1; id <= SHOTS; ++id) {
        const QDir shot(QDir(root).filePath(QStringLiteral("media/%1").arg(id)));
        QFile::remove(shot.filePath(QStringLiteral("video_01.mp4")));
        QFile::copy(video, shot.filePath(QStringLiteral("video_01.mp4")));
        const png_testing::LargePng companion = !long_companions  ? png_testing::LargePng{64, 48, 8, 2}
                                                : id <= SHOTS / 2 ? png_testing::LargePng{16384, 2, 8, 2}
                                                                  : png_testing::LargePng{2, 16384, 8, 2};
        png_testing::write_large_png(shot.filePath(QStringLiteral("video_01.png")), companion);
    }
}

struct Fixture
{
    QTemporaryDir root;
    QString small;
    QString thin;

    Fixture()
    {
        const QString video = root.filePath(QStringLiteral("made.mp4"));
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=duration=1:size=320x240:rate=25", "-pix_fmt", "yuv420p", video});
        small = root.filePath(QStringLiteral("small"));
        thin = root.filePath(QStringLiteral("thin"));
        build_project(small, video, false);
        build_project(thin, video, true);
    }
};

bool cards_show_pictures(const storyboard::VideoStoryboard& page)
{
    int shown = 0;
    for (QWidget* widget : page.cards()) {
        const auto* card = qobject_cast<storyboard::VideoCard*>(widget);
        shown += card && card->has_thumbnail() && !card->thumbnail_content()->pixmap().isNull() ? 1 : 0;
    }
    return shown == SHOTS;
}

bool tiles_show_pictures(const storyboard::VideoModal& modal)
{
    const QList<QFrame*> tiles = modal.tiles();
    for (QFrame* tile : tiles) {
        const storyboard::VideoTile* video = modal.video_tile(tile);
        if (!video || !video->preview_filled) {
            return false;
        }
    }
    return !tiles.isEmpty();
}

struct Shown
{
    double resident_mib = -1;
    double peak_over_resident_mib = -1;
    double fill_ms = -1;
};

// The project's page and the video window of its first shot, until every card and tile shows its
// picture.
Shown show(const QString& project)
{
    Shown shown;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!testing_support::restart_peak_memory()) {
        return shown;
    }
    const qint64 before = testing_support::resident_memory_kib();
    QElapsedTimer clock;
    clock.start();
    auto page = std::make_unique<storyboard::VideoStoryboard>(project, QStringLiteral("All Sections"));
    page->resize(1400, 900);
    page->show();
    auto modal = std::make_unique<storyboard::VideoModal>(QStringLiteral("Shot 1"), 1, project, page.get());
    modal->show();
    if (!testing_support::wait_until([&] { return cards_show_pictures(*page) && tiles_show_pictures(*modal); },
                                     WAIT_MS)) {
        return shown;
    }
    shown.fill_ms = double(clock.elapsed());
    shown.resident_mib = double(testing_support::resident_memory_kib()) / 1024.0;
    shown.peak_over_resident_mib = double(testing_support::peak_memory_kib() - before) / 1024.0;
    modal.reset();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
}

void BM_LongThinCompanions(benchmark::State& state)
{
    static Fixture f;
    core::set_console_sink({});
    show(f.small); // the first page of the process loads what every page shares
    for (auto _ : state) {
        for (const auto& [name, project] :
             {std::pair{std::string("small"), f.small}, std::pair{std::string("thin"), f.thin}}) {
            const Shown shown = show(project);
            if (shown.fill_ms < 0) {
                state.SkipWithError(("the " + name + " page did not show its pictures").c_str());
                return;
            }
            state.counters[name + "_resident_mib"] = shown.resident_mib;
            state.counters[name + "_peak_over_resident_mib"] = shown.peak_over_resident_mib;
            state.counters[name + "_fill_ms"] = shown.fill_ms;
        }
    }
    state.counters["goal_resident_limit_mib"] = state.counters["small_resident_mib"] + 256;
}

BENCHMARK(BM_LongThinCompanions)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20); // as the program has it: freed blocks leave the process
    QStandardPaths::setTestModeEnabled(true);
    return run_widget_benchmarks(argc, argv);
}
