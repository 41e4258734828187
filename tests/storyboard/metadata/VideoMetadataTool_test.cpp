/*
 * Checks the video metadata tool from the background worker up to the window. A worker takes one
 * path, reports progress and ends with a record or an error; the panel turns a record into rows of
 * text; the extractor window ties them to the file picker, the buttons and the message boxes.
 * Worker signals reach the test through the event loop when the worker runs in its own thread, so
 * results are awaited with wait_until, whereas a direct call of run() delivers them at once.
 * Scripts standing in for ffprobe make slow or failing lookups repeatable.
 */
#include "core/base/app_paths.h"
#include "core/base/thread_priority.h"
#include "storyboard/metadata/VideoMetadataDisplay.h"
#include "storyboard/metadata/VideoMetadataExtractor.h"
#include "storyboard/metadata/VideoMetadataWorker.h"
#include "storyboard/metadata/video_metadata.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <unistd.h>

using storyboard::MediaMetadata;
using storyboard::VideoMetadataDisplay;
using storyboard::VideoMetadataExtractor;
using storyboard::VideoMetadataWorker;
using testing_support::wait_until;

namespace
{

core::Json parse(const char* text)
{
    return core::Json::parse(text);
}

// Comparing std::string values lets a failed check print the text in readable form.
std::string text(const QString& s)
{
    return s.toStdString();
}

// Every signal of a worker as one line: "10", "30", "ready", "error: <text>", "finished".
struct SignalLog
{
    explicit SignalLog(VideoMetadataWorker& worker)
    {
        // The context object lives in the test's thread, so signals from a running worker are
        // queued and handled when the event loop turns. The lists are therefore touched by one
        // thread only. The log has to be built before the worker starts, or early signals would be
        // missed.
        QObject::connect(&worker, &VideoMetadataWorker::progress_updated, &context,
                         [this](int p) { lines << QString::number(p); });
        QObject::connect(&worker, &VideoMetadataWorker::metadata_ready, &context, [this](const MediaMetadata& m) {
            lines << QStringLiteral("ready");
            record = m;
        });
        QObject::connect(&worker, &VideoMetadataWorker::error_occurred, &context,
                         [this](const QString& e) { lines << QStringLiteral("error: ") + e; });
        QObject::connect(&worker, &VideoMetadataWorker::finished, &context,
                         [this] { lines << QStringLiteral("finished"); });
    }

    QObject context;
    QStringList lines;
    MediaMetadata record;
};

} // namespace

TEST(VideoMetadataWorkerRun, ReportsProgressThenTheRecordOrTheReason)
{
    testing_support::TempProject project;
    const QString video = project.file("media/2/Take_03.MP4");
    storyboard_testing::write_test_video(video);
    {
        // The doubled slash and the /./ are cleaned away by the worker, so both the path it
        // reports and the file_path of the record equal the plain form.
        VideoMetadataWorker worker(project.file("media//2/./Take_03.MP4"), project.path());
        EXPECT_EQ(text(worker.video_path()), text(video));
        SignalLog log(worker);
        worker.start();
        ASSERT_TRUE(wait_until([&] { return log.lines.contains("finished"); }, testing_support::LOWERED_WORK_WAIT_MS));
        EXPECT_EQ(log.lines, (QStringList{"10", "30", "80", "ready", "100", "finished"}));
        EXPECT_EQ(log.record.width(), 64);
        EXPECT_EQ(text(log.record.text("file_path")), text(video));
        EXPECT_EQ(text(log.record.text("file_name")), "Take_03.MP4");
        EXPECT_EQ(text(log.record.text("file_extension")), ".mp4");
        EXPECT_FALSE(worker.is_running());
        // Always through the cache of the project.
        EXPECT_TRUE(QFileInfo::exists(project.file("data/video_metadata_cache.json")));
    }
    {
        const QString missing = project.file("media/2/none.mp4");
        VideoMetadataWorker worker(missing);
        SignalLog log(worker);
        worker.run();
        // A missing file ends the run right after the first step, with no 100. There is no
        // "finished" either, because run() is called directly and no thread ends.
        EXPECT_EQ(log.lines, (QStringList{"10", "error: Video file not found: " + missing}));
    }
    {
        const QString small = project.file("media/2/video_09.mp4");
        // At 100 bytes the file yields no record, while 2,000 bytes of the same filler are enough
        // for one in the next test. Unlike the missing file, this failure goes through all the
        // steps, and 100 follows the error.
        storyboard_testing::write_filler(small, 100);
        VideoMetadataWorker worker(small, QString());
        EXPECT_TRUE(worker.project_path().isEmpty());
        SignalLog log(worker);
        worker.run();
        EXPECT_EQ(log.lines,
                  (QStringList{"10", "30", "80", "error: Failed to extract metadata from: " + small, "100"}));
    }
}

TEST(VideoMetadataWorkerRun, ExtensionIsLowerCasedFromTheLastInnerDot)
{
    testing_support::TempProject project;
    storyboard_testing::FakeTools tools; // file facts only
    // A dot counts if it has text on both sides. The leading dot of .mp4 and the trailing one of
    // "clip." give no extension, and a.b.MOV is cut at its last dot.
    for (const auto& [name, extension] : {std::pair{"clip", ""}, {".mp4", ""}, {"clip.", ""}, {"a.b.MOV", ".mov"}}) {
        SCOPED_TRACE(name);
        const QString path = project.file(QStringLiteral("media/5/") + name);
        storyboard_testing::write_filler(path, 2000);
        VideoMetadataWorker worker(path);
        SignalLog log(worker);
        worker.run();
        EXPECT_EQ(text(log.record.text("file_name")), name);
        EXPECT_EQ(text(log.record.text("file_extension")), extension);
        // The field is present even when it is empty, so a reader can tell "no extension" from
        // "not recorded".
        EXPECT_TRUE(log.record.has("file_extension"));
    }
}

TEST(VideoMetadataWorkerRun, StopLetsTheRunFinishAndCancelEndsItEarly)
{
    testing_support::TempProject project;
    const QString path = project.file("media/6/video_01.mp4");
    storyboard_testing::write_filler(path, 5000);
    storyboard_testing::FakeTools tools;
    // The short sleep keeps the run busy long enough for stop() to arrive in the middle of it; the
    // real ffprobe then takes over.
    tools.script("ffprobe", "sleep 0.3\nexec /usr/bin/ffprobe \"$@\"");
    {
        VideoMetadataWorker worker(path, project.path());
        SignalLog log(worker);
        worker.start();
        worker.stop(); // returns at once; the run goes on
        EXPECT_TRUE(worker.is_running());
        // wait() returns when the thread has ended, but its last signals may still be queued for
        // this thread. The wait_until after it runs the event loop to receive them.
        worker.wait();
        EXPECT_FALSE(worker.is_running());
        ASSERT_TRUE(wait_until([&] { return log.lines.contains("finished"); }));
        EXPECT_EQ(log.lines.last(), "finished");
        EXPECT_TRUE(log.lines.contains("100"));
    }
    tools.script("ffprobe", "exec sleep 30");
    {
        QElapsedTimer timer;
        timer.start();
        VideoMetadataWorker worker(path, project.path());
        SignalLog log(worker);
        worker.start();
        // Cancelling after 30 means the run is past the check that the file exists and has reached
        // the lookup. An earlier cancel would test a different path.
        ASSERT_TRUE(wait_until([&] { return log.lines.contains("30"); }));
        worker.cancel();
        ASSERT_TRUE(wait_until([&] { return log.lines.contains("finished"); }));
        // The script would sleep for 30 seconds, so ending in under 10 shows that the cancel did
        // not wait for the tool.
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_TRUE(log.lines.contains("error: Failed to extract metadata from: " + path));
    }
}

// The user pressed "Extract Metadata" and waits for the answer: the lookup and the tools it runs
// keep the GUI thread's priority, whatever else the machine runs.
TEST(VideoMetadataWorkerRun, TheLookupTheUserWaitsForRunsAtTheWindowsPriority)
{
    const int gui = testing_support::main_thread_nice();
    // At the lowest priority a lowered worker would look the same as one that was not, and the
    // test could prove nothing.
    if (gui >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    testing_support::TempProject project;
    const QString path = project.file("media/6/video_01.mp4");
    storyboard_testing::write_filler(path, 5000);
    const QString tool_nice = project.file("ffprobe_nice.txt");
    storyboard_testing::FakeTools tools;
    // Without arguments, nice prints the niceness it runs at, which the script inherited from its
    // caller. The failing exit does not matter, as the number is in the file by then.
    tools.script("ffprobe", QStringLiteral("nice > '%1'\nexit 1").arg(tool_nice));
    VideoMetadataWorker worker(path, project.path());
    SignalLog log(worker);
    // The start value lies outside the range of nice values, so it cannot be mistaken for a real
    // one if the handler did not run. It is atomic because the worker's thread writes it and the
    // test's thread reads it.
    std::atomic_int ran_at{-100};
    // The direct connection runs the handler in the thread that emits the signal, so gettid()
    // names the worker's thread. A queued one would measure the test's own thread.
    QObject::connect(
        &worker, &VideoMetadataWorker::progress_updated, &log.context,
        [&ran_at] { ran_at = testing_support::thread_nice_in_proc(::gettid()).value_or(-100); }, Qt::DirectConnection);
    worker.start();
    ASSERT_TRUE(wait_until([&] { return log.lines.contains("finished"); }));
    EXPECT_EQ(ran_at.load(), gui);
    EXPECT_EQ(project.read("ffprobe_nice.txt").trimmed().toInt(), gui);
}

TEST(VideoMetadataPanel, ShowsEachRowByItsRule)
{
    namespace d = storyboard::video_display;
    const MediaMetadata empty;
    // A record without the field shows N/A in each row except the codec, which shows UNKNOWN, and
    // the raw text, which is an empty object.
    EXPECT_EQ(text(d::file_size_text(empty)), "N/A");
    EXPECT_EQ(text(d::modified_text(empty)), "N/A");
    EXPECT_EQ(text(d::resolution_text(empty)), "N/A");
    EXPECT_EQ(text(d::fps_text(empty)), "N/A");
    EXPECT_EQ(text(d::duration_text(empty)), "N/A");
    EXPECT_EQ(text(d::codec_text(empty)), "UNKNOWN");
    EXPECT_EQ(text(d::json_text(empty)), "{}");

    struct Case
    {
        const char* record;
        QString (*rule)(const MediaMetadata&);
        const char* shown;
    };
    // 1,536 bytes are about 0.0015 MB and so show as 0.00, not N/A. Times keep the clock reading
    // as written: the fraction and the offset are dropped without conversion, so +09:00 still
    // shows 14:07:09. An impossible date such as 30 February is refused.
    const Case cases[] = {
        {R"({"file_size": 1048576})", d::file_size_text, "1.00 MB"},
        {R"({"file_size": 1536})", d::file_size_text, "0.00 MB"},
        {R"({"modified_time": "2024-03-05T14:07:09.123456Z"})", d::modified_text, "2024-03-05 14:07:09"},
        {R"({"modified_time": "2024-03-05T14:07:09+09:00"})", d::modified_text, "2024-03-05 14:07:09"},
        {R"({"modified_time": "yesterday"})", d::modified_text, "N/A"},
        {R"({"modified_time": "2024-02-30T10:00:00Z"})", d::modified_text, "N/A"},
        {R"({"width": 1920, "height": 0})", d::resolution_text, "N/A"},
        {R"({"width": 1920, "height": 1080})", d::resolution_text, "1920 x 1080"},
        {R"({"fps": 29.97002997})", d::fps_text, "29.97 fps"},
        {R"({"fps": 24})", d::fps_text, "24.00 fps"},
        {R"({"duration": 0, "duration_formatted": "00:00:00"})", d::duration_text, "N/A"},
        {R"({"duration": 83.5})", d::duration_text, "0:01:23"},
        {R"({"duration": 83.5, "duration_formatted": "0:01:23"})", d::duration_text, "0:01:23"},
        {R"({"codec": "h264"})", d::codec_text, "H264"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(text(c.rule(MediaMetadata(parse(c.record)))), c.shown);
    }
    // The raw view escapes non-ASCII letters and keeps 30.0 as a decimal number, with two spaces
    // of indent.
    EXPECT_EQ(text(d::json_text(MediaMetadata(parse(R"({"file_name": "\u00fcber.mp4", "fps": 30.0, "width": 2})")))),
              "{\n  \"file_name\": \"\\u00fcber.mp4\",\n  \"fps\": 30.0,\n  \"width\": 2\n}");
}

TEST(VideoMetadataPanel, EveryUpdateReplacesEveryRow)
{
    VideoMetadataDisplay panel;
    EXPECT_TRUE(panel.metadata().is_empty());
    EXPECT_TRUE(panel.file_name_value()->text().isEmpty());
    // A file-facts record, then one from ffprobe: nothing of the first stays on show.
    panel.update_metadata(MediaMetadata(parse(R"({"width": 0, "height": 0, "fps": 0.0, "duration": 0,
        "duration_formatted": "00:00:00", "file_size": 2097152, "modified_time": "2024-03-05T14:07:09Z",
        "codec": "h264", "file_path": "/p/<b>x</b>.mp4", "file_name": "<b>x</b>.mp4"})")));
    EXPECT_EQ(text(panel.file_size_value()->text()), "2.00 MB");
    EXPECT_EQ(text(panel.modified_value()->text()), "2024-03-05 14:07:09");
    EXPECT_EQ(text(panel.resolution_value()->text()), "N/A");
    EXPECT_EQ(text(panel.codec_value()->text()), "H264");
    // The label must not guess the format. Left to detect rich text, it would show this name in
    // bold without its tags.
    EXPECT_EQ(panel.file_name_value()->textFormat(), Qt::PlainText);
    EXPECT_EQ(text(panel.file_name_value()->text()), "<b>x</b>.mp4");
    const MediaMetadata probed(parse(R"({"duration": 5.0, "duration_formatted": "0:00:05", "width": 64,
        "height": 48, "fps": 10.0, "codec": "h264", "file_name": "b.mp4"})"));
    panel.update_metadata(probed);
    EXPECT_EQ(panel.metadata(), probed);
    // The second record has no size, time or path, so these rows must go back to N/A and not keep
    // the values of the first.
    EXPECT_EQ(text(panel.file_size_value()->text()), "N/A");
    EXPECT_EQ(text(panel.modified_value()->text()), "N/A");
    EXPECT_EQ(text(panel.file_path_value()->text()), "N/A");
    EXPECT_EQ(text(panel.resolution_value()->text()), "64 x 48");
    EXPECT_EQ(text(panel.fps_value()->text()), "10.00 fps");
    EXPECT_EQ(text(panel.duration_value()->text()), "0:00:05");
    EXPECT_EQ(text(panel.metadata_text()->toPlainText()), core::dump_json(probed.json(), 2));
    EXPECT_EQ(panel.metadata_text()->font().family().toStdString(), "Courier");
}

// Each test gets a new project and a new recorder, so the dialog counts start from zero. The
// recorder answers the dialogs in place of a user: a picker with no prepared answer counts as
// cancelled, and a prepared path serves for one picker.
class VideoMetadataTool : public ::testing::Test
{
protected:
    testing_support::TempProject project;
    testing_support::DialogRecorder dialogs;
};

TEST_F(VideoMetadataTool, ChoosingAFileEnablesExtractionAndACancelChangesNothing)
{
    VideoMetadataExtractor extractor(project.path());
    EXPECT_TRUE(extractor.browse_button()->isEnabled());
    EXPECT_FALSE(extractor.extract_button()->isEnabled());
    EXPECT_TRUE(extractor.progress_bar()->isHidden());
    EXPECT_EQ(text(extractor.status_label()->text()), "Ready");
    EXPECT_TRUE(extractor.file_path_edit()->isReadOnly());
    EXPECT_EQ(text(extractor.file_path_edit()->placeholderText()), "Select a video file...");

    extractor.browse_file(); // cancelled
    EXPECT_FALSE(extractor.extract_button()->isEnabled());
    EXPECT_EQ(dialogs.last().title.toStdString(), "Select Video File");
    EXPECT_EQ(dialogs.last().filter.toStdString(), "Video Files (*.mp4 *.mov *.avi *.mkv *.webm *.flv);;All Files (*)");
    dialogs.answer_path(project.file("a.mp4"));
    extractor.browse_file();
    EXPECT_EQ(text(extractor.file_path_edit()->text()), text(project.file("a.mp4")));
    EXPECT_TRUE(extractor.extract_button()->isEnabled());
    extractor.browse_file(); // cancelled again: the choice stays
    EXPECT_EQ(text(extractor.file_path_edit()->text()), text(project.file("a.mp4")));
    EXPECT_TRUE(extractor.extract_button()->isEnabled());

    // A new extractor has no choice yet. Calling extract_metadata() directly goes round the
    // disabled button, so the method has to check for a file itself; it warns and creates no
    // worker.
    VideoMetadataExtractor fresh(project.path());
    fresh.extract_metadata();
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.last().title.toStdString(), "Warning");
    EXPECT_EQ(dialogs.last().text.toStdString(), "Please select a video file first.");
    EXPECT_EQ(fresh.current_worker(), nullptr);
    EXPECT_TRUE(fresh.browse_button()->isEnabled());
}

TEST_F(VideoMetadataTool, ExtractsAVideoInTheBackgroundAndShowsIt)
{
    const QString video = project.file("media/7/video_01.mp4");
    storyboard_testing::write_test_video(video);
    VideoMetadataExtractor extractor(project.path());
    QSignalSpy extracted(&extractor, &VideoMetadataExtractor::metadata_extracted);
    QList<int> progress;
    QObject::connect(extractor.progress_bar(), &QProgressBar::valueChanged, &extractor,
                     [&progress](int value) { progress << value; });
    dialogs.answer_path(video);
    extractor.browse_file();
    extractor.extract_button()->click();
    EXPECT_FALSE(extractor.extract_button()->isEnabled());
    EXPECT_FALSE(extractor.browse_button()->isEnabled());
    // A child widget is not visible while its window has not been shown, as here. isHidden()
    // reports the bar's own flag and is therefore the check that counts.
    EXPECT_TRUE(extractor.progress_bar()->isVisible() || !extractor.isVisible());
    EXPECT_FALSE(extractor.progress_bar()->isHidden());
    EXPECT_EQ(text(extractor.status_label()->text()), "Extracting metadata...");
    EXPECT_TRUE(extractor.get_current_metadata().is_empty());

    // The pointer is taken before the event loop turns, while the worker must still exist.
    // QPointer becomes null when the object is deleted, which the next line uses as the sign that
    // all is done.
    QPointer<VideoMetadataWorker> worker = extractor.current_worker();
    ASSERT_TRUE(wait_until([&] { return !worker; }, testing_support::LOWERED_WORK_WAIT_MS)); // done, and deleted itself
    ASSERT_EQ(extracted.count(), 1);
    const MediaMetadata record = extracted.at(0).at(0).value<MediaMetadata>();
    EXPECT_EQ(record, extractor.get_current_metadata());
    EXPECT_EQ(text(record.text("file_name")), "video_01.mp4");
    EXPECT_EQ(text(extractor.metadata_display()->resolution_value()->text()), "64 x 48");
    EXPECT_EQ(text(extractor.status_label()->text()), "Metadata extracted successfully");
    EXPECT_TRUE(extractor.extract_button()->isEnabled());
    EXPECT_TRUE(extractor.browse_button()->isEnabled());
    EXPECT_TRUE(extractor.progress_bar()->isHidden());
    // The first four values are checked and no more, so how the bar moves after 80 is left open.
    EXPECT_EQ(progress.mid(0, 4), (QList<int>{0, 10, 30, 80}));
    EXPECT_EQ(dialogs.count(), 1u); // only the picker

    // A second extraction clears the panel before its result arrives.
    extractor.extract_metadata();
    // No event loop has run since the call, so a result cannot have arrived yet. The empty panel
    // comes from the start of the extraction itself.
    EXPECT_TRUE(extractor.get_current_metadata().is_empty());
    EXPECT_EQ(text(extractor.metadata_display()->resolution_value()->text()), "N/A");
    EXPECT_EQ(text(extractor.metadata_display()->metadata_text()->toPlainText()), "{}");
    // stop_extraction waits for the run; its result is still shown afterwards.
    extractor.stop_extraction();
    // The worker may already be gone or merely stopped; both are accepted.
    EXPECT_FALSE(extractor.current_worker() && extractor.current_worker()->is_running());
    // The result was queued by the worker's thread, and waiting for the thread does not deliver
    // it. The event loop has to run before the second signal is counted.
    ASSERT_TRUE(wait_until([&] { return extracted.count() == 2; }));
    EXPECT_EQ(extractor.get_current_metadata(), record);
    extractor.stop_extraction(); // nothing runs: at once
}

TEST_F(VideoMetadataTool, AFileGoneBeforeExtractionIsReportedInTheErrorBox)
{
    // The file is not created at all. The picker accepts its path, so the absence comes to light
    // in the worker.
    const QString video = project.file("media/8/video_01.mp4");
    VideoMetadataExtractor extractor(project.path());
    dialogs.answer_path(video);
    extractor.browse_file();
    extractor.extract_metadata();
    // The first dialog is the picker and the second the error box, which opens once the worker's
    // error reaches the window.
    ASSERT_TRUE(wait_until([&] { return dialogs.count() == 2; }));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.last().title.toStdString(), "Error");
    EXPECT_EQ(dialogs.last().text.toStdString(), "Video file not found: " + text(video));
    EXPECT_EQ(text(extractor.status_label()->text()), "Error occurred");
    EXPECT_TRUE(extractor.extract_button()->isEnabled());
    EXPECT_TRUE(extractor.browse_button()->isEnabled());
    EXPECT_TRUE(extractor.progress_bar()->isHidden());
    EXPECT_TRUE(extractor.get_current_metadata().is_empty());
}

TEST_F(VideoMetadataTool, ARunningWorkerOutlivesItsExtractorAndThenDeletesItself)
{
    const QString path = project.file("media/9/video_01.mp4");
    storyboard_testing::write_filler(path, 5000);
    storyboard_testing::FakeTools tools;
    // The long sleep makes sure that the worker is still busy when the extractor is destroyed at
    // the end of the block.
    tools.script("ffprobe", "exec sleep 30");
    QPointer<VideoMetadataWorker> worker;
    {
        auto extractor = std::make_unique<VideoMetadataExtractor>(project.path());
        dialogs.answer_path(path);
        extractor->browse_file();
        extractor->extract_metadata();
        worker = extractor->current_worker();
        ASSERT_TRUE(worker);
    }
    ASSERT_TRUE(worker); // not deleted while it runs
    // With its extractor gone, nobody else is left to delete the worker. The pointer turning null
    // shows that it cleaned up after itself.
    ASSERT_TRUE(wait_until([&] { return !worker; }, testing_support::LOWERED_WORK_WAIT_MS));
    EXPECT_EQ(dialogs.count(), 1u); // no box for a result nobody waits for

    storyboard::VideoMetadataManager manager(project.path());
    // Before any extraction the manager has an empty record, and stopping with nothing running
    // must return without a worker to wait for.
    EXPECT_TRUE(manager.get_metadata().is_empty());
    manager.stop_extraction();
    EXPECT_EQ(manager.extractor()->project_path(), project.path());
}
