#pragma once

// The built program run as a user runs it, for the benchmarks that time a whole process: from a
// copy of the application folder (build/app) whose config.json names the project, its output
// discarded, on the offscreen platform or in the environment given (a display: bench/x_display.h).
//
//     const QString app = bench_program::copy_application_folder(root.filePath("app"));
//     bench_program::name_project(app, project);
//     bench_program::Run run(app);
//     if (run.wait_for_window() < 0) { ... }
//     const double exit_ms = run.exit();

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace bench_program
{

// The boot log's line once the main window is shown.
inline const QByteArray SHOWN_LINE = "ZEPRA application startup completed successfully";

// Copies what the program needs of an application folder (the program, its model reader and frame
// module, its data files) into `app`: the one the build made unless `source` names another. Returns
// `app`.
inline QString copy_application_folder(const QString& app, const QString& source = QStringLiteral(ZEPRA_APP_DIR))
{
    const QDir from(source);
    QDir().mkpath(app);
    for (const char* file : {"zepra", "zepra-model-reader", "zepra_opencv_frames.so"}) {
        const QString target = QDir(app).filePath(QLatin1String(file));
        QFile::copy(from.filePath(QLatin1String(file)), target);
        QFile::setPermissions(target, QFile::permissions(from.filePath(QLatin1String(file))));
    }
    for (const char* folder : {"assets", "templates", "lib"}) {
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from.filePath(QLatin1String(folder)), app});
    }
    return app;
}

// The project the next start opens.
inline void name_project(const QString& app, const QString& project)
{
    QFile config(QDir(app).filePath(QStringLiteral("config.json")));
    if (config.open(QIODevice::WriteOnly)) {
        config.write(QByteArray("{\n    \"project_path\": \"") + project.toUtf8() + "\"\n}");
    }
}

// Ends a helper process: a termination signal, then a kill when it has not ended within
// `timeout_ms`.
inline void end_process(QProcess& process, int timeout_ms = 10000)
{
    process.terminate();
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
    }
}

// The environment of a run on the offscreen platform.
inline QProcessEnvironment offscreen_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// One run of the program, started on construction; ended (and killed if need be) when it goes.
class Run final
{
public:
    explicit Run(const QString& app, const QProcessEnvironment& environment = offscreen_environment())
        : m_log(QDir(app).filePath(QStringLiteral("logs/boot_up.log")))
    {
        m_log_start = QFileInfo(m_log).size();
        m_process.setProgram(QDir(app).filePath(QStringLiteral("zepra")));
        m_process.setWorkingDirectory(app);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_started.start();
        m_process.start();
        m_process.waitForStarted();
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Milliseconds from the start to the shown window; -1 when the program ended or took longer.
    double wait_for_window(int timeout_ms = 60000)
    {
        while (m_started.elapsed() < timeout_ms && m_process.state() != QProcess::NotRunning) {
            QFile file(m_log);
            if (file.open(QIODevice::ReadOnly) && file.seek(m_log_start) && file.readAll().contains(SHOWN_LINE)) {
                m_shown.start();
                return double(m_started.nsecsElapsed()) / 1e6;
            }
            QThread::usleep(500);
        }
        return -1;
    }

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Whether the process has ended, waiting at most `ms` for it.
    bool ended_within(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }

    // Waits until `ms` have passed since the window showed.
    void wait_after_window(int ms) const
    {
        while (m_shown.isValid() && m_shown.elapsed() < ms) {
            QThread::usleep(1000);
        }
    }

    // A termination signal, which closes the main window as File > Exit does once confirmed; the
    // milliseconds until the process has ended (-1 when it had ended before, or did not within
    // `timeout_ms`).
    double exit(int timeout_ms = 60000)
    {
        if (m_process.state() != QProcess::Running) {
            return -1;
        }
        QElapsedTimer timer;
        timer.start();
        m_process.terminate();
        if (!m_process.waitForFinished(timeout_ms)) {
            return -1;
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    QString m_log;
    qint64 m_log_start = 0;
    QProcess m_process;
    QElapsedTimer m_started;
    QElapsedTimer m_shown;
};

// One run of the program of `app`, ended `after_ms` after its window showed: the milliseconds of
// its end. A run that does not show its window or does not end within `timeout_ms` ends the
// benchmark, with `what` (the run's project or program) in its line.
inline double exit_after_window(const QString& app, int after_ms, const QString& what, int timeout_ms = 60000)
{
    Run run(app);
    if (run.wait_for_window(timeout_ms) < 0) {
        std::fprintf(stderr, "The program did not show its window on %s\n", qPrintable(what));
        std::abort();
    }
    run.wait_after_window(after_ms);
    const double exit_ms = run.exit(timeout_ms);
    if (exit_ms < 0) {
        std::fprintf(stderr, "The program ended before its Exit, or did not end, on %s\n", qPrintable(what));
        std::abort();
    }
    return exit_ms;
}

} // namespace bench_program
