// Appending to the project log: 10,000 lines of about 120 bytes through the shared log writer, a
// handle's records, and log_message with a project folder (a handle made for each call), beside
// the floor measured in the same run: the same lines written to one file held open. The log is
// emptied before each pass, so no pass rotates.

#include "core/base/console.h"
#include "core/logging/log_file_writer.h"
#include "core/logging/logging_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

constexpr int LINES = 10000;

const QString& project_path()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QDir(dir.path()).mkpath(QStringLiteral("logs"));
        return dir.path();
    }();
    return path;
}

const QString& line_text()
{
    static const QString text =
        QStringLiteral("2026-12-19T09:30:59.123Z [INFO] ZEPRA.ProjectLogger.Bench: ") + QString(60, 'x');
    return text;
}

// Empties the log between passes, outside the timing.
void restart_log(benchmark::State& state)
{
    state.PauseTiming();
    QFile(core::project_log_path(project_path())).resize(0);
    state.ResumeTiming();
}

void BM_AppendLogLine(benchmark::State& state)
{
    const QString log = core::project_log_path(project_path());
    for (auto _ : state) {
        restart_log(state);
        for (int i = 0; i < LINES; ++i) {
            benchmark::DoNotOptimize(core::append_log_line(log, line_text()));
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

void BM_ProjectLoggerInfo(benchmark::State& state)
{
    core::ProjectLogger logger(project_path());
    const QString message(60, 'x');
    for (auto _ : state) {
        restart_log(state);
        for (int i = 0; i < LINES; ++i) {
            logger.info(QStringLiteral("Bench"), message);
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

void BM_LogMessageWithProjectFolder(benchmark::State& state)
{
    const QString message(60, 'x');
    const std::optional<QString> project = project_path();
    for (auto _ : state) {
        restart_log(state);
        for (int i = 0; i < LINES; ++i) {
            core::log_message(QStringLiteral("INFO"), QStringLiteral("Bench"), message, project);
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

// The floor: the same lines, each written straight to one file held open.
void BM_Floor_WritesToAnOpenFile(benchmark::State& state)
{
    QFile file(QDir(project_path()).filePath(QStringLiteral("logs/floor.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    for (auto _ : state) {
        state.PauseTiming();
        file.resize(0);
        state.ResumeTiming();
        for (int i = 0; i < LINES; ++i) {
            benchmark::DoNotOptimize(file.write(QString(line_text() + QLatin1Char('\n')).toUtf8()));
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

BENCHMARK(BM_AppendLogLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectLoggerInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogMessageWithProjectFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_WritesToAnOpenFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::set_console_sink([](const QString&) {});
    core::set_log_console_sink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
