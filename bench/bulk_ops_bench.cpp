// Bulk shot operations against their raw SQLite counterparts: a 10,000-row CSV import into an
// existing project beside sqlite3's own .import of the same file, and the deletion of 1,000 shots
// beside a plain DELETE of the same rows.

#include "core/base/database.h"
#include "core/store/project_db.h"
#include "shots/bulk/csv_import.h"
#include "shots/bulk/shot_deletion.h"
#include "tests/support/TempProject.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Builds the CSV text for both the seed and the timed imports: a header line, then one row per
// index. Row 9 starts "10,QRX_9_scene,Act 2", since the section is the index modulo 7. With 0 rows
// only the header is left.
QByteArray shots_csv(int rows)
{
    QByteArray bytes = "order_number,shot_name,section,description,image_prompt,colour_scheme_image,time_of_day,"
                       "location,country,year,video_prompt\n";
    for (int i = 0; i < rows; ++i) {
        // The two quoted fields hold commas themselves, so a parser has to honour the quotes to
        // find eleven columns.
        bytes += QByteArray::number(i + 1) + ",QRX_" + QByteArray::number(i) + "_scene,Act " +
                 QByteArray::number(i % 7) +
                 ",\"A description, with a comma\",An image prompt,"
                 "\"Deep Blue, Warm Gold\",dusk,castle,UK,2024,A video prompt\n";
    }
    return bytes;
}

// A project with `existing` shots already in it (imported, so they have media and takes).
std::unique_ptr<testing_support::TempProject> make_project(int existing)
{
    auto project = std::make_unique<testing_support::TempProject>();
    project->make_layout();
    core::init_project_db(project->path());
    if (existing > 0) {
        project->write("seed.csv", shots_csv(existing));
        shots::import_shots_from_csv(project->path(), core::project_db_path(project->path()),
                                     project->file("seed.csv"));
    }
    return project;
}

// Reads the `count` lowest ids, or fewer when the table is shorter. The read-only connection
// closes on return, so none of it is open once the timed deletion starts.
std::vector<shots::SelectedShot> first_shots(const QString& db_path, int count)
{
    std::vector<shots::SelectedShot> shots;
    SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT shot_id, shot_name FROM shots ORDER BY shot_id LIMIT ?");
    q.bind(1, count);
    while (q.executeStep()) {
        // The text belongs to SQLite only until the next step; fromUtf8 copies it in time.
        shots.push_back({q.getColumn(0).getInt64(), QString::fromUtf8(q.getColumn(1).getText())});
    }
    return shots;
}

void BM_ImportCsv10000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto project = make_project(100);
        // Names restart at QRX_0_scene, so the first 100 rows repeat the names of the seeded
        // shots. The check below still wants all 10,000 counted as imported.
        project->write("import.csv", shots_csv(10000));
        const QString db = core::project_db_path(project->path());
        state.ResumeTiming();
        const auto result = shots::import_shots_from_csv(project->path(), db, project->file("import.csv"));
        if (!result.success || result.imported_count != 10000) {
            state.SkipWithError(result.error.toStdString().c_str());
        }
        state.PauseTiming();
        // Removing the project happens with the timer paused, and every round starts from a fresh
        // one, so rows of earlier rounds never add up.
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Sqlite3DotImport10000(benchmark::State& state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 not found");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto project = make_project(100);
        project->write("import.csv", shots_csv(10000));
        const QString db = core::project_db_path(project->path());
        state.ResumeTiming();
        QProcess process;
        // The dot command is one list entry and no shell is involved. sqlite3 creates the missing
        // table `staging` and takes its column names from the header line. The time includes
        // starting the process, and the child's work shows in the wall time, not in the bench's
        // CPU time.
        process.start(sqlite3, {db, QStringLiteral(".import --csv %1 staging").arg(project->file("import.csv"))});
        // waitForFinished is also false after 60 s or a failed start, so the exit code is read
        // only from a process that ended.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("sqlite3 .import failed");
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_DeleteShots1000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto project = make_project(1000);
        const QString db = core::project_db_path(project->path());
        const auto shots = first_shots(db, 1000);
        state.ResumeTiming();
        // The local `shots` does not hide the namespace: a name before `::` is looked up among
        // namespaces and types only.
        const auto result = shots::delete_selected_shots(project->path(), db, shots);
        if (!result.success || result.deleted_count != 1000) {
            state.SkipWithError("deletion failed");
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_PlainDelete1000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto project = make_project(1000);
        const QString db_path = core::project_db_path(project->path());
        const auto shots = first_shots(db_path, 1000);
        state.ResumeTiming();
        {
            // Opening, preparing, committing and closing are all timed; the block ends the
            // connection before the project is removed. Only rows go, the media files stay.
            SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Transaction transaction(db);
            SQLite::Statement takes(db, "DELETE FROM takes WHERE shot_id = ?");
            SQLite::Statement rows(db, "DELETE FROM shots WHERE shot_id = ?");
            for (const auto& shot : shots) {
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset.
                takes.reset();
                // The id can be dereferenced because first_shots sets it for every entry.
                takes.bind(1, static_cast<int64_t>(*shot.shot_id));
                takes.exec();
                rows.reset();
                rows.bind(1, static_cast<int64_t>(*shot.shot_id));
                rows.exec();
            }
            // Without the commit the transaction's destructor would roll all 2,000 deletes back.
            transaction.commit();
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

// The count is fixed because the library would otherwise choose its own, and each round builds a
// whole project.
BENCHMARK(BM_ImportCsv10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite3DotImport10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteShots1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainDelete1000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
