#include "storyboard/metadata/JsonCacheStore.h"
#include "tests/storyboard/metadata/allocation_probe.h"
#include "tests/storyboard/metadata/file_writes.h"
#include "tests/support/TempProject.h"
#include "tests/support/thread_time.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using storyboard::JsonCacheOptions;
using storyboard::JsonCacheStore;

namespace
{

struct Reports
{
    QStringList lines;
    JsonCacheOptions options(JsonCacheOptions::Eviction eviction = JsonCacheOptions::Eviction::None, int max = 0)
    {
        JsonCacheOptions o;
        o.eviction = eviction;
        o.max_entries = max;
        o.load_warning = QStringLiteral("Warning: Could not load test cache: ");
        o.report = [this](const QString& line) { lines << line; };
        return o;
    }
};

core::Json record(int n)
{
    return core::Json{{"width", n}, {"height", 2 * n}};
}

QStringList keys_of(JsonCacheStore& store)
{
    QStringList keys;
    for (const auto& [key, value] : store.entries()) {
        keys << key;
    }
    return keys;
}

} // namespace

TEST(JsonCacheStore, OneStorePerFileWhateverThePathSpelling)
{
    testing_support::TempProject dir;
    dir.mkdir("project/data");
    ASSERT_TRUE(QFile::link(dir.file("project"), dir.file("alias")));
    Reports reports;
    const auto first = JsonCacheStore::open(dir.file("project/data/cache.json"), reports.options());
    const auto second = JsonCacheStore::open(dir.file("alias/data/./cache.json"), reports.options());
    EXPECT_EQ(first.get(), second.get());

    first->put(QStringLiteral("a"), record(1));
    EXPECT_EQ(second->get(QStringLiteral("a")), record(1));
}

TEST(JsonCacheStore, WritesTheCommonFormInInsertionOrder)
{
    testing_support::TempProject dir;
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"), reports.options());
    store->put(QStringLiteral("z"), record(1));
    store->put(QStringLiteral("caf\u00e9"), core::Json{{"codec", "h264"}, {"fps", 25.0}});
    store->put(QStringLiteral("a"), core::Json::object());
    store->put(QStringLiteral("z"), record(3)); // replaced in place
    ASSERT_TRUE(store->save());
    EXPECT_EQ(dir.read("data/cache.json"), QByteArray("{\n"
                                                      "  \"z\": {\n"
                                                      "    \"width\": 3,\n"
                                                      "    \"height\": 6\n"
                                                      "  },\n"
                                                      "  \"caf\\u00e9\": {\n"
                                                      "    \"codec\": \"h264\",\n"
                                                      "    \"fps\": 25.0\n"
                                                      "  },\n"
                                                      "  \"a\": {}\n"
                                                      "}"));

    // A removed key that comes back goes to the end.
    EXPECT_EQ(store->remove_if([](const QString& key, const core::Json&) { return key == QLatin1String("z"); }), 1);
    store->put(QStringLiteral("z"), record(4));
    EXPECT_EQ(keys_of(*store), (QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("a"), QStringLiteral("z")}));
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST(JsonCacheStore, ReadsTheFileAgainWhenItChangedOrWent)
{
    testing_support::TempProject dir;
    dir.write("data/cache.json", R"({"old": {"width": 1}})");
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"), reports.options());
    EXPECT_TRUE(store->contains(QStringLiteral("old")));
    store->put(QStringLiteral("new"), record(2));
    ASSERT_TRUE(store->save());
    // Our own save is no change.
    EXPECT_EQ(store->size(), 2);

    // A Clear Cache deletes the file: the store empties.
    ASSERT_TRUE(QFile::remove(dir.file("data/cache.json")));
    EXPECT_EQ(store->size(), 0);
    EXPECT_FALSE(store->get(QStringLiteral("new")));

    // Written by someone else: the store holds what the file holds.
    dir.write("data/cache.json", R"({"other": {"width": 9}})");
    EXPECT_EQ(keys_of(*store), QStringList{QStringLiteral("other")});
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST(JsonCacheStore, AnUnreadableFileIsReportedStartsEmptyAndIsReplacedByTheNextSave)
{
    const QByteArray cases[] = {"", "\xEF\xBB\xBF{}", "{\"a\": ", "[1, 2]", "{\"a\": \xff}"};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        testing_support::TempProject dir;
        dir.write("data/cache.json", bytes);
        Reports reports;
        const auto store = JsonCacheStore::open(dir.file("data/cache.json"), reports.options());
        EXPECT_EQ(store->size(), 0);
        ASSERT_EQ(reports.lines.size(), 1);
        EXPECT_TRUE(reports.lines[0].startsWith(QStringLiteral("Warning: Could not load test cache: ")));
        // An unchanged bad file is not read (nor reported) again.
        EXPECT_EQ(store->size(), 0);
        EXPECT_EQ(reports.lines.size(), 1);

        store->put(QStringLiteral("k"), record(1));
        ASSERT_TRUE(store->save());
        EXPECT_EQ(core::read_json_file(dir.file("data/cache.json")).value, core::Json({{"k", record(1)}}));
        EXPECT_FALSE(dir.exists("data/cache.json.bak"));
    }
}

TEST(JsonCacheStore, KeepsAnUnreadableFileAsBakBeforeReplacingItWhenAsked)
{
    testing_support::TempProject dir;
    dir.write("data/cache.json", "not json");
    Reports reports;
    JsonCacheOptions options = reports.options();
    options.backup_unreadable = true;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"), options);
    store->put(QStringLiteral("k"), record(1));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(dir.read("data/cache.json.bak"), QByteArray("not json"));
    store->put(QStringLiteral("j"), record(2));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(dir.read("data/cache.json.bak"), QByteArray("not json"));
}

TEST(JsonCacheStore, LeastRecentlyUsedBlockEvictionDropsTheOldestUsesFileEntriesFirst)
{
    testing_support::TempProject dir;
    core::Json file = core::Json::object();
    for (int i = 0; i < 10; ++i) {
        file["loaded_" + std::to_string(i)] = record(i);
    }
    dir.write("data/cache.json", QByteArray::fromStdString(core::dump_json(file, 2)));
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"),
                                            reports.options(JsonCacheOptions::Eviction::LeastRecentlyUsedBlock, 100));
    for (int i = 0; i < 89; ++i) {
        EXPECT_EQ(store->put(QStringLiteral("new_%1").arg(i), record(i)), 11 + i);
    }
    // Used since: survives the block although it came from the file.
    EXPECT_TRUE(store->get(QStringLiteral("loaded_3")));
    // The entry that reaches 100 drops max(50, 100 / 5) = 50 in one block: the nine other loaded
    // entries, then new_0 to new_40.
    EXPECT_EQ(store->put(QStringLiteral("new_89"), record(89)), 50);
    EXPECT_TRUE(store->contains(QStringLiteral("loaded_3")));
    EXPECT_FALSE(store->contains(QStringLiteral("loaded_9")));
    EXPECT_FALSE(store->contains(QStringLiteral("new_40")));
    EXPECT_TRUE(store->contains(QStringLiteral("new_41")));
    EXPECT_TRUE(store->contains(QStringLiteral("new_89")));
}

TEST(JsonCacheStore, FirstInsertedEvictionKeepsTheNewestEntries)
{
    testing_support::TempProject dir;
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"),
                                            reports.options(JsonCacheOptions::Eviction::FirstInserted, 3));
    for (const char* key : {"a", "b", "c"}) {
        store->put(QString::fromLatin1(key), record(1));
    }
    store->get(QStringLiteral("a"));            // use does not count
    store->put(QStringLiteral("b"), record(2)); // a present key keeps its place
    EXPECT_EQ(store->put(QStringLiteral("d"), record(3)), 3);
    EXPECT_EQ(keys_of(*store), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST(JsonCacheStore, ConcurrentStoresAndSavesLeaveTheWholeOfOneSave)
{
    testing_support::TempProject dir;
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"), reports.options());
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                store->put(QStringLiteral("w%1_%2").arg(t).arg(i), record(i));
                if (i % 10 == 0) {
                    store->save();
                }
            }
        });
    }
    for (int i = 0; i < 400; ++i) {
        store->get(QStringLiteral("w0_%1").arg(i % 200));
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    ASSERT_TRUE(store->save());
    const core::JsonReadResult read = core::read_json_file(dir.file("data/cache.json"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.size(), 800u);
    EXPECT_EQ(store->size(), 800);
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST(JsonCacheStore, RepeatedEvictionsKeepTheOrderOfTheEntriesLeft)
{
    testing_support::TempProject dir;
    Reports reports;
    const auto first = JsonCacheStore::open(dir.file("data/first.json"),
                                            reports.options(JsonCacheOptions::Eviction::FirstInserted, 10));
    const auto recent = JsonCacheStore::open(dir.file("data/recent.json"),
                                             reports.options(JsonCacheOptions::Eviction::LeastRecentlyUsedBlock, 100));
    QStringList expected_first;
    for (int i = 0; i < 95; ++i) {
        first->put(QStringLiteral("f%1").arg(i), record(i));
        recent->put(QStringLiteral("r%1").arg(i), record(i));
        recent->get(QStringLiteral("r0")); // kept through every block
    }
    for (int i = 85; i < 95; ++i) {
        expected_first << QStringLiteral("f%1").arg(i);
    }
    first->put(QStringLiteral("f90"), record(0)); // a present key keeps its place
    EXPECT_EQ(keys_of(*first), expected_first);
    // Each block of 50 at 100 entries drops the least recently used, never r0.
    for (int i = 95; i < 250; ++i) {
        recent->put(QStringLiteral("r%1").arg(i), record(i));
        recent->get(QStringLiteral("r0"));
    }
    QStringList expected_recent{QStringLiteral("r0")};
    for (int i = 201; i < 250; ++i) {
        expected_recent << QStringLiteral("r%1").arg(i);
    }
    EXPECT_EQ(keys_of(*recent), expected_recent);
    // The file lists them in the same order.
    ASSERT_TRUE(recent->save());
    QStringList in_file;
    const core::JsonReadResult read = core::read_json_file(dir.file("data/recent.json"));
    for (auto it = read.value.begin(); it != read.value.end(); ++it) {
        in_file << core::to_q(it.key());
    }
    EXPECT_EQ(in_file, expected_recent);
}

TEST(JsonCacheStore, ASaveWritesTheTextOfTheWholeObjectForAwkwardNamesAndValues)
{
    // What a save wrote when it built the object member by member: the same bytes.
    const std::pair<std::string, core::Json> members[] = {
        {"caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97", record(1)},
        {"\xf0\x9f\x8e\xac clapper", core::Json{{"codec", "h264"}, {"fps", 29.97002997002997}, {"duration", 0.0}}},
        {"say \"cut\"", core::Json::array()},
        {"C:\\Films\\Night\\media\\12\\video_01.mp4_2024-03-05T14:07:09.123456Z",
         core::Json{{"nested", {{"deeper", {1, 2, core::Json::object(), core::Json::array()}}}}, {"empty", {}}}},
        {"tab\tline\nbell\x07 del\x7f /slash/", core::Json{{"text", "q\"b\\n\n\xc3\xa9"}, {"null", nullptr}}},
        {"", core::Json{{"big", 18446744073709551615ULL}, {"negative", -5}, {"tiny", 1e-300}, {"flag", true}}},
        {"plain", "a string value"},
    };
    core::Json whole = core::Json::object();
    for (const auto& [name, value] : members) {
        whole[name] = value;
    }
    const std::string expected = core::dump_json(whole, 2);

    testing_support::TempProject dir;
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"), reports.options());
    ASSERT_TRUE(store->save());
    EXPECT_EQ(dir.read("data/cache.json"), QByteArray("{}"));
    for (const auto& [name, value] : members) {
        store->put(core::to_q(name), value);
    }
    ASSERT_TRUE(store->save());
    const QByteArray written = dir.read("data/cache.json");
    EXPECT_EQ(written.toStdString(), expected);
    EXPECT_FALSE(written.endsWith('\n'));
    EXPECT_TRUE(
        std::all_of(written.begin(), written.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

namespace
{

// A store of `count` records, as the metadata cache holds them at the program's bound.
std::shared_ptr<JsonCacheStore> large_store(const testing_support::TempProject& dir, Reports& reports, int count)
{
    const auto store = JsonCacheStore::open(
        dir.file("data/cache.json"), reports.options(JsonCacheOptions::Eviction::LeastRecentlyUsedBlock, count + 1));
    for (int i = 0; i < count; ++i) {
        store->put(QStringLiteral("/projects/film/media/%1/base_01.png_base_image_base_01_2024-05-01T12:34:56.%2Z")
                       .arg(i)
                       .arg(i, 6, 10, QLatin1Char('0')),
                   core::Json{{"type", "image"}, {"width", i}, {"height", 1080}, {"format", "PNG"}, {"mode", "RGB"}});
    }
    return store;
}

} // namespace

TEST(JsonCacheStore, ASaveOfAHundredThousandRecordsTakesLinearTime)
{
    // Each member used to be placed by comparing its name with every one before it: 20 seconds and
    // more for 100,000 records. Ten times the records now cost about ten times a save of 10,000
    // (the saving thread's own CPU time, which a busy machine does not stretch); the old placing
    // cost a hundred times as much.
    const auto save_cpu_ms = [](JsonCacheStore& store) {
        const double before = testing_support::thread_cpu_ms();
        EXPECT_TRUE(store.save());
        return testing_support::thread_cpu_ms() - before;
    };
    testing_support::TempProject small_dir;
    Reports small_reports;
    const double small_ms = save_cpu_ms(*large_store(small_dir, small_reports, 10000));
    testing_support::TempProject dir;
    Reports reports;
    const auto store = large_store(dir, reports, 100000);
    const double large_ms = save_cpu_ms(*store);
    EXPECT_LT(large_ms, 30 * std::max(small_ms, 1.0)) << "10,000 records: " << small_ms << " ms";
    const core::JsonReadResult read = core::read_json_file(dir.file("data/cache.json"));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.value.size(), 100000u);
    EXPECT_EQ(read.value.begin().key(),
              "/projects/film/media/0/base_01.png_base_image_base_01_2024-05-01T12:34:56.000000Z");
    EXPECT_EQ(read.value.back()["width"], 99999);
}

TEST(JsonCacheStore, LookupsOnAnotherThreadGoOnWhileASaveRuns)
{
    testing_support::TempProject dir;
    Reports reports;
    const auto store = large_store(dir, reports, 100000);
    const QString key =
        QStringLiteral("/projects/film/media/7/base_01.png_base_image_base_01_2024-05-01T12:34:56.000007Z");
    std::atomic_bool saving{true};
    std::atomic_bool looking{false};
    std::atomic<double> longest_ms{0};
    std::atomic<int> found{0};
    // How long one lookup was held up, leaving out the time its thread waited for a free CPU
    // (which a busy machine adds to any step): the wait for the store's lock, and its own work.
    std::thread reader([&] {
        QElapsedTimer timer;
        while (saving.load()) {
            const std::optional<double> queued = testing_support::thread_run_queue_wait_ms();
            timer.start();
            found += store->get(key) ? 1 : 0;
            double held_ms = double(timer.nsecsElapsed()) / 1e6;
            if (const std::optional<double> after = testing_support::thread_run_queue_wait_ms(); queued && after) {
                held_ms -= *after - *queued;
            }
            longest_ms = std::max(longest_ms.load(), held_ms);
            looking = true;
        }
    });
    while (!looking.load()) {
        std::this_thread::yield();
    }
    const double save_start = testing_support::thread_cpu_ms();
    ASSERT_TRUE(store->save());
    const double save_ms = testing_support::thread_cpu_ms() - save_start;
    saving = false;
    reader.join();
    EXPECT_GT(found.load(), 0);
    // A save holds the lookups' lock only to take its list of entries (about a millisecond of its
    // work); it used to hold it for the whole text, and a lookup then waited about as long as the
    // save's own work.
    EXPECT_LT(longest_ms.load(), save_ms / 3) << "the save's own work: " << save_ms << " ms";
}

TEST(JsonCacheStore, ASaveMakesNoLargeAllocationWhileLookupsWaitForIt)
{
    // A large block can keep the allocator busy for tens of milliseconds when many small blocks
    // were freed just before, and a lookup on the GUI thread must not wait that long: a save sizes
    // its list of entries before it takes the lock that lookups take. At each large allocation the
    // save makes, another thread asks the store for its size (which takes that lock) and must be
    // answered at once, as it is while the text is built.
    testing_support::TempProject dir;
    Reports reports;
    const auto store = large_store(dir, reports, 20000);
    std::mutex mutex;
    std::condition_variable changed;
    int asked = 0;
    int answered = 0;
    bool done = false;
    std::thread helper([&] {
        std::unique_lock lock(mutex);
        while (!done) {
            if (answered < asked) {
                lock.unlock();
                store->size();
                lock.lock();
                ++answered;
                changed.notify_all();
            } else {
                changed.wait(lock);
            }
        }
    });
    int probed = 0;
    int blocked = 0;
    {
        storyboard_testing::AllocationProbe probe(64 * 1024, [&](std::size_t) {
            std::unique_lock lock(mutex);
            const int question = ++asked;
            ++probed;
            changed.notify_all();
            if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return answered >= question; })) {
                ++blocked;
            }
        });
        ASSERT_TRUE(store->save());
    }
    {
        std::unique_lock lock(mutex);
        done = true;
        changed.notify_all();
    }
    helper.join();
    EXPECT_GT(probed, 0); // the text of 20,000 records is built in large blocks
    EXPECT_EQ(blocked, 0);
}

TEST(JsonCacheStore, SaveChangesWritesOnlyWhatTheFileLacks)
{
    testing_support::TempProject dir;
    dir.write("data/cache.json", R"({"old": {"width": 1}})");
    storyboard_testing::FileWrites writes(dir.file("data"));
    Reports reports;
    const auto store = JsonCacheStore::open(dir.file("data/cache.json"), reports.options());
    // Not read yet: nothing can have changed, and the file is not read for the question.
    EXPECT_EQ(store->unsaved_changes(), 0);
    EXPECT_EQ(store->save_changes(), core::JsonUpdate::Unchanged);
    EXPECT_EQ(store->size(), 1);
    EXPECT_EQ(store->unsaved_changes(), 0);
    EXPECT_EQ(store->save_changes(), core::JsonUpdate::Unchanged);

    store->put(QStringLiteral("a"), record(1));
    store->put(QStringLiteral("b"), record(2));
    EXPECT_EQ(store->unsaved_changes(), 2);
    EXPECT_EQ(store->save_changes(3), core::JsonUpdate::Unchanged);
    EXPECT_EQ(store->save_changes(2), core::JsonUpdate::Written);
    EXPECT_EQ(store->save_changes(), core::JsonUpdate::Unchanged);
    EXPECT_EQ(writes.of("cache.json"), 1);
    EXPECT_EQ(keys_of(*store), (QStringList{QStringLiteral("old"), QStringLiteral("a"), QStringLiteral("b")}));

    // A removal is a change; a lookup is none.
    store->get(QStringLiteral("a"));
    EXPECT_EQ(store->unsaved_changes(), 0);
    store->remove_if([](const QString& key, const core::Json&) { return key == QLatin1String("old"); });
    EXPECT_EQ(store->save_changes(), core::JsonUpdate::Written);
    EXPECT_EQ(writes.of("cache.json"), 2);

    // A file that went lacks even an empty store; one written by someone else holds what the store
    // then holds.
    ASSERT_TRUE(QFile::remove(dir.file("data/cache.json")));
    EXPECT_EQ(store->unsaved_changes(), 1);
    EXPECT_EQ(store->save_changes(), core::JsonUpdate::Written);
    EXPECT_EQ(dir.read("data/cache.json"), QByteArray("{}"));
    store->put(QStringLiteral("c"), record(3));
    dir.write("data/cache.json", R"({"other": {"width": 9}})");
    EXPECT_EQ(store->unsaved_changes(), 0);
    EXPECT_EQ(keys_of(*store), QStringList{QStringLiteral("other")});
    EXPECT_TRUE(reports.lines.isEmpty());
}
