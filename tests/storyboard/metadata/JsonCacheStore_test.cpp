#include "storyboard/metadata/JsonCacheStore.h"
#include "tests/support/TempProject.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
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
