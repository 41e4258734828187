// Media metadata for 1,000 files (500 PNG images, 500 one-second videos made with ffmpeg):
//   Cold        no cache: every file is read on the workers (videos through ffprobe)
//   WarmDisk    a new loader over the saved cache: the answers come from the cache file (the
//               cache's bound is far above 1,000 entries, so every file of the pass is kept)
//   WarmMemory  the loader's own memory: every answer inside the request
// beside the baseline of one ffprobe process per video, run directly, one after the other and on
// every core at once (a pool of idealThreadCount() threads, the floor of the cold pass). "request_ms" is the time
// the GUI thread spends in the 1,000 get_metadata calls themselves.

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

void BM_Cold(benchmark::State& state)
{
    Fixture& f = fixture();
    double request_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.clear_cache();
        // A cold pass in a fresh process: no ffprobe report of an earlier round is remembered.
        storyboard::ffprobe_runs::forget_finished_runs();
        state.ResumeTiming();
        storyboard::LazyMetadataManager manager(f.dir.path());
        request_ms += request_all(manager, f.all);
        state.PauseTiming();
        manager.cleanup();
        state.ResumeTiming();
    }
    state.counters["request_ms"] = request_ms / state.iterations();
    state.SetItemsProcessed(state.iterations() * f.all.size());
}

void BM_WarmDisk(benchmark::State& state)
{
    Fixture& f = fixture();
    const QStringList files = f.all.mid(0, static_cast<qsizetype>(state.range(0)));
    f.clear_cache();
    {
        storyboard::LazyMetadataManager filler(f.dir.path());
        request_all(filler, files);
        filler.cleanup(); // saves the cache
    }
    double request_ms = 0;
    for (auto _ : state) {
        storyboard::LazyMetadataManager manager(f.dir.path()); // reads the cache file
        request_ms += request_all(manager, files);
        state.PauseTiming();
        manager.cleanup();
        state.ResumeTiming();
    }
    state.counters["request_ms"] = request_ms / state.iterations();
    state.SetItemsProcessed(state.iterations() * files.size());
}

void BM_WarmMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    storyboard::LazyMetadataManager manager(f.dir.path());
    request_all(manager, f.all);
    double request_ms = 0;
    for (auto _ : state) {
        request_ms += request_all(manager, f.all);
    }
    state.counters["request_ms"] = request_ms / state.iterations();
    state.SetItemsProcessed(state.iterations() * f.all.size());
}

core::ProgramRun run_ffprobe(const QString& program, const QString& video)
{
    return core::run_program(program, {"-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                                       core::ffmpeg_input_argument(video)});
}

void BM_FfprobeDirect_OneVideo(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString ffprobe = core::find_program("ffprobe");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_ffprobe(ffprobe, f.videos.at(i++ % f.videos.size())));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FfprobeDirect_AllVideos(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString ffprobe = core::find_program("ffprobe");
    for (auto _ : state) {
        for (const QString& video : f.videos) {
            benchmark::DoNotOptimize(run_ffprobe(ffprobe, video));
        }
    }
    state.SetItemsProcessed(state.iterations() * f.videos.size());
}

void BM_FfprobeDirect_AllVideosEveryCore(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString ffprobe = core::find_program("ffprobe");
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    for (auto _ : state) {
        for (const QString& video : f.videos) {
            pool.start([&ffprobe, video] { benchmark::DoNotOptimize(run_ffprobe(ffprobe, video)); });
        }
        pool.waitForDone();
    }
    state.SetItemsProcessed(state.iterations() * f.videos.size());
}

BENCHMARK(BM_Cold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WarmDisk)->Arg(800)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_WarmMemory)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_FfprobeDirect_OneVideo)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_FfprobeDirect_AllVideos)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FfprobeDirect_AllVideosEveryCore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    core::set_console_sink({});
    return run_widget_benchmarks(argc, argv);
}
