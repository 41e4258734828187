// The floating image viewer opening a 16384 x 16384 PNG (8-bit colour gradients, a few MiB on disk,
// 1 GiB decoded) on a machine whose every core is busy with programs of the same desktop session:
// as many busy loops as cores in the bench's own session, and so in the viewer's own scheduling
// group (bench/busy_loops.h, LoopGroup::ProgramsOwnGroup), where the nice value of each thread
// decides its share. Every round times, side by side (bench/interleaved.h):
//
// "viewer": load_image until the viewer's image_loaded, the picture decoded on the viewer's worker;
// "at_gui_priority" (the floor): the same decode and the same pixmap, the decode on a new thread
// at the GUI thread's nice value, as the viewer decoded it before background work was lowered;
// "lowered" (a benchmark of its own, beside the same floor): the same steps, the decode on a thread
// lowered by BACKGROUND_NICE_STEPS, as every background task runs.
//
// "goal_viewer_limit_ms" is 1.3 x the floor's median, the most "viewer" may take.
//
//     build/bench/viewer_priority_bench [--benchmark_filter=...]

#include "bench/busy_loops.h"
#include "bench/interleaved.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/thread_priority.h"
#include "core/media/image_files.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_png.h"
#include "tests/support/wait_until.h"
#include "viewers/image/FloatingImageViewer.h"

#include <QDir>
#include <QPixmap>
#include <QThread>

#include <benchmark/benchmark.h>

#include <thread>

namespace
{

constexpr int SIDE = 16384;
constexpr int WAIT_MS = 600000;
constexpr double GOAL_FACTOR = 1.3;

// The picture decoded whole for drawing on a thread of its own (lowered or not), then made the
// pixmap on the GUI thread, as the viewer does.
void decode_on_a_thread(const QString& path, bool lowered)
{
    core::DecodedImage decoded;
    std::thread worker([&] {
        if (lowered) {
            core::enter_background_priority();
        }
        decoded = core::decode_full_image(path);
    });
    worker.join();
    const QPixmap shown = QPixmap::fromImage(std::move(decoded.image));
    benchmark::DoNotOptimize(shown);
}

// The project folder with the picture of SIDE x SIDE, written once for the run; an empty path when
// it could not be written.
struct LargePicture
{
    testing_support::TempProject project;
    QString path;
};

const LargePicture& large_picture()
{
    static LargePicture picture;
    static const bool written = [] {
        QDir().mkpath(picture.project.file(QStringLiteral("media/other")));
        const QString file = picture.project.file(QStringLiteral("media/other/large.png"));
        if (!png_testing::write_large_png(file, {SIDE, SIDE, 8, 2})) {
            return false;
        }
        picture.path = file;
        return true;
    }();
    Q_UNUSED(written);
    return picture;
}

void BM_ViewerOpen_ProgramsOwnGroup(benchmark::State& state)
{
    const LargePicture& picture = large_picture();
    const QString& path = picture.path;
    if (path.isEmpty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    core::set_console_sink({});
    const int cores = QThread::idealThreadCount();
    const bench_load::BusyLoops busy(cores, bench_load::LoopGroup::ProgramsOwnGroup);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("at_gui_priority", [&] { decode_on_a_thread(path, false); });
        viewers::FloatingImageViewer* viewer = viewers::FloatingImageViewer::get_instance(picture.project.path());
        bool shown = false;
        QObject::connect(viewer, &viewers::FloatingImageViewer::image_loaded, viewer, [&shown] { shown = true; });
        samples.time("viewer", [&] {
            viewer->load_image(path);
            testing_support::wait_until([&] { return shown; }, WAIT_MS);
        });
        // The picture leaves with the viewer before the next step, so two are never held at once.
        viewers::FloatingImageViewer::close_viewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    samples.report(state, {"at_gui_priority"});
    state.counters["goal_viewer_limit_ms"] = GOAL_FACTOR * state.counters["at_gui_priority_med_ms"];
    state.counters["busy_loops"] = busy.count();
}

// The same steps lowered, as every background task runs, beside the same floor: on a machine whose
// cores are all taken in the program's own group this takes many times the floor, which is why the
// viewer's decode runs at the window's priority. Apart from the viewer's benchmark, since it may
// take minutes a round.
void BM_LoweredDecode_ProgramsOwnGroup(benchmark::State& state)
{
    const LargePicture& picture = large_picture();
    const QString& path = picture.path;
    if (path.isEmpty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    const int cores = QThread::idealThreadCount();
    const bench_load::BusyLoops busy(cores, bench_load::LoopGroup::ProgramsOwnGroup);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("at_gui_priority", [&] { decode_on_a_thread(path, false); });
        samples.time("lowered", [&] { decode_on_a_thread(path, true); });
    }
    samples.report(state, {"at_gui_priority"});
    state.counters["busy_loops"] = busy.count();
}

BENCHMARK(BM_ViewerOpen_ProgramsOwnGroup)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoweredDecode_ProgramsOwnGroup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
