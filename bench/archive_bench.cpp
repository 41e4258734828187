// The project archive of a project with 10,000 media files (200 MB: 2,000 shot folders of five
// 20 KiB files of incompressible bytes, as generated images and videos are), beside `zip -r` of
// the same folder at its default level, which is the archive's deflate level too. Each run writes
// a new zip file outside the project; the listing of the files is measured on its own as well.

#include "core/base/console.h"
#include "core/base/external_program.h"
#include "project/exports/project_archive.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <random>

namespace
{

constexpr int SHOTS = 2000;
constexpr int FILES_PER_SHOT = 5;
constexpr int FILE_BYTES = 20 * 1024;

const testing_support::TempProject& project()
{
    static testing_support::TempProject dir;
    static const bool made = [] {
        testing_support::ProjectFixtureOptions options;
        options.with_takes = false;
        options.with_mapping = false;
        const std::vector<qint64> ids = testing_support::make_project(dir, SHOTS, options);
        std::mt19937 random(7);
        QByteArray bytes(FILE_BYTES, Qt::Uninitialized);
        for (qint64 id : ids) {
            for (int n = 1; n <= FILES_PER_SHOT; ++n) {
                for (char& byte : bytes) {
                    byte = static_cast<char>(random() & 0xff);
                }
                dir.write(QStringLiteral("media/%1/base_%2.png").arg(id).arg(n, 2, 10, QLatin1Char('0')), bytes);
            }
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir;
}

const testing_support::TempProject& output()
{
    static testing_support::TempProject dir;
    return dir;
}

void BM_ArchiveFileList(benchmark::State& state)
{
    const QString root = project().path();
    const QString target = output().file(QStringLiteral("list.zip"));
    size_t files = 0;
    for (auto _ : state) {
        files = project::exports::archive_file_list(root, target).size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
}

void BM_ProjectArchive(benchmark::State& state)
{
    const QString root = project().path();
    const QString target = output().file(QStringLiteral("archive.zip"));
    int archived = 0;
    for (auto _ : state) {
        const auto entries = project::exports::archive_file_list(root, target);
        const project::exports::ArchiveOutcome outcome = project::exports::write_archive(target, entries);
        if (!outcome.completed) {
            state.SkipWithError(outcome.error.toStdString().c_str());
            return;
        }
        archived = outcome.archived;
    }
    state.counters["files"] = archived;
    state.counters["zip_MB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * int64_t(SHOTS) * FILES_PER_SHOT * FILE_BYTES);
}

// The baseline: `zip -r -q` of the project folder, into a fresh file each run.
void BM_ZipRecursive(benchmark::State& state)
{
    const QString zip = core::find_program(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("zip is not installed (scripts/setup.sh installs it)");
        return;
    }
    const QFileInfo root(project().path());
    const QString target = output().file(QStringLiteral("zip-r.zip"));
    core::ProgramOptions options;
    options.timeout_ms = 600000;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        // The folder by its absolute path: the entry names get the folders above it in front,
        // the files read and compressed are the same.
        const core::ProgramRun run = core::run_program(
            zip, {QStringLiteral("-r"), QStringLiteral("-q"), target, root.absoluteFilePath()}, options);
        if (!run.succeeded()) {
            state.SkipWithError(QString::fromUtf8(run.standard_error).toStdString().c_str());
            return;
        }
    }
    state.counters["zip_MB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * int64_t(SHOTS) * FILES_PER_SHOT * FILE_BYTES);
}

BENCHMARK(BM_ArchiveFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipRecursive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::set_console_sink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
