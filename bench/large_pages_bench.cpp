// The Images tab at the real bounds: a page of twelve shots whose base images are 16384 x 16384
// 16-bit RGBA PNGs (the largest picture shown; 2 GiB each in the image library's own layout, a few
// MiB on disk), a page of twelve interlaced ones, and a page of twelve progressive 4:4:4 JPEGs of
// 16384 x 16384 (libjpeg holds 1536 MiB of coefficients for each while its scans come in), beside the
// same page with empty placeholders (the floor), all under the program's own decode bound
// (core::IMAGE_DECODE_BUDGET_MIB). Each page is built anew, its preview memory emptied, and measured
// until every card shows its picture.
//
// "<page>_peak_over_resident_mib": the process's peak memory while the page fills, over what was
// resident before it (the kernel's peak restarted before each page); "goal_peak_limit_mib" is the
// empty page's figure plus the decode bound, the most a page of pictures may reach.
// "<page>_gui_stall_ms": the GUI thread's longest stall while the page fills (its own time, the
// wait for a processor of a busy machine left out); "<page>_gui_gap_ms" the same in wall-clock time;
// "<page>_fill_ms" until every card shows its picture. "most_held_mib": the most that the decodes
// held of the bound at once.
// "<page>_stop_ms" and "<page>_stop_cpu_ms": the page's stop (as its window closes), in wall-clock
// and in the process's processor time, a second after a decode of the page began, beside the empty
// page's (the floor); "jpeg_coefficients_mib" what libjpeg holds for one JPEG of the page.
//
// Memory-hungry where the bound does not hold: run it alone.
//
//     build/bench/large_pages_bench

#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/preview_memory.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_jpeg.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"
#include "tests/support/project_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace
{

constexpr int SHOTS = 12;
constexpr int WAIT_MS = 600000;
constexpr int SIDE = 16384;

// Twelve shots whose starred base image is a copy of `picture` (base_01.png, or base_01.jpg for a
// JPEG), or an empty placeholder.
struct PageProject
{
    testing_support::TempProject project;

    explicit PageProject(const QString& picture)
    {
        const std::vector<qint64> ids = testing_support::make_project(project, SHOTS);
        const QString name =
            picture.endsWith(QLatin1String(".jpg")) ? QStringLiteral("base_01.jpg") : QStringLiteral("base_01.png");
        for (const qint64 id : ids) {
            if (!picture.isEmpty()) {
                const QString take = QStringLiteral("media/%1/").arg(id) + name;
                QFile::remove(core::media_file_path(project.path(), QStringLiteral("media/%1/base_01.png").arg(id)));
                QFile::copy(picture, core::media_file_path(project.path(), take));
                testing_support::exec_sql(project, QStringLiteral("UPDATE takes SET file_path = '%1' WHERE shot_id "
                                                                  "= %2 AND file_path LIKE '%base_01.png'")
                                                       .arg(take)
                                                       .arg(id));
            }
        }
    }
};

struct Fixture
{
    testing_support::TempProject pictures;
    std::unique_ptr<PageProject> empty;
    std::unique_ptr<PageProject> deep;
    std::unique_ptr<PageProject> interlaced;
    std::unique_ptr<PageProject> jpeg;

    Fixture()
    {
        const QString deep_png = pictures.file(QStringLiteral("deep.png"));
        const QString interlaced_png = pictures.file(QStringLiteral("interlaced.png"));
        const QString progressive_jpeg = pictures.file(QStringLiteral("progressive.jpg"));
        png_testing::write_large_png(deep_png, {SIDE, SIDE, 16, 6});
        png_testing::write_large_png(interlaced_png, {SIDE, SIDE, 16, 6, true});
        jpeg_testing::write_large_jpeg(progressive_jpeg, {SIDE, SIDE, 3, 1, 1, true, false, true});
        std::fprintf(stderr,
                     "pictures of %d x %d, 16-bit RGBA: %lld bytes, interlaced %lld bytes, progressive 4:4:4 JPEG "
                     "%lld bytes\n",
                     SIDE, SIDE, QFileInfo(deep_png).size(), QFileInfo(interlaced_png).size(),
                     QFileInfo(progressive_jpeg).size());
        empty = std::make_unique<PageProject>(QString());
        deep = std::make_unique<PageProject>(deep_png);
        interlaced = std::make_unique<PageProject>(interlaced_png);
        jpeg = std::make_unique<PageProject>(progressive_jpeg);
    }
};

struct Fill
{
    double peak_over_resident_mib = -1;
    gui_stall::Measure measure;
};

// A new page of the project, measured until `pictures` cards show their picture.
Fill fill_page(const QString& project, int pictures)
{
    storyboard::clear_preview_memory();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Fill fill;
    if (!testing_support::restart_peak_memory()) {
        return fill;
    }
    const qint64 before = testing_support::resident_memory_kib();
    std::unique_ptr<storyboard::ImageStoryboardWidget> page;
    const auto shown = [&page] {
        int count = 0;
        for (QWidget* card : page->cards()) {
            const auto* image_card = qobject_cast<storyboard::ImageCard*>(card);
            count += image_card && image_card->has_preview() ? 1 : 0;
        }
        return count;
    };
    fill.measure = gui_stall::run(
        [&] {
            page.reset(storyboard::create_image_storyboard_page(project));
            page->resize(1400, 900);
            page->show();
        },
        [&] { return page && shown() == pictures; }, WAIT_MS, 300);
    fill.peak_over_resident_mib = double(testing_support::peak_memory_kib() - before) / 1024.0;
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return fill;
}

double process_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct Stop
{
    double wall_ms = -1;
    double cpu_ms = -1;
};

// A new page of the project stopped as its window closes, a second after one of its decodes began
// (at once on a page with nothing to decode).
Stop stop_page(const QString& project)
{
    storyboard::clear_preview_memory();
    std::unique_ptr<storyboard::ImageStoryboardWidget> page(storyboard::create_image_storyboard_page(project));
    page->show();
    QElapsedTimer waited;
    waited.start();
    while (core::image_decodes_in_flight_mib() == 0 && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (core::image_decodes_in_flight_mib() > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    Stop stop;
    QElapsedTimer clock;
    clock.start();
    const double cpu = process_cpu_ms();
    page->stop_before_unlock();
    page.reset();
    stop.wall_ms = double(clock.nsecsElapsed()) / 1e6;
    stop.cpu_ms = process_cpu_ms() - cpu;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return stop;
}

void BM_PageAtTheBounds(benchmark::State& state)
{
    static Fixture f;
    core::set_console_sink({});
    const core::ScopedImageDecodeBudget budget(core::IMAGE_DECODE_BUDGET_MIB); // notes the most held
    fill_page(f.empty->project.path(), 0); // the first page of the process loads what every page shares
    for (auto _ : state) {
        const std::pair<std::string, std::pair<PageProject*, int>> pages[] = {
            {"empty", {f.empty.get(), 0}},
            {"deep", {f.deep.get(), SHOTS}},
            {"interlaced", {f.interlaced.get(), SHOTS}},
            {"progressive_jpeg", {f.jpeg.get(), SHOTS}}};
        for (const auto& [name, page] : pages) {
            const Fill fill = fill_page(page.first->project.path(), page.second);
            if (fill.measure.done_ms < 0 || fill.peak_over_resident_mib < 0) {
                state.SkipWithError(("the " + name + " page did not fill").c_str());
                return;
            }
            state.counters[name + "_peak_over_resident_mib"] = fill.peak_over_resident_mib;
            state.counters[name + "_gui_stall_ms"] = fill.measure.longest_stall_ms;
            state.counters[name + "_gui_gap_ms"] = double(fill.measure.longest_gap_ms);
            state.counters[name + "_fill_ms"] = double(fill.measure.done_ms);
        }
        for (const auto& [name, page] : pages) {
            const Stop stop = stop_page(page.first->project.path());
            state.counters[name + "_stop_ms"] = stop.wall_ms;
            state.counters[name + "_stop_cpu_ms"] = stop.cpu_ms;
        }
    }
    state.counters["decode_bound_mib"] = core::IMAGE_DECODE_BUDGET_MIB;
    state.counters["goal_peak_limit_mib"] =
        state.counters["empty_peak_over_resident_mib"] + core::IMAGE_DECODE_BUDGET_MIB;
    state.counters["most_held_mib"] = budget.most_held_mib();
    state.counters["jpeg_coefficients_mib"] = 3.0 * (SIDE / 8) * (SIDE / 8) * 128 / (1024 * 1024);
}

BENCHMARK(BM_PageAtTheBounds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20); // as the program has it: freed blocks leave the process
    QStandardPaths::setTestModeEnabled(true);
    return run_widget_benchmarks(argc, argv);
}
