// The floating image viewer opening a 16384 x 16384 PNG (8-bit colour gradients, a few MiB on disk,
// 1 GiB decoded) on a machine whose every core is busy with programs of the same desktop session:
// as many busy loops as cores in the bench's own session, and so in the viewer's own scheduling
// group (bench/busy_loops.h, LoopGroup::ProgramsOwnGroup), where the nice value of each thread
// decides its share. Every round times, side by side (bench/interleaved.h):
//
// "viewer": load_image until the viewer's image_loaded, the picture decoded on the viewer's worker;
// "at_gui_priority" (the floor): the same decode and the same pixmap, the decode on a new thread
// at the GUI thread's nice value, as the viewer decoded it before background work was lowered;
// "lowered": the same steps, the decode on a thread lowered by BACKGROUND_NICE_STEPS, as every
// background task runs.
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

void BM_ViewerOpen_ProgramsOwnGroup(benchmark::State& state)
{
    testing_support::TempProject project;
    QDir().mkpath(project.file(QStringLiteral("media/other")));
    const QString path = project.file(QStringLiteral("media/other/large.png"));
    if (!png_testing::write_large_png(path, {SIDE, SIDE, 8, 2})) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    core::set_console_sink({});
    const int cores = QThread::idealThreadCount();
    const bench_load::BusyLoops busy(cores, bench_load::LoopGroup::ProgramsOwnGroup);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("at_gui_priority", [&] { decode_on_a_thread(path, false); });
        viewers::FloatingImageViewer* viewer = viewers::FloatingImageViewer::get_instance(project.path());
        bool shown = false;
        QObject::connect(viewer, &viewers::FloatingImageViewer::image_loaded, viewer, [&shown] { shown = true; });
        samples.time("viewer", [&] {
            viewer->load_image(path);
            testing_support::wait_until([&] { return shown; }, WAIT_MS);
        });
        // The picture leaves with the viewer before the next step, so two are never held at once.
        viewers::FloatingImageViewer::close_viewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        samples.time("lowered", [&] { decode_on_a_thread(path, true); });
    }
    samples.report(state, {"at_gui_priority"});
    state.counters["goal_viewer_limit_ms"] = GOAL_FACTOR * state.counters["at_gui_priority_med_ms"];
    state.counters["busy_loops"] = busy.count();
}

BENCHMARK(BM_ViewerOpen_ProgramsOwnGroup)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
