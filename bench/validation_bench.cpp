// Validation of projects of 2,000 and 10,000 shots (five takes and files a shot): the whole run
// and each of its checks, beside two floors timed in the same rounds on the same project (each
// round times every step once, so a change of the machine's load falls on all of them alike):
// "stat_and_walk", the unavoidable file-system work done in-process (read the take paths, test
// each once, walk media/ once), and "find_select", `find -printf` of the media tree plus one
// SELECT of all takes. The counters give each step's median and minimum and its ratio to each
// floor's median.
//
//     build/bench/validation_bench

#include "bench/interleaved.h"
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

// The floor: every take path read and tested once, media/ walked once, in this process.
int stat_and_walk(const std::string& root)
{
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
    return present + walked;
}

// Round by round on the same project: the two floors, the whole run, and each of its checks.
void BM_Validation_Interleaved(benchmark::State& state)
{
    const QString path = project_of(state).path();
    const std::string root = path.toStdString();
    const QString find = core::find_program(QStringLiteral("find"));
    const validation::FolderValidator folders(path);
    const validation::DatabaseValidator schema(core::project_db_path(path));
    const validation::FileValidator files(path);
    const validation::EmptyFolderValidator empty_folders(path);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("stat_and_walk", [&] { benchmark::DoNotOptimize(stat_and_walk(root)); });
        samples.time("find_select",
                     [&] { benchmark::DoNotOptimize(bench_project::find_printf_and_select_takes(find, path)); });
        clear_reports(); // a report of the last round would be handed back instead of written
        bool passed = false;
        samples.time("validation", [&] { passed = validation::ProjectValidator(path).validate_project(); });
        if (!passed) {
            state.SkipWithError("the benchmark project does not pass");
            return;
        }
        samples.time("folder_structure", [&] { benchmark::DoNotOptimize(folders.validate_structure()); });
        samples.time("database_schema", [&] { benchmark::DoNotOptimize(schema.validate_schema()); });
        samples.time("files", [&] { benchmark::DoNotOptimize(files.validate_files()); });
        samples.time("empty_folders", [&] { benchmark::DoNotOptimize(empty_folders.validate_empty_folders()); });
    }
    samples.report(state, {"stat_and_walk", "find_select"});
    state.SetItemsProcessed(media_files(state));
}

BENCHMARK(BM_Validation_Interleaved)->Arg(2000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Validation_Interleaved)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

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
