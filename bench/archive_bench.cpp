// The project archive of a project with 10,000 media files (200 MB: 2,000 shot folders of five
// 20 KiB files of incompressible bytes, as generated images and videos are), beside `zip -r` of
// the same folder at its default level, which is the archive's deflate level too. Each run writes
// a new zip file outside the project; the listing of the files is measured on its own as well.
// BM_ArchiveAgainstZip runs the two in turns, a round each (the order swapped every round, so
// that neither always finds the caches as the other left them), and gives the median and the
// fastest round of each with their ratio; the archive's CPU time counts its compressing threads.

#include "bench/interleaved.h"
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

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <sys/resource.h>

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

double cpu_ms(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One round of either: wall and CPU milliseconds and the files archived, or an error.
struct Round
{
    double wall_ms = 0;
    double cpu_ms = 0;
    int archived = 0;
    std::string error;
};

Round archive_round(const QString& root, const QString& target)
{
    const double cpu = cpu_ms(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    const auto entries = project::exports::archive_file_list(root, target);
    const project::exports::ArchiveOutcome outcome = project::exports::write_archive(target, entries);
    Round round;
    round.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    round.cpu_ms = cpu_ms(RUSAGE_SELF) - cpu;
    round.archived = outcome.archived;
    if (!outcome.completed) {
        round.error = outcome.error.toStdString();
    }
    return round;
}

// `zip -r -q` of the project folder, into a fresh file. The folder by its absolute path: the entry
// names get the folders above it in front, the files read and compressed are the same.
Round zip_round(const QString& zip, const QString& root, const QString& target)
{
    QFile::remove(target);
    core::ProgramOptions options;
    options.timeout_ms = 600000;
    const double cpu = cpu_ms(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    const core::ProgramRun run =
        core::run_program(zip, {QStringLiteral("-r"), QStringLiteral("-q"), target, root}, options);
    Round round;
    round.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    round.cpu_ms = cpu_ms(RUSAGE_CHILDREN) - cpu;
    if (!run.succeeded()) {
        round.error = QString::fromUtf8(run.standard_error).toStdString();
    }
    return round;
}

void BM_ProjectArchive(benchmark::State& state)
{
    const QString root = project().path();
    const QString target = output().file(QStringLiteral("archive.zip"));
    int archived = 0;
    for (auto _ : state) {
        const Round round = archive_round(root, target);
        if (!round.error.empty()) {
            state.SkipWithError(round.error.c_str());
            return;
        }
        archived = round.archived;
    }
    state.counters["files"] = archived;
    state.counters["zip_MB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * int64_t(SHOTS) * FILES_PER_SHOT * FILE_BYTES);
}

// The baseline: `zip -r -q` of the project folder, into a fresh file each run; the time of a run
// leaves out the removal of the earlier file.
void BM_ZipRecursive(benchmark::State& state)
{
    const QString zip = core::find_program(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("zip is not installed (scripts/setup.sh installs it)");
        return;
    }
    const QString root = QFileInfo(project().path()).absoluteFilePath();
    const QString target = output().file(QStringLiteral("zip-r.zip"));
    for (auto _ : state) {
        const Round round = zip_round(zip, root, target);
        if (!round.error.empty()) {
            state.SkipWithError(round.error.c_str());
            return;
        }
        state.SetIterationTime(round.wall_ms / 1e3);
    }
    state.counters["zip_MB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * int64_t(SHOTS) * FILES_PER_SHOT * FILE_BYTES);
}

// The archive and `zip -r` in turns, state.range(0) rounds of each.
void BM_ArchiveAgainstZip(benchmark::State& state)
{
    const QString zip = core::find_program(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("zip is not installed (scripts/setup.sh installs it)");
        return;
    }
    const QString root = QFileInfo(project().path()).absoluteFilePath();
    const QString archive_target = output().file(QStringLiteral("turns-archive.zip"));
    const QString zip_target = output().file(QStringLiteral("turns-zip-r.zip"));
    std::vector<double> archive_ms, zip_ms, archive_cpu, zip_cpu;
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            Round rounds[2];
            for (int turn = 0; turn < 2; ++turn) {
                const bool archive_turn = (turn + round) % 2 == 0;
                rounds[archive_turn ? 0 : 1] =
                    archive_turn ? archive_round(root, archive_target) : zip_round(zip, root, zip_target);
            }
            for (const Round& done : rounds) {
                if (!done.error.empty()) {
                    state.SkipWithError(done.error.c_str());
                    return;
                }
            }
            archive_ms.push_back(rounds[0].wall_ms);
            archive_cpu.push_back(rounds[0].cpu_ms);
            zip_ms.push_back(rounds[1].wall_ms);
            zip_cpu.push_back(rounds[1].cpu_ms);
        }
    }
    using bench_rounds::median;
    state.counters["archive_median_ms"] = median(archive_ms);
    state.counters["archive_min_ms"] = *std::min_element(archive_ms.begin(), archive_ms.end());
    state.counters["archive_cpu_ms"] = median(archive_cpu);
    state.counters["zip_median_ms"] = median(zip_ms);
    state.counters["zip_min_ms"] = *std::min_element(zip_ms.begin(), zip_ms.end());
    state.counters["zip_cpu_ms"] = median(zip_cpu);
    state.counters["ratio_median"] = median(archive_ms) / median(zip_ms);
    state.counters["ratio_min"] = state.counters["archive_min_ms"] / state.counters["zip_min_ms"];
}

BENCHMARK(BM_ArchiveFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipRecursive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ArchiveAgainstZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(5);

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
