// Import of a generated 10,000-row shots CSV into a new project: the program's own import
// (shots rows, media folders with three placeholder files each, takes rows, mapping file) beside
// its floors, each round timing every step once, one after the other (floor, import, floor, import
// ...), each into a new project made outside the timed part:
//   sqlite3_shots       the sqlite3 command-line tool's .import of the same rows into the same
//                       schema (shots rows only)
//   sqlite3_with_takes  the same, and then the three takes rows of each shot in one INSERT
//   posix_files         only the folders and files the import makes: one mkdir per shot and one
//                       exclusive create and close per placeholder, as plain system calls
//   floor               sqlite3_with_takes and posix_files, one after the other
//   import              the program's import
// The counters give each step's median and minimum and the import's ratio to each floor.

#include "bench/interleaved.h"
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

#include <functional>
#include <memory>
#include <string>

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

// The sqlite3 tool's import of the CSV into the project's database, with the three placeholder
// takes rows of every shot when `with_takes`; an error text when it failed.
QByteArray sqlite3_import(const QString& sqlite3, const QString& csv, const QString& project, bool with_takes)
{
    const QString columns = core::shots_csv_columns().join(QStringLiteral(", "));
    // .import creates a staging table from the header; the rows then go into the shots table.
    QStringList arguments{core::get_database_path(project), QStringLiteral(".mode csv"),
                          QStringLiteral(".import '%1' csv_rows").arg(QString(csv).replace("'", "''")),
                          QStringLiteral("BEGIN;"),
                          QStringLiteral("INSERT INTO shots (%1) SELECT %1 FROM csv_rows;").arg(columns)};
    if (with_takes) {
        arguments << QStringLiteral(
            "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred, created_date) "
            "SELECT s.shot_id || '_' || t.take_type || '_' || t.name, s.shot_id, t.take_type, "
            "'media/' || s.shot_id || '/' || t.name, 0, datetime('now') FROM shots s, "
            "(SELECT 'base_image' AS take_type, 'base_01.png' AS name UNION ALL "
            "SELECT 'final_video', 'video_01.mp4' UNION ALL SELECT 'video_workflow', 'video_01.png') t;");
    }
    arguments << QStringLiteral("COMMIT;") << QStringLiteral("DROP TABLE csv_rows;");
    QProcess process;
    process.start(sqlite3, arguments);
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

void BM_Import_Interleaved(benchmark::State& state)
{
    const QString csv = csv_path();
    const QString sqlite3 = sqlite3_program();
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 not found on PATH");
        return;
    }
    bench_rounds::Samples samples;
    QByteArray error;
    // One step of a round into a new project; `step` returns an error text, empty when it worked.
    const auto measure = [&](const std::string& name, const std::function<QByteArray(const QString&)>& step) {
        if (!error.isEmpty()) {
            return;
        }
        const auto project = new_project();
        samples.time(name, [&] { error = step(project->path()); });
    };
    const auto files = [](const QString& project) {
        return posix_files(project) ? QByteArray() : QByteArray("mkdir or create failed");
    };
    for (auto _ : state) {
        measure("sqlite3_shots", [&](const QString& project) { return sqlite3_import(sqlite3, csv, project, false); });
        measure("import", [&](const QString& project) {
            return core::populate_database_from_csv(csv, project) ? QByteArray() : QByteArray("import failed");
        });
        measure("sqlite3_with_takes",
                [&](const QString& project) { return sqlite3_import(sqlite3, csv, project, true); });
        measure("posix_files", files);
        measure("floor", [&](const QString& project) {
            const QByteArray failed = sqlite3_import(sqlite3, csv, project, true);
            return failed.isEmpty() ? files(project) : failed;
        });
        if (!error.isEmpty()) {
            state.SkipWithError(error.constData());
            break;
        }
    }
    samples.report(state, {"sqlite3_shots", "sqlite3_with_takes", "posix_files", "floor"});
    state.SetItemsProcessed(state.iterations() * ROWS);
}

BENCHMARK(BM_Import_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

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
