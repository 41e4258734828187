// The window on a busy machine while the program's own background work runs: the argument of each
// benchmark is the number of busy loops (bench/busy_loops.h) that spin beside its rounds, as many
// as the machine has cores and three times as many (a load of about 45 on 15 cores). Every
// benchmark runs its steps round by round beside its floor (bench/interleaved.h: median, minimum
// and the ratio to the floor).
//
// "TakesWindow_Busy/<busy loops>": a project of 50 shots whose starred base images are 4000 x 3000
// PNGs of about 8 MB, "📷 View Images" clicked on the first card. "filled_*" (the floors) on a page
// that has filled; "fill_*" on a new page, its preview memory emptied, clicked as soon as its cards
// are built, while its 50 decodes run. "_open" is the click (the window built and shown), "_shown"
// until the window has painted, the page's own events handled meanwhile.
// "goal_fill_<step>_limit_ms" is 2 x filled_<step> + 200 ms, the most fill_<step> may take.
//
// "ExitAfterWindow/<busy loops>": the program itself, started from a copy of the application folder
// on a project of 10,000 shots, each with a copy of real media (a 1920 x 1080 PNG base image, a
// 640 x 360 workflow image and a one-second 640 x 360 video made with ffmpeg's lavfi source, hard
// links of a few files), none of them starred, as a project whose shots came from a CSV file
// opens. SIGTERM (which closes the main window as File > Exit does once confirmed) 1 s after the
// window showed ("after_1s") and 10 s after it, once the start-up's work has ended ("after_10s",
// the floor); from the signal to the end of the process. "after_1s_over_floor_ms" is the
// difference of the medians; "goal_over_floor_limit_ms" is 500. With BUSY_BENCH_BEFORE=<an
// application folder of another build> the same two ends of that build run in the same rounds
// ("before_after_1s", "before_after_10s", "before_after_1s_over_floor_ms").
//
//     build/bench/busy_window_bench [--benchmark_filter=...]

#include "bench/bench_pictures.h"
#include "bench/busy_loops.h"
#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/program_run.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"
#include "core/store/project_db.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/images/ImageModalDialog.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int WAIT_MS = 180000;

int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

// ---- the takes window during the page's fill ----

constexpr int PICTURE_SHOTS = 50;
constexpr int DISTINCT_PICTURES = 10;

struct PictureFixture
{
    testing_support::TempProject project;
    QTemporaryDir pictures;

    PictureFixture()
    {
        const std::vector<qint64> ids = testing_support::make_project(project, PICTURE_SHOTS);
        QStringList made;
        for (int i = 0; i < DISTINCT_PICTURES; ++i) {
            made << pictures.filePath(QStringLiteral("picture_%1.png").arg(i));
            bench_pictures::bench_picture(i, QSize(4000, 3000), {1, 1, 6}).save(made.last(), "PNG");
        }
        for (int i = 0; i < PICTURE_SHOTS; ++i) {
            const QString file =
                core::media_file_path(project.path(), QStringLiteral("media/%1/base_01.png").arg(ids[size_t(i)]));
            QFile::remove(file);
            QFile::copy(made.at(i % DISTINCT_PICTURES), file);
        }
    }
};

bool page_filled(const storyboard::ImageStoryboardWidget& page)
{
    int shown = 0;
    for (QWidget* card : page.cards()) {
        if (const auto* image_card = qobject_cast<const storyboard::ImageCard*>(card);
            image_card && image_card->has_preview()) {
            ++shown;
        }
    }
    return shown == PICTURE_SHOTS;
}

// Notes the first paint of the object it watches.
class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

struct Opened
{
    double open_ms = -1;  // the click: the window built and shown
    double shown_ms = -1; // until it has painted, the page's deliveries handled meanwhile
};

// Clicks "📷 View Images" on the page's first card and closes the window again once it has painted.
Opened open_takes_window(storyboard::ImageStoryboardWidget& page)
{
    Opened opened;
    auto* first = qobject_cast<storyboard::ImageCard*>(page.cards().value(0));
    if (!first) {
        return opened;
    }
    QElapsedTimer clock;
    clock.start();
    first->view_images_button()->click();
    opened.open_ms = double(clock.nsecsElapsed()) / 1e6;
    storyboard::ImageModalDialog* dialog = page.open_modals().value(0);
    if (!dialog) {
        return Opened{};
    }
    FirstPaint paint;
    dialog->installEventFilter(&paint);
    while (!paint.painted && clock.elapsed() < WAIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    opened.shown_ms = paint.painted ? double(clock.nsecsElapsed()) / 1e6 : -1;
    dialog->removeEventFilter(&paint);
    dialog->reject();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened;
}

void BM_TakesWindow_Busy(benchmark::State& state)
{
    static PictureFixture fixture;
    core::set_console_sink({});
    std::unique_ptr<storyboard::ImageStoryboardWidget> page;
    const auto build = [&] {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.reset(storyboard::create_image_storyboard_page(fixture.project.path()));
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
    };
    build();
    bool ok = testing_support::wait_until([&] { return page_filled(*page); }, WAIT_MS);
    const bench_load::BusyLoops busy(int(state.range(0)));
    bench_rounds::Samples samples;
    for (auto _ : state) {
        ok = ok && testing_support::wait_until([&] { return page_filled(*page); }, WAIT_MS);
        const Opened filled = ok ? open_takes_window(*page) : Opened{};
        storyboard::clear_preview_memory();
        build();
        const Opened during_fill = open_takes_window(*page);
        if (filled.shown_ms < 0 || during_fill.shown_ms < 0) {
            state.SkipWithError("a window or a page did not fill");
            break;
        }
        samples.add_ms("filled_open", filled.open_ms);
        samples.add_ms("filled_shown", filled.shown_ms);
        samples.add_ms("fill_open", during_fill.open_ms);
        samples.add_ms("fill_shown", during_fill.shown_ms);
    }
    samples.report(state, {"filled_open", "filled_shown"});
    state.counters["goal_fill_open_limit_ms"] = 2 * state.counters["filled_open_med_ms"] + 200;
    state.counters["goal_fill_shown_limit_ms"] = 2 * state.counters["filled_shown_med_ms"] + 200;
    state.counters["busy_loops"] = busy.count();
    page.reset();
}

// ---- the end of the program soon after its window ----

constexpr int PROGRAM_SHOTS = 10000;
constexpr int DISTINCT_BASE_IMAGES = 10;

void link_or_copy(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::copy(from, to);
    }
}

struct ProgramFixture
{
    QTemporaryDir temporary;
    QDir root;
    QString project;
    QString app;
    QString before_app; // empty without BUSY_BENCH_BEFORE

    // In a temporary folder, or in `folder` (kept) when one is named.
    explicit ProgramFixture(const QString& folder = QString()) : root(folder.isEmpty() ? temporary.path() : folder)
    {
        QDir().mkpath(root.path());
        project = root.filePath(QStringLiteral("Film"));
        const QString video = root.filePath(QStringLiteral("video.mp4"));
        const QString workflow = root.filePath(QStringLiteral("workflow.png"));
        QStringList bases;
        for (int i = 0; i < DISTINCT_BASE_IMAGES; ++i) {
            bases << root.filePath(QStringLiteral("base_%1.png").arg(i));
            bench_pictures::bench_picture(i).save(bases.last(), "PNG");
        }
        if (!bench_pictures::bench_picture(99, QSize(640, 360)).save(workflow, "PNG") ||
            !testing_support::make_test_video(video, QSize(640, 360))) {
            std::fprintf(stderr, "the benchmark's media files could not be made\n");
            std::exit(1);
        }
        bench_project::build_shot_media(project, PROGRAM_SHOTS, [](int) {
            return std::vector<bench_project::MediaFile>{{"base_image", QStringLiteral("base_01.png"), -1},
                                                         {"final_video", QStringLiteral("video_01.mp4"), -1},
                                                         {"video_workflow", QStringLiteral("video_01.png"), -1}};
        });
        for (int id = 1; id <= PROGRAM_SHOTS; ++id) {
            const QDir shot(QDir(project).filePath(QStringLiteral("media/%1").arg(id)));
            link_or_copy(bases.at(id % DISTINCT_BASE_IMAGES), shot.filePath(QStringLiteral("base_01.png")));
            link_or_copy(video, shot.filePath(QStringLiteral("video_01.mp4")));
            link_or_copy(workflow, shot.filePath(QStringLiteral("video_01.png")));
        }
        QFile settings(QDir(project).filePath(QStringLiteral("project_config.json")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write("{\n    \"last_selected_workflow\": \"\"\n}");
        }
        app = bench_program::copy_application_folder(root.filePath(QStringLiteral("app")));
        bench_program::name_project(app, project);
        if (!qEnvironmentVariableIsEmpty("BUSY_BENCH_BEFORE")) {
            before_app = bench_program::copy_application_folder(root.filePath(QStringLiteral("app_before")),
                                                                qEnvironmentVariable("BUSY_BENCH_BEFORE"));
            bench_program::name_project(before_app, project);
        }
    }

    // The program of `application` on the unstarred project, ended `after_ms` after its window
    // showed: the milliseconds of its end. A run that fails ends the benchmark.
    double exit_after(const QString& application, int after_ms) const
    {
        QFile::remove(QDir(project).filePath(QStringLiteral(".zepra_lock")));
        bench_project::set_stars(project, 0);
        return bench_program::exit_after_window(application, after_ms, application, WAIT_MS);
    }
};

ProgramFixture& program_fixture()
{
    static ProgramFixture fixture;
    return fixture;
}

void BM_ExitAfterWindow(benchmark::State& state)
{
    ProgramFixture& f = program_fixture();
    // The first start fills the project's caches, as any start but the first finds them.
    f.exit_after(f.app, 15000);
    const bench_load::BusyLoops busy(int(state.range(0)));
    bench_rounds::Samples samples;
    std::map<std::string, std::vector<double>> ends;
    const auto end = [&](const std::string& name, const QString& application, int after_ms) {
        ends[name].push_back(f.exit_after(application, after_ms));
        samples.add_ms(name, ends[name].back());
    };
    for (auto _ : state) {
        end("after_1s", f.app, 1000);
        end("after_10s", f.app, 10000);
        if (!f.before_app.isEmpty()) {
            end("before_after_1s", f.before_app, 1000);
            end("before_after_10s", f.before_app, 10000);
        }
    }
    samples.report(state, {"after_10s"}, {"after_1s"});
    state.counters["after_1s_over_floor_ms"] =
        bench_rounds::median(ends["after_1s"]) - bench_rounds::median(ends["after_10s"]);
    if (!f.before_app.isEmpty()) {
        state.counters["before_after_1s_over_floor_ms"] =
            bench_rounds::median(ends["before_after_1s"]) - bench_rounds::median(ends["before_after_10s"]);
    }
    state.counters["goal_over_floor_limit_ms"] = 500;
    state.counters["busy_loops"] = busy.count();
}

BENCHMARK(BM_TakesWindow_Busy)
    ->Unit(benchmark::kMillisecond)
    ->Arg(cores())
    ->Arg(3 * cores())
    ->Iterations(6)
    ->UseRealTime();
BENCHMARK(BM_ExitAfterWindow)
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)
    ->Arg(cores())
    ->Arg(3 * cores())
    ->Iterations(5)
    ->UseRealTime();

} // namespace

// --make-project DIR: the 10,000-shot project (DIR/Film) and an application folder naming it
// (DIR/app), kept for looking at the program.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-project") {
        QCoreApplication app(argc, argv);
        const ProgramFixture kept(QString::fromLocal8Bit(argv[2]));
        std::printf("%s\n%s\n", qPrintable(kept.project), qPrintable(kept.app));
        return 0;
    }
    return run_widget_benchmarks(argc, argv);
}
