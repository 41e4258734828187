// Validation of a project of 2,000 shots and 10,000 media files (five takes a shot): the whole
// run and each of its checks, beside a baseline that does only the unavoidable file-system work
// (read the take paths, test each once, walk media/ once).

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/logging/logging_manager.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "validation/run/ProjectValidator.h"

#include <QCoreApplication>
#include <QDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{

constexpr int SHOTS = 2000;
constexpr int MEDIA_FILES = 10000;

// The project, made once: the builder's three placeholder takes a shot and two more base images.
const testing_support::TempProject& project()
{
    static testing_support::TempProject dir;
    static const bool made = [] {
        testing_support::ProjectFixtureOptions options;
        options.with_mapping = false;
        const std::vector<qint64> ids = testing_support::make_project(dir, SHOTS, options);
        SQLite::Database db(core::project_db_path(dir.path()).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(
            db, "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES (?, ?, 'base_image', ?)");
        for (qint64 id : ids) {
            for (int n = 2; n <= 3; ++n) {
                const QString file = QStringLiteral("media/%1/base_%2.png").arg(id).arg(n, 2, 10, QLatin1Char('0'));
                dir.write(file, QByteArray());
                insert.bind(1, QStringLiteral("%1_%2").arg(id).arg(n).toStdString());
                insert.bind(2, static_cast<int64_t>(id));
                insert.bind(3, file.toStdString());
                insert.exec();
                insert.reset();
            }
        }
        transaction.commit();
        return true;
    }();
    Q_UNUSED(made);
    return dir;
}

void clear_reports()
{
    QDir(core::work_file(QStringLiteral("logs/validation_fail"))).removeRecursively();
}

void BM_ProjectValidation(benchmark::State& state)
{
    const QString path = project().path();
    for (auto _ : state) {
        state.PauseTiming();
        clear_reports(); // a report of the last iteration would be handed back instead of written
        state.ResumeTiming();
        validation::ProjectValidator validator(path);
        if (!validator.validate_project()) {
            state.SkipWithError("the benchmark project does not pass");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * MEDIA_FILES);
}

void BM_FolderStructure(benchmark::State& state)
{
    const validation::FolderValidator validator(project().path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_structure());
    }
}

void BM_DatabaseSchema(benchmark::State& state)
{
    const validation::DatabaseValidator validator(core::project_db_path(project().path()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_schema());
    }
}

void BM_Files(benchmark::State& state)
{
    const validation::FileValidator validator(project().path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_files());
    }
    state.SetItemsProcessed(state.iterations() * MEDIA_FILES);
}

void BM_EmptyFolders(benchmark::State& state)
{
    const validation::EmptyFolderValidator validator(project().path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_empty_folders());
    }
}

// The floor: every take path read and tested once, media/ walked once.
void BM_BaselineStatAndWalk(benchmark::State& state)
{
    const std::string root = project().path().toStdString();
    for (auto _ : state) {
        SQLite::Database db(root + "/data/shots.db", SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT take_id, file_path FROM takes");
        int present = 0;
        while (query.executeStep()) {
            present += std::filesystem::exists(root + "/" + query.getColumn(1).getString()) ? 1 : 0;
        }
        int walked = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/media")) {
            walked += entry.is_regular_file() ? 1 : 0;
        }
        benchmark::DoNotOptimize(present + walked);
    }
    state.SetItemsProcessed(state.iterations() * MEDIA_FILES);
}

BENCHMARK(BM_ProjectValidation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FolderStructure)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatabaseSchema)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Files)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFolders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineStatAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::set_console_sink([](const QString&) {});
    core::set_log_console_sink([](const QString&) {});
    testing_support::TempProject work;
    core::set_working_dir_override(work.path());
    QDir::setCurrent(work.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
