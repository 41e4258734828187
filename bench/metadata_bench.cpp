// Media metadata for 1,000 files (500 PNG images, 500 one-second videos made with ffmpeg), round
// by round on the same files, each round timing every step once so that a change of the
// machine's load falls on all of them alike:
//   ffprobe_serial      the floor: one ffprobe process per video, run directly, one after the other
//                       ("ffprobe_one_video": its time per video)
//   ffprobe_every_core  the floor of the cold pass: the same on a pool of idealThreadCount() threads
//   cold                a new loader, no cache: every file is read on the workers (videos through
//                       ffprobe, with no report of an earlier round remembered)
//   warm_disk           a new loader over the cache the cold pass saved: the answers come from the
//                       cache file (the cache's bound is far above 1,000 entries, so every file of
//                       the pass is kept)
//   warm_memory         the same loader again: every answer from its own memory, inside the request
// "<pass>_requests" is the time the GUI thread spends in the pass's 1,000 get_metadata calls
// themselves. The counters give each step's median and minimum, and the cold pass's ratio to each
// floor.
//
//     build/bench/metadata_bench

#include "bench/interleaved.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/media/video_frames.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "storyboard/metadata/ffprobe_runs.h"
#include "tests/support/media_files.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int FILES_PER_KIND = 500;

struct Fixture
{
    QTemporaryDir dir;
    QStringList images;
    QStringList videos;
    QStringList all;

    Fixture()
    {
        const QString root = dir.path();
        QImage picture(640, 360, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
            }
        }
        const QString first_video = root + "/source.mp4";
        testing_support::make_test_video(first_video, QSize(320, 240));
        for (int i = 0; i < FILES_PER_KIND; ++i) {
            const QString folder = QStringLiteral("%1/media/%2").arg(root).arg(i + 1);
            QDir().mkpath(folder);
            images << folder + "/base_01.png";
            picture.save(images.last(), "PNG");
            videos << folder + "/video_01.mp4";
            QFile::copy(first_video, videos.last());
            all << images.last() << videos.last();
        }
    }

    void clear_cache() const
    {
        QFile::remove(dir.path() + "/data/metadata_cache.json");
        QFile::remove(dir.path() + "/data/failed_metadata_cache.json");
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Asks for every file and waits for every answer; returns the milliseconds spent in the requests.
double request_all(storyboard::LazyMetadataManager& manager, const QStringList& files)
{
    int answered = 0;
    QElapsedTimer requesting;
    requesting.start();
    for (const QString& file : files) {
        manager.get_metadata(file, [&answered](const QString&, const storyboard::MediaMetadata&) { ++answered; });
    }
    const double request_ms = requesting.nsecsElapsed() / 1e6;
    testing_support::wait_until([&] { return answered == files.size(); }, 600000);
    if (answered != files.size()) {
        std::abort();
    }
    return request_ms;
}

core::ProgramRun run_ffprobe(const QString& program, const QString& video)
{
    return core::run_program(program, {"-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                                       core::ffmpeg_input_argument(video)});
}

// Round by round on the same files: the floors (one ffprobe process per video, one after the
// other and on every core at once), then the loader's three passes.
void BM_Metadata_Interleaved(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString ffprobe = core::find_program("ffprobe");
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    bench_rounds::Samples samples;
    for (auto _ : state) {
        QElapsedTimer serial;
        serial.start();
        for (const QString& video : f.videos) {
            benchmark::DoNotOptimize(run_ffprobe(ffprobe, video));
        }
        samples.add("ffprobe_serial", std::chrono::nanoseconds(serial.nsecsElapsed()));
        samples.add_ms("ffprobe_one_video", serial.nsecsElapsed() / 1e6 / double(f.videos.size()));
        samples.time("ffprobe_every_core", [&] {
            for (const QString& video : f.videos) {
                pool.start([&ffprobe, video] { benchmark::DoNotOptimize(run_ffprobe(ffprobe, video)); });
            }
            pool.waitForDone();
        });

        f.clear_cache();
        // A cold pass as in a fresh process: no ffprobe report of an earlier round is remembered.
        storyboard::ffprobe_runs::forget_finished_runs();
        std::unique_ptr<storyboard::LazyMetadataManager> manager;
        samples.time("cold", [&] {
            manager = std::make_unique<storyboard::LazyMetadataManager>(f.dir.path());
            samples.add_ms("cold_requests", request_all(*manager, f.all));
        });
        manager->cleanup(); // saves the cache file that the next pass reads
        manager.reset();

        samples.time("warm_disk", [&] {
            manager = std::make_unique<storyboard::LazyMetadataManager>(f.dir.path()); // reads the cache file
            samples.add_ms("warm_disk_requests", request_all(*manager, f.all));
        });
        samples.time("warm_memory", [&] { samples.add_ms("warm_memory_requests", request_all(*manager, f.all)); });
        manager->cleanup();
    }
    samples.report(state, {"ffprobe_serial", "ffprobe_every_core"}, {"cold"});
    state.SetItemsProcessed(state.iterations() * f.all.size());
}
BENCHMARK(BM_Metadata_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    core::set_console_sink({});
    return run_widget_benchmarks(argc, argv);
}
