/*
 * Tests the takes window, VideoModal, and the worker that loads its list, against a project with a
 * real database and media files built by VideoTakesProject. Most tests add take rows and files,
 * open the window, run the event loop until the loaded list is shown, then press the tiles'
 * buttons and compare labels, files and rows. Dialogs are caught by a DialogRecorder, whose answer
 * has to be set before the click that opens them, and log lines by a ConsoleCapture. Delays are
 * shortened before a window is built, and a condition that depends on a worker is awaited rather
 * than read straight after the call.
 */
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/delay.h"
#include "core/base/take_id.h"
#include "core/base/thread_priority.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/videos/AddTakeDialog.h"
#include "storyboard/videos/VideoModal.h"
#include "storyboard/videos/VideoReplaceDialog.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/storyboard/videos/video_takes_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/media_files.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <atomic>
#include <memory>

using storyboard::MediaMetadata;
using storyboard::VideoModal;
using storyboard::VideoStoryboard;
using storyboard::VideoTakeList;
using testing_support::DialogRecorder;
using testing_support::wait_until;
using video_takes_testing::VideoTakesProject;

namespace
{

// The first load starts at once and the tiles ask for their metadata at once.
struct FastModal
{
    // Both overrides last as long as the FastModal object. A test declares it before the modal, so
    // that the modal is built under it and, locals being destroyed in reverse order, is gone
    // before it ends.
    core::ScopedDelay first{storyboard::VIDEO_MODAL_FIRST_LOAD_DELAY, std::chrono::milliseconds(0)};
    core::ScopedDelay tile{storyboard::VIDEO_TILE_METADATA_DELAY, std::chrono::milliseconds(0)};
};

// A modal whose first load has been shown.
std::unique_ptr<VideoModal> shown_modal(const VideoTakesProject& p, VideoStoryboard* page = nullptr,
                                        const QString& name = QStringLiteral("Hero"))
{
    // The first load starts from the event loop, so connecting after construction still catches
    // its signal.
    auto modal = std::make_unique<VideoModal>(name, p.shot, p.project.path(), page);
    bool shown = false;
    QObject::connect(modal.get(), &VideoModal::videos_shown, modal.get(), [&shown] { shown = true; });
    // Waits for the loader pointer to clear as well as for the signal. A test then begins with no
    // load under way and can read video_loader() as the sign of a new one.
    EXPECT_TRUE(wait_until([&] { return shown && !modal->video_loader(); }));
    // The lambda refers to a local of this function while the modal lives on, so a later
    // videos_shown would write to a dead stack slot. The two nulls are wildcards: every connection
    // to this signal of the modal is dropped, whoever receives it.
    QObject::disconnect(modal.get(), &VideoModal::videos_shown, nullptr, nullptr);
    return modal;
}

void reload(VideoModal& modal)
{
    // Connects before it asks for the load, so the signal cannot be missed, and cuts just its own
    // link afterwards because the lambda refers to the local flag.
    bool shown = false;
    const auto link = QObject::connect(&modal, &VideoModal::videos_shown, &modal, [&shown] { shown = true; });
    modal.load_videos();
    EXPECT_TRUE(wait_until([&] { return shown && !modal.video_loader(); }));
    QObject::disconnect(link);
}

QPushButton* button_of(QWidget* tile, const char* name)
{
    // Null when the tile has no such button. The tests rely on that to show that a tile offers no
    // delete or add.
    return tile->findChild<QPushButton*>(QLatin1String(name));
}

QString label_text(QWidget* tile, const char* name)
{
    // The label must exist: the result of the search is used without a check.
    return tile->findChild<QLabel*>(QLatin1String(name))->text();
}

QStringList only_label_texts(const VideoModal& modal)
{
    QStringList texts;
    // Looks at the grid's direct items alone. A tile is a QFrame but not a QLabel, so its own
    // labels are left out and what remains are the window's messages, such as the loading text.
    for (int i = 0; i < modal.grid_layout()->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(modal.grid_layout()->itemAt(i)->widget())) {
            texts << label->text();
        }
    }
    return texts;
}

QByteArray test_video_bytes()
{
    // The video is made once per run and kept in memory, as its temporary folder goes at the end
    // of the block. Empty bytes mean it could not be made; the next call then tries again.
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("v.mp4"));
        if (testing_support::make_test_video(path)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
            }
        }
    }
    return bytes;
}

} // namespace

TEST(VideoLoader, ListsTheShotsFinalVideosInTakeIdOrder)
{
    VideoTakesProject p;
    // The rows go in out of order, b, a, c, so the order of the result cannot come from the
    // inserts. The content argument sets the file: "x" writes one byte, "" an empty file, and
    // nullopt writes none.
    p.add_video_row(QStringLiteral("b-take"), QStringLiteral("video_01.mp4"), "x", 1);
    p.add_video_row(QStringLiteral("a-take"), QStringLiteral("video_02.mp4"), std::nullopt);
    p.add_video_row(QStringLiteral("c-take"), QStringLiteral("video_03.mp4"), "", 0);
    // Three rows the list must leave out: two of this shot with another take_type, and a final
    // video that belongs to shot 999.
    p.project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                                  "('img', %1, 'base_image', 'media/%1/base_01.png'), "
                                  "('flow', %1, 'video_workflow', 'media/%1/video_01.png'), "
                                  "('orphan', 999, 'final_video', 'media/999/video_01.mp4')")
                       .arg(p.shot));
    const VideoTakeList videos =
        storyboard::get_final_videos_for_shot(p.project.path(), QStringLiteral("Hero"), p.shot);
    ASSERT_EQ(videos.size(), 3u);
    QStringList seen;
    for (const auto& item : videos) {
        // Packs id, file name, star and existence into one string per take. The empty file of
        // c-take counts as existing (last digit 1), while a-take, with no file, gives 0: presence
        // decides, not size.
        seen << QStringLiteral("%1 %2 %3 %4").arg(item->take_id, item->filename).arg(item->starred).arg(item->exists);
        EXPECT_EQ(item->full_path, p.file(item->filename));
        EXPECT_EQ(item->file_path, p.relative(item->filename));
    }
    EXPECT_EQ(seen, (QStringList{"a-take video_02.mp4 0 0", "b-take video_01.mp4 1 1", "c-take video_03.mp4 0 1"}));

    core::ConsoleCapture cap;
    // Without a shot id the name is not used as a fallback: the list is empty and the call is
    // logged.
    EXPECT_TRUE(storyboard::get_final_videos_for_shot(p.project.path(), QStringLiteral("Hero"), std::nullopt).empty());
    EXPECT_TRUE(cap.contains(QStringLiteral("ERROR: get_final_videos_for_shot called without shot_id: Hero")));
    // A folder without a database gives an empty list and a logged error, not an exception that
    // reaches the caller.
    QTemporaryDir empty;
    EXPECT_TRUE(storyboard::get_final_videos_for_shot(empty.path(), QStringLiteral("Hero"), 1).empty());
    EXPECT_TRUE(cap.contains(QStringLiteral("Error getting final videos for shot: ")));
    EXPECT_FALSE(QFileInfo::exists(empty.path() + QStringLiteral("/data/shots.db"))); // a read makes no database
}

// The takes window's loader reads the list its user waits for: made by the window on the GUI
// thread it runs at the GUI thread's priority; made by lowered work it stays lowered.
TEST(VideoLoader, ItsThreadRunsAtThePriorityOfTheThreadThatMadeIt)
{
    // A higher nice value means a lower priority. At the lowest one there is no room to go lower,
    // so the two cases below could not be told apart.
    if (testing_support::main_thread_nice() >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("a-take"), QStringLiteral("video_01.mp4"), "x", 1);
    const storyboard::VideoLoaderWorker::Parameters parameters{QStringLiteral("Hero"), p.shot, p.project.path()};
    const auto made_by_gui = [&] { return new storyboard::VideoLoaderWorker(parameters); };
    // Made on a lowered thread of its own (a pool's future could be run by the waiting GUI thread).
    const auto made_by_background_work = [&] {
        storyboard::VideoLoaderWorker* made = nullptr;
        std::unique_ptr<QThread> maker(QThread::create([&] {
            // Lowered before the worker is constructed, because the priority of the making thread
            // is what the worker should keep.
            core::enter_background_priority();
            made = new storyboard::VideoLoaderWorker(parameters);
            // Qt lets an object be pushed to another thread just from the one it lives in, so this
            // runs on the maker. Left behind, the worker would belong to a thread that has ended
            // and its queued events would not be handled.
            made->moveToThread(QCoreApplication::instance()->thread());
        }));
        maker->start();
        // The wait also makes it sound to read the pointer, which the other thread wrote.
        maker->wait();
        return made;
    };
    const struct
    {
        const char* maker;
        std::function<storyboard::VideoLoaderWorker*()> make;
        int nice;
    } cases[] = {
        {"the takes window", made_by_gui, testing_support::main_thread_nice()},
        {"background work", made_by_background_work, core::background_nice()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        // -100 lies outside the range of nice values, so it can stand for "not loaded yet". A
        // failed reading gives -100 too and ends in the wait's timeout.
        std::atomic_int loaded_at{-100};
        QObject context;
        QPointer<storyboard::VideoLoaderWorker> worker = c.make();
        // The direct connection runs the lambda on the thread that emits, so gettid() names the
        // worker's thread. A queued one would run on the context's thread and measure the GUI
        // thread instead.
        QObject::connect(
            worker.data(), &storyboard::VideoLoaderWorker::videos_loaded, &context,
            [&loaded_at] { loaded_at = testing_support::thread_nice_in_proc(::gettid()).value_or(-100); },
            Qt::DirectConnection);
        // Both workers are started from this same thread, so a difference in priority can come
        // just from where they were made.
        worker->start();
        // Nothing here deletes the worker. The QPointer turning null shows that it deleted itself
        // after its run.
        ASSERT_TRUE(wait_until([&] { return loaded_at.load() != -100 && !worker; }));
        EXPECT_EQ(loaded_at.load(), c.nice);
    }
}

TEST(VideoModal, BuildsItsWindowWithTheShotsSection)
{
    VideoTakesProject p;
    // An empty section and a shot with no row at all (404) must give the same header, without a
    // section line.
    p.project.exec(QStringLiteral("UPDATE shots SET section = '' WHERE shot_id = %1").arg(p.other));
    const std::pair<qint64, QString> cases[] = {
        {p.shot, QStringLiteral("Video Management for Hero (%1)\nSection: Act 1").arg(p.shot)},
        {p.other, QStringLiteral("Video Management for Hero (%1)").arg(p.other)},
        {404, QStringLiteral("Video Management for Hero (404)")},
    };
    for (const auto& [id, header] : cases) {
        SCOPED_TRACE(id);
        VideoModal modal(QStringLiteral("Hero"), id, p.project.path());
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Hero - Video Management"));
        EXPECT_EQ(modal.size(), QSize(1000, 700));
        EXPECT_TRUE(modal.isModal());
        EXPECT_EQ(modal.findChild<QLabel*>(QStringLiteral("header_label"))->text(), header);
        // Nothing is read before the first load's delay has passed.
        EXPECT_EQ(modal.grid_layout()->count(), 0);
        // "✕ Close" is the default button: Enter closes the window.
        modal.show();
        EXPECT_TRUE(modal.close_button()->isDefault());
    }
}

TEST(VideoModal, LoadsTheTakesIntoTilesTwoToARowByTheirPlaceInTheList)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "", 1);
    p.add_video_row(QStringLiteral("t1"), QStringLiteral("video_02.mp4"), std::nullopt); // no file: no tile
    p.add_video_row(QStringLiteral("t2"), QStringLiteral("video_03.mp4"), "");
    p.add_video_row(QStringLiteral("t3"), QStringLiteral("video_04.mp4"), "");
    core::ConsoleCapture cap;
    auto modal = shown_modal(p);
    const QList<QFrame*> tiles = modal->tiles();
    ASSERT_EQ(tiles.size(), 3);
    const auto cell = [&](QWidget* tile) {
        int index = modal->grid_layout()->indexOf(tile), row = 0, column = 0, rows = 0, columns = 0;
        modal->grid_layout()->getItemPosition(index, &row, &column, &rows, &columns);
        return std::make_pair(row, column);
    };
    // The cells fit row = index / 2 and column = index % 2, with the index counted over the whole
    // list. t2 has index 2 and lands at (1, 0); t1, at index 1, has no file and leaves cell (0, 1)
    // empty rather than letting the later tiles move up.
    EXPECT_EQ(cell(tiles[0]), std::make_pair(0, 0));
    EXPECT_EQ(cell(tiles[1]), std::make_pair(1, 0));
    EXPECT_EQ(cell(tiles[2]), std::make_pair(1, 1));
    EXPECT_TRUE(cap.contains(QStringLiteral("VideoModal: Skipping video 1 - file doesn't exist: video_02.mp4")));
    EXPECT_TRUE(cap.contains(QStringLiteral("VideoModal: Successfully created 3 out of 4 video widgets")));

    EXPECT_EQ(label_text(tiles[0], "take_label"), QStringLiteral("video_01.mp4"));
    EXPECT_EQ(button_of(tiles[0], "select_button_starred")->text(), QStringLiteral("⭐"));
    EXPECT_EQ(button_of(tiles[1], "select_button")->text(), QStringLiteral("☆"));
    EXPECT_EQ(button_of(tiles[0], "replace_button")->text(), QStringLiteral("Replace…"));
    for (QFrame* tile : tiles) {
        EXPECT_TRUE(button_of(tile, "delete_button"));
        // Placeholders: "No Video" in the preview, the loading texts stay.
        EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("info_label"))->text(), QStringLiteral("No Video"));
        EXPECT_EQ(tile->findChild<QFrame*>(QStringLiteral("preview_widget"))->size(), QSize(300, 180));
    }
    // Only the last take by take id carries "Add Take…".
    EXPECT_FALSE(button_of(tiles[0], "add_button"));
    EXPECT_TRUE(button_of(tiles[2], "add_button"));
    EXPECT_TRUE(modal->bottom_add_button()->isHidden());

    // The last take lost its file, and one row is left: no tile adds or deletes, the bottom row adds.
    p.project.exec(QStringLiteral("DELETE FROM takes WHERE take_id IN ('t0', 't2')"));
    QFile::remove(p.file(QStringLiteral("video_04.mp4")));
    p.add_video_row(QStringLiteral("t5"), QStringLiteral("video_05.mp4"), "");
    p.project.exec(QStringLiteral("DELETE FROM takes WHERE take_id = 't5'"));
    reload(*modal);
    EXPECT_TRUE(modal->tiles().isEmpty());
    EXPECT_FALSE(modal->bottom_add_button()->isHidden());

    p.project.exec(QStringLiteral("DELETE FROM takes"));
    reload(*modal);
    // With no rows the grid holds the message and nothing else; the list compares the number of
    // labels too.
    EXPECT_EQ(only_label_texts(*modal), QStringList{QStringLiteral("No valid videos found for this shot.")});
    EXPECT_FALSE(modal->bottom_add_button()->isHidden());
}

TEST(VideoModal, OffersDeleteByTheShotsOwnRowsNotByItsName)
{
    FastModal fast;
    VideoTakesProject p;
    // Two shots share the name; each has one final video: neither may lose its only take.
    p.project.exec(QStringLiteral("UPDATE shots SET shot_name = 'Hero' WHERE shot_id = %1").arg(p.other));
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "");
    p.add_video_row(QStringLiteral("o0"), QStringLiteral("video_01.mp4"), "", 0, p.other);
    auto modal = shown_modal(p);
    ASSERT_EQ(modal->tiles().size(), 1);
    EXPECT_FALSE(button_of(modal->tiles()[0], "delete_button"));
    // Counted by shot id this shot has one take, so none may go. Counted by the shared name there
    // would be two, and the delete would be offered.
    EXPECT_FALSE(modal->can_delete_video_take());
}

TEST(VideoModal, OverlappingLoadsShowTheLatestAndNoWorkerOutlivesTheWindow)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "");
    auto modal = shown_modal(p);
    // The event loop does not run between these calls, so no result can be shown yet. Five starts
    // must leave one loading message, not five.
    for (int i = 0; i < 5; ++i) {
        modal->load_videos();
    }
    EXPECT_EQ(only_label_texts(*modal), QStringList{QStringLiteral("Loading videos...")});
    EXPECT_TRUE(wait_until([&] { return !modal->video_loader() && modal->tiles().size() == 1; }));
    // Gives late results of the overtaken loads a chance to arrive before the grid is counted. The
    // count of 1 then means one tile, with no second copy of it and no loading label left behind.
    QCoreApplication::processEvents();
    EXPECT_EQ(modal->grid_layout()->count(), 1);
    // Closing the window while loads run waits for them; their results go nowhere.
    modal->load_videos();
    modal->load_videos();
    modal.reset();
    // Nothing is compared here: the test passes if events still queued are handled without
    // touching the destroyed window.
    QCoreApplication::processEvents();
}

TEST(VideoModal, WritesTheMetadataOfAnAnswerIntoTheFirstTileOfItsFile)
{
    VideoTakesProject p;
    // Both files are empty placeholders, for which the window asks no metadata, so the labels
    // change just through the answers handed in below.
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "");
    p.add_video_row(QStringLiteral("t1"), QStringLiteral("video_02.mp4"), "");
    FastModal fast;
    auto modal = shown_modal(p);
    const QList<QFrame*> tiles = modal->tiles();
    ASSERT_EQ(tiles.size(), 2);
    struct Case
    {
        const char* name;
        core::Json record;
        QStringList texts;
    };
    // The texts are in the order meta, fps, duration. 23.976 is shown with two decimals as 23.98.
    // Zeros are shown as values when the record carries fps and duration; the last record has the
    // same zero width and height but lacks those two keys, and gives the "No" texts.
    const Case cases[] = {
        {"full",
         {{"width", 1920}, {"height", 1080}, {"fps", 23.976}, {"duration_formatted", "00:00:05"}},
         {"Width: 1920px | Height: 1080px", "FPS: 23.98", "Duration: 00:00:05"}},
        {"zeros",
         {{"width", 0}, {"height", 0}, {"fps", 0}, {"duration_formatted", "00:00:00"}},
         {"Width: 0px | Height: 0px", "FPS: 0.00", "Duration: 00:00:00"}},
        {"empty record", {{"width", 0}, {"height", 0}, {"type", "unknown"}}, {"No metadata", "No FPS", "No duration"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modal->_on_metadata_loaded(p.file(QStringLiteral("video_02.mp4")), MediaMetadata(c.record));
        // Written only from the event loop, after the answer has returned.
        EXPECT_EQ(label_text(tiles[1], "meta_label"), QStringLiteral("Loading metadata..."));
        EXPECT_TRUE(wait_until([&] { return label_text(tiles[1], "meta_label") == c.texts[0]; }));
        EXPECT_EQ((QStringList{label_text(tiles[1], "meta_label"), label_text(tiles[1], "fps_label"),
                               label_text(tiles[1], "duration_label")}),
                  c.texts);
        // Puts the loading text back. Otherwise the next case would find the old answer where it
        // expects the label still unwritten.
        tiles[1]->findChild<QLabel*>(QStringLiteral("meta_label"))->setText(QStringLiteral("Loading metadata..."));
    }
    // A path written otherwise matches no tile.
    modal->_on_metadata_loaded(p.file(QStringLiteral("./video_01.mp4")), MediaMetadata(cases[0].record));
    // A write that must not come gives no signal to wait for, so the event loop simply runs for a
    // while.
    QTest::qWait(20);
    EXPECT_EQ(label_text(tiles[0], "meta_label"), QStringLiteral("Loading metadata..."));
}

TEST(VideoModal, ReadsARealVideosMetadataThroughThePagesLoaderOrDirectly)
{
    const QByteArray video = test_video_bytes();
    if (video.isEmpty()) {
        GTEST_SKIP() << "ffmpeg cannot make a test video here";
    }
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), video);
    const auto filled = [](QFrame* tile) { return label_text(tile, "fps_label") == QStringLiteral("FPS: 10.00"); };
    {
        // No page is passed, so this window reads the file itself. The block destroys it before
        // the page's window opens, which keeps the two ways of loading apart.
        auto direct = shown_modal(p);
        ASSERT_EQ(direct->tiles().size(), 1);
        QFrame* tile = direct->tiles().front();
        ASSERT_TRUE(wait_until([&] { return filled(tile); }, testing_support::LOWERED_WORK_WAIT_MS));
        EXPECT_EQ(label_text(tile, "meta_label"), QStringLiteral("Width: 64px | Height: 48px"));
        EXPECT_EQ(label_text(tile, "duration_label"), QStringLiteral("Duration: 0:00:01"));
        EXPECT_TRUE(wait_until([&] { return direct->video_tile(tile)->preview_filled; },
                               testing_support::LOWERED_WORK_WAIT_MS));
        // The first frame, scaled to cover the whole preview, of which the window keeps what the
        // preview shows.
        QSize picture;
        // The preview can hold labels without a picture, so the one with a pixmap is looked for.
        // If there is none the size stays invalid and the comparison fails.
        for (QLabel* label : tile->findChild<QFrame*>(QStringLiteral("preview_widget"))->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) {
                picture = label->pixmap().size();
            }
        }
        // The video is 64x48 and the preview 300x180. Covering it takes the larger of 300/64 =
        // 4.6875 and 180/48 = 3.75, which gives 300x225; the height is then cut to 180.
        EXPECT_EQ(picture, storyboard::VideoModal::PREVIEW_SIZE);
    }
    // Declared before the modal, which holds a plain pointer to it, so the modal is destroyed
    // first.
    VideoStoryboard page(p.project.path());
    auto modal = shown_modal(p, &page);
    QFrame* tile = modal->tiles().front();
    ASSERT_TRUE(wait_until([&] { return filled(tile); }, testing_support::LOWERED_WORK_WAIT_MS));
    EXPECT_EQ(label_text(tile, "meta_label"), QStringLiteral("Width: 64px | Height: 48px"));
    // Refresh asks the loader again; its memory answers at once.
    DialogRecorder recorder;
    modal->refresh_data_button()->click();
    // The click puts the loading texts back before it returns, so the wait below sees a new answer
    // and not the one from the first load.
    EXPECT_EQ(label_text(tile, "fps_label"), QStringLiteral("Loading FPS..."));
    EXPECT_TRUE(wait_until([&] { return filled(tile); }));
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(VideoModal, RefreshSaysWhenNothingCouldBeRefreshed)
{
    FastModal fast;
    VideoTakesProject p;
    auto modal = shown_modal(p); // only the empty-list message
    DialogRecorder recorder;
    core::ConsoleCapture cap;
    modal->refresh_modal_data();
    EXPECT_TRUE(cap.contains(QStringLiteral("meta_label not found")));
    // The one widget is the label with the empty-list message. It has no metadata labels, so
    // nothing is refreshed and the box appears.
    EXPECT_TRUE(cap.contains(QStringLiteral("Debug: Found 1 widgets, 0 labels, refreshed 0 videos")));
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Valid Videos"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Found 1 video widgets but no valid files to refresh."));

    // A 0-byte placeholder is not asked for and keeps its loading texts; without the page's
    // loader a 500-byte file is read directly, gives no record and shows the "No" texts.
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "");
    // Not empty, so it is asked for, but not a readable video either.
    p.add_video_row(QStringLiteral("t1"), QStringLiteral("video_02.mp4"), QByteArray(500, 'x'));
    reload(*modal);
    recorder.clear();
    modal->refresh_modal_data();
    // Two tiles with three labels each (meta, fps, duration) make 6. Just the 500-byte file counts
    // as refreshed, and one is enough to keep the box away.
    EXPECT_TRUE(cap.contains(QStringLiteral("Debug: Found 2 widgets, 6 labels, refreshed 1 videos")));
    EXPECT_EQ(recorder.count(), 0u);
    ASSERT_TRUE(wait_until([&] { return label_text(modal->tiles()[1], "meta_label") == QStringLiteral("No metadata"); },
                           20000));
    EXPECT_EQ(label_text(modal->tiles()[1], "duration_label"), QStringLiteral("No duration"));
    EXPECT_EQ(label_text(modal->tiles()[0], "meta_label"), QStringLiteral("Loading metadata..."));
}

TEST(VideoModal, DeleteZeroesTheTakesVideoAndItsWorkflowImageInsideTheShotFolderOnly)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "video one", 1);
    // The workflow image is found by name: same folder and base name as the video, with the ending
    // .png.
    p.project.write(p.relative(QStringLiteral("video_01.png")), "a workflow image with content");
    p.add_video_row(QStringLiteral("t1"), QStringLiteral("video_02.mp4"), "video two");
    // A row of this shot whose stored path names the other shot's folder.
    p.project.write(p.relative(QStringLiteral("video_09.mp4"), p.other), "other shot's video");
    // The file exists, so the row gets a tile. Its id sorts after t0 and t1, which makes it
    // tiles[2].
    p.project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('t9', %1, "
                                  "'final_video', '%2')")
                       .arg(p.shot)
                       .arg(p.relative(QStringLiteral("video_09.mp4"), p.other)));
    auto modal = shown_modal(p);
    QList<QFrame*> tiles = modal->tiles();
    ASSERT_EQ(tiles.size(), 3);
    DialogRecorder recorder;
    // Answered No: nothing changes.
    recorder.answer_button(QMessageBox::No);
    button_of(tiles[0], "delete_button")->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Delete Take"));
    EXPECT_EQ(recorder.last().text,
              QStringLiteral("This will permanently remove this take. The video file will be zeroed "
                             "out and any corresponding thumbnail files will be removed.\n\nThis "
                             "action cannot be undone. Continue?"));
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_01.mp4"))), QByteArray("video one"));

    recorder.answer_button(QMessageBox::Yes);
    core::ConsoleCapture cap;
    button_of(tiles[0], "delete_button")->click();
    // Two boxes ran during this click, the question and then the result; last() is the result.
    EXPECT_EQ(recorder.last().title, QStringLiteral("Take Removed"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Take has been zeroed out and orphaned thumbnails cleaned up."));
    // Both files stay as 0-byte placeholders; the rows and the star stay.
    EXPECT_TRUE(p.project.exists(p.relative(QStringLiteral("video_01.mp4"))));
    EXPECT_EQ(QFileInfo(p.file(QStringLiteral("video_01.mp4"))).size(), 0);
    EXPECT_TRUE(p.project.exists(p.relative(QStringLiteral("video_01.png"))));
    EXPECT_EQ(QFileInfo(p.file(QStringLiteral("video_01.png"))).size(), 0);
    EXPECT_TRUE(cap.contains(QStringLiteral("Zeroed out workflow PNG: ") + p.file(QStringLiteral("video_01.png"))));
    EXPECT_EQ(p.project.take_starred(QStringLiteral("t0")), 1);
    EXPECT_TRUE(wait_until([&] { return !modal->video_loader() && modal->tiles().size() == 3; }));

    // The take of another shot's folder is refused and left whole.
    tiles = modal->tiles();
    recorder.answer_button(QMessageBox::Yes);
    button_of(tiles[2], "delete_button")->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Error"));
    EXPECT_TRUE(recorder.last().text.startsWith(
        QStringLiteral("Failed to delete take: the take file is not inside the shot's folder")));
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_09.mp4"), p.other)), QByteArray("other shot's video"));

    // A project held by another instance is not written.
    p.project.lock_elsewhere();
    recorder.answer_button(QMessageBox::Yes);
    // Uses the tiles fetched above and so relies on the refused delete having left them in place.
    button_of(tiles[1], "delete_button")->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Error"));
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_02.mp4"))), QByteArray("video two"));
}

TEST(VideoModal, StarringGoesThroughThePageRefreshesItAndClosesTheWindow)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "", 1);
    p.add_video_row(QStringLiteral("t1"), QStringLiteral("video_02.mp4"), "");
    p.add_video_row(QStringLiteral("o0"), QStringLiteral("video_01.mp4"), "", 1, p.other);
    VideoStoryboard page(p.project.path());
    // Held by a plain pointer and deleted at the end. Closing must just hide the window, since the
    // test still asks whether it is visible.
    auto* modal = new VideoModal(QStringLiteral("Hero"), p.shot, p.project.path(), &page);
    modal->show();
    ASSERT_TRUE(wait_until([&] { return modal->tiles().size() == 2; }));
    DialogRecorder recorder;
    // A take of another shot: refused, no box, the window stays.
    auto foreign = std::make_shared<storyboard::VideoTakeItem>(
        *storyboard::get_final_videos_for_shot(p.project.path(), QStringLiteral("Other"), p.other).front());
    modal->select_video(foreign);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_TRUE(modal->isVisible());

    button_of(modal->tiles()[1], "select_button")->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Success"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Video video_02.mp4 selected as starred."));
    // A shot has one star: t1 goes from 0 to 1 and t0 from 1 to 0 in the same step, while o0 keeps
    // its star because it belongs to another shot.
    EXPECT_EQ(p.project.take_starred(QStringLiteral("t1")), 1);
    EXPECT_EQ(p.project.take_starred(QStringLiteral("t0")), 0);
    EXPECT_EQ(p.project.take_starred(QStringLiteral("o0")), 1);
    // The page's map is keyed by shot id and holds the full path. The test does not ask the page
    // to reload, so the star itself must have updated it.
    EXPECT_EQ(page.starred_videos().at(p.shot), p.file(QStringLiteral("video_02.mp4")));
    EXPECT_FALSE(modal->isVisible());
    delete modal;
}

TEST(VideoModal, AddAndReplaceRunTheirDialogsAndReloadWhenAccepted)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "");
    auto modal = shown_modal(p);
    DialogRecorder recorder;
    // Cancelled: nothing reloads.
    button_of(modal->tiles()[0], "add_button")->click();
    EXPECT_EQ(recorder.last().dialog_class, QStringLiteral("storyboard::AddTakeDialog"));
    // A reload would have set the loader within the click, so a null pointer here shows that none
    // began.
    EXPECT_FALSE(modal->video_loader());

    // The callback gets the real dialog, and its return value becomes the dialog's result. The
    // cast to a reference throws if another dialog class was opened.
    recorder.answer_dialog([&](QDialog& dialog) {
        auto& add = dynamic_cast<storyboard::AddTakeDialog&>(dialog);
        EXPECT_EQ(add.shot_id(), p.shot);
        add.add_new_takes();
        return int(QDialog::Accepted);
    });
    button_of(modal->tiles()[0], "add_button")->click();
    EXPECT_EQ(recorder.last().text, QStringLiteral("New takes added successfully."));
    EXPECT_TRUE(wait_until([&] { return !modal->video_loader() && modal->tiles().size() == 2; }));
    // The new take is now the last by take id, so the add button has moved to its tile.
    EXPECT_TRUE(button_of(modal->tiles()[1], "add_button"));

    // The name of the new file was chosen by the dialog, so it is read from the tile, and before
    // the click, as the reload takes the tile away.
    const QString second = p.file(label_text(modal->tiles()[1], "take_label"));
    recorder.answer_dialog([&](QDialog& dialog) {
        auto& replace = dynamic_cast<storyboard::VideoReplaceDialog&>(dialog);
        EXPECT_EQ(replace.target_mp4().value_or(QString()), second);
        // Accepts without replacing a file: the result alone must make the window reload.
        return int(QDialog::Accepted);
    });
    button_of(modal->tiles()[1], "replace_button")->click();
    // The two tiles expected below were there before as well, so this first shows that a reload
    // did begin: either its loader runs or the old tiles are gone.
    EXPECT_TRUE(modal->video_loader() || modal->tiles().isEmpty());
    EXPECT_TRUE(wait_until([&] { return !modal->video_loader() && modal->tiles().size() == 2; }));
}

TEST(VideoModal, ADoubleClickOnAPreviewPlaysItsTakeThroughThePage)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("t0"), QStringLiteral("video_01.mp4"), "");
    QStringList played;
    ui::FloatingViewers viewers;
    // Notes the path in place of opening a player. It is set before the page is built with these
    // viewers.
    viewers.video_player = [&played](const QString& video, const QString&) {
        played << video;
        return true;
    };
    VideoStoryboard page(p.project.path(), std::nullopt, nullptr, viewers);
    auto modal = shown_modal(p, &page);
    QFrame* preview = modal->tiles().front()->findChild<QFrame*>(QStringLiteral("preview_widget"));
    // A single click must play nothing. The double click below is simulated with plain presses of
    // its own, and still has to give exactly one entry.
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_TRUE(played.isEmpty());
    QTest::mouseDClick(preview, Qt::LeftButton);
    EXPECT_EQ(played, QStringList{p.file(QStringLiteral("video_01.mp4"))}); // a placeholder plays too
}

// Closing the takes window while its loader still reads (here: waiting for a lock another
// connection holds on the database) returns at once. The loader, told that nobody waits for its
// list, runs on to its end, reaches no window and deletes itself.
TEST(VideoModal, ItsCloseWaitsForNoLoaderStillReading)
{
    FastModal fast;
    VideoTakesProject p;
    p.add_video_row(QStringLiteral("a-take"), QStringLiteral("video_01.mp4"), "x", 1);
    // Two minutes, so that the loader keeps waiting for the lock through the whole test rather
    // than giving up with an error. It is in force before the loader opens the database.
    const core::ScopedDelay patient(core::DB_BUSY_TIMEOUT, std::chrono::milliseconds(120000));
    // The window reads its shot's section as it is built; its loader starts from the event loop.
    auto modal = std::make_unique<VideoModal>(QStringLiteral("Hero"), p.shot, p.project.path());
    SQLite::Database holder(core::project_db_path(p.project.path()).toStdString(), SQLite::OPEN_READWRITE);
    // Taken before the event loop runs, so the loader cannot finish its read before the lock is
    // there.
    holder.exec("BEGIN EXCLUSIVE");
    int shown = 0;
    QObject::connect(modal.get(), &VideoModal::videos_shown, modal.get(), [&shown] { ++shown; });
    ASSERT_TRUE(wait_until([&] { return modal->video_loader() && modal->video_loader()->isRunning(); }));
    // The window cannot be asked for its loader once it is gone, and a plain pointer would not
    // show when the loader deletes itself.
    QPointer<storyboard::VideoLoaderWorker> loader = modal->video_loader();

    modal.reset();
    // The lock is still held, so a close that waited for the loader would not have come back with
    // it running.
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->isRunning()) << "the window waited for its loader";

    // Frees the loader to finish. Its deletion goes through the event loop, which the wait below
    // keeps running.
    holder.exec("COMMIT");
    EXPECT_TRUE(wait_until([&] { return !loader; }, testing_support::LOWERED_WORK_WAIT_MS));
    // Counts from before the close to the end: the list was not shown at any point.
    EXPECT_EQ(shown, 0);
}
