// The project archive of a project with 10,000 media files (200 MB: 2,000 shot folders of five
// 20 KiB files of incompressible bytes, as generated images and videos are), and of one with 66,000
// (2,200 shot folders of thirty 2 KiB files, 132 MB), beside `zip -r` of the same folder at its
// default level, which is the archive's deflate level too. Each run writes a new zip file outside
// the project; the listing of the files is measured on its own as well. BM_ArchiveAgainstZip runs
// the two in turns, a round each (the order swapped every round, so that neither always finds the
// caches as the other left them), and gives the median and the fastest round of each with their
// ratio; the archive's CPU time counts its compressing threads.
//
// BM_ExitDuringArchive: File > Exit > Yes while the archive is written, with the progress dialog
// showing a 256 MiB file of incompressible bytes and with the dialog closed by itself while such a
// file is written last, beside the same Exit with no archive, in the same rounds: from the Exit to
// the end of the event loop (a loop that does not end by itself is ended after 60 s).
//
// BM_ArchiveOnABusyMachine: the archive that the user starts from the File menu (at the window's
// priority), and the same listing and writing from a thread ten nice steps below the window (where
// the archive ran before), each with as many busy loops as cores beside it, in sessions of their
// own (other programs) or in the bench's own session (programs of the same desktop session, which
// compete with lowered threads directly); beside the menu's archive on the idle machine, in the
// same rounds, on a project of 2,000 files of 20 KiB.
//
// BM_ExitDuringArchive runs with no loops, and with as many loops as cores in either kind of
// session: its floor, the Exit with no archive, is measured under the same load.
//
// BM_ArchivePast4GiB: a project holding a sparse file of 4 GiB + 1 MiB (its bytes are zeros the
// disk does not hold), archived through the listing and the writer; the counters say whether a
// strict reader of the records finds them consistent, with the Zip64 fields the entry needs, and
// whether `unzip -t` tests the archive clean (-1: unzip is not installed).

#include "bench/busy_loops.h"
#include "bench/interleaved.h"
#include "bench/widget_bench_main.h"
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/external_program.h"
#include "core/base/json_file.h"
#include "core/base/thread_priority.h"
#include "core/config/app_config.h"
#include "project/exports/project_archive.h"
#include "project/file_menu/FileMenuManager.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <sys/resource.h>

namespace
{

// A project of `shots` shot folders of `files` files of `bytes` incompressible bytes each.
struct MediaProject
{
    int shots;
    int files;
    int bytes;
    qint64 total() const { return qint64(shots) * files * bytes; }
};

constexpr MediaProject TEN_THOUSAND{2000, 5, 20 * 1024};
constexpr MediaProject TWO_THOUSAND{400, 5, 20 * 1024};
constexpr MediaProject SIXTY_SIX_THOUSAND{2200, 30, 2 * 1024};

const testing_support::TempProject& project(const MediaProject& size = TEN_THOUSAND)
{
    static std::map<int, std::unique_ptr<testing_support::TempProject>> made;
    auto& dir = made[size.shots * size.files];
    if (dir) {
        return *dir;
    }
    dir = std::make_unique<testing_support::TempProject>();
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    options.with_mapping = false;
    const std::vector<qint64> ids = testing_support::make_project(*dir, size.shots, options);
    std::mt19937 random(7);
    QByteArray bytes(size.bytes, Qt::Uninitialized);
    for (qint64 id : ids) {
        for (int n = 1; n <= size.files; ++n) {
            for (char& byte : bytes) {
                byte = static_cast<char>(random() & 0xff);
            }
            dir->write(QStringLiteral("media/%1/base_%2.png").arg(id).arg(n, 2, 10, QLatin1Char('0')), bytes);
        }
    }
    return *dir;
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
    state.SetBytesProcessed(state.iterations() * TEN_THOUSAND.total());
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
    state.SetBytesProcessed(state.iterations() * TEN_THOUSAND.total());
}

// The archive and `zip -r` in turns, state.range(0) rounds of each, on the project of
// state.range(1) files.
void BM_ArchiveAgainstZip(benchmark::State& state)
{
    const QString zip = core::find_program(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("zip is not installed (scripts/setup.sh installs it)");
        return;
    }
    const QString root =
        QFileInfo(project(state.range(1) == 66000 ? SIXTY_SIX_THOUSAND : TEN_THOUSAND).path()).absoluteFilePath();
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

// ---- Exit during an archive ----

constexpr qint64 LARGE_FILE_BYTES = qint64(256) << 20;
constexpr int EXIT_LIMIT_MS = 60000;

// A project whose 256 MiB file of incompressible bytes is written first (the project's only file
// of its own; the small ones of its shot folder come after it) or last (the only file of the
// folder below the shot folder, which comes after the shot's own files).
const testing_support::TempProject& exit_project(bool large_last)
{
    static std::map<bool, std::unique_ptr<testing_support::TempProject>> made;
    auto& dir = made[large_last];
    if (!dir) {
        dir = std::make_unique<testing_support::TempProject>();
        for (int n = 1; n <= 20; ++n) {
            dir->write(QStringLiteral("media/12/base_%1.png").arg(n, 2, 10, QLatin1Char('0')), QByteArray(20000, 'p'));
        }
        if (large_last) {
            dir->write(QStringLiteral("project_config.json"), "{}");
        }
        testing_support::write_noise_file(large_last ? dir->file(QStringLiteral("media/12/takes/video_01.mp4"))
                                                     : dir->file(QStringLiteral("video_01.mp4")),
                                          LARGE_FILE_BYTES);
    }
    return *dir;
}

QProgressDialog* visible_progress(const QWidget& window)
{
    for (QProgressDialog* dialog : window.findChildren<QProgressDialog*>()) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// File > Exit > Yes on a window with its File menu manager on `project`; with `ready`, once it holds
// after an archive to `target` was started. The milliseconds from the Exit to the end of the event
// loop.
// config.json beside the program, naming `project` as the current one.
void name_project(const QString& project)
{
    QFile config(core::app_config_path());
    config.open(QIODevice::WriteOnly | QIODevice::Truncate);
    config.write(QByteArray::fromStdString(core::dump_json(core::Json{{"project_path", core::to_std(project)}}, 4)));
}

double exit_ms(const QString& project, const QString& target,
               const std::function<bool(const QWidget&, const project::FileMenuManager&)>& ready)
{
    name_project(project);
    QMainWindow window;
    auto* manager = new project::FileMenuManager(&window);
    window.show();
    testing_support::DialogRecorder answers;
    if (ready) {
        answers.answer_path(target);
        manager->on_archive_project();
        testing_support::wait_until([&] { return ready(window, *manager); }, EXIT_LIMIT_MS);
    }
    answers.answer_button(QMessageBox::Yes);
    QElapsedTimer clock;
    QTimer::singleShot(0, &window, [&] {
        clock.start();
        manager->on_exit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QApplication::exit(1); });
    limit.start(EXIT_LIMIT_MS);
    QApplication::exec();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// No loops (range 0), or as many loops as cores in sessions of their own (1) or in the bench's (2).
std::unique_ptr<bench_load::BusyLoops> loops_for(const benchmark::State& state)
{
    if (state.range(0) == 0) {
        return nullptr;
    }
    const auto group =
        state.range(0) == 1 ? bench_load::LoopGroup::OwnSessions : bench_load::LoopGroup::ProgramsOwnGroup;
    return std::make_unique<bench_load::BusyLoops>(QThread::idealThreadCount(), group);
}

const char* load_name(const benchmark::State& state)
{
    return state.range(0) == 0 ? "idle" : state.range(0) == 1 ? "loops_own_sessions" : "loops_programs_group";
}

void BM_ExitDuringArchive(benchmark::State& state)
{
    const std::unique_ptr<bench_load::BusyLoops> loops = loops_for(state);
    state.SetLabel(load_name(state));
    const QString target = output().file(QStringLiteral("exit.zip"));
    const QByteArray earlier("the earlier archive");
    const auto showing = [](const QWidget& window, const project::FileMenuManager&) {
        const QProgressDialog* dialog = visible_progress(window);
        return dialog && dialog->labelText().startsWith(QStringLiteral("Archiving: video_01.mp4"));
    };
    const auto closed_large_last = [](const QWidget& window, const project::FileMenuManager& manager) {
        return manager.archive_running() && !visible_progress(window);
    };
    bench_rounds::Samples samples;
    bool kept = true;
    int round = 0;
    for (auto _ : state) {
        struct Step
        {
            const char* name;
            bool large_last;
            std::function<bool(const QWidget&, const project::FileMenuManager&)> ready;
        };
        const Step steps[] = {{"exit_no_archive", false, {}},
                              {"exit_dialog_showing", false, showing},
                              {"exit_dialog_closed_large_file_last", true, closed_large_last}};
        for (int i = 0; i < 3; ++i) {
            const Step& step = steps[(i + round) % 3];
            output().write(QStringLiteral("exit.zip"), earlier);
            samples.add_ms(step.name, exit_ms(exit_project(step.large_last).path(), target, step.ready));
            kept = kept && output().read(QStringLiteral("exit.zip")) == earlier;
        }
        ++round;
    }
    samples.report(state, {"exit_no_archive"});
    state.counters["earlier_archive_kept"] = kept ? 1 : 0;
    QFile::remove(core::app_config_path());
}

// ---- the archive on a busy machine ----

// Archive Project... on a window with its File menu manager on `project`, into `target`: the
// milliseconds from the menu entry to the confirmation.
double menu_archive_ms(const QString& project, const QString& target)
{
    name_project(project);
    QMainWindow window;
    auto* manager = new project::FileMenuManager(&window);
    testing_support::DialogRecorder answers;
    answers.answer_path(target);
    QElapsedTimer clock;
    clock.start();
    manager->on_archive_project();
    testing_support::wait_until([&] { return !manager->archive_running(); }, 600000);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The same listing and writing on a thread ten nice steps below the window, as background work runs.
double lowered_archive_ms(const QString& project, const QString& target)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        core::enter_background_priority();
        project::exports::write_archive(target, project::exports::archive_file_list(project, target));
    }));
    thread->start();
    thread->wait();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_ArchiveOnABusyMachine(benchmark::State& state)
{
    const QString root = project(TWO_THOUSAND).path();
    const QString target = output().file(QStringLiteral("busy.zip"));
    const auto group =
        state.range(0) == 1 ? bench_load::LoopGroup::OwnSessions : bench_load::LoopGroup::ProgramsOwnGroup;
    bench_rounds::Samples samples;
    int round = 0;
    for (auto _ : state) {
        samples.add_ms("idle_menu", menu_archive_ms(root, target));
        bench_load::BusyLoops busy(QThread::idealThreadCount(), group);
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                samples.add_ms("busy_menu", menu_archive_ms(root, target));
            } else {
                samples.add_ms("busy_lowered", lowered_archive_ms(root, target));
            }
        }
        ++round;
    }
    samples.report(state, {"idle_menu"});
    state.counters["lowered_x_menu"] =
        state.counters["busy_lowered_med_ms"] / std::max(1.0, static_cast<double>(state.counters["busy_menu_med_ms"]));
    state.SetLabel(bench_load::group_name(group));
    QFile::remove(core::app_config_path());
}

// ---- an entry past 4 GiB ----

void BM_ArchivePast4GiB(benchmark::State& state)
{
    constexpr qint64 SPARSE_BYTES = (qint64(4) << 30) + (1 << 20);
    testing_support::TempProject dir;
    dir.write(QStringLiteral("data/shots.db"), "db");
    dir.write(QStringLiteral("media/1/base_01.png"), QByteArray(5000, 'p'));
    {
        QFile sparse(dir.file(QStringLiteral("media/1/video_01.mp4")));
        if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(SPARSE_BYTES)) {
            state.SkipWithError("the sparse file cannot be made");
            return;
        }
    }
    const QString target = output().file(QStringLiteral("past4gib.zip"));
    for (auto _ : state) {
        const auto outcome =
            project::exports::write_archive(target, project::exports::archive_file_list(dir.path(), target));
        if (!outcome.completed) {
            state.SkipWithError(outcome.error.toStdString().c_str());
            return;
        }
    }
    const project_test::ZipLayout layout = project_test::read_zip_layout(target);
    bool large_entry = false;
    for (const auto& record : layout.records) {
        large_entry = large_entry || (record.size == quint64(SPARSE_BYTES) && record.zip64_field);
    }
    state.counters["records_consistent"] = layout.error.isEmpty() ? 1 : 0;
    state.counters["zip64_end_records"] = layout.zip64 ? 1 : 0;
    state.counters["entry_past_4GiB_with_zip64_field"] = large_entry ? 1 : 0;
    const auto tested = project_test::unzip_test(target);
    state.counters["unzip_t_clean"] = !tested ? -1 : tested->succeeded() ? 1 : 0;
    state.counters["zip_MB"] = static_cast<double>(QFileInfo(target).size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * SPARSE_BYTES);
}

BENCHMARK(BM_ArchiveFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipRecursive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ArchiveAgainstZip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Args({5, 10000})
    ->Args({5, 66000});
BENCHMARK(BM_ExitDuringArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_ArchiveOnABusyMachine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(1)->Arg(2);
BENCHMARK(BM_ArchivePast4GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    core::set_console_sink([](const QString&) {});
    return run_widget_benchmarks(argc, argv);
}
