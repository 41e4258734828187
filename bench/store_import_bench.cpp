// Import of a generated 10,000-row shots CSV into a new project: the program's own import
// (shots rows, media folders with three placeholder files each, takes rows, mapping file) beside
// its floor, measured in the same run:
//   Sqlite3CliImport  the sqlite3 command-line tool's .import of the same rows into the same
//                     schema (shots rows only)
//   PosixFiles        only the folders and files the import makes: one mkdir per shot and one
//                     exclusive create and close per placeholder, as plain system calls
//   Floor             both of them, one after the other, in one timed round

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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The sqlite3 tool's import of the CSV into the project's database; an error text when it failed.
QByteArray sqlite3_import(const QString& sqlite3, const QString& csv, const QString& project)
{
    const QString columns = core::shots_csv_columns().join(QStringLiteral(", "));
    // .import creates a staging table from the header; the rows then go into the shots table.
    QProcess process;
    process.start(sqlite3, {core::get_database_path(project), QStringLiteral(".mode csv"),
                            QStringLiteral(".import '%1' csv_rows").arg(QString(csv).replace("'", "''")),
                            QStringLiteral("INSERT INTO shots (%1) SELECT %1 FROM csv_rows;").arg(columns),
                            QStringLiteral("DROP TABLE csv_rows;")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        const QByteArray error = process.readAllStandardError();
        return error.isEmpty() ? QByteArray("sqlite3 failed") : error;
    }
    return {};
}

// What the import makes on disk, with nothing around it: media/<id>/ and its three empty files.
bool posix_files(const QString& project)
{
    const std::string media = QDir(project).filePath(QStringLiteral("media")).toStdString();
    static const char* const NAMES[] = {"/base_01.png", "/video_01.mp4", "/video_01.png"};
    for (int id = 1; id <= ROWS; ++id) {
        const std::string folder = media + '/' + std::to_string(id);
        if (::mkdir(folder.c_str(), 0777) != 0) {
            return false;
        }
        for (const char* name : NAMES) {
            const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                return false;
            }
            ::close(fd);
        }
    }
    return true;
}

QString sqlite3_program()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// One floor benchmark: `with_sqlite` runs the tool's import, `with_files` the system calls.
void run_floor(benchmark::State& state, bool with_sqlite, bool with_files)
{
    const QString csv = csv_path();
    const QString sqlite3 = sqlite3_program();
    if (with_sqlite && sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 not found on PATH");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto project = new_project();
        state.ResumeTiming();
        if (with_sqlite) {
            if (const QByteArray error = sqlite3_import(sqlite3, csv, project->path()); !error.isEmpty()) {
                state.SkipWithError(error.constData());
                break;
            }
        }
        if (with_files && !posix_files(project->path())) {
            state.SkipWithError("mkdir or create failed");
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
    run_floor(state, true, false);
}

void BM_PosixFiles(benchmark::State& state)
{
    run_floor(state, false, true);
}

void BM_Floor(benchmark::State& state)
{
    run_floor(state, true, true);
}

BENCHMARK(BM_ProgramImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite3CliImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PosixFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
