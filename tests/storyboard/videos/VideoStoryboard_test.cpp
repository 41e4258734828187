/*
 * Tests the Videos page from its first build to its teardown. A build shows cards with
 * placeholders, the automatic stars are written off the GUI thread, and then workers read
 * thumbnails and metadata that are delivered back to the cards through the event loop. Most tests
 * get their page from page_of, which waits for the stars, and then wait on all_filled or on the
 * fill signals; tests that stop a page halfway construct it directly. Shot numbers in the tests
 * count from 1 while VideoProject::id counts from 0, and a page of the grid holds 50 shots.
 */
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/delay.h"
#include "core/base/file_status.h"
#include "core/base/thread_priority.h"
#include "core/media/video_thumbnails.h"
#include "storyboard/gallery/GalleryPage.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/videos/VideoCard.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/storyboard/metadata/blocking_images.h"
#include "tests/storyboard/metadata/file_writes.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/storyboard/videos/video_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/file_times.h"
#include "tests/support/png_files.h"
#include "tests/support/wait_until.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <csignal>

using storyboard::VideoCard;
using storyboard::VideoStoryboard;
using testing_support::DialogRecorder;
using testing_support::wait_until;
using videos_testing::VideoProject;

namespace
{

// The page, once the automatic stars of its first build have reached its cards.
std::unique_ptr<VideoStoryboard> page_of(const VideoProject& p, ui::FloatingViewers viewers = {})
{
    // A default FloatingViewers has no stub player in it; only the playback test passes its own.
    auto page = std::make_unique<VideoStoryboard>(p.project.path(), QStringLiteral("All Sections"), nullptr,
                                                  std::move(viewers));
    // The wait runs the event loop, so some fills may already have reached their cards when this
    // returns. EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(wait_until([&] { return page->auto_stars_running() == 0; }, testing_support::LOWERED_WORK_WAIT_MS));
    return page;
}

QList<VideoCard*> cards_of(const VideoStoryboard& page)
{
    QList<VideoCard*> out;
    // cards() hands out plain widgets. The cast keeps the video cards in the page's order and
    // skips anything else.
    for (QWidget* card : page.cards()) {
        if (auto* video = qobject_cast<VideoCard*>(card)) {
            out << video;
        }
    }
    return out;
}

VideoCard* card_of(const VideoStoryboard& page, qint64 shot_id)
{
    // Gives null if no video card of that shot is found, so callers check the result before using
    // it.
    return qobject_cast<VideoCard*>(page.find_card(shot_id));
}

// Every card has its metadata lines and a thumbnail area past "Loading...".
bool all_filled(const VideoStoryboard& page)
{
    // Does not wait itself; it is polled through wait_until. A page without cards counts as filled
    // at once, so the number of cards has to be checked separately where it matters.
    for (VideoCard* card : cards_of(page)) {
        const QLabel* content = card->thumbnail_content();
        if (!card->metadata_shown() || (content && content->text() == QLatin1String("Loading..."))) {
            return false;
        }
    }
    return true;
}

QString thumbnail_text(VideoCard* card)
{
    // Empty for a card that shows a picture, because a QLabel holds either a text or a pixmap.
    return card->thumbnail_content()->text();
}

void double_click(QWidget* widget)
{
    // Sent straight to the widget and handled before sendEvent returns, so callers can check the
    // effect on the next line without running the event loop.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST(VideoStoryboardPage, ABuiltPageCreatesItsIndexWithoutEverCreatingADatabase)
{
    VideoProject p(2);
    // Dropped so that the page has an index to create; otherwise finding it later would prove
    // nothing.
    p.project.exec(QStringLiteral("DROP INDEX IF EXISTS idx_takes_type"));
    core::ConsoleCapture cap;
    auto page = page_of(p);
    EXPECT_TRUE(cap.contains(QStringLiteral("Database indexes created successfully")));
    const QStringList indexes = p.project.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_takes_shot_type")));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_takes_type")));
    EXPECT_EQ(page->header_label()->text(), QStringLiteral("Video Storyboard"));
    EXPECT_EQ(cards_of(*page).size(), 2);

    // A folder whose database is gone: an empty grid, the errors on the console, no new file.
    testing_support::TempProject empty;
    empty.make_layout();
    core::ConsoleCapture errors;
    // Built directly and not through page_of, since there are no cards here whose stars could be
    // awaited. The capture starts first because the errors are printed during construction.
    VideoStoryboard none(empty.path());
    EXPECT_TRUE(errors.contains(QStringLiteral("Error creating database indexes: ")));
    EXPECT_TRUE(errors.contains(QStringLiteral("Error loading shots data: ")));
    EXPECT_TRUE(none.cards().isEmpty());
    // SQLite creates an absent file if it is opened with the create flag, so this shows that the
    // page opens its database without it.
    EXPECT_FALSE(QFile::exists(empty.file(QStringLiteral("data/shots.db"))));
}

// The indexes only speed the page up: on a project held by another instance they are not written,
// and the page loads all the same.
TEST(VideoStoryboardPage, APageOfAProjectHeldElsewhereLoadsWithoutWritingItsIndexes)
{
    VideoProject p(2);
    // Dropped before the lock is taken, so that the page finds a write it would want to make and
    // is refused.
    p.project.exec(QStringLiteral("DROP INDEX IF EXISTS idx_takes_shot_type"));
    p.project.lock_elsewhere();
    core::ConsoleCapture cap;
    auto page = page_of(p);
    EXPECT_TRUE(cap.contains(QStringLiteral("Error creating database indexes: Cannot perform 'write' operation. "
                                            "Project is currently locked by ")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Database indexes created successfully")));
    EXPECT_FALSE(p.project.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"))
                     .contains(QStringLiteral("idx_takes_shot_type")));
    EXPECT_EQ(cards_of(*page).size(), 2);

    // With every index in place nothing needs writing, and the page says so.
    QFile::remove(p.project.file(QStringLiteral(".zepra_lock")));
    // Builds a page once with the lock file gone, which writes the index, and throws it away. The
    // next page is built under the lock again but finds nothing to write, so it reports success.
    page_of(p).reset();
    p.project.lock_elsewhere();
    core::ConsoleCapture again;
    page = page_of(p);
    EXPECT_TRUE(again.contains(QStringLiteral("Database indexes created successfully")));
    EXPECT_EQ(cards_of(*page).size(), 2);
}

// Three shots cover the three outcomes of a fill: a real video, a take whose file is an empty
// placeholder, and a shot without a final video. Each is checked before its fill as far as timing
// allows, and again after it.
TEST(VideoStoryboardPage, CardsShowTheirPlaceholdersAtOnceAndAreFilledOffTheGuiThread)
{
    VideoProject p(3);
    const qint64 real = p.id(0), placeholder = p.id(1), none = p.id(2);
    // Puts a playable video in place of the first shot's placeholder file. Its size comes back in
    // the metadata line below.
    p.make_real(real, QSize(192, 108));
    p.project.exec(QStringLiteral("DELETE FROM takes WHERE shot_id = %1 AND take_type = 'final_video'").arg(none));
    core::ConsoleCapture cap;
    auto page = page_of(p);

    // The automatic stars have come: the shot's first final video is starred, the fills are still
    // to come.
    EXPECT_EQ(page->starred_videos().at(real), p.video(real));
    // The star has to be in the database and not only in the page's own map.
    EXPECT_EQ(p.project.take_starred(p.take_id(real)), 1);
    VideoCard* real_card = card_of(*page, real);
    VideoCard* placeholder_card = card_of(*page, placeholder);
    VideoCard* none_card = card_of(*page, none);
    ASSERT_TRUE(real_card && placeholder_card && none_card);
    // Each shows its placeholder until its fill has answered, which may already have happened
    // while the stars were awaited.
    const QString placeholder_text = thumbnail_text(placeholder_card);
    EXPECT_TRUE(placeholder_text == QStringLiteral("Empty File") || placeholder_text == QStringLiteral("No Thumbnail"))
        << placeholder_text.toStdString();
    const QString none_text = thumbnail_text(none_card);
    EXPECT_TRUE(none_text.contains(QStringLiteral("❌ No Video File")) || none_text == QStringLiteral("No Thumbnail"))
        << none_text.toStdString();
    EXPECT_TRUE(none_card->video_path().isEmpty());
    EXPECT_EQ(real_card->media_count_label()->text(), QStringLiteral("1"));
    EXPECT_EQ(real_card->info_widget()->property("video_path").toString(), p.video(real));
    EXPECT_EQ(real_card->findChild<QLabel*>(QStringLiteral("title_label"))->text(),
              QStringLiteral("Shot 1 (%1)").arg(real));

    ASSERT_TRUE(wait_until([&] { return all_filled(*page); }, testing_support::LOWERED_WORK_WAIT_MS));
    // The real video: its first frame cached under .thumbnails/, scaled to cover 280 x 170, of
    // which the card keeps the middle that the area shows.
    const QString cached = core::video_thumbnail_path(p.project.path(), p.video(real));
    EXPECT_TRUE(QFileInfo(cached).size() > 0);
    ASSERT_TRUE(real_card->has_thumbnail());
    // To cover the area the 192 x 108 frame is scaled by the larger of 280/192 = 1.46 and 170/108
    // = 1.57. That gives about 302 x 170, and the 22 extra pixels of width are cut away evenly at
    // the sides.
    EXPECT_EQ(real_card->thumbnail_content()->pixmap().size(), QSize(280, 170));
    EXPECT_EQ(real_card->metadata_label()->text(), QStringLiteral("Width: 192px | Height: 108px"));
    EXPECT_EQ(real_card->fps_label()->text(), QStringLiteral("FPS: 10.00"));
    EXPECT_EQ(real_card->duration_label()->text(), QStringLiteral("Duration: 0:00:01"));
    // The badge stays in its corner, 2 pixels inside, above the picture.
    QLabel* badge = real_card->media_count_label();
    // QRect::bottomRight is the last pixel inside the rectangle, hence the extra 1: with a 2 pixel
    // margin the corner lies at (277, 167).
    EXPECT_EQ(badge->geometry().bottomRight(), QPoint(280 - 2 - 1, 170 - 2 - 1));
    // Qt keeps child widgets in stacking order, the last one on top. The picture arrives after the
    // badge was made, so the badge has to be raised above it again.
    EXPECT_EQ(real_card->thumbnail_widget()->children().last(), badge);
    // A placeholder take and a shot without a final video.
    for (VideoCard* card : {placeholder_card, none_card}) {
        // Although their placeholders differed, an empty file and no file at all end in the same
        // texts. Neither may stay at "Loading...".
        EXPECT_EQ(thumbnail_text(card), QStringLiteral("No Thumbnail"));
        EXPECT_EQ(card->metadata_label()->text(), QStringLiteral("No metadata"));
        EXPECT_EQ(card->fps_label()->text(), QStringLiteral("No FPS"));
        EXPECT_EQ(card->duration_label()->text(), QStringLiteral("No duration"));
    }
    EXPECT_TRUE(cap.contains(QStringLiteral("No final videos found for shot_id %1").arg(none)));
}

// Compares three companions of equally playable videos: a PNG that breaks off in its image data,
// the same PNG whole, and a JPEG that is only text. A damaged PNG is passed over in favour of the
// video, while the text file is accepted and then fails to decode.
TEST(VideoStoryboardPage, ACompanionCutOffInsideAChunkGivesTheCardTheVideosFirstFrame)
{
    VideoProject p(3);
    const qint64 cut = p.id(0), whole = p.id(1), not_an_image = p.id(2);
    for (int i = 0; i < 3; ++i) {
        p.make_real(p.id(i), QSize(192, 108));
    }
    testing_support::write_png(p.project.file(QStringLiteral("companion.png")), 320, 240);
    const QByteArray companion = p.project.read(QStringLiteral("companion.png"));
    // Cuts the file inside its image data. The signature and the header before it stay intact, so
    // a look at the first bytes alone would take this file for a good one.
    p.project.write(QStringLiteral("media/%1/video_01.png").arg(cut), png_testing::cut_inside(companion, "IDAT", 10));
    p.project.write(QStringLiteral("media/%1/video_01.png").arg(whole), companion);
    // A sidecar that passes the checks and still holds no picture.
    p.project.write(QStringLiteral("media/%1/video_01.jpg").arg(not_an_image), "not a picture");
    // Built only now, because the fills choose between companion and video as soon as they run.
    auto page = page_of(p);
    ASSERT_TRUE(wait_until([&] { return all_filled(*page); }, testing_support::LOWERED_WORK_WAIT_MS));

    const struct
    {
        const char* name;
        qint64 shot;
        QString shown; // the placeholder's text, or empty for a picture
        QSize picture;
    } cases[] = {
        {"cut-off companion: the first frame", cut, {}, QSize(280, 170)},
        {"whole companion: the companion", whole, {}, QSize(280, 170)},
        {"a sidecar that holds no picture", not_an_image, QStringLiteral("Error Loading"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoCard* card = card_of(*page, c.shot);
        ASSERT_TRUE(card);
        // A sidecar that was accepted but cannot be decoded ends in an error text; the card does
        // not go back to the first frame.
        EXPECT_EQ(card->has_thumbnail(), c.shown.isEmpty());
        if (c.shown.isEmpty()) {
            // Both sources end up at this size: the 320 x 240 companion is scaled by 0.875 to 280
            // x 210 and loses 40 pixels of height. The size therefore cannot tell which source was
            // used; the cached first frames checked after the loop do.
            EXPECT_EQ(card->thumbnail_content()->pixmap().size(), c.picture);
        } else {
            EXPECT_EQ(thumbnail_text(card), c.shown);
        }
        EXPECT_EQ(card->thumbnail_widget()->children().last(), card->media_count_label());
    }
    // Only the cut-off companion's video had its first frame made.
    EXPECT_TRUE(QFileInfo(core::video_thumbnail_path(p.project.path(), p.video(cut))).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(core::video_thumbnail_path(p.project.path(), p.video(whole))));
    EXPECT_FALSE(QFileInfo::exists(core::video_thumbnail_path(p.project.path(), p.video(whole))));
}

// The Images page, the Videos page and the video cards all want the metadata of the same videos.
// They have to share one result for each video instead of starting ffprobe separately.
TEST(VideoStoryboardPage, BothStoryboardsAndTheCardsProbeEachVideoOnce)
{
    VideoProject p(3);
    for (int i = 0; i < 3; ++i) {
        p.make_real(p.id(i));
    }
    storyboard_testing::FakeTools tools;
    const QString runs = p.project.file(QStringLiteral("ffprobe_runs.txt"));
    tools.script(QStringLiteral("ffprobe"), QStringLiteral("echo run >> '%1'\nexec /usr/bin/ffprobe \"$@\"").arg(runs));
    // One newline for each run; a file that does not exist yet means no runs.
    const auto run_count = [&runs] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    };

    // As the main window builds them: the Images page, then the Videos page, both pre-warming the
    // section soon after their build while the video cards read their metadata.
    const core::ScopedDelay image_prewarm(storyboard::IMAGE_PREWARM_DELAY, std::chrono::milliseconds(50));
    const core::ScopedDelay video_prewarm(storyboard::VIDEO_PREWARM_DELAY, std::chrono::milliseconds(50));
    storyboard::ImageStoryboardWidget images(p.project.path(), QStringLiteral("All Sections"));
    auto videos = page_of(p);
    ASSERT_TRUE(wait_until([&] { return all_filled(*videos); }, testing_support::LOWERED_WORK_WAIT_MS));
    // Nothing pending is also true before the pre-warm timers have fired. That is why a fixed wait
    // past both delays comes before this is relied on.
    const auto settled = [&] {
        return images.lazy_metadata()->extractor().pending_count() == 0 &&
               videos->lazy_metadata()->extractor().pending_count() == 0;
    };
    // Past both pre-warm delays, with their batches done.
    wait_until([] { return false; }, 50 + 300);
    ASSERT_TRUE(wait_until(settled, testing_support::LOWERED_WORK_WAIT_MS));
    // Three videos read by two pre-warms and the cards would make up to nine runs without sharing.
    EXPECT_EQ(run_count(), 3);
    EXPECT_EQ(cards_of(*videos).first()->metadata_label()->text(), QStringLiteral("Width: 64px | Height: 48px"));
}

// Each change of the search text rebuilds the grid at once. Fills started for cards that have
// since been replaced must be dropped rather than delivered.
TEST(VideoStoryboardPage, ReplacedCardsNeverReceiveTheirFills)
{
    VideoProject p(4);
    for (int i = 0; i < 4; ++i) {
        p.make_real(p.id(i));
    }
    auto page = page_of(p);
    // Connected after the first build and before the rebuilds, so the fills of the last grid are
    // counted from the start.
    QSignalSpy thumbnails(page.get(), &VideoStoryboard::thumbnail_filled);
    QSignalSpy metadata(page.get(), &VideoStoryboard::metadata_filled);
    // Two quick rebuilds before any fill could be delivered: only the last grid is filled.
    page->search_field()->setText(QStringLiteral("Shot"));
    // The search text is used as a pattern: "[12]" matches Shot 1 and Shot 2 of the four, which
    // leaves two cards.
    page->search_field()->setText(QStringLiteral("Shot [12]"));
    ASSERT_EQ(cards_of(*page).size(), 2);
    ASSERT_TRUE(wait_until([&] { return thumbnails.size() >= 2 && metadata.size() >= 2; },
                           testing_support::LOWERED_WORK_WAIT_MS));
    // Nothing more arrives for the eight cards that were replaced.
    QTest::qWait(300);
    // The wait above ends at two or more, and the event loop then ran for another 300 ms. A late
    // fill for a replaced card would push the count past 2.
    EXPECT_EQ(thumbnails.size(), 2);
    EXPECT_EQ(metadata.size(), 2);
    EXPECT_TRUE(all_filled(*page));
}

TEST(VideoStoryboardPage, TheDebugPanelShowsTheNumbersOfWhenItOpened)
{
    VideoProject p(120);
    auto page = page_of(p);
    // With 50 shots to a page, page 3 starts at 2 * 50 + 1 = 101 and ends at the total of 120
    // instead of 150.
    page->go_to_page(3);
    page->toggle_debug_info();
    EXPECT_TRUE(page->debug_visible());
    EXPECT_TRUE(
        page->debug_text()->text().contains(QStringLiteral("<b>Shots Loaded:</b> 101 to 120 of 120 total<br>")));
    EXPECT_TRUE(page->debug_text()->text().contains(QStringLiteral("<b>Total Shots:</b> 120<br>")));
    page->go_to_page(1);
    // The text is put together when the panel opens and does not follow a change of page. Closing
    // and opening it again, as below, brings the new numbers.
    EXPECT_TRUE(page->debug_text()->text().contains(QStringLiteral("101 to 120")));
    page->toggle_debug_info();
    page->toggle_debug_info();
    EXPECT_TRUE(page->debug_text()->text().contains(QStringLiteral("1 to 50 of 120 total")));

    VideoProject empty(0);
    auto none = page_of(empty);
    none->debug_button()->click();
    // Without shots the range still starts at 1, while its end is capped at the total of 0.
    EXPECT_TRUE(none->debug_text()->text().contains(QStringLiteral("1 to 0 of 0 total")));
}

// Shots 51 to 60 are on the second page, so ten cards are expected after the refresh. The search
// has to be gone by then, as it would narrow them further.
TEST(VideoStoryboardPage, RefreshRereadsTheStarsClearsTheSearchAndKeepsThePage)
{
    VideoProject p(60);
    auto page = page_of(p);
    page->go_to_page(2);
    // The second page's automatic stars are written before another window writes.
    ASSERT_TRUE(wait_until([&] { return page->auto_stars_running() == 0; }, testing_support::LOWERED_WORK_WAIT_MS));
    page->search_field()->setText(QStringLiteral("Shot 5"));
    // Another window stars a different take meanwhile.
    const qint64 shot = p.id(55);
    // Changes the path of a row that is already starred, so the page's own map is now out of date.
    // Only a fresh read from the database can give video_09.mp4.
    p.project.exec(QStringLiteral("UPDATE takes SET file_path = 'media/%1/video_09.mp4' WHERE shot_id = %1 AND "
                                  "take_type = 'final_video'")
                       .arg(shot));
    core::ScopedDelay quick(storyboard::VIDEO_REFRESHED_STATUS_DELAY, std::chrono::milliseconds(10));
    // The refresh runs inside the emit, so its results are checked directly. The status has to be
    // read before the event loop runs, because the shortened delay soon clears it.
    emit page->refresh_signal();
    EXPECT_EQ(page->current_page(), 2);
    EXPECT_TRUE(page->search_field()->text().isEmpty());
    EXPECT_EQ(page->cards().size(), 10);
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("✅ Gallery refreshed"));
    EXPECT_EQ(page->starred_videos().at(shot), p.video(shot, QStringLiteral("video_09.mp4")));
    EXPECT_TRUE(wait_until([&] { return page->status_label()->text().isEmpty(); }));
}

TEST(VideoStoryboardPage, TheTakesDialogOpensModelessOncePerClick)
{
    VideoProject p(1);
    auto page = page_of(p);
    QList<std::pair<QString, qint64>> asked;
    // Stands in for the real takes dialog and notes what the page asks for. It makes the dialog
    // modal on purpose, so that the checks below show the page switching that off.
    page->set_video_modal_factory([&asked](VideoStoryboard* owner, const QString& name, qint64 id) {
        asked.append({name, id});
        auto* dialog = new QDialog(owner);
        dialog->setModal(true);
        return dialog;
    });
    VideoCard* card = cards_of(*page).front();
    card->view_button()->click();
    card->view_button()->click();
    // A second click opens a second dialog; the page does not look for one that is already open
    // for the shot.
    ASSERT_EQ(page->open_modals().size(), 2);
    EXPECT_EQ(asked.front(), std::make_pair(QStringLiteral("Shot 1"), p.id(0)));
    for (QDialog* dialog : page->open_modals()) {
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->parent(), page.get());
    }
    QPointer<QDialog> finished = page->open_modals().front();
    // Rejecting takes the dialog off the page's list at once, but the object lives until its
    // deferred delete is delivered. The test has to deliver that event itself, as no event loop is
    // running here.
    finished->reject();
    EXPECT_EQ(page->open_modals().size(), 1);
    // A finished dialog goes; the page does not keep it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(finished.isNull());
}

TEST(VideoStoryboardPage, ADoubleClickOnAThumbnailPlaysTheVideo)
{
    VideoProject p(2);
    p.make_real(p.id(0));
    p.project.exec(QStringLiteral("DELETE FROM takes WHERE shot_id = %1 AND take_type = 'final_video'").arg(p.id(1)));
    QStringList played;
    ui::FloatingViewers viewers;
    // Returning true tells the page that the video was played. The list shows which thumbnails led
    // to a call at all.
    viewers.video_player = [&played](const QString& video, const QString&) {
        played << video;
        return true;
    };
    auto page = page_of(p, viewers);
    double_click(card_of(*page, p.id(0))->thumbnail_widget());
    double_click(card_of(*page, p.id(1))->thumbnail_widget()); // no video: not handled
    EXPECT_EQ(played, QStringList{p.video(p.id(0))});

    // A player that fails says so.
    DialogRecorder dialogs;
    ui::FloatingViewers broken;
    // The exception must not leave the page. Its text becomes the end of the message box.
    broken.video_player = [](const QString&, const QString&) -> bool { throw std::runtime_error("no window"); };
    auto other = page_of(p, broken);
    other->play_video_in_floating_player(p.video(p.id(0)));
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Video Playback Error"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Could not play video: no window"));
}

TEST(VideoStoryboardPage, TheProposedWorkflowFileIsOneComponentInTheDocumentsFolder)
{
    VideoProject p(1);
    const qint64 shot = p.id(0);
    p.make_real(shot);
    // A real companion is needed: an empty one would be refused before the file dialog opens, and
    // there would be no proposed name to look at.
    p.project.write_png(QStringLiteral("media/%1/video_01.png").arg(shot));
    auto page = page_of(p);
    const QString documents = QDir::home().filePath(QStringLiteral("Documents")) + QLatin1Char('/');
    // Slashes, backslashes, control characters and ".." each become one underscore, and
    // "_video_workflow.png" is appended. "../../etc/x" therefore gives four underscores, then
    // "etc_x". Colons, quotes and spaces stay, so the result remains a single name directly in the
    // Documents folder.
    const struct
    {
        const char* shot_name;
        const char* proposed;
    } cases[] = {
        {"INT/EXT kitchen", "INT_EXT kitchen_video_workflow.png"},
        {"../../etc/x", "____etc_x_video_workflow.png"},
        {"..", "__video_workflow.png"},
        {"Scene \"1\" 'b'", "Scene \"1\" 'b'_video_workflow.png"},
        {"two\nlines\t", "two_lines__video_workflow.png"},
        {"C:\\shots\\a", "C:_shots_a_video_workflow.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot_name);
        DialogRecorder dialogs; // no answer: the export is cancelled
        page->export_workflow_lazy(p.video(shot), QString::fromUtf8(c.shot_name));
        // One request means that only the file dialog came up, and that the cancelled export
        // showed no box afterwards.
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().dir, documents + QString::fromUtf8(c.proposed));
    }
}

// Takes one shot through the export's outcomes in turn: an empty companion, a successful copy, a
// cancelled dialog, a removed companion and a video that is not there. The recorder is cleared
// between the steps, so each count belongs to one call.
TEST(VideoStoryboardPage, TheWorkflowExportCopiesTheCompanionImageWithItsTimes)
{
    VideoProject p(1);
    const qint64 shot = p.id(0);
    p.make_real(shot);
    auto page = page_of(p);
    const QString video = p.video(shot);
    const QString target = p.project.file(QStringLiteral("out/Shot 1_video_workflow.png"));
    p.project.mkdir(QStringLiteral("out"));
    DialogRecorder dialogs;

    // The companion is an empty placeholder: refused before anything is asked.
    page->export_workflow_lazy(video, QStringLiteral("Shot 1"));
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("No Workflow"));

    // A real companion image: copied with its times.
    p.project.write_png(QStringLiteral("media/%1/video_01.png").arg(shot));
    const QString companion = p.video(shot, QStringLiteral("video_01.png"));
    // A fixed time in the past, which a copy made now could not have by chance.
    testing_support::set_mtime(companion, 1600000000);
    // Leaves out the read bit for others, which a newly created file often has, so permissions
    // that were not carried over would show.
    QFile(companion).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    dialogs.clear();
    dialogs.answer_path(target);
    page->export_workflow_lazy(video, QStringLiteral("Shot 1"));
    // The first request is the file dialog that takes the queued answer, the second the box that
    // reports the export.
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.requests().at(0).title, QStringLiteral("Export Workflow PNG"));
    EXPECT_TRUE(dialogs.requests().at(0).dir.endsWith(QStringLiteral("/Documents/Shot 1_video_workflow.png")));
    EXPECT_EQ(dialogs.requests().at(0).filter, QStringLiteral("PNG Files (*.png);;All Files (*)"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Workflow Exported"));
    EXPECT_EQ(p.project.read(QStringLiteral("out/Shot 1_video_workflow.png")),
              p.project.read(QStringLiteral("media/%1/video_01.png").arg(shot)));
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), 1600000000);
    EXPECT_EQ(QFileInfo(target).permissions(), QFileInfo(companion).permissions());
    // Backs up the comparison above: equal permissions would mean little if the narrower ones had
    // never been set on the companion.
    EXPECT_FALSE(QFileInfo(target).permissions().testFlag(QFile::ReadOther));

    // Cancelled: nothing more. No companion image: the export's error box.
    dialogs.clear();
    // The earlier answer is used up and cleared, so the file dialog counts as cancelled and no box
    // follows.
    page->export_workflow_lazy(video, QStringLiteral("Shot 1"));
    EXPECT_EQ(dialogs.count(), 1u);
    QFile::remove(companion);
    dialogs.clear();
    dialogs.answer_path(target);
    // A removed companion ends in the error box, unlike the empty one at the start, which was
    // refused with a warning.
    page->export_workflow_lazy(video, QStringLiteral("Shot 1"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Export Error"));
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Failed to export workflow: ")));

    // No video file: neither the export nor the metadata dialog starts.
    dialogs.clear();
    // One call gets a path to a file that does not exist and the other an empty path. Both have to
    // stop at a message box.
    page->export_workflow_lazy(p.video(shot, QStringLiteral("gone.mp4")), QStringLiteral("Shot 1"));
    page->view_metadata_lazy(QString());
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.requests().at(0).text, QStringLiteral("No video file available to export workflow from."));
    EXPECT_EQ(dialogs.requests().at(1).text, QStringLiteral("No video file available to view metadata from."));
    // With the video there, its metadata and workflow dialog runs modally.
    dialogs.clear();
    page->view_metadata_lazy(video);
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().kind, testing_support::DialogRequest::Kind::Dialog);
    EXPECT_TRUE(dialogs.last().dialog_class.contains(QStringLiteral("VideoMetadataDialog")));
}

TEST(VideoStoryboardPage, NavigationAndSearchWorkOnTheVideoCards)
{
    VideoProject p(60);
    auto page = page_of(p);
    core::ScopedDelay quick(storyboard::GALLERY_NAVIGATION_DELAY, std::chrono::milliseconds(0));
    core::ConsoleCapture cap;
    // Index 50 is Shot 51, the first one on page 2. The page changes at once, but the highlight
    // comes after a delay and so has to be awaited.
    page->navigate_to_shot(int(p.id(50)), QStringLiteral("Shot 51"));
    EXPECT_EQ(page->current_page(), 2);
    ASSERT_TRUE(wait_until([&] { return page->highlighted_card() != nullptr; }));
    EXPECT_EQ(page->highlighted_card(), card_of(*page, p.id(50)));
    EXPECT_TRUE(
        page->highlighted_card()->styleSheet().contains(QStringLiteral("border: 2px solid palette(highlight);")));

    // The search narrows the cards of the page shown, as typed and in any letter case.
    page->search_field()->setText(QStringLiteral("shot 5[5-7]"));
    // The pattern matches Shot 55, 56 and 57 among the ten shots of page 2, hence "out of 10" and
    // not out of 60.
    EXPECT_EQ(cards_of(*page).size(), 3);
    EXPECT_TRUE(page->status_label()->text().contains(QStringLiteral("Found 3 matching shots out of 10")));
}

// Every way the page stops returns while its cards' fills run: a companion picture's decode inside
// the image library, which no cancel reaches, and ffprobe processes. The tools are killed, the
// decode runs on to its end, and nothing of either reaches a card or the video metadata cache.
TEST(VideoStoryboardPage, EveryStopReturnsWhileItsFillsRunAndNothingOfThemArrives)
{
    // Each stop gets the owning window by reference, so that it can close or destroy it, and the
    // page as a plain pointer. Destroying the window deletes the page as its child.
    const struct
    {
        const char* name;
        std::function<void(std::unique_ptr<QWidget>&, VideoStoryboard*)> stop;
    } stops[] = {
        {"the window's stop before the release",
         [](std::unique_ptr<QWidget>&, VideoStoryboard* page) {
             page->request_stop();
             page->stop_before_unlock();
         }},
        {"its window closes", [](std::unique_ptr<QWidget>& window, VideoStoryboard*) { window->close(); }},
        {"the page goes", [](std::unique_ptr<QWidget>& window, VideoStoryboard*) { window.reset(); }},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        VideoProject p(2);
        const QString starts = p.project.file(QStringLiteral("ffprobe_starts.txt"));
        storyboard_testing::FakeTools tools;
        // The script notes its process id, and exec keeps that id for the sleep that takes its
        // place. The ids in the file can therefore be checked later, and 30 seconds is long enough
        // that an early end means the process was killed.
        tools.script(QStringLiteral("ffprobe"), QStringLiteral("echo $$ >> '%1'\nexec sleep 30").arg(starts));
        testing_support::BlockingImages blocking;
        for (int i = 0; i < 2; ++i) {
            // The content is no video, but a file with bytes in it is not treated as an empty
            // placeholder, so ffprobe gets started for it.
            p.project.write(QStringLiteral("media/%1/video_01.mp4").arg(p.id(i)), QByteArray(4096, 'v'));
            // The companion picture the card shows (the empty PNG companion is passed over).
            blocking.write(p.video(p.id(i), QStringLiteral("video_01.jpg")),
                           testing_support::BlockingImages::Block::Decode);
        }
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // A QPointer, because the last of the stops deletes the page.
        QPointer<VideoStoryboard> page =
            new VideoStoryboard(p.project.path(), QStringLiteral("All Sections"), window.get());
        layout->addWidget(page);
        window->show();
        QSignalSpy thumbnails(page.data(), &VideoStoryboard::thumbnail_filled);
        QSignalSpy metadata(page.data(), &VideoStoryboard::metadata_filled);
        const auto started = [&] {
            return QString::fromUtf8(p.project.read(QStringLiteral("ffprobe_starts.txt")))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // Both decodes have to be blocked and two ffprobe processes started before the stop.
        // Otherwise it might run before there is any work to interrupt.
        ASSERT_TRUE(wait_until([&] { return blocking.entered() == 2 && started().size() >= 2; },
                               testing_support::LOWERED_WORK_WAIT_MS));
        // The folder has to exist before its writes can be watched.
        QDir().mkpath(p.project.file(QStringLiteral("data")));
        storyboard_testing::FileWrites writes(p.project.file(QStringLiteral("data")));

        c.stop(window, page);
        // The decodes are held until release() below, so none may have ended yet. A count above 0
        // would mean that the stop did not return while they ran.
        EXPECT_EQ(blocking.ended(), 0) << "the stop waited for a decode";
        // Taken after the stop, so a write made by the stop itself is allowed. What counts is that
        // no more follow.
        const int cache_writes = writes.of(QStringLiteral("video_metadata_cache.json"));

        // Lets the decodes run to their end now that the page is stopped or gone. Their results
        // have nowhere to go and must be dropped.
        blocking.release();
        ASSERT_TRUE(wait_until([&] { return blocking.ended() == 2; }));
        for (const QString& pid : started()) {
            // Signal 0 sends nothing and only asks whether the process exists. The call fails once
            // the process has ended and been reaped.
            EXPECT_TRUE(wait_until([&] { return ::kill(pid.toInt(), 0) != 0; })) << "ffprobe " << pid.toStdString();
        }
        // The end of a decode is not yet the end of its job, so both worker lanes have to be idle
        // before the counts mean anything.
        ASSERT_TRUE(wait_until([] {
            return core::background_lane("video previews", VideoStoryboard::PREVIEW_WORKERS)->activeThreadCount() ==
                       0 &&
                   core::background_lane("video card metadata", 2)->activeThreadCount() == 0;
        }));
        // Runs the event loop once more, so that a delivery already queued for the GUI thread
        // would arrive and be counted.
        QTest::qWait(50);
        EXPECT_EQ(thumbnails.count(), 0);
        EXPECT_EQ(metadata.count(), 0);
        EXPECT_EQ(writes.of(QStringLiteral("video_metadata_cache.json")), cache_writes);
    }
}

// The automatic stars of a page are one write on a lane of their own, not on the GUI thread: the
// page is built while another program holds the database for a write, its cards wait for their
// stars, and its stop ends the write's wait for the lock. Nothing is starred afterwards, and
// nothing reaches a card.
TEST(VideoStoryboardPage, TheAutomaticStarsRunOffTheGuiThreadAndAStopDropsThem)
{
    VideoProject p(2);
    // Long enough that the stars' write is still waiting for the lock when the stop comes. With a
    // short timeout the write could give up by itself, and the stop would prove nothing.
    const core::ScopedDelay long_wait{core::DB_BUSY_TIMEOUT, std::chrono::minutes(1)};
    SQLite::Database writer(core::project_db_path(p.project.path()).toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock at once but still lets others read, so the page can
    // load its shots while its own write has to wait.
    writer.exec("BEGIN IMMEDIATE");
    core::ConsoleCapture cap;
    // Built directly, because page_of would wait for stars that cannot be written while the lock
    // is held.
    auto page = std::make_unique<VideoStoryboard>(p.project.path(), QStringLiteral("All Sections"));
    for (int i = 0; i < 2; ++i) {
        VideoCard* card = card_of(*page, p.id(i));
        ASSERT_TRUE(card);
        EXPECT_EQ(thumbnail_text(card), QStringLiteral("Loading..."));
    }
    EXPECT_EQ(page->auto_stars_running(), 2);
    // A QPointer, so that a card deleted by the stop is noticed and not dereferenced.
    QPointer<VideoCard> waiting = card_of(*page, p.id(0));

    page->request_stop();
    page->stop_before_unlock();
    // Frees the lock only after the stop. A star write that had survived the stop could go through
    // now and would be seen below.
    writer.exec("ROLLBACK");
    // Waits until the background work is done, so that the database is not read before a late
    // write could have reached it.
    EXPECT_TRUE(core::wait_for_background_work(-1));
    QTest::qWait(50);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.project.take_starred(p.take_id(p.id(i))), 0);
        EXPECT_FALSE(page->starred_videos().contains(p.id(i)));
    }
    // The card is still there and still shows its placeholder, so neither a star nor a fill has
    // touched it.
    ASSERT_TRUE(waiting);
    EXPECT_EQ(thumbnail_text(waiting), QStringLiteral("Loading..."));
    EXPECT_FALSE(cap.contains(QStringLiteral("Auto-starred video")));
}
