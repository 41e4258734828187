// The media-link health analysis on projects of 2,000 and 10,000 shots (5 media files per shot:
// two base images, a final video and its workflow image, all referenced by takes, and a thumbnail
// in the shot's thumbnails folder; every 50th shot holds one unreferenced file and every 100th
// shot misses its video), with 40 assets, a few orphaned asset folders and empty folders.
// "HealthAnalysis_Interleaved" times, round by round on the same project, the analysis beside two
// floors that reach the same facts of the media tree (every path, its size and its status-change
// time) and read all takes in one SELECT: "readdir_walk", a walk of the tree in this process with
// readdir and one lstat an entry, and "find_select", `find -printf` of the tree; its counters give
// the median and the minimum of each and the analysis's ratio to each floor. The checks one by one
// follow. The Routing page's side: the tree of that result with the shots category opened (2,000
// shot rows with their 8,000 take rows).

#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/widget_bench_main.h"
#include "health/analysis/RoutingAnalyzer.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/routing/LightweightRoutingMatrix.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/external_program.h"
#include "core/logging/logging_manager.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>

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

// The in-process floor: every entry below `folder` stated once (its path, size and status-change
// time, as `find -printf` prints them), folders entered depth first with readdir.
qint64 readdir_walk(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    qint64 facts = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        const std::string path = folder + '/' + name;
        struct stat status;
        if (::fstatat(::dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        facts += qint64(path.size()) + status.st_size + status.st_ctim.tv_sec;
        if (S_ISDIR(status.st_mode)) {
            facts += readdir_walk(path);
        }
    }
    ::closedir(dir);
    return facts;
}

qint64 readdir_walk_and_select_takes(const QString& root)
{
    qint64 facts = readdir_walk(QDir(root).filePath(QStringLiteral("media")).toStdString());
    auto db = core::open_database(core::project_db_path(root), core::DbOpen::ReadOnly);
    SQLite::Statement query(*db, "SELECT * FROM takes");
    while (query.executeStep()) {
        ++facts;
    }
    return facts;
}

void BM_HealthAnalysis_Interleaved(benchmark::State& state)
{
    const QString& path = project_of(state);
    const QString find = core::find_program(QStringLiteral("find"));
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("readdir_walk", [&] { benchmark::DoNotOptimize(readdir_walk_and_select_takes(path)); });
        samples.time("find_select",
                     [&] { benchmark::DoNotOptimize(bench_project::find_printf_and_select_takes(find, path)); });
        bool complete = false;
        samples.time("analysis", [&] {
            health::RoutingAnalyzer analyzer(path);
            const health::Value result = analyzer.analyze_routing();
            complete = result.is_record();
            benchmark::DoNotOptimize(complete);
        });
        if (!complete) {
            state.SkipWithError("the analysis gave no result");
            break;
        }
    }
    samples.report(state, {"readdir_walk", "find_select"});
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

} // namespace

int main(int argc, char** argv)
{
    core::set_console_sink([](const QString&) {});
    core::set_log_console_sink([](const QString&) {});
    health::set_diagnostic_sink([](const QString&) {});
    return run_widget_benchmarks(argc, argv);
}
