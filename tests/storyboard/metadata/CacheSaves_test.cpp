// When the media caches reach their files: the video cards' records in batches and at the Videos
// page's stop, the metadata cache once at the stop of both galleries and only when it changed.

#include "core/base/json_file.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/metadata/JsonCacheStore.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoCard.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/storyboard/metadata/file_writes.h"
#include "tests/storyboard/videos/video_fixture.h"
#include "tests/support/TempProject.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using storyboard::MediaMetadata;
using storyboard::VideoStoryboard;
using storyboard_testing::FileWrites;
using testing_support::wait_until;

namespace
{

// Bare file names, because the writes are counted by name within the watched folder; paths put
// "data/" in front.
const QString VIDEO_CACHE = QStringLiteral("video_metadata_cache.json");
const QString METADATA_CACHE = QStringLiteral("metadata_cache.json");
const QString FAILED_CACHE = QStringLiteral("failed_metadata_cache.json");

// The number goes into the width, so the records differ from each other.
MediaMetadata video_record(int n)
{
    return MediaMetadata(
        core::Json{{"duration", 1.0}, {"duration_formatted", "0:00:01"}, {"width", n}, {"height", 48}, {"fps", 25.0}});
}

} // namespace

// The missing file and the first 49 records make 50 changes, and the next 50 records make the
// second batch. That is 99 records in two writes, and the 21 left wait for the caller's stop.
TEST(VideoMetadataCacheSaves, DeferredRecordsAreWrittenInBatchesAndWhenTheCallerStops)
{
    testing_support::TempProject project;
    project.mkdir("data");
    FileWrites writes(project.file("data"));
    const QString file = storyboard::video_metadata_cache_file(project.path());
    for (int i = 0; i < 120; ++i) {
        storyboard::save_to_cache(file, QStringLiteral("/v/%1.mp4_t").arg(i), video_record(i),
                                  storyboard::CacheWrite::Deferred);
    }
    // Once 50 changes wait (the missing file counting as one), and once 50 more do.
    EXPECT_EQ(writes.of(VIDEO_CACHE), 2);
    // Writes the remaining 21 records. The same call again finds no change and leaves the file
    // alone.
    storyboard::save_deferred_video_metadata_cache(project.path());
    EXPECT_EQ(writes.of(VIDEO_CACHE), 3);
    storyboard::save_deferred_video_metadata_cache(project.path());
    EXPECT_EQ(writes.of(VIDEO_CACHE), 3);
    EXPECT_EQ(core::read_json_file(file).value.size(), 120u);

    // A project whose cache no lookup opened is left alone.
    testing_support::TempProject other;
    other.write("data/video_metadata_cache.json", "{}");
    FileWrites other_writes(other.file("data"));
    // Nothing in this test has used the other project's cache, so there is no change to save,
    // though its file exists.
    storyboard::save_deferred_video_metadata_cache(other.path());
    EXPECT_EQ(other_writes.of(VIDEO_CACHE), 0);
}

// The cards put their records into the cache as deferred changes, and the page's stop writes them
// together.
TEST(VideoMetadataCacheSaves, TheVideoCardsWriteTheirRecordsOnceAtThePagesStop)
{
    constexpr int SHOTS = 6;
    videos_testing::VideoProject p(SHOTS);
    for (int i = 0; i < SHOTS; ++i) {
        p.make_real(p.id(i));
    }
    FileWrites writes(p.project.file(QStringLiteral("data")));
    auto page = std::make_unique<VideoStoryboard>(p.project.path());
    // Attached before the event loop next runs, so the answers it delivers are all counted.
    QSignalSpy filled(page.get(), &VideoStoryboard::metadata_filled);
    ASSERT_TRUE(wait_until([&] { return filled.size() == SHOTS; }, testing_support::LOWERED_WORK_WAIT_MS));
    for (QWidget* card : page->cards()) {
        EXPECT_EQ(qobject_cast<storyboard::VideoCard*>(card)->metadata_label()->text(),
                  QStringLiteral("Width: 64px | Height: 48px"));
    }
    // One write per card used to follow each ffprobe run.
    EXPECT_EQ(writes.of(VIDEO_CACHE), 0);

    page->stop_before_unlock();
    // One write for six records, made before the page is destroyed.
    EXPECT_EQ(writes.of(VIDEO_CACHE), 1);
    const core::Json cache = core::read_json_file(p.project.file(QStringLiteral("data/") + VIDEO_CACHE)).value;
    EXPECT_EQ(cache.size(), size_t(SHOTS));
    page.reset();
    // Destroying the page after its stop must not save a second time.
    EXPECT_EQ(writes.of(VIDEO_CACHE), 1);
}

// The two galleries share one cache, so whichever stops first writes the change and the other
// finds nothing left.
TEST(MetadataCacheSaves, BothGalleriesStoppingWriteEachChangedFileOnce)
{
    struct Case
    {
        const char* name;
        bool new_record;
        int cache_writes;
    };
    const Case cases[] = {
        {"nothing changed", false, 0},
        {"one new record", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestProject project(3);
        core::Json records = core::Json::object();
        for (int i = 0; i < 200; ++i) {
            records["/elsewhere/" + std::to_string(i) + ".png_image_" + std::to_string(i) + "_2024-05-01T12:34:56Z"] =
                core::Json{{"type", "image"}, {"width", i}, {"height", 2}, {"format", "PNG"}, {"mode", "RGB"}};
        }
        // The files are in place before the galleries are built, so the 200 records are what the
        // cache starts with and do not count as changes.
        project.write(QStringLiteral("data/") + METADATA_CACHE, QByteArray::fromStdString(core::dump_json(records, 2)));
        // A missing file would itself count as a change and be written at the stop, which would
        // upset the expected 0.
        project.write(QStringLiteral("data/") + FAILED_CACHE, "{}");
        // Counting starts after the test's own two writes, so they are not part of the numbers
        // below.
        FileWrites writes(project.file(QStringLiteral("data")));

        // As the main window builds and stops them, each with its own loader over the one cache.
        auto images = std::make_unique<storyboard::ImageStoryboardWidget>(project.path());
        auto videos = std::make_unique<VideoStoryboard>(project.path());
        if (c.new_record) {
            // Stored through the project's shared cache and not through either gallery; it makes
            // 201 records, and both stops see the same change.
            storyboard::MetadataCacheManager::for_project(project.path())
                ->set(project.file(QStringLiteral("media/new.png")), MediaMetadata(records.front()));
        }
        images->stop_before_unlock();
        videos->stop_before_unlock();
        // Read after both stops, so 1 means that the second did not write the file again.
        EXPECT_EQ(writes.of(METADATA_CACHE), c.cache_writes);
        EXPECT_EQ(writes.of(FAILED_CACHE), 0);
        EXPECT_EQ(core::read_json_file(project.file(QStringLiteral("data/") + METADATA_CACHE)).value.size(),
                  c.new_record ? 201u : 200u);

        // The destructors run after the stops and must add no write of their own.
        images.reset();
        videos.reset();
        EXPECT_EQ(writes.of(METADATA_CACHE), c.cache_writes);
    }
}
