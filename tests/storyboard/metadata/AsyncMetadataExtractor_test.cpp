/*
 * Runs an extractor over files in a temporary project and checks what it announces, what it keeps
 * in the cache and how it stops. A request goes in by path; the answer comes back through signals
 * that Announcements collects, so it has to be attached before the request whose answer counts.
 * Worker answers need a running event loop, hence the waits between a request and its checks.
 * Where a tool is needed, a scripted ffprobe sets how long a read lasts and what it reports. The
 * later tests count writes to the cache files, to tell one batched save from several and to catch
 * any that follow a stop.
 */
#include "core/base/process_end.h"
#include "core/base/thread_priority.h"
#include "core/media/image_files.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "tests/storyboard/metadata/blocking_images.h"
#include "tests/storyboard/metadata/file_writes.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/storyboard/metadata/metadata_log.h"
#include "tests/support/TempProject.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <csignal>
#include <unistd.h>

using storyboard::AsyncMetadataExtractor;
using storyboard::MediaMetadata;
using testing_support::wait_until;

namespace
{

// Every announcement of an extractor, in order.
struct Announcements
{
    // The lambdas hold this object's address, so it must stay where it was built. With `context`
    // as the receiver, the slots run in the thread that made this object, even for a signal raised
    // on a worker, so the lists need no lock. The connections end when `context` is destroyed.
    explicit Announcements(AsyncMetadataExtractor& extractor)
    {
        QObject::connect(&extractor, &AsyncMetadataExtractor::metadata_extracted, &context,
                         [this](const QString& path, const MediaMetadata& record) {
                             extracted.append({path, record});
                         });
        QObject::connect(&extractor, &AsyncMetadataExtractor::extraction_failed, &context,
                         [this](const QString& path, const QString& error) {
                             failed.append({path, error});
                         });
        QObject::connect(&extractor, &AsyncMetadataExtractor::placeholder_skipped, &context,
                         [this](const QString& path) { skipped.append(path); });
        // Keeps the number of records that had arrived at the moment the batch ended, which shows
        // the order of the two signals.
        QObject::connect(&extractor, &AsyncMetadataExtractor::batch_completed, &context,
                         [this] { completed_after = extracted.size(); });
    }
    // Counts a file once whichever way it ended; the end of a batch is not part of the sum.
    int total() const { return int(extracted.size() + failed.size() + skipped.size()); }

    QObject context;
    QList<QPair<QString, MediaMetadata>> extracted;
    QList<QPair<QString, QString>> failed;
    QStringList skipped;
    // -1 says that no batch has ended yet, which 0 could not: a batch may end before any record
    // arrived.
    int completed_after = -1;
};

// A stand-in ffprobe that takes `seconds` and then describes a 64x48 video.
void slow_ffprobe(const storyboard_testing::FakeTools& tools, const QString& seconds)
{
    // The JSON stands in single quotes so that the shell passes its double quotes on. The text
    // goes out only after the sleep, so a read of the file lasts at least `seconds`.
    tools.script(QStringLiteral("ffprobe"),
                 QStringLiteral("sleep %1\necho '{\"streams\": [{\"codec_type\": \"video\", \"width\": 64, "
                                "\"height\": 48, \"r_frame_rate\": \"10/1\", \"codec_name\": \"h264\"}]}'")
                     .arg(seconds));
}

} // namespace

// The suffix is in capitals, so this also shows that the file type is found whatever the case of
// the suffix.
TEST(AsyncMetadataExtractor, ReadsAnImageHeaderIntoItsRecordAndCachesIt)
{
    testing_support::TempProject project;
    storyboard_testing::write_image(project.file("media/1/photo.PNG"));
    const QString image = project.file("media/1/photo.PNG");
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);

    // (Whether a file counts as pending while it is read is checked with a slow tool below: a
    // header read can end before the next line here runs.)
    extractor.extract_metadata_async(image);
    ASSERT_TRUE(wait_until([&] { return seen.total() == 1; }));
    ASSERT_EQ(seen.extracted.size(), 1);
    EXPECT_EQ(seen.extracted[0].first, image);
    const core::Json expected = {{"type", "image"}, {"width", 40}, {"height", 30}, {"format", "PNG"}, {"mode", "RGB"}};
    // Compares the whole object, so a member too many fails as well as a missing one.
    EXPECT_EQ(seen.extracted[0].second.json(), expected);
    EXPECT_FALSE(extractor.is_pending(image));
    EXPECT_EQ(extractor.cache_manager().get(image)->json(), expected);

    // A cache hit calls back and announces inside the request, and marks nothing pending.
    QStringList called;
    extractor.extract_metadata_async(image, [&](const QString& path, const MediaMetadata&) { called << path; });
    // No event loop runs between the request and this check, so a callback that was merely queued
    // would leave the list empty.
    EXPECT_EQ(called, QStringList{image});
    EXPECT_EQ(seen.extracted.size(), 2);
    EXPECT_FALSE(extractor.is_pending(image));
}

// The second request is dropped whole: it starts no read of its own, and its callback is not added
// to the first one's.
TEST(AsyncMetadataExtractor, ARequestForAFileInFlightIsRefused)
{
    testing_support::TempProject project;
    storyboard_testing::write_test_video(project.file("media/1/video_01.mp4"));
    const QString video = project.file("media/1/video_01.mp4");
    storyboard_testing::FakeTools tools;
    // Half a second keeps the first read in flight across the second request and both checks of
    // the pending state.
    slow_ffprobe(tools, QStringLiteral("0.5"));
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    int callbacks = 0;
    extractor.extract_metadata_async(video, [&](const QString&, const MediaMetadata&) { ++callbacks; });
    extractor.extract_metadata_async(video, [&](const QString&, const MediaMetadata&) { ++callbacks; });
    EXPECT_EQ(extractor.pending_count(), 1);
    EXPECT_TRUE(extractor.is_pending(video));
    // Waits for the signal and the callback together, so the test does not depend on which of them
    // comes first.
    ASSERT_TRUE(wait_until([&] { return seen.total() == 1 && callbacks == 1; }));
    EXPECT_FALSE(extractor.is_pending(video));
    // Keeps the event loop running a little longer, so that a second answer, if there were one,
    // would arrive before the counts are checked again.
    QTest::qWait(100);
    EXPECT_EQ(seen.total(), 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(seen.extracted[0].second.width(), 64);
}

TEST(AsyncMetadataExtractor, FailuresAreAnnouncedAndRecordedUnlessTheyNamePlaceholders)
{
    testing_support::TempProject project;
    // 2048 bytes keep these files above the size under which a file is skipped as a placeholder;
    // smaller ones would not reach the checks that fail here.
    project.write("media/1/scan.tif", QByteArray(2048, 'x'));
    project.write("media/1/README", QByteArray(2048, 'x'));
    project.write("media/1/picture.png", QByteArray(2048, 't'));
    project.write("media/1/clip.empty", QByteArray(2048, 'x'));
    storyboard_testing::MetadataLog log;
    AsyncMetadataExtractor extractor(project.path());
    auto& cache = extractor.cache_manager();
    struct Case
    {
        QString file;
        QString error;
        bool recorded;
    };
    // The two gone.png files are not written at all and differ only in their folder, which decides
    // whether the failure is recorded. In the same way .tif and .empty are both unsupported, but
    // only the first is recorded. README has no suffix, so its message ends right after the colon
    // and the space.
    const Case cases[] = {
        {project.file("media/1/gone.png"), "File does not exist: " + project.file("media/1/gone.png"), true},
        {project.file("placeholder/gone.png"), "File does not exist: " + project.file("placeholder/gone.png"), false},
        {project.file("media/1/scan.tif"), QStringLiteral("Unsupported file type: .tif"), true},
        {project.file("media/1/README"), QStringLiteral("Unsupported file type: "), true},
        {project.file("media/1/clip.empty"), QStringLiteral("Unsupported file type: .empty"), false},
        {project.file("media/1/picture.png"), QStringLiteral("Could not extract metadata"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A new collector for each case: the one before has gone with its connections, so a total
        // of 1 means this case's answer.
        Announcements seen(extractor);
        extractor.extract_metadata_async(c.file);
        ASSERT_TRUE(wait_until([&] { return seen.total() == 1; }));
        ASSERT_EQ(seen.failed.size(), 1);
        EXPECT_EQ(seen.failed[0].second, c.error);
        EXPECT_FALSE(extractor.is_pending(c.file));
        // Read from the disk, not from the manager, so the failure must be in the file by the time
        // it is announced.
        const core::Json failures = core::read_json_file(cache.failed_cache_file()).value;
        EXPECT_EQ(failures.contains(core::to_std(cache.generate_cache_key(c.file))), c.recorded);
    }
    // Counted before the request below makes the same picture fail again.
    EXPECT_EQ(log.count_containing(
                  QStringLiteral("Error extracting image metadata for %1: ").arg(project.file("media/1/picture.png"))),
              1);

    // A recorded failure does not stop the next request: it is extracted (and fails) again.
    Announcements again(extractor);
    extractor.extract_metadata_async(project.file("media/1/picture.png"));
    ASSERT_TRUE(wait_until([&] { return again.failed.size() == 1; }));
}

// The limit is 1024 bytes: files of 0, 500 and 1023 bytes are skipped, and one of 1024 is read. A
// skipped file raises neither of the other two signals and leaves no trace in either cache.
TEST(AsyncMetadataExtractor, PlaceholdersAreRecognisedBySizeAndNeverAnswered)
{
    testing_support::TempProject project;
    project.write("media/1/base_01.png", QByteArray());
    project.write("media/1/base_02.png", QByteArray(500, 'x'));
    // A valid picture one byte under the limit, so it is skipped for its size and not for its
    // content; the next file differs from it by that one byte.
    storyboard_testing::write_image(project.file("media/1/base_03.png"), 40, 30, 1023);
    storyboard_testing::write_image(project.file("media/1/base_04.png"), 40, 30, 1024);
    storyboard_testing::MetadataLog log;
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    // The second round asks for the same three files again. They are skipped anew, which brings
    // the count from 3 to 6, but their log lines are not repeated.
    for (int round = 0; round < 2; ++round) {
        for (int n = 1; n <= 3; ++n) {
            extractor.extract_metadata_async(project.file(QStringLiteral("media/1/base_0%1.png").arg(n)));
        }
        ASSERT_TRUE(wait_until([&] { return seen.skipped.size() == 3 * (round + 1); }));
    }
    EXPECT_TRUE(seen.extracted.isEmpty());
    EXPECT_TRUE(seen.failed.isEmpty());
    EXPECT_EQ(extractor.pending_count(), 0);
    // One line after two requests: a small file is reported the first time only. The empty
    // base_01.png is not reported at all.
    EXPECT_EQ(log.count_containing(QStringLiteral("File is very small (500 bytes), likely a placeholder: ") +
                                   project.file("media/1/base_02.png")),
              1);
    EXPECT_EQ(log.count_containing(QStringLiteral("(1023 bytes)")), 1);
    EXPECT_EQ(log.count_containing(QStringLiteral("base_01.png")), 0);
    // Zero in both, so a placeholder that is later replaced by a real file has no old entry in its
    // way.
    EXPECT_EQ(extractor.cache_manager().get_cache_stats().total_entries, 0);
    EXPECT_EQ(extractor.cache_manager().get_cache_stats().failed_entries, 0);

    extractor.extract_metadata_async(project.file("media/1/base_04.png"));
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 1; }));
    EXPECT_EQ(seen.extracted[0].second.width(), 40);
}

TEST(AsyncMetadataExtractor, ItsReadsAndTheToolsTheyRunAreBelowTheGuiThread)
{
    // At the lowest priority there is no lower one to give the reads, so the comparison would show
    // nothing.
    if (testing_support::main_thread_nice() >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    testing_support::TempProject project;
    project.write("media/1/video_01.mp4", QByteArray(2048, 'v'));
    const QString tool_nice = project.file("ffprobe_nice.txt");
    storyboard_testing::FakeTools tools;
    // Without a command, nice prints the niceness it runs at. The script writes it before the
    // JSON, so the file is complete once the record arrives.
    tools.script(QStringLiteral("ffprobe"),
                 QStringLiteral("nice > '%1'\necho '{\"streams\": [{\"codec_type\": \"video\", \"width\": 64, "
                                "\"height\": 48, \"r_frame_rate\": \"10/1\", \"codec_name\": \"h264\"}]}'")
                     .arg(tool_nice));
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    extractor.extract_metadata_async(project.file("media/1/video_01.mp4"));
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 1; }));
    // The tool inherits the nice value of the thread that read the file.
    EXPECT_EQ(project.read("ffprobe_nice.txt").trimmed().toInt(), core::background_nice());
    const std::vector<testing_support::ProcessThread> readers =
        testing_support::threads_named(QStringLiteral("metadata reads"));
    // With no such thread, the comparison below would hold two empty lists against each other and
    // pass.
    ASSERT_FALSE(readers.empty());
    EXPECT_EQ(testing_support::nices_of(readers), std::vector<int>(readers.size(), core::background_nice()));
    extractor.cleanup();
}

// The record then carries what the file system tells, such as the size of 2048 bytes, and is
// marked as file facts.
TEST(AsyncMetadataExtractor, AVideoThatNoToolCouldReadIsAnsweredWithItsFileFactsButNotCached)
{
    testing_support::TempProject project;
    project.write("media/1/video_01.mp4", QByteArray(2048, 'v'));
    const QString video = project.file("media/1/video_01.mp4");
    // Given no script, so the read finds no tool to describe the video.
    storyboard_testing::FakeTools no_tools;
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    extractor.extract_metadata_async(video);
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 1; }));
    EXPECT_EQ(seen.extracted[0].second.integer("file_size"), 2048);
    EXPECT_TRUE(seen.extracted[0].second.is_file_facts());
    // A cached record would answer the next request at once, and the video's real data would not
    // be read even when a tool is there by then.
    EXPECT_FALSE(extractor.cache_manager().get(video));
    EXPECT_EQ(extractor.cache_manager().get_cache_stats().total_entries, 0);
}

// Six files take two steps: five records, then one after the delay. The end of the batch is
// announced later still, apart from the last record.
TEST(AsyncMetadataExtractor, BatchesRequestFiveFilesPerStep)
{
    testing_support::TempProject project;
    QStringList files;
    AsyncMetadataExtractor extractor(project.path());
    for (int i = 0; i < 6; ++i) {
        files << project.file(QStringLiteral("media/1/base_%1.png").arg(i));
        storyboard_testing::write_image(files.last());
        // The width is the file's number and not that of the picture on disk, so a record shows
        // that it came from the cache and for which file.
        extractor.cache_manager().set(files.last(), MediaMetadata(core::Json{{"type", "image"}, {"width", i}}));
    }
    // The gap between steps has to be long enough for the waits below to see five records before
    // the sixth arrives.
    const core::ScopedDelay delay(storyboard::METADATA_BATCH_DELAY, std::chrono::milliseconds(300));
    Announcements seen(extractor);
    // An empty batch must not announce an end: that would set completed_after to 0, and the check
    // for -1 after the first step would fail.
    extractor.extract_batch_async({});
    extractor.extract_batch_async(files);
    EXPECT_EQ(seen.total(), 0); // nothing during the call
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 5; }));
    EXPECT_EQ(seen.completed_after, -1);
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 6; }));
    EXPECT_EQ(seen.completed_after, -1);
    // 6 and not 5: the end came after the last record.
    ASSERT_TRUE(wait_until([&] { return seen.completed_after == 6; }));
    EXPECT_EQ(seen.extracted[5].second.width(), 5);
}

// Every way the extractor stops returns while its reads still run: a picture's header read that
// the image library cannot be stopped in, tool processes, reads queued behind them. The tools are
// killed, the queued reads never start, and nothing of any of them is announced or written to the
// cache files afterwards; cleanup writes what the cache held before the stop.
TEST(AsyncMetadataExtractor, AStopReturnsWhileItsReadsRunAndNothingOfThemArrivesAfterwards)
{
    // The number of reads that can run at once; the counts below follow from it, so they hold on
    // any machine.
    const int lane = AsyncMetadataExtractor::default_max_workers();
    const int videos = lane + 4; // one lane's worth running (a thread holds the picture), the rest queued
    const struct
    {
        const char* name;
        std::function<void(AsyncMetadataExtractor&)> stop;
        bool forgets_pending; // the extractor's own stops; the end of the program drops the answers
    } stops[] = {
        {"cleanup", [](AsyncMetadataExtractor& extractor) { extractor.cleanup(); }, true},
        {"request_stop", [](AsyncMetadataExtractor& extractor) { extractor.request_stop(); }, true},
        {"the end of the program", [](AsyncMetadataExtractor&) { core::begin_process_end(); }, false},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        // Read to its end before the stop, so the cache holds a record that cleanup has to write.
        storyboard_testing::write_image(project.file("media/1/known.png"));
        const QString starts = project.file("ffprobe_starts.txt");
        storyboard_testing::FakeTools tools;
        // The shell notes its process id and is then replaced by sleep under the same id. Each
        // line in the file therefore names the process that has to be killed, and the number of
        // lines is the number of tools started.
        tools.script(QStringLiteral("ffprobe"), QStringLiteral("echo $$ >> '%1'\nexec sleep 30").arg(starts));
        testing_support::BlockingImages blocking;
        blocking.write(project.file("media/1/base_01.png"), testing_support::BlockingImages::Block::Header);
        for (int i = 0; i < videos; ++i) {
            project.write(QStringLiteral("media/1/video_%1.mp4").arg(i), QByteArray(2048, 'v'));
        }
        auto extractor = std::make_unique<AsyncMetadataExtractor>(project.path());
        Announcements seen(*extractor);
        extractor->extract_metadata_async(project.file("media/1/known.png"));
        ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 1; }));
        // Asked for ahead of the videos so that it takes one thread of the lane and lane - 1 are
        // left for tools. With a lane of 4 there are 8 videos: 3 run and 5 wait.
        extractor->extract_metadata_async(project.file("media/1/base_01.png"));
        for (int i = 0; i < videos; ++i) {
            extractor->extract_metadata_async(project.file(QStringLiteral("media/1/video_%1.mp4").arg(i)));
        }
        const auto started = [&] {
            return QString::fromUtf8(project.read("ffprobe_starts.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // The stop must meet all three kinds of read: the blocked picture, the running tools and
        // the queue behind them.
        ASSERT_TRUE(wait_until([&] { return blocking.entered() == 1 && started().size() == lane - 1; }, 30000))
            << started().size() << " tools started";
        // Makes the folder if no save has done so yet; mkpath also succeeds on one that exists.
        QDir().mkpath(project.file("data"));
        storyboard_testing::FileWrites writes(project.file("data"));

        c.stop(*extractor);
        // The picture is released only further down, so a stop that waited for its read could not
        // have got here with this count at 0.
        EXPECT_EQ(blocking.ended(), 0) << "the stop waited for the picture's read";
        const int announced = seen.total();
        // Taken right after the stop, so the write that cleanup makes is included and only a later
        // one changes the sum.
        const int cache_writes =
            writes.of(QStringLiteral("metadata_cache.json")) + writes.of(QStringLiteral("failed_metadata_cache.json"));

        // Lets the picture's read finish now that the extractor has stopped; its result must go
        // nowhere.
        blocking.release();
        ASSERT_TRUE(wait_until([&] { return blocking.ended() == 1; }));
        const QStringList tools_started = started();
        for (const QString& pid : tools_started) {
            // Signal 0 sends nothing and only asks whether the process exists; the call fails once
            // it has ended and been reaped.
            EXPECT_TRUE(wait_until([&] { return ::kill(pid.toInt(), 0) != 0; })) << "ffprobe " << pid.toStdString();
        }
        // With a thread still busy, the checks below could pass before a late answer or write was
        // made.
        ASSERT_TRUE(
            wait_until([&] { return core::background_lane("metadata reads", lane)->activeThreadCount() == 0; }));
        // Runs the event loop once more, so that an answer already queued to this thread would be
        // delivered and counted.
        QTest::qWait(50);
        EXPECT_EQ(tools_started.size(), lane - 1) << "a queued read started after the stop";
        EXPECT_EQ(seen.total(), announced);
        EXPECT_EQ(writes.of(QStringLiteral("metadata_cache.json")) +
                      writes.of(QStringLiteral("failed_metadata_cache.json")),
                  cache_writes);
        const int pending = extractor->pending_count();
        if (c.forgets_pending) {
            EXPECT_EQ(pending, 0);
        }
        // No request is taken after a stop.
        extractor->extract_metadata_async(project.file("media/1/late.png"));
        EXPECT_EQ(extractor->pending_count(), pending);
        // The extractor goes while the end of the program is still in force. Only then is that
        // state cleared, so that the next case and the tests after it start without it.
        extractor.reset();
        core::reset_process_end();
    }
}

// cleanup() writes what the cache holds, the records read before the stop among them.
TEST(AsyncMetadataExtractor, CleanupSavesWhatWasReadBeforeIt)
{
    testing_support::TempProject project;
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    for (int i = 0; i < 6; ++i) {
        storyboard_testing::write_image(project.file(QStringLiteral("media/1/base_%1.png").arg(i)), 10 + i, 10);
        extractor.extract_metadata_async(project.file(QStringLiteral("media/1/base_%1.png").arg(i)));
    }
    // All six must have arrived first, since a stop drops the reads that are still running.
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 6; }));
    extractor.cleanup();
    EXPECT_EQ(core::read_json_file(extractor.cache_manager().cache_file()).value.size(), 6u);
}

TEST(AsyncMetadataExtractor, AnEvictionReachesTheCacheFileOnAWorkerOnceTheStoresPause)
{
    // A cache at its bound, as a long-used project's is: the first new record drops the least
    // recently used fifth, here the file's first 200 records, which batches of stores that wait for
    // half the records would leave in the file until the pages' stop writes it whole.
    constexpr int BOUND = 1000;
    testing_support::TempProject project;
    // Numbers rise in the order of the file, so 0 to 199 are the oldest fifth and 200 is the first
    // record to stay.
    const auto key_of = [](int i) { return "/elsewhere/" + std::to_string(i) + ".png_image_x_2024-05-01T12:34:56Z"; };
    core::Json records = core::Json::object();
    for (int i = 0; i < BOUND; ++i) {
        records[key_of(i)] = {{"type", "image"}, {"width", i}, {"height", 2}, {"format", "PNG"}, {"mode", "RGB"}};
    }
    project.write("data/metadata_cache.json", QByteArray::fromStdString(core::dump_json(records, 2)));
    project.write("data/failed_metadata_cache.json", "{}");
    storyboard_testing::FakeTools tools;
    // Long enough that the five requests made together are in flight at the same time.
    slow_ffprobe(tools, QStringLiteral("0.3"));
    // The sixth read takes about 0.3 seconds and must end within this pause, or the eviction would
    // be written without its record and a second write would follow.
    const core::ScopedDelay quiet(storyboard::EVICTION_WRITE_QUIET, std::chrono::milliseconds(1000));
    storyboard_testing::FileWrites writes(project.file("data"));
    // Opened ahead of the extractor and held, so that the extractor's stores meet this small bound
    // in the project's shared cache.
    const auto cache = storyboard::MetadataCacheManager::for_project(project.path(), BOUND);
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    const auto request = [&](int shot) {
        const QString video = QStringLiteral("media/%1/video_01.mp4").arg(shot);
        project.write(video, QByteArray(2048, 'v'));
        extractor.extract_metadata_async(project.file(video));
    };
    // Five new records at once, as a page's cards ask for them, and one more soon after, as the
    // pre-warming asks for a file whose record went with the eviction.
    for (int shot = 1; shot <= 5; ++shot) {
        request(shot);
    }
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 5; }, testing_support::LOWERED_WORK_WAIT_MS));
    request(6);
    ASSERT_TRUE(wait_until([&] { return seen.extracted.size() == 6; }, testing_support::LOWERED_WORK_WAIT_MS));
    // 1000 - 200 + 6 = 806: one eviction, after which the cache is far enough below its bound to
    // take all six records.
    const size_t held = size_t(BOUND - BOUND / 5 + 6);
    EXPECT_EQ(cache->get_cache_stats().total_entries, int(held));
    // Nothing has been stopped or saved by hand so far, so the file can only reach this size by a
    // write the stores caused themselves.
    EXPECT_TRUE(wait_until([&] { return core::read_json_file(cache->cache_file()).value.size() == held; }, 10000))
        << core::read_json_file(cache->cache_file()).value.size() << " records in the file";
    const core::Json file = core::read_json_file(cache->cache_file()).value;
    EXPECT_FALSE(file.contains(key_of(0)));
    // Record 199 is the last to go and 200, checked next, the first to stay, which fixes the edge
    // of the dropped block.
    EXPECT_FALSE(file.contains(key_of(BOUND / 5 - 1)));
    EXPECT_TRUE(file.contains(key_of(BOUND / 5)));
    EXPECT_TRUE(file.contains(core::to_std(cache->generate_cache_key(project.file("media/6/video_01.mp4")))));
    EXPECT_EQ(writes.of(QStringLiteral("metadata_cache.json")), 1) << "one write for the eviction and the six records";

    // The stop finds nothing left to write.
    extractor.cleanup();
    EXPECT_EQ(writes.of(QStringLiteral("metadata_cache.json")), 1);
    EXPECT_EQ(writes.of(QStringLiteral("failed_metadata_cache.json")), 0);
}

TEST(AsyncMetadataExtractor, GoingAwayKillsARunningToolAndRecordsNothing)
{
    testing_support::TempProject project;
    project.write("media/1/video_01.mp4", QByteArray(2048, 'v'));
    storyboard_testing::FakeTools tools;
    slow_ffprobe(tools, QStringLiteral("30"));
    QElapsedTimer timer;
    {
        auto extractor = std::make_unique<AsyncMetadataExtractor>(project.path());
        extractor->extract_metadata_async(project.file("media/1/video_01.mp4"));
        // Gives the read time to start the tool, so that the extractor goes away with a process
        // running.
        QTest::qWait(200);
        // Started as the last step of the block, so the time measured is that of the extractor's
        // destruction.
        timer.start();
    }
    // Far below the tool's 30 seconds: a destructor that waited for the tool would exceed it.
    EXPECT_LT(timer.elapsed(), 5000);
    // A tool killed by the stop says nothing about the file, so it must not count as a failure of
    // that file.
    EXPECT_EQ(storyboard::MetadataCacheManager::for_project(project.path())->get_cache_stats().failed_entries, 0);
}

// A picture of a format the program does not show (an Apple icon file under a ".png" name, whose
// reader would tell its size only by decoding it whole) is never decoded: its metadata read fails
// without any reader having read it and without a share of the decode bound.
TEST(AsyncMetadataExtractor, APictureOfAFormatNotShownIsNeverDecoded)
{
    testing_support::TempProject project;
    QImage picture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Each channel stays within a byte: x * 4 ends at 63 * 4 = 252, and the mask keeps the
            // low eight bits of the product, as 63 * 63 = 3969 gives 129.
            picture.setPixel(x, y, qRgba(x * 4, y * 4, (x * y) & 0xFF, 255)); // no placeholder's size
        }
    }
    const QString icon = project.file("media/1/icon.png");
    // save() does not create missing folders.
    QDir().mkpath(QFileInfo(icon).path());
    // The format is named outright, so the suffix does not choose it and the file holds icon data
    // under a .png name.
    ASSERT_TRUE(picture.save(icon, "ICNS"));
    // Makes sure of the test's premise: the reader gives no size from the header alone.
    ASSERT_FALSE(QImageReader(icon).size().isValid());
    const core::ScopedImageDecodeBudget budget(8);
    AsyncMetadataExtractor extractor(project.path());
    Announcements seen(extractor);
    extractor.extract_metadata_async(icon);
    ASSERT_TRUE(wait_until([&] { return seen.total() == 1; }));
    EXPECT_TRUE(seen.extracted.isEmpty());
    ASSERT_EQ(seen.failed.size(), 1);
    // The highest share held at any time, so even a decode that had already ended would show here.
    EXPECT_EQ(budget.most_held_mib(), 0);
}
