// The Shots page over a project of 10,000 shots, measured in one run and interleaved round by
// round beside its floor, the raw SELECT of the same rows read column by column: building the
// page (one read and one fill), a full reload of the table, one keystroke of the search that
// matches every row, a narrow keystroke, and one mouse click that adds a row to the selection. Each
// step is timed until the events it posted (layout, paint) have been handled. The counters give
// the median and the minimum of every step and the ratio of each median to the floor's median.

#include "bench/interleaved.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "shots/page/ShotsManagementPage.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace
{

constexpr int SHOT_COUNT = 10000;

struct Fixture
{
    QTemporaryDir dir;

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
        // The page's console lines go nowhere: what is measured is the page, not the terminal.
        core::set_console_sink([](const QString&) {});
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

double time_ms(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<shots::ShotsManagementPage> make_page()
{
    auto page = std::make_unique<shots::ShotsManagementPage>(fixture().dir.path());
    page->resize(1400, 800);
    page->show();
    return page;
}

void BM_ShotsTable_Interleaved(benchmark::State& state)
{
    fixture();
    bench_rounds::Samples samples;
    int row = 0;
    for (auto _ : state) {
        samples.add_ms("floor", time_ms([] { raw_select("SELECT * FROM shots ORDER BY order_number"); }));
        std::unique_ptr<shots::ShotsManagementPage> page;
        samples.add_ms("construct", time_ms([&page] { page = make_page(); }));
        QApplication::processEvents();
        samples.add_ms("fill", time_ms([&page] { page->load_initial_data(); }));

        page->search_field()->setText(QStringLiteral("sho"));
        QApplication::processEvents();
        samples.add_ms("key_every_row", time_ms([&page] { page->search_field()->setText(QStringLiteral("shot")); }));
        page->search_field()->setText(QStringLiteral("shot 12"));
        QApplication::processEvents();
        samples.add_ms("key_narrow", time_ms([&page] { page->search_field()->setText(QStringLiteral("shot 123")); }));
        page->search_field()->clear();
        QApplication::processEvents();

        // A click on a row in view; the first click on a new window (which focuses the table) is
        // made before, untimed.
        QTableView* table = page->shots_table();
        const auto click = [table](int r) {
            const QPoint centre = table->visualRect(table->model()->index(r, 3)).center();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
        };
        click(14);
        QApplication::processEvents();
        samples.add_ms("click", time_ms([&click, row] { click(row); }));
        row = 1 + row % 12;
        table->clearSelection();
        QApplication::processEvents();
        benchmark::DoNotOptimize(table->model()->rowCount());
    }
    samples.report(state, {"floor"});
}

BENCHMARK(BM_ShotsTable_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
