// The media metadata cache at the program's bound (MetadataCacheManager::DEFAULT_MAX_ENTRIES) and
// below it, with records shaped like the loader's (an image record under a key of path, class,
// stem and time):
//   Save/N          one save of a store of N records (the file written), interleaved with the
//                   floor: the same entries put into a plain, unordered nlohmann::json and dumped
//                   in the same form ("floor", no file write); "save_x_floor" is save over floor
//   SaveBlocksGet/N the longest get() on another thread, looping over the store's keys, while
//                   one save of N records runs ("get_max_ms"; "gets" counts the lookups made),
//                   beside its floor, the same loop for as long with no save ("idle_get_max");
//                   before each, the saving thread frees many small blocks, as the extraction
//                   work between two saves does; "get_over_idle_ms" is the difference of medians
//   Load            a metadata cache manager built over a project whose metadata_cache.json
//                   holds the bound's records, as a page builds its loader at start
//   PutGet          one put of a new record and one get of it, 10,000 below the bound
//   EvictionBlock   the put that reaches the bound and drops the least recently used fifth
//   Fill/N/P        N records stored one by one through the metadata cache manager into a cache
//                   whose file holds P records (none, or the bound's) with its saves as they come
//                   (on the calling thread, as a worker does), each store followed by the write
//                   of an eviction that a worker makes once nothing else is in flight (the worst
//                   case: after every record), then the stop's save of what is left ("fill"),
//                   beside its floor: the same keys made and the records stored into a store of
//                   their own read from the same file, saved once ("store_save_once")
//   StopAfterEviction  the pages' stop (the purge of old failures and the write of what the files
//                   lack) of a metadata cache manager whose file held the bound's records, after
//                   one new record dropped the least recently used fifth: once the worker has
//                   written the eviction ("stop"; that write itself is "eviction_write") and with
//                   the eviction left to the stop ("stop_eviction_unwritten"), beside the stop of
//                   a cache that was empty before its one new record ("stop_empty", the floor);
//                   "stop_over_empty_ms" is the difference of medians
//   Exit/N/S        the whole Exit of the program (a termination signal, which closes the main
//                   window as File > Exit does once confirmed, to the end of the process) on a
//                   project of 50 shots with real pictures (1920 x 1080 base images, 640 x 360
//                   workflow images) and videos, S ms after its window showed, with N more records
//                   in its metadata_cache.json (the file written anew before every run): with the
//                   cache unchanged ("unchanged"), after one new record ("one_new", a base image
//                   touched before the start) and after five at once ("five_new", five of them),
//                   beside the same Exit of a project whose cache holds only its own records
//                   ("floor") and of that project with no cache file at its start ("empty"); a
//                   first run of 10 s fills each project's cache; "<run>_over_empty_ms" is the
//                   difference of medians
//   ExitAfterStart  the whole Exit of the program on the same project with no base image or final
//                   video starred (as a project whose shots came from a CSV file opens), at the
//                   shown window ("at_window"), 1 s after it ("after_1s") and 10 s after it, when
//                   the start-up's work has ended ("after_10s", the floor); "after_1s_over_floor_ms"
//                   is the difference of medians
// Every figure is the median ("_med_ms") and the minimum ("_min_ms") over the rounds.
//
//     build/bench/cache_save_bench [--benchmark_filter=...]

#include "bench/bench_pictures.h"
#include "bench/interleaved.h"
#include "bench/media_project.h"
#include "bench/program_run.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "tests/support/media_files.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int BOUND = storyboard::MetadataCacheManager::DEFAULT_MAX_ENTRIES;

QString key_of(int n)
{
    return QStringLiteral("/home/director/films/night_train/media/%1/base_%2.png_base_image_base_%2_"
                          "2024-05-01T12:34:%3.%4Z")
        .arg(n / 10 + 1)
        .arg(n % 10 + 1, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 1000000, 6, 10, QLatin1Char('0'));
}

core::Json record_of(int n)
{
    return core::Json{{"type", "image"}, {"width", 1920 + n % 7}, {"height", 1080}, {"format", "PNG"}, {"mode", "RGB"}};
}

storyboard::JsonCacheOptions cache_options()
{
    storyboard::JsonCacheOptions options;
    options.eviction = storyboard::JsonCacheOptions::Eviction::LeastRecentlyUsedBlock;
    options.max_entries = BOUND;
    options.minimum_block = 50;
    options.block_divisor = 5;
    options.indent = 2;
    options.report = [](const QString& line) { core::console(line); };
    return options;
}

// The text of a cache file of `count` records.
std::string cache_text(int count)
{
    core::Json object = core::Json::object();
    auto& members = object.get_ref<core::Json::object_t&>();
    for (int i = 0; i < count; ++i) {
        members.emplace_back(core::to_std(key_of(i)), record_of(i));
    }
    return core::dump_json(object, 2);
}

void write_text(const QString& path, const std::string& text)
{
    if (!core::write_file_atomic(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())))) {
        std::abort();
    }
}

// A store of `count` records in a folder of its own (the store lives as long as the fixture).
struct StoreFixture
{
    QTemporaryDir dir;
    std::shared_ptr<storyboard::JsonCacheStore> store;

    explicit StoreFixture(int count)
    {
        const QString file = dir.filePath(QStringLiteral("data/metadata_cache.json"));
        write_text(file, cache_text(count));
        store = storyboard::JsonCacheStore::open(file, cache_options());
        if (store->size() != count) {
            std::abort();
        }
    }
};

void BM_Save(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    StoreFixture fixture(count);
    const std::vector<std::pair<std::string, core::Json>> entries = [count] {
        std::vector<std::pair<std::string, core::Json>> made;
        for (int i = 0; i < count; ++i) {
            made.emplace_back(core::to_std(key_of(i)), record_of(i));
        }
        return made;
    }();
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("floor", [&entries] {
            nlohmann::json plain = nlohmann::json::object();
            for (const auto& [key, value] : entries) {
                plain[key] = value;
            }
            benchmark::DoNotOptimize(plain.dump(2, ' ', true, nlohmann::json::error_handler_t::replace));
        });
        // A record changes before every save, as a store between two saves does.
        fixture.store->put(key_of(0), record_of(static_cast<int>(samples.count("save"))));
        samples.time("save", [&fixture] {
            if (!fixture.store->save()) {
                std::abort();
            }
        });
    }
    samples.report(state, {"floor"});
}

// The heap as the extraction work between two saves leaves it: many small blocks (records, keys,
// image headers, text) of which the records stay and the rest have just been freed, in no order,
// on the thread that saves next. The blocks that stay are freed when the object goes.
class FreedBlocks final
{
public:
    FreedBlocks()
    {
        constexpr int BLOCKS = 2000000;
        m_freed.reserve(BLOCKS / 2);
        m_kept.reserve(BLOCKS / 2);
        for (int i = 0; i < BLOCKS; ++i) {
            void* block = std::malloc(static_cast<size_t>(16 + (i % 12) * 8));
            (i % 2 ? m_freed : m_kept).push_back(block);
        }
        std::mt19937 random(7);
        std::shuffle(m_freed.begin(), m_freed.end(), random);
        for (void* block : m_freed) {
            std::free(block);
        }
    }
    ~FreedBlocks()
    {
        for (void* block : m_kept) {
            std::free(block);
        }
    }
    FreedBlocks(const FreedBlocks&) = delete;
    FreedBlocks& operator=(const FreedBlocks&) = delete;

private:
    std::vector<void*> m_kept;
    std::vector<void*> m_freed; // the list outlives the blocks, as the work's own lists do
};

// The longest get() of a loop over `keys` on another thread while `step` runs on this one.
double longest_get_while(storyboard::JsonCacheStore& store, const std::vector<QString>& keys,
                         const std::function<void()>& step, long* made)
{
    std::atomic_bool running{true};
    std::atomic_bool started{false};
    double longest = 0;
    std::thread reader([&] {
        size_t next = 0;
        QElapsedTimer timer;
        while (running.load()) {
            timer.start();
            benchmark::DoNotOptimize(store.get(keys[next]));
            longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
            next = (next + 1) % keys.size();
            ++*made;
            started = true;
        }
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    step();
    running = false;
    reader.join();
    return longest;
}

void BM_SaveBlocksGet(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    StoreFixture fixture(count);
    std::vector<QString> keys;
    for (int i = 0; i < count; i += 97) {
        keys.push_back(key_of(i));
    }
    bench_rounds::Samples samples;
    std::vector<double> during_save;
    std::vector<double> idle;
    long made = 0;
    for (auto _ : state) {
        fixture.store->put(key_of(1), record_of(static_cast<int>(made)));
        std::chrono::steady_clock::duration save_took{};
        {
            FreedBlocks blocks;
            during_save.push_back(longest_get_while(
                *fixture.store, keys,
                [&] {
                    const auto start = std::chrono::steady_clock::now();
                    fixture.store->save();
                    save_took = std::chrono::steady_clock::now() - start;
                },
                &made));
        }
        samples.add("save", save_took);
        {
            // The floor: the same heap, then the same loop for as long, with no save.
            FreedBlocks blocks;
            idle.push_back(longest_get_while(
                *fixture.store, keys, [&] { std::this_thread::sleep_for(save_took); }, &made));
        }
        samples.add_ms("get_max", during_save.back());
        samples.add_ms("idle_get_max", idle.back());
    }
    samples.report(state, {});
    state.counters["get_over_idle_ms"] = bench_rounds::median(during_save) - bench_rounds::median(idle);
    state.counters["gets"] = double(made) / double(state.iterations());
}

void BM_Load(benchmark::State& state)
{
    QTemporaryDir project;
    write_text(project.filePath(QStringLiteral("data/metadata_cache.json")), cache_text(BOUND));
    bench_rounds::Samples samples;
    for (auto _ : state) {
        samples.time("load", [&project] {
            storyboard::MetadataCacheManager manager(project.path());
            benchmark::DoNotOptimize(manager.get_cache_stats());
        });
    }
    samples.report(state, {});
}

void BM_PutGet(benchmark::State& state)
{
    StoreFixture fixture(BOUND - 10000);
    bench_rounds::Samples samples;
    int n = BOUND;
    for (auto _ : state) {
        const QString key = key_of(n++);
        samples.time("put_get", [&fixture, &key, n] {
            fixture.store->put(key, record_of(n));
            benchmark::DoNotOptimize(fixture.store->get(key));
        });
    }
    samples.report(state, {});
}

void BM_EvictionBlock(benchmark::State& state)
{
    StoreFixture fixture(BOUND - 1);
    bench_rounds::Samples samples;
    int n = BOUND;
    for (auto _ : state) {
        state.PauseTiming();
        while (fixture.store->size() < BOUND - 1) {
            fixture.store->put(key_of(n), record_of(n));
            ++n;
        }
        state.ResumeTiming();
        int left = 0;
        samples.time("evict", [&] { left = fixture.store->put(key_of(n), record_of(n)); });
        ++n;
        if (left != BOUND - BOUND / 5) {
            std::abort();
        }
    }
    samples.report(state, {});
}

void BM_Fill(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int held = static_cast<int>(state.range(1));
    const std::string text = held > 0 ? cache_text(held) : std::string();
    bench_rounds::Samples samples;
    for (auto _ : state) {
        QTemporaryDir project;
        if (held > 0) {
            write_text(project.filePath(QStringLiteral("data/metadata_cache.json")), text);
        }
        storyboard::MetadataCacheManager manager(project.path());
        // A file that does not exist is keyed by its path alone, so each path is a record.
        const QString missing = project.filePath(QStringLiteral("media/1/base_01.png"));
        samples.time("fill", [&] {
            for (int i = 0; i < count; ++i) {
                manager.set(missing + QString::number(i), storyboard::MediaMetadata(record_of(i)));
                manager.save_cache_after_eviction();
            }
            manager.save_cache_if_changed();
        });
        QTemporaryDir floor_dir;
        const QString floor_file = floor_dir.filePath(QStringLiteral("data/metadata_cache.json"));
        if (held > 0) {
            write_text(floor_file, text);
        }
        const auto store = storyboard::JsonCacheStore::open(floor_file, cache_options());
        store->size(); // read before the clock starts, as the manager's file was
        samples.time("store_save_once", [&] {
            for (int i = 0; i < count; ++i) {
                store->put(manager.generate_cache_key(missing + QString::number(i)), record_of(i));
            }
            if (!store->save()) {
                std::abort();
            }
        });
    }
    samples.report(state, {"store_save_once"});
}

void BM_StopAfterEviction(benchmark::State& state)
{
    const std::string text = cache_text(BOUND);
    bench_rounds::Samples samples;
    std::vector<double> stop;
    std::vector<double> stop_empty;
    const auto stop_pages = [](storyboard::MetadataCacheManager& manager) {
        manager.cleanup_old_failed_entries();
        manager.save_cache_if_changed();
    };
    int round = 0;
    for (auto _ : state) {
        for (const bool written_before : {true, false}) {
            QTemporaryDir project;
            write_text(project.filePath(QStringLiteral("data/metadata_cache.json")), text);
            storyboard::MetadataCacheManager manager(project.path());
            ++round;
            manager.set(project.filePath(QStringLiteral("media/new_%1.png").arg(round)),
                        storyboard::MediaMetadata(record_of(round)));
            if (manager.get_cache_stats().total_entries != BOUND - BOUND / 5 + 1) {
                std::abort();
            }
            if (written_before) {
                samples.time("eviction_write", [&] { manager.save_cache_after_eviction(); });
                const auto start = std::chrono::steady_clock::now();
                stop_pages(manager);
                stop.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                samples.add_ms("stop", stop.back());
            } else {
                samples.time("stop_eviction_unwritten", [&] { stop_pages(manager); });
            }
        }
        QTemporaryDir empty;
        storyboard::MetadataCacheManager manager(empty.path());
        manager.set(empty.filePath(QStringLiteral("media/new.png")), storyboard::MediaMetadata(record_of(0)));
        const auto start = std::chrono::steady_clock::now();
        stop_pages(manager);
        stop_empty.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        samples.add_ms("stop_empty", stop_empty.back());
    }
    samples.report(state, {"stop_empty"});
    state.counters["stop_over_empty_ms"] = bench_rounds::median(stop) - bench_rounds::median(stop_empty);
}

// ---- the whole program ----

constexpr int EXIT_SHOTS = 50;
constexpr int SETTLED_MS = 3000;
constexpr int WARM_UP_MS = 10000;

struct ProgramFixture
{
    QTemporaryDir root;
    QString app;
    QString video;
    QString picture;
    QString workflow;

    ProgramFixture()
    {
        app = bench_program::copy_application_folder(root.filePath(QStringLiteral("app")));
        video = root.filePath(QStringLiteral("video.mp4"));
        testing_support::make_test_video(video, QSize(640, 360));
        picture = root.filePath(QStringLiteral("picture.png"));
        workflow = root.filePath(QStringLiteral("workflow.png"));
        bench_pictures::bench_picture(0).save(picture, "PNG");
        bench_pictures::bench_picture(1, QSize(640, 360)).save(workflow, "PNG");
    }

    QString project(const QString& name) const
    {
        const QString path = root.filePath(name);
        if (!QFileInfo::exists(path)) {
            bench_project::build_real_media_project(path, EXIT_SHOTS, picture, workflow, video);
        }
        return path;
    }

    // Starts the program on `project`, waits until its window has shown and then `after_ms`, and
    // ends it: the milliseconds of the Exit. A run that fails ends the benchmark.
    double exit_after(const QString& project, int after_ms) const
    {
        bench_program::name_project(app, project);
        return bench_program::exit_after_window(app, after_ms, project);
    }
};

ProgramFixture& program_fixture()
{
    static ProgramFixture fixture;
    return fixture;
}

// Sets the modification time of the files.
void set_modified(const QStringList& files, const QDateTime& time)
{
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime)) {
            std::abort();
        }
    }
}

void BM_Exit(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int settled_ms = static_cast<int>(state.range(1));
    ProgramFixture& f = program_fixture();
    const QString floor = f.project(QStringLiteral("floor"));
    const QString empty = f.project(QStringLiteral("empty"));
    const QString project = f.project(QStringLiteral("cache_%1").arg(count));
    // Five pictures of the cards at a time of whole seconds, which their records name once the
    // first run has stored them, and which they get back after each run that changed it, so that
    // the other runs find every record of the project.
    QStringList touched;
    for (int shot = 1; shot <= 5; ++shot) {
        touched << QDir(project).filePath(QStringLiteral("media/%1/base_01.png").arg(shot));
    }
    const QDateTime recorded = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600, Qt::UTC);
    set_modified(touched, recorded);
    for (const QString& p : {floor, empty, project}) {
        bench_project::set_stars(p, 1);
        f.exit_after(p, WARM_UP_MS); // the project's own records reach its cache, pre-warming included
    }
    // The project's own records (first, as the oldest) and N more, as every run finds them.
    const QString cache_file = QDir(project).filePath(QStringLiteral("data/metadata_cache.json"));
    const core::Json first_run = core::read_json_file(cache_file).value;
    core::Json cache = core::Json::object();
    for (const auto& [key, record] : first_run.items()) {
        if (QString::fromStdString(key).startsWith(project)) {
            cache[key] = record;
        }
    }
    if (cache.size() < size_t(EXIT_SHOTS)) {
        std::fprintf(stderr, "The first run stored %zu records of %s\n", cache.size(), qPrintable(project));
        std::abort();
    }
    for (int i = 0; i < count; ++i) {
        cache[core::to_std(key_of(i))] = record_of(i);
    }
    const std::string cache_with_more = core::dump_json(cache, 2);
    const auto run_with_more = [&] {
        write_text(cache_file, cache_with_more);
        return f.exit_after(project, settled_ms);
    };

    bench_rounds::Samples samples;
    std::map<std::string, std::vector<double>> runs;
    const auto add = [&](const std::string& name, double ms) {
        runs[name].push_back(ms);
        samples.add_ms(name, ms);
    };
    int round = 0;
    for (auto _ : state) {
        ++round;
        add("floor", f.exit_after(floor, settled_ms));
        for (const char* name : {"data/metadata_cache.json", "data/failed_metadata_cache.json"}) {
            QFile::remove(QDir(empty).filePath(QLatin1String(name)));
        }
        add("empty", f.exit_after(empty, settled_ms));
        add("unchanged", run_with_more());
        // A new version of a card's picture: its record is new.
        set_modified(touched.mid(0, 1), recorded.addSecs(round));
        add("one_new", run_with_more());
        set_modified(touched, recorded.addSecs(round));
        add("five_new", run_with_more());
        set_modified(touched, recorded);
    }
    samples.report(state, {"floor", "empty"});
    for (const char* name : {"unchanged", "one_new", "five_new"}) {
        state.counters[std::string(name) + "_over_empty_ms"] =
            bench_rounds::median(runs[name]) - bench_rounds::median(runs["empty"]);
    }
}

void BM_ExitAfterStart(benchmark::State& state)
{
    ProgramFixture& f = program_fixture();
    const QString project = f.project(QStringLiteral("unstarred"));
    bench_project::set_stars(project, 0);
    f.exit_after(project, WARM_UP_MS); // its caches are filled, as at any start but the first
    bench_rounds::Samples samples;
    std::vector<double> after_1s;
    std::vector<double> after_10s;
    for (auto _ : state) {
        bench_project::set_stars(project, 0);
        samples.add_ms("at_window", f.exit_after(project, 0));
        bench_project::set_stars(project, 0);
        after_1s.push_back(f.exit_after(project, 1000));
        samples.add_ms("after_1s", after_1s.back());
        bench_project::set_stars(project, 0);
        after_10s.push_back(f.exit_after(project, 10000));
        samples.add_ms("after_10s", after_10s.back());
    }
    samples.report(state, {"after_10s"});
    state.counters["after_1s_over_floor_ms"] = bench_rounds::median(after_1s) - bench_rounds::median(after_10s);
}

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(7);
BENCHMARK(BM_SaveBlocksGet)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(7);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PutGet)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_EvictionBlock)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Fill)
    ->Unit(benchmark::kMillisecond)
    ->Args({20000, 0})
    ->Args({100000, 0})
    ->Args({20000, BOUND})
    ->Iterations(3);
BENCHMARK(BM_StopAfterEviction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Exit)
    ->Unit(benchmark::kMillisecond)
    ->Args({40000, SETTLED_MS})
    ->Args({100000, SETTLED_MS})
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Exit)->Unit(benchmark::kMillisecond)->Args({100000, 10000})->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExitAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
