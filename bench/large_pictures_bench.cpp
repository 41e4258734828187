// Large pictures, on a project of 50 shots whose starred base images are 4000 x 3000 PNGs of about
// 8 MB (gradients, shapes and grain on every pixel, as upscalers write them), made in a temporary
// folder outside the repository. Every benchmark runs its steps round by round beside its floor
// (bench/interleaved.h: median, minimum and the ratio to the floor).
//
// "TakesWindow_Interleaved": "📷 View Images" on the first card (three takes of the picture).
// "filled_*" (the floor) on a page that has filled; "fill_*" on a new page, its preview memory
// emptied, clicked as soon as its cards are built, while its 50 decodes run. "_open" is the click
// (the window built and shown; the GUI thread is busy for all of it), "_tiles" until every tile
// shows its picture, "_gui_stall" the GUI thread's longest stall from the click until then.
// "goal_fill_open_limit_ms" is 2 x (filled_open + 500 ms), the most fill_open may take.
//
// "Exit_Interleaved": the program itself, from a copy of the application folder whose config.json
// names the project, on the offscreen platform, ended as File > Exit > Yes ends it (SIGTERM closes
// the main window through the same close handling). "exit_filled" (the floor) once the program has
// gone idle after its start (the Images page filled); "exit_during_fill" as soon as the Images page
// builds its cards (its size lookups print "Using cached metadata for ..."), while its 50 decodes
// run. From the signal to the end of the process.
// "goal_exit_during_fill_limit_ms" is exit_filled + 1000 ms.
//
// "ViewerOpen_Interleaved": the floating image viewer opening the 4000 x 3000 PNG and a progressive
// JPEG of the same picture in 380 scans. "<kind>_gui_stall" is the GUI thread's longest stall from
// the load until the picture is shown ("<kind>_shown"); "<kind>_decode_on_gui" (the floor) is the
// picture decoded on the GUI thread, as the viewer did before.
//
//     build/bench/large_pictures_bench [--benchmark_filter=...]
//     build/bench/large_pictures_bench --make-project DIR   # DIR/Film and DIR/app (config.json naming
//                                                           # DIR/Film), kept for looking at the windows

#include "bench/bench_pictures.h"
#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/program_run.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/safe_paths.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/images/ImageModalDialog.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"
#include "viewers/image/FloatingImageViewer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <utility>
#include <vector>

namespace
{

constexpr int SHOTS = 50;
constexpr int DISTINCT_PICTURES = 10;
constexpr int WAIT_MS = 180000;
const QSize PICTURE_SIZE(4000, 3000);
const QByteArray SHOWN_LINE = "ZEPRA application startup completed successfully";
// Printed as the Images page builds its cards from the size cache an earlier start left: its decodes
// are being queued.
const QByteArray FILLING_LINE = "Using cached metadata for ";

// A progressive JPEG whose coefficients come in many scans: the DC of all components at half
// precision, then every AC coefficient of every component alone, then the same again for the last
// bit (380 scans).
bool write_progressive_jpeg(const QImage& picture, const QString& path)
{
    std::vector<jpeg_scan_info> scans;
    const auto add = [&scans](int components, int first_component, int ss, int se, int ah, int al) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = components;
        for (int c = 0; c < components; ++c) {
            scan.component_index[c] = first_component + c;
        }
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
        scans.push_back(scan);
    };
    for (const auto& [ah, al] : {std::pair{0, 1}, std::pair{1, 0}}) {
        add(3, 0, 0, 0, ah, al);
        for (int component = 0; component < 3; ++component) {
            for (int k = 1; k <= 63; ++k) {
                add(1, component, k, k, ah, al);
            }
        }
    }
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
    return true;
}

struct Fixture
{
    testing_support::TempProject project;
    QTemporaryDir root;
    QString app;
    QString png;
    QString jpeg;
    QString home;

    Fixture()
    {
        const std::vector<qint64> ids = testing_support::make_project(project, SHOTS);
        QStringList pictures;
        for (int i = 0; i < DISTINCT_PICTURES; ++i) {
            pictures << root.filePath(QStringLiteral("picture_%1.png").arg(i));
            bench_pictures::bench_picture(i, PICTURE_SIZE, {1, 1, 6}).save(pictures.last(), "PNG");
        }
        png = pictures.first();
        jpeg = root.filePath(QStringLiteral("picture_0.jpg"));
        write_progressive_jpeg(QImage(png), jpeg);
        for (int i = 0; i < SHOTS; ++i) {
            place(ids[size_t(i)], QStringLiteral("base_01.png"), pictures.at(i % DISTINCT_PICTURES));
        }
        // The first shot has three takes of its picture.
        for (const char* name : {"base_02.png", "base_03.png"}) {
            place(ids.front(), QLatin1String(name), pictures.first());
            testing_support::exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, "
                                                              "file_path) VALUES ('%1-%2', %1, 'base_image', "
                                                              "'media/%1/%2')")
                                                   .arg(ids.front())
                                                   .arg(QLatin1String(name)));
        }
        app = root.filePath(QStringLiteral("app"));
        home = root.filePath(QStringLiteral("home"));
        bench_program::copy_application_folder(app);
        bench_program::name_project(app, project.path());
        std::fprintf(stderr, "project %s: %d shots, pictures of %lld bytes, progressive JPEG of %lld bytes\n",
                     qPrintable(project.path()), SHOTS, QFileInfo(png).size(), QFileInfo(jpeg).size());
    }

    void place(qint64 id, const QString& name, const QString& picture) const
    {
        const QString file = core::media_file_path(project.path(), QStringLiteral("media/%1/").arg(id) + name);
        QFile::remove(file);
        QFile::copy(picture, file);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// ---- the takes window ----

bool all_previews_shown(const storyboard::ImageStoryboardWidget& page)
{
    int shown = 0;
    for (QWidget* card : page.cards()) {
        if (const auto* image_card = qobject_cast<const storyboard::ImageCard*>(card);
            image_card && image_card->has_preview()) {
            ++shown;
        }
    }
    return shown == SHOTS;
}

bool tiles_filled(const storyboard::ImageModalDialog& dialog)
{
    const QList<QFrame*> tiles = dialog.tiles();
    return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](QFrame* tile) {
        const auto* picture = tile->findChild<QLabel*>(QStringLiteral("image_label"));
        return picture && !picture->pixmap().isNull();
    });
}

// Clicks "📷 View Images" on the page's first card and records the step's three figures.
bool open_takes(storyboard::ImageStoryboardWidget& page, bench_rounds::Samples& samples, const std::string& step)
{
    auto* first = qobject_cast<storyboard::ImageCard*>(page.cards().value(0));
    if (!first) {
        return false;
    }
    storyboard::ImageModalDialog* dialog = nullptr;
    double open_ms = -1;
    const gui_stall::Measure measure = gui_stall::run(
        [&] {
            QElapsedTimer clock;
            clock.start();
            first->view_images_button()->click();
            open_ms = double(clock.nsecsElapsed()) / 1e6;
            dialog = page.open_modals().value(0);
        },
        [&] { return dialog && tiles_filled(*dialog); }, WAIT_MS, 0);
    if (!dialog || measure.done_ms < 0) {
        return false;
    }
    samples.add_ms(step + "_open", open_ms);
    samples.add_ms(step + "_tiles", double(measure.done_ms));
    samples.add_ms(step + "_gui_stall", double(measure.longest_gap_ms));
    dialog->reject();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void BM_TakesWindow_Interleaved(benchmark::State& state)
{
    const QString project = fixture().project.path();
    core::set_console_sink({});
    std::unique_ptr<storyboard::ImageStoryboardWidget> page;
    const auto build = [&] {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.reset(storyboard::create_image_storyboard_page(project));
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
    };
    build();
    bool ok = testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        ok = ok && testing_support::wait_until([&] { return all_previews_shown(*page); }, WAIT_MS);
        ok = ok && open_takes(*page, samples, "filled");
        storyboard::clear_preview_memory();
        build();
        ok = ok && open_takes(*page, samples, "fill");
        if (!ok) {
            state.SkipWithError("a window or a page did not fill");
            break;
        }
    }
    samples.report(state, {"filled_open"});
    state.counters["goal_fill_open_limit_ms"] = 2 * (state.counters["filled_open_med_ms"] + 500);
    page.reset();
}

// ---- Exit of the program ----

qint64 cpu_ticks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits until the process has used no more than a tick of processor time over a second.
bool wait_until_idle(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = cpu_ticks(pid);
    int quiet = 0;
    while (clock.elapsed() < WAIT_MS && quiet < 5) {
        QThread::msleep(200);
        const qint64 now = cpu_ticks(pid);
        if (now < 0) {
            return false;
        }
        quiet = now - last <= 1 ? quiet + 1 : 0;
        last = now;
    }
    return quiet >= 5;
}

// Milliseconds from SIGTERM to the end of the program, sent once it has gone idle after its start, or
// as soon as the Images page builds its cards; -1 when it did not start or end.
double program_exit(bool when_idle)
{
    Fixture& f = fixture();
    QFile::remove(f.project.file(QStringLiteral(".zepra_lock")));
    const QString log = QDir(f.app).filePath(QStringLiteral("logs/boot_up.log"));
    const qint64 before = QFileInfo(log).size();
    QProcess program;
    program.setProgram(QDir(f.app).filePath(QStringLiteral("zepra")));
    program.setWorkingDirectory(f.app);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), f.home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), f.home + QStringLiteral("/config"));
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start();
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    QByteArray out;
    while (!shown && clock.elapsed() < WAIT_MS && program.state() != QProcess::NotRunning) {
        QFile file(log);
        shown = file.open(QIODevice::ReadOnly) && file.seek(before) && file.readAll().contains(SHOWN_LINE);
        program.waitForReadyRead(1);
        out += program.readAllStandardOutput();
    }
    bool filling = out.contains(FILLING_LINE);
    while (shown && !when_idle && !filling && clock.elapsed() < WAIT_MS && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(1);
        out += program.readAllStandardOutput();
        filling = out.contains(FILLING_LINE);
    }
    double ended = -1;
    if (shown && (when_idle ? wait_until_idle(program.processId()) : filling)) {
        clock.restart();
        ::kill(pid_t(program.processId()), SIGTERM);
        if (program.waitForFinished(WAIT_MS)) {
            ended = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    return ended;
}

void BM_Exit_Interleaved(benchmark::State& state)
{
    program_exit(true); // the first start fills the project's caches, as any first start does
    bench_rounds::Samples samples;
    for (auto _ : state) {
        const double filled = program_exit(true);
        const double during_fill = program_exit(false);
        if (filled < 0 || during_fill < 0) {
            state.SkipWithError("the program did not start or end");
            break;
        }
        samples.add_ms("exit_filled", filled);
        samples.add_ms("exit_during_fill", during_fill);
    }
    samples.report(state, {"exit_filled"});
    state.counters["goal_exit_during_fill_limit_ms"] = state.counters["exit_filled_med_ms"] + 1000;
}

// ---- the floating viewer ----

void BM_ViewerOpen_Interleaved(benchmark::State& state)
{
    Fixture& f = fixture();
    core::set_console_sink({});
    viewers::FloatingImageViewer* viewer = viewers::FloatingImageViewer::get_instance(f.project.path());
    QSignalSpy loaded(viewer, &viewers::FloatingImageViewer::image_loaded);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        for (const auto& [kind, path] :
             {std::pair{std::string("png"), f.png}, std::pair{std::string("jpeg"), f.jpeg}}) {
            samples.time(kind + "_decode_on_gui", [&path = path] {
                QImageReader reader(path);
                reader.setAutoTransform(false);
                QPixmap shown = QPixmap::fromImage(reader.read());
                benchmark::DoNotOptimize(shown);
            });
            const qsizetype before = loaded.count();
            const gui_stall::Measure measure = gui_stall::run([viewer, &path = path] { viewer->load_image(path); },
                                                              [&] { return loaded.count() > before; }, WAIT_MS, 0);
            if (measure.done_ms < 0) {
                state.SkipWithError("the viewer did not show the picture");
                break;
            }
            samples.add_ms(kind + "_gui_stall", double(measure.longest_gap_ms));
            samples.add_ms(kind + "_shown", double(measure.done_ms));
        }
    }
    samples.report(state, {"png_decode_on_gui", "jpeg_decode_on_gui"});
    viewers::FloatingImageViewer::close_viewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BENCHMARK(BM_TakesWindow_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Exit_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ViewerOpen_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

// Copies the benchmark's project and application folder to `folder` and points the copy's
// config.json at the copied project.
int make_project(const QString& folder)
{
    const QString project = QDir(folder).filePath(QStringLiteral("Film"));
    const QString app = QDir(folder).filePath(QStringLiteral("app"));
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), fixture().project.path(), project});
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), fixture().app, app});
    QFile config(QDir(app).filePath(QStringLiteral("config.json")));
    if (!config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    config.write(QByteArray("{\n    \"project_path\": \"") + project.toUtf8() + "\"\n}");
    std::printf("%s\n%s\n", qPrintable(project), qPrintable(app));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--make-project") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return make_project(QString::fromLocal8Bit(argv[2]));
    }
    QStandardPaths::setTestModeEnabled(true); // the viewer's settings store stays out of the user's own
    return run_widget_benchmarks(argc, argv);
}
