// The Shots page over a project of 10,000 shots: filling the table from the database, and one
// keystroke of the search (a narrow match and a match of every row), each beside the raw SELECT
// of the same rows read column by column; and one click that adds a row to the selection.

#include "bench/widget_bench_main.h"
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "shots/page/ShotsManagementPage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int SHOT_COUNT = 10000;

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<shots::ShotsManagementPage> page;

    Fixture()
    {
        const QString root = dir.path();
        core::create_project_structure(root);
        core::init_project_db(root);
        SQLite::Database db(core::project_db_path(root).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction tx(db);
        SQLite::Statement insert(db, "INSERT INTO shots (order_number, shot_name, section, description, image_prompt, "
                                     "colour_scheme_image, time_of_day, location, country, year, video_prompt) "
                                     "VALUES (?, ?, ?, ?, ?, 'teal and orange', 'dusk', 'harbour', 'Norway', "
                                     "'1987', ?)");
        for (int i = 1; i <= SHOT_COUNT; ++i) {
            insert.bind(1, i);
            insert.bind(2, "Shot " + std::to_string(i));
            insert.bind(3, i % 3 == 0 ? "Main" : "Intro");
            insert.bind(4, "A wide view of the harbour at dusk, boats coming in, number " + std::to_string(i));
            insert.bind(5, "cinematic still, 35mm, soft light, fishing boats, gulls, shot " + std::to_string(i));
            insert.bind(6, "slow dolly forward over the water, shot " + std::to_string(i));
            insert.exec();
            insert.reset();
        }
        tx.commit();
        core::set_console_sink([](const QString&) {}); // the page's per-row debug lines are not measured
        page = std::make_unique<shots::ShotsManagementPage>(root);
        page->resize(1400, 800);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Reads every row of a query, every column as text, as the page's loader does.
int raw_select(const char* sql)
{
    auto db = core::open_database(core::project_db_path(fixture().dir.path()), core::DbOpen::ReadOnly);
    SQLite::Statement query(*db, sql);
    int rows = 0;
    const int columns = query.getColumnCount();
    while (query.executeStep()) {
        for (int c = 0; c < columns; ++c) {
            benchmark::DoNotOptimize(core::column_text(query.getColumn(c)));
        }
        ++rows;
    }
    return rows;
}

void BM_FillTable_Page(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.page->load_initial_data();
    }
    state.counters["rows"] = f.page->shots_table()->rowCount();
}

void BM_FillTable_RawSelect(benchmark::State& state)
{
    fixture();
    int rows = 0;
    for (auto _ : state) {
        rows = raw_select("SELECT * FROM shots ORDER BY order_number");
    }
    state.counters["rows"] = rows;
}

// One keystroke: the field goes from `before` to `after`; only the second change is timed.
void search_keystroke(benchmark::State& state, const QString& before, const QString& after)
{
    Fixture& f = fixture();
    f.page->load_initial_data();
    for (auto _ : state) {
        state.PauseTiming();
        f.page->search_field()->setText(before);
        state.ResumeTiming();
        f.page->search_field()->setText(after);
    }
    state.counters["rows"] = f.page->shots_table()->rowCount();
    f.page->search_field()->clear();
}

void BM_SearchNarrow_Page(benchmark::State& state)
{
    search_keystroke(state, QStringLiteral("shot 12"), QStringLiteral("shot 123"));
}

void BM_SearchNarrow_RawSelect(benchmark::State& state)
{
    fixture();
    int rows = 0;
    for (auto _ : state) {
        rows = raw_select("SELECT * FROM shots WHERE LOWER(shot_name) LIKE '%shot 123%' ORDER BY order_number");
    }
    state.counters["rows"] = rows;
}

void BM_SearchEveryRow_Page(benchmark::State& state)
{
    search_keystroke(state, QStringLiteral("sho"), QStringLiteral("shot"));
}

void BM_SearchEveryRow_RawSelect(benchmark::State& state)
{
    fixture();
    int rows = 0;
    for (auto _ : state) {
        rows = raw_select("SELECT * FROM shots WHERE LOWER(shot_name) LIKE '%shot%' ORDER BY order_number");
    }
    state.counters["rows"] = rows;
}

// A click that adds a row to the selection: the details button and the recolouring pass.
void BM_SelectRow_Page(benchmark::State& state)
{
    Fixture& f = fixture();
    f.page->load_initial_data();
    QTableWidget* table = f.page->shots_table();
    int row = 0;
    for (auto _ : state) {
        table->selectRow(row);
        row += 97;
    }
    table->clearSelection();
}

BENCHMARK(BM_FillTable_Page)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FillTable_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchNarrow_Page)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchNarrow_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchEveryRow_Page)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchEveryRow_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SelectRow_Page)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
