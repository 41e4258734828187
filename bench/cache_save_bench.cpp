// The media metadata cache at the program's bound (MetadataCacheManager::DEFAULT_MAX_ENTRIES) and
// below it, with records shaped like the loader's (an image record under a key of path, class,
// stem and time):
//   Save/N          one save of a store of N records (the file written), interleaved with the
//                   floor: the same entries put into a plain, unordered nlohmann::json and dumped
//                   in the same form ("floor", no file write); "save_x_floor" is save over floor
//   SaveBlocksGet/N the longest get() on another thread, looping over the store's keys, while
//                   one save of N records runs ("get_max_ms"; "gets" counts the lookups made)
//   Load            a metadata cache manager built over a project whose metadata_cache.json
//                   holds the bound's records, as a page builds its loader at start
//   PutGet          one put of a new record and one get of it, 10,000 below the bound
//   EvictionBlock   the put that reaches the bound and drops the least recently used fifth
//   Fill/N          N records stored one by one through the metadata cache manager into an empty
//                   cache, with its save at every 50th (on the calling thread, as a worker does)
//   Close/N         the stop of the Images and the Videos pages of a project whose
//                   metadata_cache.json holds N records ("unchanged"), and the same after one
//                   new record reached the cache ("one_new"), as the main window stops them
//                   before the project's lock goes
// Every figure is the median ("_med_ms") and the minimum ("_min_ms") over the rounds.

#include "bench/interleaved.h"
#include "bench/widget_bench_main.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/support/project_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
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

void BM_SaveBlocksGet(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    StoreFixture fixture(count);
    std::vector<QString> keys;
    for (int i = 0; i < count; i += 97) {
        keys.push_back(key_of(i));
    }
    bench_rounds::Samples samples;
    double gets = 0;
    for (auto _ : state) {
        fixture.store->put(key_of(1), record_of(static_cast<int>(gets)));
        std::atomic_bool saving{true};
        std::atomic_bool started{false};
        double longest = 0;
        long made = 0;
        std::thread reader([&] {
            size_t next = 0;
            QElapsedTimer timer;
            while (saving.load()) {
                timer.start();
                benchmark::DoNotOptimize(fixture.store->get(keys[next]));
                longest = std::max(longest, timer.nsecsElapsed() / 1e6);
                next = (next + 1) % keys.size();
                ++made;
                started = true;
            }
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        samples.time("save", [&fixture] { fixture.store->save(); });
        saving = false;
        reader.join();
        samples.add_ms("get_max", longest);
        gets += static_cast<double>(made);
    }
    samples.report(state, {});
    state.counters["gets"] = gets / static_cast<double>(state.iterations());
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
    bench_rounds::Samples samples;
    for (auto _ : state) {
        QTemporaryDir project;
        storyboard::MetadataCacheManager manager(project.path());
        const QString missing = project.filePath(QStringLiteral("media/1/base_01.png"));
        samples.time("fill", [&] {
            for (int i = 0; i < count; ++i) {
                // A file that does not exist is keyed by its path alone, so each path is a record.
                manager.set(missing + QString::number(i), storyboard::MediaMetadata(record_of(i)));
            }
        });
    }
    samples.report(state, {});
}

void BM_Close(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string text = cache_text(count);
    bench_rounds::Samples samples;
    for (auto _ : state) {
        for (const bool one_new : {false, true}) {
            testing_support::TestProject project(50);
            write_text(project.file(QStringLiteral("data/metadata_cache.json")), text);
            auto images = std::make_unique<storyboard::ImageStoryboardWidget>(project.path());
            auto videos = std::make_unique<storyboard::VideoStoryboard>(project.path());
            QApplication::processEvents();
            if (one_new) {
                storyboard::MetadataCacheManager::for_project(project.path())
                    ->set(project.file(QStringLiteral("media/new.png")), storyboard::MediaMetadata(record_of(count)));
            }
            samples.time(one_new ? "one_new" : "unchanged", [&] {
                images->stop_before_unlock();
                videos->stop_before_unlock();
            });
            images.reset();
            videos.reset();
        }
    }
    samples.report(state, {});
}

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(7);
BENCHMARK(BM_SaveBlocksGet)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(7);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PutGet)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_EvictionBlock)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Arg(20000)->Iterations(3);
BENCHMARK(BM_Close)->Unit(benchmark::kMillisecond)->Arg(40000)->Arg(100000)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return run_widget_benchmarks(argc, argv);
}
