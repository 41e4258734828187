// Start-up of the program on a project of 1,000 shots: from the start of the process to the shown
// main window (the boot log's "ZEPRA application startup completed successfully", written once the
// window is shown), beside its floor, a process that shows the bare window: a main window of the
// same size with the theme's style sheet and eight empty tabs. Both run with the offscreen
// platform in turns, round by round (median and minimum of each, and their ratio).
//
//     build/bench/startup_bench [--benchmark_filter=...]
//
// The program runs from a copy of the application folder (build/app) whose config.json names the
// project, as a user's start does; the first start of each round set is not counted, since it
// fills the project's caches.

#include "bench/interleaved.h"
#include "bench/media_project.h"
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
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

constexpr int SHOTS = 1000;
constexpr const char* BARE_WINDOW_ARGUMENT = "--bare-window";
const QByteArray SHOWN_LINE = "ZEPRA application startup completed successfully";

struct Fixture
{
    QTemporaryDir root;
    QString project;
    QString app;

    Fixture()
    {
        project = root.filePath(QStringLiteral("Film"));
        app = root.filePath(QStringLiteral("app"));
        bench_project::build_shot_media(project, SHOTS, [](int) {
            return std::vector<bench_project::MediaFile>{{"base_image", QStringLiteral("base_01.png"), 0},
                                                         {"final_video", QStringLiteral("video_01.mp4"), 0},
                                                         {"video_workflow", QStringLiteral("video_01.png"), 0}};
        });
        // Real pictures for the image cards and the video cards' companion images, and a real video.
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(QColor(40, 110, 160));
        const QString video = root.filePath(QStringLiteral("video.mp4"));
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=640x360:rate=24:duration=1"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), video});
        for (int id = 1; id <= SHOTS; ++id) {
            const QDir shot(QDir(project).filePath(QStringLiteral("media/%1").arg(id)));
            picture.save(shot.filePath(QStringLiteral("base_01.png")));
            picture.save(shot.filePath(QStringLiteral("video_01.png")));
            QFile::remove(shot.filePath(QStringLiteral("video_01.mp4")));
            QFile::copy(video, shot.filePath(QStringLiteral("video_01.mp4")));
        }
        // What start-up's configuration check asks of a project besides its folders and database.
        QFile settings(QDir(project).filePath(QStringLiteral("project_config.json")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write("{\n    \"last_selected_workflow\": \"\"\n}");
        }
        bench_project::copy_application_folder(app);
        QFile config(QDir(app).filePath(QStringLiteral("config.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(QByteArray("{\n    \"project_path\": \"") + project.toUtf8() + "\"\n}");
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Milliseconds from the start of the program to its shown window; the process is then ended.
double program_start()
{
    Fixture& f = fixture();
    QFile::remove(QDir(f.project).filePath(QStringLiteral(".zepra_lock")));
    const QString log = QDir(f.app).filePath(QStringLiteral("logs/boot_up.log"));
    const qint64 before = QFileInfo(log).size();
    QProcess program;
    program.setProgram(QDir(f.app).filePath(QStringLiteral("zepra")));
    program.setWorkingDirectory(f.app);
    program.setProcessEnvironment(offscreen());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    program.start();
    double shown = -1;
    while (timer.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.seek(before) && file.readAll().contains(SHOWN_LINE)) {
            shown = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    program.terminate();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
    }
    return shown;
}

// Milliseconds from the start of this benchmark's bare-window child to its shown window.
double bare_window_start()
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QLatin1String(BARE_WINDOW_ARGUMENT)});
    child.setProcessEnvironment(offscreen());
    QElapsedTimer timer;
    timer.start();
    child.start();
    double shown = -1;
    while (timer.elapsed() < 60000 && child.waitForReadyRead(5000)) {
        if (child.readAllStandardOutput().contains("shown")) {
            shown = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    child.waitForFinished(20000);
    return shown;
}

int bare_window(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString error;
    ui::material::apply_stylesheet(&app, QStringLiteral("dark_teal.xml"), &error);
    QMainWindow window;
    window.resize(1400, 900);
    auto* tabs = new QTabWidget(&window);
    for (const char* title : {"Shots", "Images", "Videos", "Assets", "Unused", "Settings", "Logs", "Routing"}) {
        tabs->addTab(new QWidget(), QLatin1String(title));
    }
    window.setCentralWidget(tabs);
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}

void BM_StartUpToTheShownWindow(benchmark::State& state)
{
    program_start(); // fills the project's caches, as any first start does
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.add_ms("bare_window", bare_window_start());
        samples.add_ms("program", program_start());
    }
    samples.report(state, {"bare_window"});
}
BENCHMARK(BM_StartUpToTheShownWindow)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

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
