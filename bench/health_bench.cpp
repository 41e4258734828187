// The media-link health analysis on projects of 2,000 and 10,000 shots (5 media files per shot:
// two base images, a final video and its workflow image, all referenced by takes, and a thumbnail
// in the shot's thumbnails folder; every 50th shot holds one unreferenced file and every 100th
// shot misses its video), with 40 assets, a few orphaned asset folders and empty folders.
// "HealthAnalysis_Interleaved" times, round by round on the same project, the analysis beside two
// floors: "dtype_walk", the least work the analysis must do (the stored paths of takes and assets
// read in one SELECT into a hash set, the tree walked in this process with readdir, files told
// from folders by the entry's own type without a stat, and one set look-up a file), and
// "find_select", `find -printf` of the tree (path, size and status-change time) and all takes read
// in one SELECT. Its counters give the median and the minimum of each and the analysis's ratio to
// each floor. The checks one by one follow. The Routing page's side: the tree of that result with
// the shots category opened (2,000 shot rows with their 8,000 take rows). "RoutingPageClose" times
// the page's stop and end (what the window's close waits for) while its analysis of the 10,000-shot
// project runs, beside the same stop of a page on a 3-shot project whose analysis has ended (the
// floor, round by round in the same run), with no busy loops, as many as cores and twice as many,
// in sessions of their own or in the bench's own.

#include "bench/close_rounds.h"
#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/widget_bench_main.h"
#include "health/analysis/RoutingAnalyzer.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/routing/LightweightRoutingMatrix.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/external_program.h"
#include "core/base/thread_priority.h"
#include "core/logging/logging_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

namespace
{

constexpr int SHOTS = 2000; // the Routing page's tree
constexpr int FILES_PER_SHOT = 5;
constexpr int ASSETS = 40;

// The project of `shots` shots, built once for all benchmarks.
const QString& project_path(int shots = SHOTS)
{
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> made;
    auto& slot = made[shots];
    if (slot.first) {
        return slot.second;
    }
    slot.first = std::make_unique<QTemporaryDir>();
    slot.second = [shots, &dir = *slot.first] {
        const QString root = dir.path();
        bench_project::build_shot_media(root, shots, [](int id) {
            std::vector<bench_project::MediaFile> files = {
                {"base_image", QStringLiteral("base_01.png"), 64},
                {"base_image", QStringLiteral("base_02.png"), 64},
                {"final_video", QStringLiteral("video_01.mp4"), id % 100 == 0 ? -1 : 64},
                {"video_workflow", QStringLiteral("video_01.png"), 64},
                {nullptr, QStringLiteral("thumbnails/base_01_thumbnail.png"), 64},
            };
            if (id % 50 == 0) {
                files.push_back({nullptr, QStringLiteral("stray.png"), 16});
            }
            return files;
        });
        auto db = core::open_database(core::project_db_path(root));
        SQLite::Transaction transaction(*db);
        SQLite::Statement asset(*db,
                                "INSERT INTO assets (id_key, asset_name, asset_type, file_path) VALUES (?, ?, ?, ?)");
        const char* type_folders[] = {"characters", "locations", "other"};
        const char* types[] = {"character", "location", "other"};
        for (int n = 1; n <= ASSETS; ++n) {
            const int t = n % 3;
            const QString name = QStringLiteral("Asset%1").arg(n);
            const QString rel = QStringLiteral("media/%1/%2/%2.png").arg(QLatin1String(type_folders[t]), name);
            bench_project::write_file(QDir(root).filePath(rel), 32);
            asset.bind(1, QStringLiteral("asset_%1").arg(n, 4, 10, QLatin1Char('0')).toStdString());
            asset.bind(2, name.toStdString());
            asset.bind(3, types[t]);
            asset.bind(4, rel.toStdString());
            asset.exec();
            asset.reset();
        }
        transaction.commit();
        for (int i = 0; i < 5; ++i) {
            QDir().mkpath(QDir(root).filePath(QStringLiteral("media/other/Stale%1/refs").arg(i)));
        }
        return root;
    }();
    return slot.second;
}

const QString& project_of(const benchmark::State& state)
{
    return project_path(static_cast<int>(state.range(0)));
}

qint64 media_files(const benchmark::State& state)
{
    return state.iterations() * state.range(0) * FILES_PER_SHOT;
}

// The least work the analysis must do, in this process: every path that a take or an asset names
// read in one SELECT into a hash set, then media/ walked depth first with readdir, files told from
// folders by the entry's own type (d_type; a stat only where the file system gives none), and one
// set look-up a file. Returns the files found and referenced, so nothing is optimised away.
qint64 dtype_walk(const std::string& folder, const std::unordered_set<std::string>& referenced)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    qint64 found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::fstatat(::dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        std::string path = folder;
        path += '/';
        path += name;
        if (type == DT_DIR) {
            found += dtype_walk(path, referenced);
        } else if (type == DT_REG) {
            found += referenced.count(path) ? 2 : 1;
        }
    }
    ::closedir(dir);
    return found;
}

qint64 dtype_walk_select_and_look_up(const QString& root)
{
    const std::string project = QFile::encodeName(root).toStdString();
    std::unordered_set<std::string> referenced;
    {
        auto db = core::open_database(core::project_db_path(root), core::DbOpen::ReadOnly);
        SQLite::Statement query(*db, "SELECT file_path FROM takes WHERE file_path IS NOT NULL UNION ALL "
                                     "SELECT file_path FROM assets WHERE file_path IS NOT NULL");
        while (query.executeStep()) {
            referenced.insert(project + '/' + query.getColumn(0).getString());
        }
    }
    return dtype_walk(project + "/media", referenced);
}

void BM_HealthAnalysis_Interleaved(benchmark::State& state)
{
    const QString& path = project_of(state);
    const QString find = core::find_program(QStringLiteral("find"));
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("dtype_walk", [&] { benchmark::DoNotOptimize(dtype_walk_select_and_look_up(path)); });
        samples.time("find_select",
                     [&] { benchmark::DoNotOptimize(bench_project::find_printf_and_select_takes(find, path)); });
        // The user waits for the result, not for the end of the one before: the Routing page keeps
        // a result until the next one has replaced it, so its release is not timed.
        health::Value result;
        samples.time("analysis", [&] {
            health::RoutingAnalyzer analyzer(path);
            result = analyzer.analyze_routing();
        });
        const bool complete = result.is_record();
        result = health::Value();
        if (!complete) {
            state.SkipWithError("the analysis gave no result");
            break;
        }
    }
    samples.report(state, {"dtype_walk", "find_select"});
    state.SetItemsProcessed(media_files(state));
}

template <typename Check> void run_check(benchmark::State& state, Check check)
{
    const health::RoutingAnalyzer analyzer(project_of(state));
    core::get_project_logger(project_of(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(check(analyzer));
    }
}

void BM_ShotFolderCheck(benchmark::State& state)
{
    run_check(state, [](const health::RoutingAnalyzer& a) { return a.analyze_shots_routing().size(); });
}
void BM_TakeFileCheck(benchmark::State& state)
{
    run_check(state, [](const health::RoutingAnalyzer& a) { return a.analyze_takes_routing().size(); });
}
void BM_AssetFileCheck(benchmark::State& state)
{
    run_check(state, [](const health::RoutingAnalyzer& a) { return a.analyze_assets_routing().size(); });
}
void BM_OrphanedFiles(benchmark::State& state)
{
    run_check(state, [](const health::RoutingAnalyzer& a) { return a.find_orphaned_files().size(); });
}
void BM_OrphanedAssetFolders(benchmark::State& state)
{
    run_check(state, [](const health::RoutingAnalyzer& a) { return a.find_orphaned_asset_folders().size(); });
}
void BM_EmptyFolders(benchmark::State& state)
{
    run_check(state, [](const health::RoutingAnalyzer& a) { return a.find_empty_folders().size(); });
}

// The page's tree of the result, then the first opening of the shots category.
void BM_RoutingTreeWithShotsOpened(benchmark::State& state)
{
    const health::Value result = health::RoutingAnalyzer(project_path()).analyze_routing();
    health::LightweightRoutingMatrix page(
        project_path(), nullptr, [result](health::RoutingAnalyzer&, const core::CancelCheck&) { return result; });
    while (!page.refresh_button()->isEnabled()) {
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        page.on_analysis_complete(result);
        QTreeWidgetItem* shots = page.tree_widget()->topLevelItem(0)->child(0);
        shots->setExpanded(true);
        benchmark::DoNotOptimize(shots->childCount());
    }
    state.SetItemsProcessed(state.iterations() * SHOTS * FILES_PER_SHOT);
}

// One stop and end of a Routing page on the project of `shots` shots, in milliseconds: `working`
// ms after its analysis started, or (0) once it has ended. `running` counts stops that met the
// analysis still running. What the stop leaves running ends before the next round.
double routing_page_close_ms(int shots, int working, int& running)
{
    auto page = std::make_unique<health::LightweightRoutingMatrix>(project_path(shots));
    QElapsedTimer waited;
    waited.start();
    while (working > 0 ? waited.elapsed() < working : !page->refresh_button()->isEnabled()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    running += page->refresh_button()->isEnabled() ? 0 : 1;
    QElapsedTimer closing;
    closing.start();
    page->stop_before_unlock();
    page.reset();
    const double ms = double(closing.nsecsElapsed()) / 1e6;
    core::wait_for_background_work(600000);
    QCoreApplication::processEvents();
    return ms;
}

void BM_RoutingPageClose(benchmark::State& state)
{
    project_path(10000); // both built before the loops start
    project_path(3);
    bench_close::run_close_rounds(
        state, [](int& running) { return routing_page_close_ms(3, 0, running); },
        [](int& running) { return routing_page_close_ms(10000, 50, running); });
}

BENCHMARK(BM_HealthAnalysis_Interleaved)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);
BENCHMARK(BM_ShotFolderCheck)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TakeFileCheck)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssetFileCheck)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrphanedFiles)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrphanedAssetFolders)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFolders)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoutingTreeWithShotsOpened)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoutingPageClose)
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
    core::set_log_console_sink([](const QString&) {});
    health::set_diagnostic_sink([](const QString&) {});
    return run_widget_benchmarks(argc, argv);
}
