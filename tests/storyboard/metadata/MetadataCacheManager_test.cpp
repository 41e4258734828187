/*
 * Checks how the metadata cache names, stores, hides, evicts and saves the records of media files.
 * The tests build a manager over a temporary project, feed it records or failures, and compare
 * what it answers with what the JSON files in the data folder hold. Records sit in memory under a
 * key made from the path and the file's version, so a new modification time makes an old record
 * unreachable. Files meant to be loaded are written before the manager is constructed, because it
 * reads them at that point. Tests about ages hold the clock still through FixedClock.
 */
#include "storyboard/metadata/MetadataCacheManager.h"
#include "tests/storyboard/metadata/file_writes.h"
#include "tests/storyboard/metadata/metadata_log.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using storyboard::MediaMetadata;
using storyboard::MetadataCacheManager;

namespace
{

const core::clock::TimePoint T0 = core::clock::from_utc(2025, 3, 1, 10, 0, 0);

// Fixes the clock for its lifetime.
class FixedClock final
{
public:
    // The fixed time belongs to the whole process, not to this object, so the destructor has to
    // release it or later tests would run at a frozen time.
    explicit FixedClock(core::clock::TimePoint at) { set(at); }
    ~FixedClock() { core::clock::set_fixed_now(std::nullopt); }
    // A copy that went out of scope first would release the clock while the other object still
    // counts on it.
    Q_DISABLE_COPY_MOVE(FixedClock)
    void set(core::clock::TimePoint at) { core::clock::set_fixed_now(at); }
};

// The width is the part that differs between records, so comparing a record with image_record(n)
// also tells which of the stored records came back.
MediaMetadata image_record(int width)
{
    MediaMetadata record;
    record.set("type", "image");
    record.set("width", width);
    record.set("height", 10);
    record.set("format", "PNG");
    record.set("mode", "RGB");
    return record;
}

// Gives the time in the form the failure entries store it: seconds since the epoch as a double.
// Plain arithmetic then works on it, so seconds(T0) - 86400 is exactly one day before T0.
double seconds(core::clock::TimePoint t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

} // namespace

TEST(MetadataCacheManager, ClassesFilesByExtensionAndStem)
{
    struct Case
    {
        const char* name;
        const char* type;
    };
    // The comparison ignores case, as Base_01.PNG and clip.MOV show. A stem that holds both words,
    // base_video_01, counts as a base image, so the test for base has to win over the one for
    // video. The same video stem gives video_workflow on an image extension and video_file on a
    // video extension. An extension outside the known ones, such as .tif, gives unknown.
    const Case cases[] = {{"Base_01.PNG", "base_image"},
                          {"shot_video_01.jpg", "video_workflow"},
                          {"base_video_01.png", "base_image"},
                          {"video_01.mp4", "video_file"},
                          {"clip.MOV", "video"},
                          {"photo.webp", "image"},
                          {"scan.tif", "unknown"},
                          {"notes.txt", "unknown"},
                          {"noextension", "unknown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MetadataCacheManager::determine_file_type(QStringLiteral("/p/media/12/") + QLatin1String(c.name)),
                  QLatin1String(c.type));
    }
}

TEST(MetadataCacheManager, KeysNameThePathTheClassTheStemAndTheVersion)
{
    testing_support::TempProject project;
    // The file has to exist before its time can be set, and an existing file is what gives the key
    // its class, stem and time parts.
    project.write("media/12/base_01.png", QByteArray(2000, 'x'));
    const QString file = project.file("media/12/base_01.png");
    MetadataCacheManager cache(project.path());

    // The fraction appears in the key when there is one: 123456 microseconds give .123456Z, while
    // the whole second below ends in 56Z with no fraction.
    ASSERT_TRUE(testing_support::set_modification_time(file, core::clock::from_utc(2024, 5, 1, 12, 34, 56, 123456)));
    EXPECT_EQ(cache.generate_cache_key(file), file + "_base_image_base_01_2024-05-01T12:34:56.123456Z");
    ASSERT_TRUE(testing_support::set_modification_time(file, core::clock::from_utc(2024, 5, 1, 12, 34, 56)));
    EXPECT_EQ(cache.generate_cache_key(file), file + "_base_image_base_01_2024-05-01T12:34:56Z");
    // A missing file gets the class unknown although its name ends in .png, and the fixed ending
    // no_mtime. Such a key depends on the path alone, which lets the other tests use paths that
    // were not created.
    EXPECT_EQ(cache.generate_cache_key(project.file("media/12/gone.png")),
              project.file("media/12/gone.png") + "_unknown_no_mtime");

    // A record belongs to the version it was stored for.
    cache.set(file, image_record(40));
    EXPECT_EQ(cache.get(file), image_record(40));
    // The new time yields a new key, so the lookup misses. Nothing had to remove the old record
    // for this.
    ASSERT_TRUE(testing_support::set_modification_time(file, core::clock::from_utc(2024, 6, 1, 0, 0, 0)));
    EXPECT_FALSE(cache.get(file));
}

TEST(MetadataCacheManager, AFailureHidesTheRecordForAnHour)
{
    testing_support::TempProject project;
    FixedClock clock(T0);
    MetadataCacheManager cache(project.path());
    const QString file = project.file("media/1/base_01.png");
    // The order matters to the test: the failure comes after a good record under the same key, so
    // what is checked is that the record is hidden and not lost.
    cache.set(file, image_record(5));
    cache.set_failed(file, QStringLiteral("Could not extract metadata"));

    // The block holds while the failure is younger than 3600 seconds. At 3599 the record is still
    // hidden, at exactly 3600 it is back unchanged.
    clock.set(T0 + std::chrono::seconds(3599));
    EXPECT_FALSE(cache.get(file));
    clock.set(T0 + std::chrono::seconds(3600));
    EXPECT_EQ(cache.get(file), image_record(5));

    // The entry is still in the file after its hour has passed, stamped with T0, the time of the
    // failure, and not with the time of the later lookups.
    const core::Json failed = core::read_json_file(cache.failed_cache_file()).value;
    const core::Json& entry = failed.at(core::to_std(cache.generate_cache_key(file)));
    EXPECT_EQ(entry, core::Json({{"error", "Could not extract metadata"},
                                 {"timestamp", seconds(T0)},
                                 {"file_path", core::to_std(file)}}));
}

TEST(MetadataCacheManager, PurgesFailuresOlderThanADayAndWritesOnlyWhenOneWent)
{
    testing_support::TempProject project;
    FixedClock clock(T0);
    const QString key_kept = project.file("kept.png") + "_unknown_no_mtime";
    // The three entries sit around the limit of one day. An age of exactly 86400 seconds is kept,
    // 86401 is purged, and an entry without a timestamp is purged too. The last one uses the key
    // that the missing path "untimed" produces, so the lookup below really meets it.
    core::Json failed = {
        {core::to_std(key_kept), {{"error", "e"}, {"timestamp", seconds(T0) - 86400}, {"file_path", "k"}}},
        {"old_unknown_no_mtime", {{"error", "e"}, {"timestamp", seconds(T0) - 86401}, {"file_path", "o"}}},
        {"untimed_unknown_no_mtime", {{"error", "e"}, {"file_path", "u"}}},
    };
    project.write("data/failed_metadata_cache.json", QByteArray::fromStdString(core::dump_json(failed, 2)));
    MetadataCacheManager cache(project.path());
    // An entry without a time never blocks.
    cache.set(QStringLiteral("untimed"), image_record(1));
    EXPECT_TRUE(cache.get(QStringLiteral("untimed")));

    cache.cleanup_old_failed_entries();
    const core::Json after = core::read_json_file(cache.failed_cache_file()).value;
    EXPECT_EQ(after.size(), 1u);
    EXPECT_TRUE(after.contains(core::to_std(key_kept)));

    // The surviving entry is still exactly a day old because the clock stands still, so the second
    // cleanup finds nothing to remove and the file's stamp must stay as it was.
    const core::FileStamp written = core::stat_file(cache.failed_cache_file());
    cache.cleanup_old_failed_entries(); // removes nothing: writes nothing
    EXPECT_EQ(core::stat_file(cache.failed_cache_file()), written);
}

TEST(MetadataCacheManager, SavesTheCacheInBatchesOfFiftyChangesAndTheFailureFileAfterEveryFailure)
{
    testing_support::TempProject project; // no data folder yet
    MetadataCacheManager cache(project.path());
    // With 49 changes the batch is one short of a save, so not even the data folder exists. The
    // 50th creates it and writes both files, the failure file as an empty object.
    for (int i = 0; i < 49; ++i) {
        cache.set(QStringLiteral("/p/%1.png").arg(i), image_record(i));
    }
    EXPECT_FALSE(project.exists("data"));
    cache.set(QStringLiteral("/p/49.png"), image_record(49));
    EXPECT_EQ(core::read_json_file(cache.cache_file()).value.size(), 50u);
    EXPECT_EQ(core::read_json_file(cache.failed_cache_file()).value, core::Json::object());

    // Storing again under a present key is a change of the next batch, not a save of its own.
    const core::FileStamp first = core::stat_file(cache.cache_file());
    cache.set(QStringLiteral("/p/3.png"), image_record(300));
    EXPECT_EQ(core::stat_file(cache.cache_file()), first);
    // The replaced record counted as change 1 of the new batch and these 48 bring it to 49, so the
    // file is still untouched. Number 98 is the 50th change and triggers the save. The file then
    // holds 99 records, 0 to 98, because the replacement added no key.
    for (int i = 50; i < 98; ++i) {
        cache.set(QStringLiteral("/p/%1.png").arg(i), image_record(i));
    }
    EXPECT_EQ(core::stat_file(cache.cache_file()), first);
    cache.set(QStringLiteral("/p/98.png"), image_record(98));
    const core::Json saved = core::read_json_file(cache.cache_file()).value;
    EXPECT_EQ(saved.size(), 99u);
    EXPECT_EQ(saved.at(core::to_std(cache.generate_cache_key("/p/3.png"))), image_record(300).json());

    // A failure writes the failure file while it holds one or two, also the same failure again;
    // the cache file is left to its batches.
    const core::FileStamp cache_before = core::stat_file(cache.cache_file());
    // The second round stores the same failure under the same key: the file is written again, yet
    // still has one entry.
    for (int round = 0; round < 2; ++round) {
        const core::FileStamp failed_before = core::stat_file(cache.failed_cache_file());
        cache.set_failed(QStringLiteral("/p/bad.png"), QStringLiteral("Unsupported file type: .xyz"));
        EXPECT_FALSE(core::stat_file(cache.failed_cache_file()) == failed_before);
        EXPECT_EQ(core::read_json_file(cache.failed_cache_file()).value.size(), 1u);
    }
    EXPECT_EQ(core::stat_file(cache.cache_file()), cache_before);
    EXPECT_EQ(cache.get_cache_stats().total_entries, 99);
    EXPECT_EQ(cache.get_cache_stats().failed_entries, 1);
    // The figure comes to 100 per cached record, 99 times 100, and the recorded failure adds
    // nothing to it.
    EXPECT_EQ(cache.get_cache_stats().memory_usage, 9900);
}

TEST(MetadataCacheManager, AFillsSavesWriteAFewRecordsPerRecordStoredAtAnySize)
{
    // A cold pass stores one record after another, and a failure now and then. The entries its
    // saves write, counted at each write of a file, per entry stored: a save at every 50th record
    // and after every failure makes that grow with the fill (about fill / 100, and failures / 2);
    // batches that grow with the store keep it under 2.5, and under 5 for the failures (the first
    // 50 of which are written one by one), at any size. Past the bound, the write of each eviction
    // (a fifth of the bound stored since the last) adds about 4 per record stored, even when the
    // workers find nothing else in flight after every record.
    struct Case
    {
        const char* name;
        int records;
        int failure_every; // a recorded failure after every n-th record; 0: none
        int bound;
        bool idle_after_each; // the workers have nothing else in flight after every record
        double most_per_record;
    };
    constexpr int BOUND = MetadataCacheManager::DEFAULT_MAX_ENTRIES;
    // For scale, a save at every 50th record would write 50 + 100 + ... + 16,000 = 2,568,000
    // entries for the 16,000 records, about 160 per record, against the 2.5 allowed. In the idle
    // case, a write after each record would cost about 8,000 per record, so the idle call must do
    // nothing as long as no eviction calls for it.
    const Case cases[] = {
        {"2,000 records", 2000, 0, BOUND, false, 2.5},
        {"16,000 records", 16000, 0, BOUND, false, 2.5},
        {"16,000 records, the workers idle after each", 16000, 0, BOUND, true, 2.5},
        {"8,000 records, a failure after every 4th", 8000, 4, BOUND, false, 2.5},
        {"12,000 records past a bound of 2,000, the workers idle after each", 12000, 0, 2000, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        project.mkdir("data");
        // The folder is created first so that the counting of writes in it can begin before the
        // manager makes its first save.
        storyboard_testing::FileWrites writes(project.file("data"));
        MetadataCacheManager cache(project.path(), c.bound);
        const QString cache_name = QFileInfo(cache.cache_file()).fileName();
        const QString failed_name = QFileInfo(cache.failed_cache_file()).fileName();
        qint64 written = 0;
        qint64 failures_written = 0;
        int saves = 0;
        int failure_saves = 0;
        const int failures = c.failure_every > 0 ? c.records / c.failure_every : 0;
        for (int i = 1; i <= c.records; ++i) {
            // A file that does not exist is keyed by its path alone, so each path is a record.
            cache.set(QStringLiteral("/p/media/%1/base_01.png").arg(i), image_record(i));
            if (c.failure_every > 0 && i % c.failure_every == 0) {
                // The failing path differs from the stored one, so the failure does not hide the
                // record, and each one adds a new entry to the failure file.
                cache.set_failed(QStringLiteral("/p/media/%1/broken.png").arg(i),
                                 QStringLiteral("Could not extract metadata"));
            }
            if (c.idle_after_each) {
                cache.save_cache_after_eviction();
            }
            // Read after the step's writes, so the count is the number of entries the save has
            // just put in the file, after an eviction if there was one.
            const storyboard::MetadataCacheStats stats = cache.get_cache_stats();
            if (const int now = writes.of(cache_name); now != saves) {
                saves = now;
                written += stats.total_entries;
            }
            if (const int now = writes.of(failed_name); now != failure_saves) {
                failure_saves = now;
                failures_written += stats.failed_entries;
            }
        }
        EXPECT_GT(saves, 0);
        EXPECT_LE(double(written) / c.records, c.most_per_record) << saves << " saves";
        if (failures > 0) {
            // The 2,000 failures of the 8,000-record case may cost 10,000 written entries. Writing
            // the file after each of them would cost 1 + 2 + ... + 2,000, about two million.
            EXPECT_LE(double(failures_written) / failures, 5) << failure_saves << " saves";
        }
        // What the last batches left is written at the stop, once.
        const int held = cache.get_cache_stats().total_entries;
        // Reaching the bound cuts the store to four fifths. With a bound of 2,000 it falls to
        // 1,600 at record 2,000 and again after each further 400. Record 12,000 falls on such a
        // step, since 2,000 + 25 * 400 = 12,000, so 1,600 are held at the end.
        EXPECT_EQ(held, c.records < c.bound ? c.records : c.bound * 4 / 5);
        cache.save_cache_if_changed();
        EXPECT_EQ(core::read_json_file(cache.cache_file()).value.size(), size_t(held));
        EXPECT_EQ(core::read_json_file(cache.failed_cache_file()).value.size(), size_t(failures));
    }
}

TEST(MetadataCacheManager, TheThousandthRecordEvictsTheLeastRecentlyUsedFifth)
{
    testing_support::TempProject project;
    MetadataCacheManager cache(project.path(), 1000);
    for (int i = 0; i < 999; ++i) {
        cache.set(QStringLiteral("/p/%1.png").arg(i), image_record(i));
    }
    // This lookup makes the oldest record the most recently used one. The eviction below therefore
    // starts at 1.
    EXPECT_TRUE(cache.get(QStringLiteral("/p/0.png")));
    // The 1000th record reaches the bound and 200 go: numbers 1 to 200. Number 0 was spared by its
    // lookup, and 201 is the oldest of the rest.
    cache.set(QStringLiteral("/p/999.png"), image_record(999));
    EXPECT_EQ(cache.get_cache_stats().total_entries, 800);
    EXPECT_EQ(core::read_json_file(cache.cache_file()).value.size(), 800u);
    EXPECT_TRUE(cache.get(QStringLiteral("/p/0.png")));
    EXPECT_FALSE(cache.get(QStringLiteral("/p/1.png")));
    EXPECT_FALSE(cache.get(QStringLiteral("/p/200.png")));
    EXPECT_TRUE(cache.get(QStringLiteral("/p/201.png")));
}

TEST(MetadataCacheManager, TheProgramsBoundKeepsEveryRecordOfALargePass)
{
    testing_support::TempProject project;
    MetadataCacheManager cache(project.path());
    EXPECT_GE(cache.max_entries(), 30000);
    // With a bound of 1000 this pass would evict at records 1000, 1200 and 1400 and end with 900,
    // so 600 of the lookups in the second pass would miss.
    for (int i = 0; i < 1500; ++i) {
        cache.set(QStringLiteral("/p/%1.png").arg(i), image_record(i));
    }
    EXPECT_EQ(cache.get_cache_stats().total_entries, 1500);
    // A second pass in the same order finds every record.
    int found = 0;
    for (int i = 0; i < 1500; ++i) {
        found += cache.get(QStringLiteral("/p/%1.png").arg(i)) ? 1 : 0;
    }
    EXPECT_EQ(found, 1500);
}

TEST(MetadataCacheManager, ABadCacheFileIsReportedWhileTheFailureFileStillLoads)
{
    testing_support::TempProject project;
    // This is valid JSON of the wrong shape, an array where an object keyed by path is expected.
    // The two files load independently, so this one costs a single warning and an empty cache,
    // while the failure entry is still read.
    project.write("data/metadata_cache.json", "[1, 2, 3]");
    project.write("data/failed_metadata_cache.json",
                  R"({"x_unknown_no_mtime": {"error": "e", "timestamp": 1.5, "file_path": "x"}})");
    storyboard_testing::MetadataLog log;
    MetadataCacheManager cache(project.path());
    EXPECT_EQ(log.count_containing(QStringLiteral("Warning: Could not load metadata cache: ")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Could not load failed metadata cache")));
    EXPECT_EQ(cache.get_cache_stats().total_entries, 0);
    EXPECT_EQ(cache.get_cache_stats().failed_entries, 1);

    // An explicit save replaces the unusable array with the empty store, although no record was
    // added.
    cache.save_cache();
    EXPECT_EQ(core::read_json_file(cache.cache_file()).value, core::Json::object());
}

TEST(MetadataCacheManager, OneManagerPerProjectInTheProcess)
{
    testing_support::TempProject project;
    testing_support::TempProject other;
    const auto a = MetadataCacheManager::for_project(project.path());
    // The path is spelled differently but names the same folder, so it must be normalised before
    // the lookup of the manager.
    const auto b = MetadataCacheManager::for_project(project.path() + QStringLiteral("/./"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), MetadataCacheManager::for_project(other.path()).get());
}

TEST(MetadataCacheManager, ACachedNumberOutOfRangeReadsAsUnknown)
{
    testing_support::TempProject project;
    project.write("media/1/base_01.png", QByteArray(2048, 'x'));
    const QString path = project.file("media/1/base_01.png");
    {
        // This manager serves just to compute the key. It was built before the cache file was
        // written, so the manager after this block is the one that loads the record. The media
        // file stays untouched in between, and both therefore arrive at the same key.
        MetadataCacheManager writer(project.path());
        project.write("data/metadata_cache.json",
                      QByteArray::fromStdString(core::Json{{core::to_std(writer.generate_cache_key(path)),
                                                            core::Json::parse(R"({"type": "image", "width": 1e300,
                                                                "height": -1e300, "duration": 1e300})")}}
                                                    .dump()));
    }
    MetadataCacheManager cache(project.path());
    const std::optional<MediaMetadata> record = cache.get(path);
    ASSERT_TRUE(record);
    // 1e300 is a valid JSON number but fits no integer type, and converting such a double directly
    // is undefined in C++. The dimensions fall back to 0, and integer() to the default its caller
    // passes.
    EXPECT_EQ(record->width(), 0);
    EXPECT_EQ(record->height(), 0);
    EXPECT_EQ(record->integer("duration", -1), -1);

    MediaMetadata in_memory = *record;
    // JSON has no notation for NaN, so this case is built in memory instead of being loaded.
    in_memory.set("width", std::nan(""));
    EXPECT_EQ(in_memory.integer("width", -1), -1);
    // The last value is just above the largest signed 64-bit integer, about 9.22e18, so the limit
    // itself is tested and not only absurd sizes.
    for (const double seconds : {1e300, -1e300, std::nan(""), 9.3e18}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(storyboard::format_duration(seconds), QStringLiteral("00:00:00"));
    }
    // The fraction is cut towards zero: -2.9 gives -2, where rounding down would give -3. The line
    // after it stays just below the 64-bit limit and must pass through unchanged.
    EXPECT_EQ(storyboard::whole_part(-2.9), -2);
    EXPECT_EQ(storyboard::whole_part(9.2e18), qint64(9.2e18));
}
