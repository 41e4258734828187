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
// "ExitAfterWindow/loops:<n>/group:<g>": the program itself as a user runs it, from a copy of the
// application folder, on a private X server (Xvfb, the xcb platform, a session bus; no window
// manager), its window shown, beside <n> busy loops (as many as the machine has cores, and twice
// as many) in sessions of their own (group 0: other programs of the machine) or in the bench's own
// session, and so the program's (group 1: programs started from the same desktop session). Each
// round ends the program once per case with SIGTERM, which closes the main window as File > Exit
// does once confirmed:
//   "floor"      a project of 3 shots whose work is over at once, Ctrl+2 (Images) at the window,
//                the signal 1 s later: the same end with nothing left to stop;
//   "after_1s"   the project of 10,000 shots of real media (a 1920 x 1080 PNG base image, a 640 x 360
//                workflow image and a one-second 640 x 360 video made with ffmpeg's lavfi source,
//                hard links of a few files, none of them starred, as a project whose shots came
//                from a CSV file opens), 1 s after the window;
//   "after_10s"  the same, 10 s after the window;
//   "jpeg_page"  12 shots whose starred picture is a progressive 4:4:4 JPEG of 16384 x 16384, the
//                Images tab (Ctrl+2) shown 5 s before the signal;
//   "cleanup"    the 10,000 shots, the Unused tab (Ctrl+5) 1 s before: during its analyses;
//   "health"     the 10,000 shots, the Routing tab (Ctrl+8) 1 s before: during its health run.
// "<case>" is the time from the signal to the end of the process, "<case>_left" until the window
// left the screen (its unmap or destroy on the server); "<case>_over_floor_ms" is the median's
// difference to the floor's, and "goal_over_floor_limit_ms" is 500. An end not over within 60 s
// is killed and counted at 60 s (a lower bound), with a line on the error output. With BUSY_BENCH_BEFORE=<an
// application folder of another build> the same ends of that build run in the same rounds
// ("before_<case>"). The first start on each project is not counted: it fills its caches. With
// BUSY_BENCH_FRAMES naming a folder, the screen right before each signal is kept there.
//
//     build/bench/busy_window_bench [--benchmark_filter=...]

#include "bench/bench_pictures.h"
#include "bench/busy_loops.h"
#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/program_run.h"
#include "bench/widget_bench_main.h"
#include "bench/x_display.h"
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

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace
{

constexpr int WAIT_MS = 180000;
// The longest an end is waited for: a build that takes longer is killed and counted at this time,
// a lower bound of its end.
constexpr int END_WAIT_MS = 60000;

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

// ---- the end of the program, as users meet it ----

constexpr int PROGRAM_SHOTS = 10000;
constexpr int DISTINCT_BASE_IMAGES = 10;
constexpr int IDLE_SHOTS = 3;
constexpr int JPEG_SHOTS = 12;
constexpr int JPEG_SIDE = 16384;

void link_or_copy(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::copy(from, to);
    }
}

// A progressive JPEG of `side` x `side` pixels with every component at full resolution (4:4:4),
// written row by row with libjpeg (its encoder holds the picture's coefficients, about 1.6 GB at
// 16384 x 16384, while it writes).
bool write_progressive_444_jpeg(const QString& path, int side)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    for (int c = 0; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(side) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < side; ++x) {
            // Gradients with a texture, as a photograph has detail everywhere.
            row[size_t(x) * 3] = JSAMPLE((x / 64 + ((x * y) >> 9)) & 0xff);
            row[size_t(x) * 3 + 1] = JSAMPLE((y / 64 + (x ^ y)) & 0xff);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) / 128) & 0xff);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// The progressive JPEG, made once and kept in the machine's temporary folder (BUSY_BENCH_MEDIA
// names another) for the later runs.
QString progressive_jpeg()
{
    const QString folder = qEnvironmentVariable(
        "BUSY_BENCH_MEDIA", QDir(QDir::tempPath()).filePath(QStringLiteral("zepra-busy-window-bench")));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("progressive_444_%1.jpg").arg(JPEG_SIDE));
    if (QFileInfo(path).size() > 0) {
        return path;
    }
    const QString partial = path + QStringLiteral(".partial");
    if (!write_progressive_444_jpeg(partial, JPEG_SIDE) || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "the progressive JPEG could not be made\n");
        std::exit(1);
    }
    return path;
}

// The project of 10,000 shots of real media: each shot a copy of a real 1920 x 1080 PNG base
// image, a 640 x 360 workflow image and a one-second 640 x 360 video (hard links of a few files),
// none of them starred, as a project whose shots came from a CSV file opens.
void build_media_project(const QString& project, const QDir& root)
{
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
}

// A project of `shots` shots whose starred base image is `picture` (hard links of it).
void build_picture_project(const QString& project, int shots, const QString& picture)
{
    bench_project::build_shot_media(project, shots, [](int) {
        return std::vector<bench_project::MediaFile>{{"base_image", QStringLiteral("base_01.jpg"), -1}};
    });
    for (int id = 1; id <= shots; ++id) {
        link_or_copy(picture, QDir(project).filePath(QStringLiteral("media/%1/base_01.jpg").arg(id)));
    }
    bench_project::set_stars(project, 1);
}

void write_project_settings(const QString& project)
{
    QFile settings(QDir(project).filePath(QStringLiteral("project_config.json")));
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("{\n    \"last_selected_workflow\": \"\"\n}");
    }
}

struct ProgramFixture
{
    QTemporaryDir temporary;
    QDir root;
    QString media; // the 10,000-shot project
    QString idle;  // 3 shots whose work is over at once: the floor
    QString jpegs; // 12 shots of the progressive JPEG
    QString app;
    QString before_app; // empty without BUSY_BENCH_BEFORE

    // In a temporary folder, or in `folder` (kept) when one is named.
    explicit ProgramFixture(const QString& folder = QString()) : root(folder.isEmpty() ? temporary.path() : folder)
    {
        QDir().mkpath(root.path());
        media = root.filePath(QStringLiteral("Film"));
        idle = root.filePath(QStringLiteral("Short"));
        jpegs = root.filePath(QStringLiteral("Large"));
        build_media_project(media, root);
        build_picture_project(idle, IDLE_SHOTS, root.filePath(QStringLiteral("base_0.png")));
        build_picture_project(jpegs, JPEG_SHOTS, progressive_jpeg());
        for (const QString& project : {media, idle, jpegs}) {
            write_project_settings(project);
        }
        app = bench_program::copy_application_folder(root.filePath(QStringLiteral("app")));
        bench_program::name_project(app, media);
        if (!qEnvironmentVariableIsEmpty("BUSY_BENCH_BEFORE")) {
            before_app = bench_program::copy_application_folder(root.filePath(QStringLiteral("app_before")),
                                                                qEnvironmentVariable("BUSY_BENCH_BEFORE"));
        }
    }
};

ProgramFixture& program_fixture()
{
    static ProgramFixture fixture;
    return fixture;
}

// One end: the project, the tab shown (by its Ctrl+<digit> key) as soon as the window is on the
// screen, and how long after that the termination signal comes.
struct EndCase
{
    const char* name;
    QString ProgramFixture::*project;
    char tab; // 0: the first tab
    int after_ms;
};

const EndCase END_CASES[] = {
    {"floor", &ProgramFixture::idle, '2', 1000},     {"after_1s", &ProgramFixture::media, 0, 1000},
    {"after_10s", &ProgramFixture::media, 0, 10000}, {"jpeg_page", &ProgramFixture::jpegs, '2', 5000},
    {"cleanup", &ProgramFixture::media, '5', 1000},  {"health", &ProgramFixture::media, '8', 1000},
};

struct EndTimes
{
    double ended_ms = -1; // from the signal to the end of the process
    double left_ms = -1;  // from the signal until the window left the screen
};

// With BUSY_BENCH_FRAMES naming a folder, the screen as it was right before the termination signal
// is kept there as "<n>_<case>.png", to see what the ends measured (the tab shown, the page's state).
void save_frame(bench_display::ScreenWatch& screen, const bench_display::Window& window, const char* name)
{
    static int saved = 0;
    const QString folder = qEnvironmentVariable("BUSY_BENCH_FRAMES");
    if (!folder.isEmpty()) {
        screen.grab(window.rect).save(QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(++saved).arg(name)));
    }
}

// The program of `application` on the case's project, on the display: its window mapped, the tab
// key pressed, SIGTERM after the case's wait, then the times of its end. A run that fails ends the
// benchmark.
EndTimes end_on_display(const QString& application, const QString& project, const EndCase& end,
                        bench_display::ScreenWatch& screen, const bench_display::Session& session)
{
    QFile::remove(QDir(project).filePath(QStringLiteral(".zepra_lock")));
    if (&project == &program_fixture().media) {
        bench_project::set_stars(project, 0);
    }
    bench_program::name_project(application, project);
    screen.forget_events();
    bench_program::Run run(application, bench_display::on_display(session));
    QElapsedTimer clock;
    clock.start();
    std::optional<bench_display::Window> window;
    while (!window && run.running() && clock.elapsed() < WAIT_MS) {
        window = screen.mapped_window();
        QThread::usleep(500);
    }
    if (!window) {
        std::fprintf(stderr, "The program did not show its window on %s\n", qPrintable(project));
        std::abort();
    }
    if (end.tab != 0) {
        screen.press_key(*window, end.tab, bench_display::CONTROL);
    }
    clock.restart();
    while (clock.elapsed() < end.after_ms) {
        QThread::msleep(1);
    }
    save_frame(screen, *window, end.name);
    EndTimes times;
    clock.restart();
    ::kill(pid_t(run.pid()), SIGTERM);
    while (clock.elapsed() < END_WAIT_MS) {
        if (times.left_ms < 0 && screen.gone(*window)) {
            times.left_ms = double(clock.nsecsElapsed()) / 1e6;
        }
        if (run.ended_within(1)) {
            times.ended_ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (times.ended_ms < 0) {
        std::fprintf(stderr, "%s did not end within %d s on %s (%s): killed, counted at %d s\n",
                     qPrintable(application), END_WAIT_MS / 1000, qPrintable(project), end.name, END_WAIT_MS / 1000);
        times.ended_ms = END_WAIT_MS;
        ::kill(pid_t(run.pid()), SIGKILL);
        run.ended_within(WAIT_MS);
    }
    if (times.left_ms < 0) {
        times.left_ms = times.ended_ms; // the window leaves with the process at the latest
    }
    return times;
}

void BM_ExitAfterWindow(benchmark::State& state)
{
    ProgramFixture& f = program_fixture();
    const bench_display::XServer server;
    if (server.display().isEmpty()) {
        state.SkipWithError("no X server (Xvfb) could be started");
        return;
    }
    bench_display::ScreenWatch screen(server.display());
    const bench_display::SessionBus bus;
    const bench_display::Session session{server.display(), bus.address()};
    // The first start on each project fills its caches, as any start but the first finds them.
    for (const EndCase& end : END_CASES) {
        end_on_display(f.app, f.*end.project, end, screen, session);
    }
    const auto group = bench_load::LoopGroup(state.range(1));
    const bench_load::BusyLoops busy(int(state.range(0)), group);
    bench_rounds::Samples samples;
    std::map<std::string, std::vector<double>> ends;
    const auto take = [&](const std::string& prefix, const QString& application) {
        for (const EndCase& end : END_CASES) {
            const EndTimes times = end_on_display(application, f.*end.project, end, screen, session);
            const std::string name = prefix + end.name;
            ends[name].push_back(times.ended_ms);
            ends[name + "_left"].push_back(times.left_ms);
            samples.add_ms(name, times.ended_ms);
            samples.add_ms(name + "_left", times.left_ms);
        }
    };
    for (auto _ : state) {
        take("", f.app);
        if (!f.before_app.isEmpty()) {
            take("before_", f.before_app);
        }
    }
    samples.report(state, {"floor"}, {});
    for (const std::string prefix : {"", "before_"}) {
        if (ends[prefix + "floor"].empty()) {
            continue;
        }
        const double floor = bench_rounds::median(ends[prefix + "floor"]);
        for (const EndCase& end : END_CASES) {
            const std::string name = prefix + end.name;
            state.counters[name + "_over_floor_ms"] = bench_rounds::median(ends[name]) - floor;
        }
    }
    state.counters["goal_over_floor_limit_ms"] = 500;
    state.counters["busy_loops"] = busy.count();
    state.SetLabel(bench_load::group_name(group));
}

BENCHMARK(BM_TakesWindow_Busy)
    ->Unit(benchmark::kMillisecond)
    ->Arg(cores())
    ->Arg(3 * cores())
    ->Iterations(6)
    ->UseRealTime();
BENCHMARK(BM_ExitAfterWindow)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"loops", "group"})
    ->Args({cores(), int(bench_load::LoopGroup::OwnSessions)})
    ->Args({2 * cores(), int(bench_load::LoopGroup::OwnSessions)})
    ->Args({cores(), int(bench_load::LoopGroup::ProgramsOwnGroup)})
    ->Args({2 * cores(), int(bench_load::LoopGroup::ProgramsOwnGroup)})
    ->Iterations(3)
    ->UseRealTime();

} // namespace

// --make-project DIR: the projects of the ends (DIR/Film, DIR/Short, DIR/Large) and an application
// folder naming the first (DIR/app), kept for looking at the program.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--make-project") {
        QCoreApplication app(argc, argv);
        const ProgramFixture kept(QString::fromLocal8Bit(argv[2]));
        std::printf("%s\n%s\n%s\n%s\n", qPrintable(kept.media), qPrintable(kept.idle), qPrintable(kept.jpegs),
                    qPrintable(kept.app));
        return 0;
    }
    return run_widget_benchmarks(argc, argv);
}
