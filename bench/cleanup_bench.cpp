// The media clean-up engine's analyses on a project of 2,000 shots and 10,000 media files (5 per
// shot: two base images, a final video, its workflow image and a regular thumbnail; a third of
// the files are 0-byte placeholders, every tenth video is missing), beside two floors measured on
// the same project: one query of the takes with a status read of each file, and a bare recursive
// walk of media/ with a status read of each entry.

#include "bench/media_project.h"
#include "cleanup/engine/ZeroedOutTakesManager.h"
#include "core/base/console.h"
#include "core/base/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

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

BENCHMARK(BM_ZeroedOutTakeAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_TakesQueryAndFileStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrphanedFolderAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrphanedVideoPngAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_RecursiveWalkWithStatus)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::set_console_sink([](const QString&) {});
    engine(); // the project is built before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
