// Opening the details of a shot with 50 takes (25 base images, 25 final videos): the first open
// extracts every video's first frame into the thumbnail cache, the second finds them there.
// "construct" is the time the GUI thread is blocked; "all_previews" waits until every row shows
// its picture.

#include "bench/widget_bench_main.h"
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/project_db.h"
#include "shots/details/ShotDetailsWidget.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

constexpr int TAKES_PER_KIND = 25;

// Holds one project folder for the whole run. `dir` is declared before the code that uses it runs,
// and it removes the folder with the videos, database and thumbnails when the fixture is
// destroyed.
struct Fixture
{
    QTemporaryDir dir;
    qint64 shot_id = 0;

    // Builds the project from one generated video and one filled image: takes 2 to 25 are file
    // copies of take 1, so ffmpeg runs only once.
    Fixture()
    {
        const QString root = dir.path();
        core::init_project_db(root);
        QDir().mkpath(root + "/media/1");
        const QString first = root + "/media/1/video_01.mp4";
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=duration=2:size=1280x720:rate=25", "-pix_fmt", "yuv420p", first});
        ffmpeg.waitForFinished(60000);
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(root + "/media/1/base_01.png", "PNG");

        // Opened without the create flag, so `init_project_db` must have made the database file
        // first.
        SQLite::Database db(core::project_db_path(root).toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO shots (order_number, shot_name) VALUES (1, 'Bench')");
        // Read before the takes go in, because each later insert on this connection would change
        // the last row id.
        shot_id = db.getLastInsertRowid();
        // One transaction around the 50 inserts, so SQLite commits once instead of once per row.
        SQLite::Transaction tx(db);
        for (int i = 1; i <= TAKES_PER_KIND; ++i) {
            // Pads to two digits, 1 to "01" and 25 to "25", so that take 1 matches the files
            // written above.
            const QString n = QString::number(i).rightJustified(2, '0');
            if (i > 1) {
                QFile::copy(first, root + "/media/1/video_" + n + ".mp4");
                QFile::copy(root + "/media/1/base_01.png", root + "/media/1/base_" + n + ".png");
            }
            const std::pair<const char*, QString> rows[] = {{"base_image", QString("base_" + n + ".png")},
                                                            {"final_video", QString("video_" + n + ".mp4")}};
            for (const auto& [type, file] : rows) {
                SQLite::Statement insert(
                    db, "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES (?, ?, ?, ?)");
                insert.bind(1, QString(QString(type) + "-" + n).toStdString());
                insert.bind(2, static_cast<int64_t>(shot_id));
                insert.bind(3, type);
                insert.bind(4, QString("media/1/" + file).toStdString());
                insert.exec();
            }
        }
        tx.commit();
    }

    void clear_cache() const { QDir(dir.path() + "/.thumbnails").removeRecursively(); }
};

// Built on the first call and kept, so the benchmarks share one project and its setup stays
// outside the timed loops.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void open_shot(benchmark::State& state, bool first_open, bool wait_for_previews)
{
    Fixture& f = fixture();
    core::set_console_sink({}); // the lookup's trace lines are not what is measured
    // Fills the cache with an untimed open, so the second-open cases also hold when run alone
    // through a filter.
    if (!first_open) {
        shots::ShotDetailsWidget warm(f.dir.path(), f.shot_id);
        testing_support::wait_until([&] { return warm.pending_previews() == 0; }, 120000);
    }
    for (auto _ : state) {
        if (first_open) {
            state.PauseTiming();
            // Cleared before every round; otherwise only the first of the five would have to
            // extract frames.
            f.clear_cache();
            state.ResumeTiming();
        }
        auto widget = std::make_unique<shots::ShotDetailsWidget>(f.dir.path(), f.shot_id);
        // Without this wait the timed part ends as soon as the constructor returns.
        if (wait_for_previews) {
            testing_support::wait_until([&] { return widget->pending_previews() == 0; }, 120000);
        }
        state.PauseTiming();
        // Let the thread pool finish before the next round so rounds do not overlap.
        testing_support::wait_until([&] { return widget->pending_previews() == 0; }, 120000);
        widget.reset();
        // Carries out pending `deleteLater` calls now, while the clock is stopped, so they do not
        // run inside the next round's timed wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_FirstOpen_Construct(benchmark::State& s)
{
    open_shot(s, true, false);
}
void BM_FirstOpen_AllPreviews(benchmark::State& s)
{
    open_shot(s, true, true);
}
void BM_SecondOpen_Construct(benchmark::State& s)
{
    open_shot(s, false, false);
}
void BM_SecondOpen_AllPreviews(benchmark::State& s)
{
    open_shot(s, false, true);
}

// The rounds are fixed because the library would otherwise choose them from measured time, which
// leaves out the paused wait for the previews.
BENCHMARK(BM_FirstOpen_Construct)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstOpen_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SecondOpen_Construct)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SecondOpen_AllPreviews)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
