// The media clean-up engine's analyses on a project of 2,000 shots and 10,000 media files (5 per
// shot: two base images, a final video, its workflow image and a regular thumbnail; a third of
// the files are 0-byte placeholders, every tenth video is missing), beside two floors measured on
// the same project: one query of the takes with a status read of each file, and a bare recursive
// walk of media/ with a status read of each entry. "UnusedPageClose" times the Unused page's close
// while its four analyses walk that project, beside the same close of a page with nothing running
// (the floor, measured round by round in the same run), with no busy loops, with as many as the
// machine has cores and with twice as many, in sessions of their own or in the bench's own.

#include "bench/close_rounds.h"
#include "bench/media_project.h"
#include "bench/widget_bench_main.h"
#include "cleanup/engine/ZeroedOutTakesManager.h"
#include "cleanup/page/ZeroedOutTakesPage.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/thread_priority.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{

constexpr int SHOTS = 2000;
constexpr int FILES_PER_SHOT = 5;

// The project, built once for all benchmarks.
const QString& project_path()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString root = dir.path();
        bench_project::build_shot_media(
            root, SHOTS,
            [](int id) {
                // The workflow image of a missing video keeps its content.
                return std::vector<bench_project::MediaFile>{
                    {"base_image", QStringLiteral("base_01.png"), id % 3 == 0 ? 0 : 2048},
                    {"base_image", QStringLiteral("base_02.png"), 0},
                    {"final_video", QStringLiteral("video_01.mp4"),
                     id % 10 == 0  ? -1
                     : id % 3 == 1 ? 0
                                   : 4096},
                    {"video_workflow", QStringLiteral("video_01.png"), id % 3 == 1 && id % 10 != 0 ? 0 : 1024},
                    {nullptr, QStringLiteral("base_01_thumbnail.png"), 512},
                };
            },
            "Act");
        for (int i = 0; i < 20; ++i) {
            QDir().mkpath(QDir(root).filePath(QStringLiteral("media/%1").arg(SHOTS + 100 + i)));
        }
        return root;
    }();
    return path;
}

const cleanup::ZeroedOutTakesManager& engine()
{
    static const cleanup::ZeroedOutTakesManager manager(project_path());
    return manager;
}

void BM_ZeroedOutTakeAnalysis(benchmark::State& state)
{
    for (auto _ : state) {
        const cleanup::ZeroedOutAnalysis result = engine().analyze_zeroed_out_takes();
        if (result.error) {
            state.SkipWithError(result.error->toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(result.removable_zeroed_takes.size());
    }
    state.SetItemsProcessed(state.iterations() * SHOTS * 4);
}

void BM_OrphanedFolderAnalysis(benchmark::State& state)
{
    for (auto _ : state) {
        const cleanup::OrphanedFolderAnalysis result = engine().analyze_orphaned_media_folders();
        benchmark::DoNotOptimize(result.orphaned_folders.size());
    }
    state.SetItemsProcessed(state.iterations() * SHOTS);
}

void BM_OrphanedVideoPngAnalysis(benchmark::State& state)
{
    for (auto _ : state) {
        const cleanup::OrphanedPngAnalysis result = engine().analyze_orphaned_video_pngs();
        benchmark::DoNotOptimize(result.total_scanned);
    }
    state.SetItemsProcessed(state.iterations() * SHOTS * FILES_PER_SHOT);
}

void BM_ThumbnailAnalysis(benchmark::State& state)
{
    for (auto _ : state) {
        const cleanup::ThumbnailAnalysis result = engine().analyze_thumbnail_files();
        benchmark::DoNotOptimize(result.total_thumbnails);
    }
    state.SetItemsProcessed(state.iterations() * SHOTS * FILES_PER_SHOT);
}

// Floor of the zeroed-out analysis: the takes in one query, one status read per file.
void BM_Floor_TakesQueryAndFileStatus(benchmark::State& state)
{
    const QString root = project_path();
    for (auto _ : state) {
        auto db = core::open_database(core::project_db_path(root), core::DbOpen::ReadOnly);
        SQLite::Statement query(*db,
                                "SELECT t.take_id, s.shot_id, t.take_type, t.file_path FROM takes t "
                                "JOIN shots s ON t.shot_id = s.shot_id ORDER BY s.shot_id, t.take_type, t.take_id");
        qint64 empty = 0;
        while (query.executeStep()) {
            const QFileInfo info(QDir(root).filePath(QString::fromUtf8(query.getColumn(3).getText())));
            empty += info.exists() && info.size() == 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(empty);
    }
    state.SetItemsProcessed(state.iterations() * SHOTS * 4);
}

// Floor of the tree walks: every entry under media/ listed once, with its status.
void BM_Floor_RecursiveWalkWithStatus(benchmark::State& state)
{
    const std::filesystem::path media = std::filesystem::path(project_path().toStdString()) / "media";
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(media)) {
            if (entry.is_regular_file()) {
                bytes += static_cast<qint64>(entry.file_size());
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * SHOTS * FILES_PER_SHOT);
}

// Events for `ms`, as the window handles them while the page works.
void run_events_for(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// One close of the Unused page in its window, in milliseconds: with its four analyses started
// `working` ms before (0: an idle page, the floor). `running` counts closes that met an analysis
// still running. What the close leaves running ends before the next round.
double unused_page_close_ms(int working, int& running)
{
    auto window = std::make_unique<QWidget>();
    auto* page = new cleanup::ZeroedOutTakesPage(project_path());
    (new QVBoxLayout(window.get()))->addWidget(page);
    window->show();
    if (working > 0) {
        page->run_zeroed_out_analysis();
        page->run_orphaned_folders_analysis();
        page->run_thumbnail_analysis();
        page->run_orphaned_video_png_analysis();
    }
    run_events_for(std::max(working, 20));
    running += page->is_busy() ? 1 : 0;
    QElapsedTimer closing;
    closing.start();
    window->close();
    window.reset();
    const double ms = double(closing.nsecsElapsed()) / 1e6;
    core::wait_for_background_work(600000);
    QCoreApplication::processEvents();
    return ms;
}

void BM_UnusedPageClose(benchmark::State& state)
{
    bench_close::run_close_rounds(
        state, [](int& running) { return unused_page_close_ms(0, running); },
        [](int& running) { return unused_page_close_ms(50, running); });
}

BENCHMARK(BM_ZeroedOutTakeAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_TakesQueryAndFileStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrphanedFolderAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrphanedVideoPngAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_RecursiveWalkWithStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnusedPageClose)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    core::set_console_sink([](const QString&) {});
    engine(); // the project is built before anything is timed
    return run_widget_benchmarks(argc, argv);
}
