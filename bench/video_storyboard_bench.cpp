// The Videos tab showing a page of 50 shots, each with a real two-second 1280 x 720 video whose
// companion image is an empty placeholder. "First" is a project never shown before (no star, no
// cached first frame, no cached metadata: each round gets a fresh copy of the project); "Second"
// shows the same project again. "Usable" is the time until the page is built and has painted once
// (it can be scrolled from then on); "Filled" waits until every card has its thumbnail and its
// three metadata lines. "SerialLookups" is the baseline: the same 50 thumbnail and metadata
// lookups one after the other on one thread, which a page filling its cards on the GUI thread
// would block it for.

#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/media/video_thumbnails.h"
#include "core/store/project_db.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace
{

constexpr int SHOTS = 50;

// The project made once; every round of a first display copies it into a new folder.
struct Fixture
{
    QTemporaryDir source;
    QTemporaryDir copies;
    int copy_count = 0;

    Fixture()
    {
        const QString root = source.path();
        core::init_project_db(root);
        const QString made = root + "/made.mp4";
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=duration=2:size=1280x720:rate=25", "-pix_fmt", "yuv420p", made});
        ffmpeg.waitForFinished(60000);
        SQLite::Database db(core::project_db_path(root).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction tx(db);
        for (int i = 1; i <= SHOTS; ++i) {
            SQLite::Statement shot(db, "INSERT INTO shots (order_number, shot_name, section) VALUES (?, ?, 'Main')");
            shot.bind(1, i);
            shot.bind(2, QString("Shot %1").arg(i).toStdString());
            shot.exec();
            const qint64 id = db.getLastInsertRowid();
            const QString folder = QString("media/%1").arg(id);
            QDir().mkpath(root + "/" + folder);
            QFile::copy(made, root + "/" + folder + "/video_01.mp4");
            QFile(root + "/" + folder + "/video_01.png").open(QIODevice::WriteOnly); // empty placeholder
            SQLite::Statement take(db, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) "
                                       "VALUES (?, ?, 'final_video', ?, 0)");
            take.bind(1, QString("video-%1").arg(id).toStdString());
            take.bind(2, static_cast<int64_t>(id));
            take.bind(3, QString(folder + "/video_01.mp4").toStdString());
            take.exec();
        }
        tx.commit();
        QFile::remove(made);
    }

    // A fresh copy of the project (its own metadata cache file, no thumbnails, no stars).
    QString fresh_copy()
    {
        const QString target = copies.path() + QString("/p%1").arg(++copy_count);
        QDirIterator it(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString to = target + file.mid(source.path().size());
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(file, to);
        }
        return target;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One page built, shown and painted once (from then on it can be scrolled), counting its fills.
class ShownPage
{
public:
    explicit ShownPage(const QString& project)
        : m_page(std::make_unique<storyboard::VideoStoryboard>(project, QString("All Sections")))
    {
        QObject::connect(m_page.get(), &storyboard::VideoStoryboard::thumbnail_filled, [this] { ++m_thumbnails; });
        QObject::connect(m_page.get(), &storyboard::VideoStoryboard::metadata_filled, [this] { ++m_metadata; });
        m_page->resize(1500, 950);
        m_page->show();
        QCoreApplication::processEvents();
        m_page->grab();
    }
    ~ShownPage()
    {
        wait_filled(); // rounds do not overlap
        m_page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void wait_filled() const
    {
        testing_support::wait_until([this] { return m_thumbnails >= SHOTS && m_metadata >= SHOTS; }, 120000);
    }

private:
    std::unique_ptr<storyboard::VideoStoryboard> m_page;
    int m_thumbnails = 0;
    int m_metadata = 0;
};

// A copy of the project shown once with every card filled: stars, first frames and metadata cached.
QString warm_copy(Fixture& f)
{
    const QString project = f.fresh_copy();
    ShownPage(project).wait_filled();
    return project;
}

// Runs `round` on the project of each round: a fresh copy for a first display (made outside the
// measured time), else one copy already shown.
void each_round(benchmark::State& state, bool first, const std::function<void(const QString&)>& round)
{
    Fixture& f = fixture();
    core::set_console_sink({});
    const QString warm = first ? QString() : warm_copy(f);
    for (auto _ : state) {
        QString project = warm;
        if (first) {
            state.PauseTiming();
            project = f.fresh_copy();
            state.ResumeTiming();
        }
        round(project);
    }
}

void display(benchmark::State& state, bool first, bool wait_for_fills)
{
    each_round(state, first, [&state, wait_for_fills](const QString& project) {
        auto shown = std::make_unique<ShownPage>(project);
        if (wait_for_fills) {
            shown->wait_filled();
        }
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    });
}

void serial_lookups(benchmark::State& state, bool first)
{
    each_round(state, first, [](const QString& project) {
        for (int id = 1; id <= SHOTS; ++id) {
            const QString video = project + QString("/media/%1/video_01.mp4").arg(id);
            benchmark::DoNotOptimize(
                core::load_video_preview(project, video, QSize(280, 170), Qt::KeepAspectRatioByExpanding));
            benchmark::DoNotOptimize(storyboard::get_video_info_with_fallback(video, true, project));
        }
    });
}

void BM_First_Usable(benchmark::State& s)
{
    display(s, true, false);
}
void BM_First_Filled(benchmark::State& s)
{
    display(s, true, true);
}
void BM_Second_Usable(benchmark::State& s)
{
    display(s, false, false);
}
void BM_Second_Filled(benchmark::State& s)
{
    display(s, false, true);
}
void BM_First_SerialLookups(benchmark::State& s)
{
    serial_lookups(s, true);
}
void BM_Second_SerialLookups(benchmark::State& s)
{
    serial_lookups(s, false);
}

BENCHMARK(BM_First_Usable)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_First_Filled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Second_Usable)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Second_Filled)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_First_SerialLookups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Second_SerialLookups)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
