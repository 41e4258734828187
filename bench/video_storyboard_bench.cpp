// The Videos tab showing a page of 50 shots, each with a real two-second 1280 x 720 video whose
// companion image is an empty placeholder. "First" is a project never shown before (no star, no
// cached first frame, no cached metadata: each round gets a fresh copy of the project); "Second"
// shows the same project again. "Usable" is the time until the page is built and has painted once
// (it can be scrolled from then on); "Filled" waits until every card has its thumbnail and its
// three metadata lines. "SerialLookups" is the baseline: the same 50 thumbnail and metadata
// lookups one after the other on one thread, which a page filling its cards on the GUI thread
// would block it for.
//
// "FirstOpen" opens a never-shown project of 50 shots, each with a real 1920 x 1080 PNG base image
// and a real 1280 x 720 video, in the main window as start-up builds it: its eight tabs built, the
// window shown and every tab visited and painted in turn, every video card filled, every image
// card's preview shown, both storyboards' section pre-warming done and the Routing page's health
// analysis in. Each round runs in a
// process of its own (this program, started again); when its work is done it says so and waits
// for its standard input to close, and meanwhile this process reads that child's own peak resident
// memory (VmHWM of /proc/<pid>/status: a new program image starts its own count, while getrusage's
// ru_maxrss would carry this process's peak over into the child). "peak_*_mb" are the median,
// minimum and maximum of those peaks; "ffprobe_runs" counts the ffprobe processes a round started
// (through a counting ffprobe put first on PATH). "Baseline" is the same process showing nothing:
// its peak is what the libraries and the application object cost before any page.
//
// Every benchmark reports the median and the minimum of its rounds ("round_med_ms", "round_min_ms").

#include "app/startup/components.h"
#include "app/startup/registration.h"
#include "app/startup/startup_state.h"
#include "bench/counting_ffprobe.h"
#include "bench/interleaved.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/logging/boot_log.h"
#include "core/media/video_thumbnails.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "health/routing/LightweightRoutingMatrix.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/support/process_memory.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int SHOTS = 50;

// The project made once; every round of a first display copies it into a new folder.
struct Fixture
{
    QTemporaryDir source;
    QTemporaryDir copies;
    int copy_count = 0;

    // `with_images`: each shot also has a real 1920 x 1080 base image (base_01.png, starred).
    explicit Fixture(bool with_images = false)
    {
        const QString root = source.path();
        QImage picture(1920, 1080, QImage::Format_RGB32);
        if (with_images) {
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
                }
            }
        }
        core::create_project_structure(root);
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
            const auto add_take = [&](const char* type, const QString& file, int starred) {
                SQLite::Statement take(db, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) "
                                           "VALUES (?, ?, ?, ?, ?)");
                take.bind(1, QString("%1-%2").arg(type).arg(id).toStdString());
                take.bind(2, static_cast<int64_t>(id));
                take.bind(3, type);
                take.bind(4, QString(folder + "/" + file).toStdString());
                take.bind(5, starred);
                take.exec();
            };
            add_take("final_video", "video_01.mp4", 0);
            if (with_images) {
                picture.save(root + "/" + folder + "/base_01.png", "PNG");
                add_take("base_image", "base_01.png", 1);
            }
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
// measured time), else one copy already shown; `after`, when given, follows each round untimed.
void each_round(benchmark::State& state, bool first, const std::function<void(const QString&)>& round,
                const std::function<void()>& after = {})
{
    Fixture& f = fixture();
    core::set_console_sink({});
    const QString warm = first ? QString() : warm_copy(f);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        QString project = warm;
        if (first) {
            state.PauseTiming();
            project = f.fresh_copy();
            state.ResumeTiming();
        }
        samples.time("round", [&] { round(project); });
        if (after) {
            state.PauseTiming();
            after();
            state.ResumeTiming();
        }
    }
    samples.report(state, {});
}

void display(benchmark::State& state, bool first, bool wait_for_fills)
{
    std::unique_ptr<ShownPage> shown;
    each_round(
        state, first,
        [&shown, wait_for_fills](const QString& project) {
            shown = std::make_unique<ShownPage>(project);
            if (wait_for_fills) {
                shown->wait_filled();
            }
        },
        [&shown] { shown.reset(); });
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

// ---- first open of the main window, in a process of its own ----

const char* const FIRST_OPEN_ARGUMENT = "--first-open-round";

Fixture& image_fixture()
{
    static Fixture f(true);
    return f;
}

const char* const ROUND_DONE = "round done\n";

// The pages of the main window that the round waits for.
struct WindowPages
{
    QTabWidget* tabs = nullptr;
    storyboard::ImageStoryboardWidget* images = nullptr;
    storyboard::VideoStoryboard* videos = nullptr;
    health::LightweightRoutingMatrix* routing = nullptr;
};

// The child's round: the main window as start-up builds it (its eight tabs) shown on the project,
// every tab visited and painted in turn, the video cards filled, the image previews shown, both
// storyboards' pre-warming done and the Routing page's analysis in; then it says so and waits
// until its standard input closes, so that the parent can read its peak memory while it runs.
int first_open_round(const QString& project, bool show_window)
{
    core::set_console_sink({});
    std::unique_ptr<QMainWindow> window;
    if (show_window) {
        app::mutable_startup_state().project_path = project;
        app::Components& record = app::components();
        app::register_components(record);
        record.probe();
        window.reset(record.create_main_window(core::BootLog{}));
        WindowPages pages{
            qobject_cast<QTabWidget*>(window->centralWidget()), window->findChild<storyboard::ImageStoryboardWidget*>(),
            window->findChild<storyboard::VideoStoryboard*>(), window->findChild<health::LightweightRoutingMatrix*>()};
        if (!pages.tabs || !pages.images || !pages.videos || !pages.routing) {
            std::fputs("the main window lacks a page\n", stderr);
            return 1;
        }
        int thumbnails = 0;
        int metadata = 0;
        int previews = 0;
        QObject::connect(pages.videos, &storyboard::VideoStoryboard::thumbnail_filled, [&] { ++thumbnails; });
        QObject::connect(pages.videos, &storyboard::VideoStoryboard::metadata_filled, [&] { ++metadata; });
        QObject::connect(pages.images, &storyboard::ImageStoryboardWidget::preview_shown, [&] { ++previews; });
        window->show();
        for (int tab = 0; tab < pages.tabs->count(); ++tab) {
            pages.tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            window->grab();
        }
        const bool filled = testing_support::wait_until(
            [&] {
                return thumbnails >= SHOTS && metadata >= SHOTS && previews >= SHOTS &&
                       !pages.routing->analysis_results().is_none() &&
                       pages.routing->thread_pool()->activeThreadCount() == 0;
            },
            300000);
        if (!filled) {
            std::fputs("the pages did not fill within five minutes\n", stderr);
            return 1;
        }
        // The pre-warming starts a second after each build and feeds five files per 100 ms.
        QElapsedTimer quiet;
        quiet.start();
        testing_support::wait_until(
            [&] {
                const auto busy = [](const auto* page) {
                    return page->lazy_metadata() && page->lazy_metadata()->extractor().pending_count() > 0;
                };
                if (busy(pages.images) || busy(pages.videos)) {
                    quiet.restart();
                }
                return quiet.elapsed() > 3000;
            },
            120000);
    }
    std::fputs(ROUND_DONE, stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (window) {
        window->close(); // as the user's Exit: the pages stop their work
    }
    return 0;
}

void first_open(benchmark::State& state, bool show_window)
{
    Fixture& f = image_fixture();
    CountingFfprobe counting;
    const QString path = counting.search_path();
    std::vector<double> peaks_mb;
    int runs = 0;
    bench_rounds::Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        const QString project = f.fresh_copy();
        counting.reset();
        state.ResumeTiming();
        QProcess child;
        double peak_kb = -1;
        samples.time("round", [&] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("PATH", path);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {FIRST_OPEN_ARGUMENT, project, show_window ? "window" : "nothing"});
            QByteArray out;
            while (!out.contains(ROUND_DONE) && child.waitForReadyRead(300000)) {
                out += child.readAllStandardOutput();
            }
            if (out.contains(ROUND_DONE)) {
                peak_kb = double(testing_support::peak_memory_kib(child.processId()));
            }
            child.closeWriteChannel();
            child.waitForFinished(60000);
        });
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || peak_kb < 0) {
            state.SkipWithError("the first-open round failed");
            break;
        }
        peaks_mb.push_back(peak_kb / 1024.0);
        runs = std::max(runs, counting.runs());
    }
    samples.report(state, {});
    if (!peaks_mb.empty()) {
        state.counters["peak_med_mb"] = bench_rounds::median(peaks_mb);
        state.counters["peak_min_mb"] = *std::min_element(peaks_mb.begin(), peaks_mb.end());
        state.counters["peak_max_mb"] = *std::max_element(peaks_mb.begin(), peaks_mb.end());
    }
    state.counters["ffprobe_runs"] = runs;
}

void BM_FirstOpen_WholeWindow(benchmark::State& s)
{
    first_open(s, true);
}
void BM_FirstOpen_Baseline(benchmark::State& s)
{
    first_open(s, false);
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
BENCHMARK(BM_FirstOpen_WholeWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstOpen_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == FIRST_OPEN_ARGUMENT) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QApplication app(argc, argv);
        // The program's data files (icons, themes) in an application folder of the round's own.
        QTemporaryDir app_dir;
        QProcess::execute("cp", {"-r", QStringLiteral(ZEPRA_APP_DIR "/assets"), app_dir.path()});
        core::set_application_dir_override(app_dir.path());
        core::set_working_dir_override(app_dir.path()); // the recent-projects registry, the logs
        QDir::setCurrent(app_dir.path());
        return first_open_round(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "window");
    }
    return run_widget_benchmarks(argc, argv);
}
