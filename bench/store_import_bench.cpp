// Import of a generated 10,000-row shots CSV into a new project: the program's own import
// (shots rows, media folders with three placeholder files each, takes rows, mapping file) beside
// the sqlite3 command-line tool's .import of the same rows into the same schema (shots rows only).

#include "core/base/console.h"
#include "core/base/csv.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "core/store/shots_csv_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int ROWS = 10000;

const QString& csv_path()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("shots.csv"));
        std::vector<QStringList> rows;
        rows.reserve(ROWS);
        for (int i = 1; i <= ROWS; ++i) {
            rows.push_back({QString::number(i), QStringLiteral("Shot %1").arg(i), QStringLiteral("Act %1").arg(i % 5),
                            QStringLiteral("A description, with a comma, for shot %1").arg(i),
                            QStringLiteral("image prompt %1").arg(i), QStringLiteral("teal and orange"),
                            QStringLiteral("dusk"), QStringLiteral("harbour"), QStringLiteral("FR"),
                            QStringLiteral("1999"), QStringLiteral("slow dolly in, \"quoted\" %1").arg(i)});
        }
        core::write_csv_file(file, core::shots_csv_columns(), rows);
        return file;
    }();
    return path;
}

// A new project with its folder layout and empty database.
std::unique_ptr<QTemporaryDir> new_project()
{
    auto dir = std::make_unique<QTemporaryDir>();
    core::create_project_structure(dir->path());
    core::init_project_db(dir->path());
    return dir;
}

void BM_ProgramImport(benchmark::State& state)
{
    const QString csv = csv_path();
    for (auto _ : state) {
        state.PauseTiming();
        auto project = new_project();
        state.ResumeTiming();
        if (!core::populate_database_from_csv(csv, project->path())) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_Sqlite3CliImport(benchmark::State& state)
{
    const QString csv = csv_path();
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 not found on PATH");
        return;
    }
    const QString columns = core::shots_csv_columns().join(QStringLiteral(", "));
    for (auto _ : state) {
        state.PauseTiming();
        auto project = new_project();
        const QString db = core::get_database_path(project->path());
        state.ResumeTiming();
        // .import creates a staging table from the header; the rows then go into the shots table.
        QProcess process;
        process.start(sqlite3, {db, QStringLiteral(".mode csv"),
                                QStringLiteral(".import '%1' csv_rows").arg(QString(csv).replace("'", "''")),
                                QStringLiteral("INSERT INTO shots (%1) SELECT %1 FROM csv_rows;").arg(columns),
                                QStringLiteral("DROP TABLE csv_rows;")});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().constData());
            break;
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

BENCHMARK(BM_ProgramImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite3CliImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::set_console_sink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
