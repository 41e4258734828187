/*
 * Checks that a metadata manager answers a request either inside the call, from memory or the
 * project's cache, or later on the GUI thread once a worker has read the file. The tests build a
 * temporary project, a manager on its path and a recorder for the answers. They issue requests,
 * then run the event loop until the expected number of answers has arrived. What is checked
 * between a request and that wait therefore shows what the call did by itself. The first group of
 * helpers records answers, slows down a video probe, and watches the workers without letting the
 * event loop deliver anything.
 */
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/storyboard/metadata/metadata_log.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

using storyboard::LazyMetadataManager;
using storyboard::MediaMetadata;
using testing_support::wait_until;

namespace
{

// One delivered answer. The thread flag is taken at the moment of delivery, because it cannot be
// worked out afterwards.
struct Answer
{
    QString path;
    MediaMetadata metadata;
    bool on_gui_thread = false;
};

// A callback that notes its answers.
struct Answers
{
    // The returned callback holds a plain pointer to this object, so the object has to outlive
    // every request that has not been answered yet. Both lists are appended to in the same call,
    // so index i in each of them belongs to the same answer.
    LazyMetadataManager::Callback callback(const QString& tag = QString())
    {
        return [this, tag](const QString& path, const MediaMetadata& metadata) {
            list.append({path, metadata, QThread::currentThread() == qApp->thread()});
            tags << tag;
        };
    }
    QList<Answer> list;
    QStringList tags;
};

// Replaces ffprobe with a script that sleeps and then reports one video stream. The duration is
// text because it goes straight into the shell's sleep, which lets a test pass a fraction such as
// 0.3. The reported size is the given width by 48, whatever bytes the file holds.
void slow_ffprobe(const storyboard_testing::FakeTools& tools, const QString& seconds, int width = 64)
{
    tools.script(QStringLiteral("ffprobe"),
                 QStringLiteral("sleep %1\necho '{\"streams\": [{\"codec_type\": \"video\", \"width\": %2, "
                                "\"height\": 48, \"r_frame_rate\": \"10/1\", \"codec_name\": \"h264\"}]}'")
                     .arg(seconds)
                     .arg(width));
}

// Counts the extractor's announcements where they are made, on the workers, so a test can see
// what was read before the event loop delivers anything.
// The files the manager's workers have read so far: each read stores its record in the project's
// cache on the worker, before the event loop announces it.
std::function<int()> count_reads_on_the_workers(LazyMetadataManager& manager)
{
    // The manager is captured by reference and must outlive the returned function. The number is
    // the size of the whole project cache, so it equals the reads of one manager only while no
    // other manager has filled that cache.
    return [&manager] { return manager.extractor().cache_manager().get_cache_stats().total_entries; };
}

// Waits up to five seconds for `condition` without processing events.
bool wait_without_events(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns at once, even
    // after a delay.
    while (!condition()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        // A plain sleep keeps this thread's queued events undelivered; a wait that ran the event
        // loop would hide whether work had started without it.
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(LazyMetadataManager, ExtractsOnTheWorkersAndAnswersFromMemoryAfterwards)
{
    testing_support::TempProject project;
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image, 40, 30);
    LazyMetadataManager manager(project.path());
    Answers answers;
    manager.get_metadata(image, answers.callback());
    EXPECT_TRUE(answers.list.isEmpty()); // never read on the GUI thread
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 1; }));
    EXPECT_EQ(answers.list[0].path, image);
    EXPECT_EQ(answers.list[0].metadata.width(), 40);
    EXPECT_TRUE(answers.list[0].on_gui_thread);
    EXPECT_TRUE(manager.remembers(image));

    // Asked again: answered inside the call, from memory.
    manager.get_metadata(image, answers.callback());
    // There is no wait before this check, so the second answer can only have come from inside the
    // call.
    ASSERT_EQ(answers.list.size(), 2);
    EXPECT_EQ(answers.list[1].metadata, answers.list[0].metadata);

    // A replaced file is read again.
    storyboard_testing::write_image(image, 80, 30);
    // The remembered record, 40 wide, no longer counts once the file on disk has changed. The new
    // width of 80 tells a fresh read from a stale answer.
    EXPECT_FALSE(manager.remembers(image));
    manager.get_metadata(image, answers.callback());
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 3; }));
    EXPECT_EQ(answers.list[2].metadata.width(), 80);
}

// Covers three kinds of unusable input: a path with no file, a file of zero bytes, and 500 bytes
// that are not an image. The first two are answered without a worker, while the third has to be
// tried and fails later. All three give the empty record and leave nothing in memory, so a later
// request looks at the file again.
TEST(LazyMetadataManager, MissingEmptyAndPlaceholderFilesGetTheEmptyRecordWhichIsNotRemembered)
{
    testing_support::TempProject project;
    project.write("media/1/base_01.png", QByteArray());
    project.write("media/1/base_02.png", QByteArray(500, 'x'));
    LazyMetadataManager manager(project.path());
    Answers answers;
    manager.get_metadata(project.file("media/1/gone.png"), answers.callback());
    manager.get_metadata(project.file("media/1/base_01.png"), answers.callback());
    ASSERT_EQ(answers.list.size(), 2); // inside the calls
    manager.get_metadata(project.file("media/1/base_02.png"), answers.callback());
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 3; }));
    for (const Answer& answer : answers.list) {
        EXPECT_EQ(answer.metadata, MediaMetadata::empty_record());
    }
    EXPECT_EQ(manager.memory_size(), 0);
    EXPECT_EQ(manager.waiting_callbacks(project.file("media/1/base_02.png")), 0);

    // The placeholder gains content: it is read now.
    storyboard_testing::write_image(project.file("media/1/base_01.png"), 12, 34);
    // The same path got the empty record earlier. Had that been remembered, the height would not
    // come back as 34.
    manager.get_metadata(project.file("media/1/base_01.png"), answers.callback());
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 4; }));
    EXPECT_EQ(answers.list[3].metadata.height(), 34);
}

TEST(LazyMetadataManager, RequestsWhileAFileIsReadShareOneExtraction)
{
    testing_support::TempProject project;
    project.write("media/1/video_01.mp4", QByteArray(4096, 'v'));
    const QString video = project.file("media/1/video_01.mp4");
    storyboard_testing::FakeTools tools;
    // The delay keeps the first read running while the other two requests are made, so they meet a
    // file that is already being read.
    slow_ffprobe(tools, QStringLiteral("0.3"));
    LazyMetadataManager manager(project.path());
    Answers answers;
    for (const char* tag : {"first", "second", "third"}) {
        manager.get_metadata(video, answers.callback(QString::fromLatin1(tag)));
    }
    // Checked before the event loop runs: three callbacks wait on a single pending extraction.
    EXPECT_EQ(manager.waiting_callbacks(video), 3);
    EXPECT_EQ(manager.extractor().pending_count(), 1);
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 3; }));
    // Waiting callbacks run in the order in which they were asked for.
    EXPECT_EQ(answers.tags, (QStringList{"first", "second", "third"}));
    EXPECT_EQ(answers.list[0].metadata, answers.list[2].metadata);
    EXPECT_EQ(answers.list[0].metadata.width(), 64);
    EXPECT_EQ(manager.waiting_callbacks(video), 0);
}

TEST(LazyMetadataManager, AFailureAnswersEveryWaitingCallbackAndIsRetriedNextTime)
{
    testing_support::TempProject project;
    project.write("media/1/picture.png", QByteArray(2048, 't'));
    const QString file = project.file("media/1/picture.png");
    storyboard_testing::MetadataLog log;
    LazyMetadataManager manager(project.path());
    Answers answers;
    manager.get_metadata(file, answers.callback());
    manager.get_metadata(file, answers.callback());
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 2; }));
    EXPECT_EQ(answers.list[0].metadata, MediaMetadata::empty_record());
    EXPECT_EQ(answers.list[1].metadata, MediaMetadata::empty_record());
    // Two callbacks were answered but the message appears once, since a failure is logged per
    // extraction and not per callback.
    EXPECT_EQ(
        log.count_containing(QStringLiteral("Failed to extract metadata for %1: Could not extract metadata").arg(file)),
        1);
    EXPECT_EQ(manager.memory_size(), 0);

    manager.get_metadata(file, answers.callback());
    // A remembered failure would have been answered inside the call. One waiting callback shows
    // that the file is being tried again.
    EXPECT_EQ(manager.waiting_callbacks(file), 1);
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 3; }));
}

TEST(LazyMetadataManager, ACallbackThatThrowsLaterIsLoggedAndTheOthersStillRun)
{
    testing_support::TempProject project;
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image);
    storyboard_testing::MetadataLog log;
    LazyMetadataManager manager(project.path());
    Answers answers;
    manager.get_metadata(image, [](const QString&, const MediaMetadata&) { throw std::runtime_error("label gone"); });
    manager.get_metadata(image, answers.callback());
    // The second callback may be answered inside its call (the first request's record may be in
    // the cache by then), before the first request's answer arrives: wait for both.
    const QString failure = QStringLiteral("Error in metadata callback for %1: label gone").arg(image);
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 1 && log.contains(failure); }));
    EXPECT_EQ(answers.list.size(), qsizetype(1));

    // Inside the call the failure reaches the caller.
    EXPECT_THROW(
        manager.get_metadata(image, [](const QString&, const MediaMetadata&) { throw std::runtime_error("x"); }),
        std::runtime_error);
}

TEST(LazyMetadataManager, AnAnswerForAContextThatIsGoneIsDropped)
{
    testing_support::TempProject project;
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image);
    LazyMetadataManager manager(project.path());
    Answers answers;
    auto card = std::make_unique<QObject>();
    // The third argument ties the answer to an object's lifetime. The second request has no such
    // object and must be answered regardless.
    manager.get_metadata(image, answers.callback(QStringLiteral("card")), card.get());
    manager.get_metadata(image, answers.callback(QStringLiteral("panel")));
    // Destroyed before the event loop has run, so an answer delivered later finds its context
    // gone.
    card.reset(); // the page rebuilt its cards
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 1; }));
    // The wait above ends with the first answer. These extra 50 ms give a wrongly kept answer for
    // the card time to show up before the tags are compared.
    QTest::qWait(50);
    EXPECT_EQ(answers.tags, QStringList{"panel"});
}

TEST(LazyMetadataManager, PreloadsNowOnlyForHighPriority)
{
    testing_support::TempProject project;
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        // Image i is i pixels wide and high, so a width also tells which file a record came from.
        files << project.file(QStringLiteral("media/1/base_0%1.png").arg(i));
        storyboard_testing::write_image(files.last(), i, i);
    }
    LazyMetadataManager manager(project.path());
    const std::function<int()> read_early = count_reads_on_the_workers(manager);
    // The priority is matched exactly: "HIGH" in capitals and an unknown word are treated like
    // "low", and nothing is pending when the call returns.
    for (const char* priority : {"low", "HIGH", "whatever"}) {
        manager.preload_metadata(files, QString::fromLatin1(priority));
        EXPECT_EQ(manager.extractor().pending_count(), 0) << priority;
    }
    // Without the event loop nothing is read: a batch run starts from a timer.
    QThread::msleep(100);
    EXPECT_EQ(read_early(), 0);
    // The same three files were queued three times, yet memory ends with one entry for each file.
    ASSERT_TRUE(wait_until([&] { return manager.memory_size() == 3 && manager.extractor().pending_count() == 0; }));

    // A second project brings its own cache, so the count of reads starts from zero and the
    // records stored above cannot satisfy it.
    testing_support::TempProject other;
    LazyMetadataManager fresh(other.path());
    QStringList other_files;
    for (int i = 1; i <= 3; ++i) {
        other_files << other.file(QStringLiteral("media/1/base_0%1.png").arg(i));
        storyboard_testing::write_image(other_files.last(), i, i);
    }
    const std::function<int()> read_now = count_reads_on_the_workers(fresh);
    fresh.preload_metadata(other_files, QStringLiteral("high"));
    // Started inside the call: every file is read while the event loop stands still.
    ASSERT_TRUE(wait_without_events([&] { return read_now() == 3; }));
    // A pre-loaded file is answered from memory once announced.
    ASSERT_TRUE(wait_until([&] { return fresh.remembers(other_files[2]); }));
    Answers answers;
    fresh.get_metadata(other_files[2], answers.callback());
    // Answered with no wait in between. The third file is 3 pixels wide, which confirms that the
    // record belongs to it.
    ASSERT_EQ(answers.list.size(), 1);
    EXPECT_EQ(answers.list[0].metadata.width(), 3);
}

TEST(LazyMetadataManager, PagesOfOneProjectShareTheMetadataCache)
{
    testing_support::TempProject project;
    const QString image = project.file("media/1/base_01.png");
    storyboard_testing::write_image(image, 7, 9);
    LazyMetadataManager images_page(project.path());
    LazyMetadataManager videos_page(project.path());
    // Compares addresses: both managers use the very same cache object, while each keeps an
    // extractor of its own.
    EXPECT_EQ(&images_page.extractor().cache_manager(), &videos_page.extractor().cache_manager());
    EXPECT_NE(&images_page.extractor(), &videos_page.extractor());
    Answers answers;
    images_page.get_metadata(image, answers.callback());
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 1; }));
    // The other page finds the record in the shared cache, inside the call, and remembers it.
    videos_page.get_metadata(image, answers.callback());
    ASSERT_EQ(answers.list.size(), 2);
    EXPECT_TRUE(videos_page.remembers(image));

    // Two texts for one file are two entries.
    const QString other_text = project.path() + QStringLiteral("/media/1/./base_01.png");
    // The "./" names the same file, but memory is keyed by the path text as given. The answer
    // carries the text that was asked for, and the first page ends up with two entries for one
    // image.
    images_page.get_metadata(other_text, answers.callback());
    ASSERT_TRUE(wait_until([&] { return answers.list.size() == 3; }));
    EXPECT_EQ(answers.list[2].path, other_text);
    EXPECT_EQ(images_page.memory_size(), 2);
}
