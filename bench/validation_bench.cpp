// Validation of projects of 2,000 and 10,000 shots (five takes and files a shot): the whole run
// and each of its checks, beside two floors measured on the same project in the same run: the
// unavoidable file-system work done in-process (read the take paths, test each once, walk media/
// once), and `find -printf` of the media tree plus one SELECT of all takes.

#include "bench/media_project.h"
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
#include <map>
#include <memory>

namespace
{

constexpr int TAKES_PER_SHOT = 5;

// The project of `shots` shots, made once: the builder's three placeholder takes a shot and two
// more base images.
const testing_support::TempProject& project(int shots)
{
    static std::map<int, std::unique_ptr<testing_support::TempProject>> made;
    auto& slot = made[shots];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<testing_support::TempProject>();
    const testing_support::TempProject& dir = *slot;
    testing_support::ProjectFixtureOptions options;
    options.with_mapping = false;
    const std::vector<qint64> ids = testing_support::make_project(dir, shots, options);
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
    return dir;
}

const testing_support::TempProject& project_of(const benchmark::State& state)
{
    return project(static_cast<int>(state.range(0)));
}

qint64 media_files(const benchmark::State& state)
{
    return state.iterations() * state.range(0) * TAKES_PER_SHOT;
}

void clear_reports()
{
    QDir(core::work_file(QStringLiteral("logs/validation_fail"))).removeRecursively();
}

void BM_ProjectValidation(benchmark::State& state)
{
    const QString path = project_of(state).path();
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
    state.SetItemsProcessed(media_files(state));
}

void BM_FolderStructure(benchmark::State& state)
{
    const validation::FolderValidator validator(project_of(state).path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_structure());
    }
}

void BM_DatabaseSchema(benchmark::State& state)
{
    const validation::DatabaseValidator validator(core::project_db_path(project_of(state).path()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_schema());
    }
}

void BM_Files(benchmark::State& state)
{
    const validation::FileValidator validator(project_of(state).path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_files());
    }
    state.SetItemsProcessed(media_files(state));
}

void BM_EmptyFolders(benchmark::State& state)
{
    const validation::EmptyFolderValidator validator(project_of(state).path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(validator.validate_empty_folders());
    }
}

// The floor: every take path read and tested once, media/ walked once.
void BM_BaselineStatAndWalk(benchmark::State& state)
{
    const std::string root = project_of(state).path().toStdString();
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
    state.SetItemsProcessed(media_files(state));
}

// The floor of the figures: the media tree listed with `find -printf` (path, size,
// status-change time) and all takes read in one SELECT.
void BM_Floor_FindPrintfAndSelectTakes(benchmark::State& state)
{
    const QString find = core::find_program(QStringLiteral("find"));
    const QString root = project_of(state).path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_project::find_printf_and_select_takes(find, root));
    }
    state.SetItemsProcessed(media_files(state));
}

BENCHMARK(BM_ProjectValidation)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FolderStructure)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatabaseSchema)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Files)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFolders)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineStatAndWalk)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_FindPrintfAndSelectTakes)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
