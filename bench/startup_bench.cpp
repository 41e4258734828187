// Start-up of the program on a project of 1,000 shots with real media (each shot a 1920 x 1080
// PNG base image, a one-second 640 x 360 video made with ffmpeg and its 640 x 360 PNG workflow
// image), from the start of the process to the first paint of its main window on a real X server,
// beside its floor: a process that shows the bare window (a main window of the same size with the
// "Windows" style, the theme's style sheet and eight empty tabs) on the same server. The two run
// in turns, round by round; each step reports its median and minimum, and the program's steps
// their ratio to the floor's first paint.
//
//     build/bench/startup_bench [--benchmark_filter=...]
//
// The benchmark starts a private Xvfb (1600 x 1000, 24 bits, black root window, on the first free
// display from :140 up) and, as a desktop session has one, a private session bus (dbus-daemon;
// without one the program's menu bar waits for libdbus to try to start a bus, some 13 ms, which no
// desktop user pays), and watches the screen through its own X connection:
//   - "mapped": the X server's MapNotify of the process's top-level window of at least 1000 x 700
//     pixels (the main window; no window manager runs, so the window is a child of the root);
//   - "painted": the first moment the window's pixels on the screen are no longer black. Until the
//     program has painted, a window without a background shows the black root beneath it. Every
//     millisecond after the map the benchmark reads three rows of the window's rectangle from the
//     root window (GetImage: what the server shows, not what the program thinks it drew) at its
//     top (the menu bar), middle (the page) and bottom (the status bar); the window counts as
//     painted when at least half of the pixels of every row are not black.
// "program_shown" is the boot log's "ZEPRA application startup completed successfully", written
// right after the window's show(); "program_map_to_paint" is the time the mapped window stayed
// black. The first start of the program is not counted: it fills the project's caches, as any
// first start does. With STARTUP_BENCH_FRAMES naming a folder, the screen at each map and each
// first paint is kept there as a PNG.
//
// The program runs from a copy of the application folder (build/app, or the folder named by
// STARTUP_BENCH_APP, to time another build) whose config.json names the project, as a user's
// start does. With STARTUP_BENCH_BEFORE naming another build's application folder, each round
// also starts that program ("before_*", right after the floor), to compare two builds in the
// same rounds.

#include "bench/bench_pictures.h"
#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/program_run.h"
#include "bench/x_display.h"
#include "core/base/app_paths.h"
#include "tests/support/media_files.h"
#include "ui/theme/material_stylesheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace
{

constexpr int SHOTS = 1000;
constexpr int ROUND_TIMEOUT_MS = 60000;
constexpr const char* BARE_WINDOW_ARGUMENT = "--bare-window";

struct Fixture
{
    QTemporaryDir root;
    QString project;
    QString app;
    QString before_app; // empty without STARTUP_BENCH_BEFORE

    Fixture()
    {
        project = root.filePath(QStringLiteral("Film"));
        app = root.filePath(QStringLiteral("app"));
        const QString base = root.filePath(QStringLiteral("base.png"));
        const QString workflow = root.filePath(QStringLiteral("workflow.png"));
        const QString video = root.filePath(QStringLiteral("video.mp4"));
        if (!bench_pictures::bench_picture(0).save(base, "PNG") ||
            !bench_pictures::bench_picture(1, QSize(640, 360)).save(workflow, "PNG") ||
            !testing_support::make_test_video(video, QSize(640, 360))) {
            std::fprintf(stderr, "the benchmark's media files could not be made\n");
            std::exit(1);
        }
        bench_project::build_real_media_project(project, SHOTS, base, workflow, video);
        bench_program::copy_application_folder(
            app, qEnvironmentVariable("STARTUP_BENCH_APP", QStringLiteral(ZEPRA_APP_DIR)));
        bench_program::name_project(app, project);
        if (!qEnvironmentVariableIsEmpty("STARTUP_BENCH_BEFORE")) {
            before_app = root.filePath(QStringLiteral("app_before"));
            bench_program::copy_application_folder(before_app, qEnvironmentVariable("STARTUP_BENCH_BEFORE"));
            bench_program::name_project(before_app, project);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// What one start showed, in milliseconds from the start of the process; -1 where it did not come.
struct StartTimes
{
    double shown = -1;
    double mapped = -1;
    double painted = -1;
};

using bench_display::on_display;
using bench_display::ScreenWatch;
using bench_display::Session;

// With STARTUP_BENCH_FRAMES naming a folder, the screen as it was when the window was mapped and
// when it counted as painted is kept there as "<n>_<moment>.png", to see what the figures measured.
void save_frame(ScreenWatch& screen, const QRect& window, const char* moment)
{
    static int saved = 0;
    const QString folder = qEnvironmentVariable("STARTUP_BENCH_FRAMES");
    if (!folder.isEmpty()) {
        screen.grab(window).save(QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(++saved).arg(moment)));
    }
}

// Starts `process` and watches the screen until its main window has painted; `shown_line`, when
// given, is asked each round whether the window was shown. The process is ended afterwards.
StartTimes watch_start(QProcess& process, ScreenWatch& screen, const std::function<bool()>& shown_line = {})
{
    screen.forget_events();
    StartTimes times;
    std::optional<bench_display::Window> mapped;
    std::optional<QRect> window;
    QElapsedTimer timer;
    timer.start();
    process.start();
    while (timer.elapsed() < ROUND_TIMEOUT_MS && process.state() != QProcess::NotRunning && times.painted < 0) {
        const double now = double(timer.nsecsElapsed()) / 1e6;
        if (shown_line && times.shown < 0 && shown_line()) {
            times.shown = now;
        }
        if (!window && (mapped = screen.mapped_window())) {
            window = mapped->rect;
            times.mapped = now;
        }
        if (window && screen.painted(*window)) {
            times.painted = double(timer.nsecsElapsed()) / 1e6;
            save_frame(screen, *window, "painted");
        } else if (window && times.mapped == now) {
            save_frame(screen, *window, "mapped");
        }
        QThread::usleep(window ? 1000 : 300);
    }
    bench_program::end_process(process, 30000);
    return times;
}

// A start of the program in the application folder `app` (the fixture's own by default).
StartTimes program_start(ScreenWatch& screen, const Session& session, QString app = QString())
{
    Fixture& f = fixture();
    if (app.isEmpty()) {
        app = f.app;
    }
    QFile::remove(QDir(f.project).filePath(QStringLiteral(".zepra_lock")));
    const QString log = QDir(app).filePath(QStringLiteral("logs/boot_up.log"));
    const qint64 before = QFileInfo(log).size();
    QProcess program;
    program.setProgram(QDir(app).filePath(QStringLiteral("zepra")));
    program.setWorkingDirectory(app);
    program.setProcessEnvironment(on_display(session));
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    return watch_start(program, screen, [&log, before] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.seek(before) &&
               file.readAll().contains(bench_program::SHOWN_LINE);
    });
}

StartTimes bare_window_start(ScreenWatch& screen, const Session& session)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QLatin1String(BARE_WINDOW_ARGUMENT)});
    child.setProcessEnvironment(on_display(session));
    child.setStandardOutputFile(QProcess::nullDevice());
    return watch_start(child, screen);
}

// The floor's process: the themed window with eight empty tabs, shown until it is ended.
int bare_window(int argc, char** argv)
{
    QApplication app(argc, argv);
    core::set_application_dir_override(QStringLiteral(ZEPRA_APP_DIR));
    QApplication::setStyle(QStringLiteral("Windows"));
    QString error;
    if (!ui::material::apply_stylesheet(&app, QStringLiteral("dark_teal.xml"), &error)) {
        std::fprintf(stderr, "the theme could not be applied: %s\n", qPrintable(error));
        return 1;
    }
    QMainWindow window;
    window.resize(1400, 900);
    auto* tabs = new QTabWidget(&window);
    tabs->setDocumentMode(true);
    for (const char* title : {"Shots", "Images", "Videos", "Assets", "Unused", "Settings", "Logs", "Routing"}) {
        tabs->addTab(new QWidget(), QLatin1String(title));
    }
    window.setCentralWidget(tabs);
    window.show();
    return QApplication::exec();
}

void BM_StartUpToTheFirstPaint(benchmark::State& state)
{
    fixture();
    const bench_display::XServer server;
    if (server.display().isEmpty()) {
        state.SkipWithError("no X server (Xvfb) could be started");
        return;
    }
    ScreenWatch screen(server.display());
    if (!screen.connected()) {
        state.SkipWithError("the X server does not answer");
        return;
    }
    const bench_display::SessionBus bus;
    const Session session{server.display(), bus.address()};
    if (session.bus.isEmpty()) {
        std::fprintf(stderr, "no session bus (dbus-daemon): the rounds run without one\n");
    }
    const QString& before_app = fixture().before_app;
    program_start(screen, session); // fills the project's caches, as any first start does
    if (!before_app.isEmpty()) {
        program_start(screen, session, before_app);
    }
    bench_rounds::Samples samples;
    for (auto _ : state) {
        const StartTimes bare = bare_window_start(screen, session);
        if (!before_app.isEmpty()) {
            const StartTimes before = program_start(screen, session, before_app);
            if (before.painted < 0) {
                state.SkipWithError("the build before did not paint within a minute");
                return;
            }
            samples.add_ms("before_mapped", before.mapped);
            samples.add_ms("before_painted", before.painted);
        }
        const StartTimes program = program_start(screen, session);
        if (bare.painted < 0 || program.painted < 0) {
            state.SkipWithError("a window did not paint within a minute");
            return;
        }
        samples.add_ms("bare_window_mapped", bare.mapped);
        samples.add_ms("bare_window_painted", bare.painted);
        samples.add_ms("program_shown", program.shown);
        samples.add_ms("program_mapped", program.mapped);
        samples.add_ms("program_painted", program.painted);
        samples.add_ms("program_map_to_paint", program.painted - program.mapped);
    }
    samples.report(state, {"bare_window_painted"},
                   {"program_painted", "program_mapped", "program_shown", "before_painted", "before_mapped"});
}
BENCHMARK(BM_StartUpToTheFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == BARE_WINDOW_ARGUMENT) {
        return bare_window(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
