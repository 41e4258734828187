// The video metadata lookup (get_video_info_with_fallback with the project's cache) over 200
// one-second 320x240 videos:
//   Cold      no cache file: every video is read with ffprobe and its record stored
//   Warm/200  a second pass over all 200: every answer from the cache (its bound is far above 200)
//   Warm/100  a second pass over 100 videos: every answer from the cache
// beside the baseline of one ffprobe process per video, run directly. "ffprobe_runs" counts the
// ffprobe processes of one warm pass (a separate pass, outside the timed rounds, through a counting
// ffprobe put first on PATH).

#include "bench/counting_ffprobe.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/media/video_frames.h"
#include "storyboard/metadata/ffprobe_runs.h"
#include "storyboard/metadata/video_metadata.h"
#include "tests/support/media_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

constexpr int VIDEO_COUNT = 200;

struct Fixture
{
    QTemporaryDir dir;
    QStringList videos;

    Fixture()
    {
        const QString source = dir.path() + "/source.mp4";
        if (!testing_support::make_test_video(source, QSize(320, 240))) {
            std::abort();
        }
        for (int i = 0; i < VIDEO_COUNT; ++i) {
            const QString folder = QStringLiteral("%1/media/%2").arg(dir.path()).arg(i + 1);
            QDir().mkpath(folder);
            videos << folder + "/video_01.mp4";
            QFile::copy(source, videos.last());
        }
    }

    QString project() const { return dir.path(); }
    void clear_cache() const { QFile::remove(storyboard::video_metadata_cache_file(project())); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void look_up_all(const QStringList& videos, const QString& project)
{
    for (const QString& video : videos) {
        if (!storyboard::get_video_info_with_fallback(video, true, project)) {
            std::abort();
        }
    }
}

void BM_Cold(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.clear_cache();
        // A cold pass in a fresh process: no ffprobe report of an earlier round is remembered.
        storyboard::ffprobe_runs::forget_finished_runs();
        state.ResumeTiming();
        look_up_all(f.videos, f.project());
    }
    state.SetItemsProcessed(state.iterations() * f.videos.size());
}

void BM_Warm(benchmark::State& state)
{
    Fixture& f = fixture();
    const QStringList videos = f.videos.mid(0, static_cast<qsizetype>(state.range(0)));
    f.clear_cache();
    look_up_all(videos, f.project());
    for (auto _ : state) {
        look_up_all(videos, f.project());
    }
    state.SetItemsProcessed(state.iterations() * videos.size());
    CountingFfprobe counting;
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", counting.search_path().toUtf8());
    core::reset_program_cache();
    look_up_all(videos, f.project());
    state.counters["ffprobe_runs"] = counting.runs();
    qputenv("PATH", old_path);
    core::reset_program_cache();
}

void BM_FfprobeDirect(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString ffprobe = core::find_program("ffprobe");
    for (auto _ : state) {
        for (const QString& video : f.videos) {
            benchmark::DoNotOptimize(core::run_program(ffprobe, {"-v", "error", "-print_format", "json", "-show_format",
                                                                 "-show_streams", core::ffmpeg_input_argument(video)}));
        }
    }
    state.SetItemsProcessed(state.iterations() * f.videos.size());
}

BENCHMARK(BM_Cold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Warm)->Arg(200)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfprobeDirect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    core::set_console_sink({});
    return run_widget_benchmarks(argc, argv);
}
