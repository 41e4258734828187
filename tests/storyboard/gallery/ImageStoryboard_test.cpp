/*
 * Drives the image gallery page as its user and its window would: paging, searching, navigating to
 * a shot, opening viewers and dialogs, changing the theme and closing. A typical test writes a
 * project to disk, builds a page over it and then waits while worker threads deliver previews,
 * image sizes and stars. A check straight after a call covers what the page does at once, and one
 * inside wait_until covers what arrives later. The tests of stopping look at the opposite: nothing
 * may arrive once the page has stopped. The preview memory and the application's palette outlive a
 * single page, so tests that depend on them clear or restore them.
 */
#include "core/base/console.h"
#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "core/base/safe_paths.h"
#include "core/base/thread_priority.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/gallery_search.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/images/ImageModalDialog.h"
#include "storyboard/images/image_report.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/MediaMetadata.h"
#include "tests/storyboard/gallery/gallery_fixture.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/storyboard/metadata/blocking_images.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/media_files.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using gallery_testing::GalleryProject;
using images_testing::exec_sql;
using images_testing::text_of;
using storyboard::ImageCard;
using storyboard::ImageStoryboardWidget;
using testing_support::DialogRecorder;
using testing_support::TempProject;
using testing_support::wait_until;

namespace
{

// Keeps the order of the page, so that on an unfiltered first page cards[i] belongs to p.ids[i].
QList<ImageCard*> cards_of(const ImageStoryboardWidget& page)
{
    QList<ImageCard*> out;
    for (QWidget* card : page.cards()) {
        if (auto* image_card = qobject_cast<ImageCard*>(card)) {
            out << image_card;
        }
    }
    return out;
}

QLabel* title_of(QWidget* card)
{
    return card->findChild<QLabel*>(QStringLiteral("title_label"));
}

void double_click(QWidget* widget)
{
    // sendEvent() delivers directly: the widget's handler has finished when it returns, and
    // callers can check the result without running the event loop.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The grid cell (row, column) of a widget of the page's grid.
std::pair<int, int> cell_of(const ImageStoryboardWidget& page, QWidget* widget)
{
    const int index = page.gallery_layout()->indexOf(widget);
    // For a widget that is not in the grid the index is -1 and getItemPosition() leaves these
    // values alone, so the answer is {-1, -1}.
    int row = -1, column = -1, row_span = 0, column_span = 0;
    page.gallery_layout()->getItemPosition(index, &row, &column, &row_span, &column_span);
    return {row, column};
}

// A page without any ImageCard also counts as shown, so callers check the number of cards
// separately.
bool previews_shown(const ImageStoryboardWidget& page)
{
    for (ImageCard* card : cards_of(page)) {
        if (!card->has_preview()) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(ImageStoryboard, BuildsAPageOfCardsShowingEachShotsStarredImage)
{
    GalleryProject p(60);
    auto page = p.page();
    ASSERT_EQ(page->cards().size(), 50);
    EXPECT_EQ(page->header_label()->text(), QStringLiteral("Image Storyboard"));
    EXPECT_EQ(page->status_label()->text(),
              QStringLiteral("<span style='color: green;'>✅ Showing all 50 shots</span>"));
    EXPECT_EQ(page->page_info_label()->text(), QStringLiteral("Page 1 of 2 (1-50 of 60 shots)"));
    ImageCard* first = cards_of(*page).front();
    EXPECT_EQ(title_of(first)->text(), QStringLiteral("Shot 1 (%1)").arg(p.ids[0]));
    EXPECT_EQ(first->section_label()->text(), QStringLiteral("Section: Intro"));
    EXPECT_EQ(first->metadata_label()->text(), QStringLiteral("W: 40px | H: 30px"));
    EXPECT_EQ(first->image_path(), p.image(p.ids[0]));
    EXPECT_TRUE(wait_until([&] { return previews_shown(*page); }));
    // The 40 by 30 image is scaled up in its own proportions: 226 / 40 = 5.65, and 30 * 5.65 =
    // 169.5, which rounds to 170.
    EXPECT_EQ(first->preview_label()->pixmap().size(), QSize(226, 170));

    page->next_button()->click();
    EXPECT_EQ(page->cards().size(), 10);
    EXPECT_EQ(page->page_info_label()->text(), QStringLiteral("Page 2 of 2 (51-60 of 60 shots)"));
    EXPECT_FALSE(page->next_button()->isEnabled());
    page->go_to_page(3); // beyond the last page: nothing
    EXPECT_EQ(page->current_page(), 2);
    page->first_button()->click();
    EXPECT_EQ(page->current_page(), 1);
}

TEST(ImageStoryboard, APlaceholderAMissingFileAndAnEmptyProjectShowWhatTheyAre)
{
    GalleryProject p(4);
    // Each shot stands for one state: the first has an empty file, the second no file, the third
    // stays a good image, and the fourth holds bytes that are no picture.
    QFile::resize(p.image(p.ids[0]), 0);
    QFile::remove(p.image(p.ids[1]));
    p.project.write(QStringLiteral("media/%1/base_01.png").arg(p.ids[3]), "no picture in here");
    auto page = p.page();
    const QList<ImageCard*> cards = cards_of(*page);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0]->preview_label()->text(), QStringLiteral("Empty File"));
    EXPECT_EQ(cards[0]->metadata_label()->text(), QStringLiteral("No metadata"));
    EXPECT_TRUE(cards[1]->preview_label()->text().contains(QStringLiteral("❌ No Image File")));
    // A file that is no picture: the loader answers its empty record, which reads "No metadata"
    // (not a size of 0); the page's own requests were answered before this later one.
    bool answered = false;
    page->lazy_metadata()->get_metadata(
        p.image(p.ids[3]), [&answered](const QString&, const storyboard::MediaMetadata&) { answered = true; });
    ASSERT_TRUE(wait_until([&] { return answered; }));
    EXPECT_EQ(cards[3]->metadata_label()->text(), QStringLiteral("No metadata"));
    EXPECT_TRUE(wait_until([&] { return cards[3]->preview_label()->text() == QStringLiteral("No Preview"); }));

    TempProject empty;
    testing_support::make_project(empty, 0);
    ImageStoryboardWidget none(empty.path());
    EXPECT_TRUE(none.cards().isEmpty());
    EXPECT_EQ(none.findChild<QLabel*>(QStringLiteral("no_shots_label"))->text(),
              QStringLiteral("No shots found in database"));
    // The page count for 0 shots is 0, yet the label still reads "1 of 1".
    EXPECT_EQ(none.page_info_label()->text(), QStringLiteral("Page 1 of 1 (0-0 of 0 shots)"));
}

TEST(ImageStoryboard, AShotWithoutStarGetsItsFirstBaseImageStarredOnAWorker)
{
    GalleryProject p(3);
    const qint64 shot = p.ids[1];
    // The other two shots keep their stars, so exactly one automatic star is expected.
    exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0 WHERE shot_id = %1").arg(shot));
    auto page = p.page();
    // The spy can be connected after the page is built because the star is announced later, while
    // wait_until runs.
    QSignalSpy starred(page.get(), &ImageStoryboardWidget::image_auto_starred);
    ASSERT_TRUE(wait_until([&] { return starred.count() == 1; }));
    EXPECT_EQ(starred.at(0).at(0).toLongLong(), shot);
    EXPECT_EQ(page->starred_images().at(shot), p.image(shot));
    // The star must be in the database as well as in the page's map, and on one base image only.
    EXPECT_EQ(text_of(p.project, QStringLiteral("SELECT COUNT(*) FROM takes WHERE shot_id = %1 AND take_type = "
                                                "'base_image' AND starred = 1")
                                     .arg(shot)),
              QStringLiteral("1"));
    auto* card = qobject_cast<ImageCard*>(page->find_card(shot));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->image_path(), p.image(shot));
    EXPECT_TRUE(wait_until([&] { return card->has_preview(); }));
}

TEST(ImageStoryboard, AStopDropsTheQueuedAutoStarsAndLetsARunningWriteEndWhole)
{
    // A whole page of shots without a star (more than the machine runs threads), as a project whose
    // stars were never set opens with.
    constexpr int SHOTS = ImageStoryboardWidget::DEFAULT_PAGE_SIZE;
    const QString starred_count =
        QStringLiteral("SELECT COUNT(*) FROM takes WHERE take_type = 'base_image' AND starred = 1");
    struct Case
    {
        const char* name;
        bool wait_for_the_stars;
    };
    const Case cases[] = {{"stopped as the page is built", false}, {"stopped once the stars are set", true}};
    GalleryProject p(SHOTS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one project, so the stars are cleared again; otherwise the second page
        // would find nothing to star.
        exec_sql(p.project, "UPDATE takes SET starred = 0");
        auto page = p.page();
        QSignalSpy starred(page.get(), &ImageStoryboardWidget::image_auto_starred);
        if (c.wait_for_the_stars) {
            ASSERT_TRUE(wait_until([&] { return starred.count() == SHOTS; }));
        }
        page->stop_before_unlock();
        // Either the write had not begun (nothing starred) or it ended whole; nothing follows.
        const QString after_stop = text_of(p.project, starred_count);
        // The stars of the page are written as one unit: the count is 0 or 50, and a number
        // between them would mean that a write was cut short.
        EXPECT_TRUE(after_stop == QStringLiteral("0") || after_stop == QString::number(SHOTS))
            << after_stop.toStdString();
        const int delivered = int(starred.count());
        // Running the event loop for 300 ms gives a late write or a queued signal time to show
        // itself. Both counts must stay as they were at the stop.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(text_of(p.project, starred_count), after_stop);
        EXPECT_EQ(starred.count(), delivered);
    }
}

TEST(ImageStoryboard, ThePagesDecodesAndAutoStarsRunBelowTheGuiThread)
{
    const int gui = testing_support::main_thread_nice();
    // Nothing can run below the lowest priority, so the comparison would say nothing there.
    if (gui >= core::LOWEST_NICE) {
        GTEST_SKIP() << "the tests run at the lowest priority already";
    }
    GalleryProject p(4);
    // One shot without a star gives the "auto stars" pool work; without it that pool would have no
    // thread to look at.
    exec_sql(p.project, QStringLiteral("UPDATE takes SET starred = 0 WHERE shot_id = %1").arg(p.ids[2]));
    auto page = p.page();
    QSignalSpy starred(page.get(), &ImageStoryboardWidget::image_auto_starred);
    ASSERT_TRUE(wait_until([&] {
        const QList<ImageCard*> cards = cards_of(*page);
        // The number of cards is checked first because all_of is true for an empty list.
        return starred.count() == 1 && cards.size() == 4 &&
               std::all_of(cards.begin(), cards.end(), [](ImageCard* card) { return card->has_preview(); });
    }));
    for (const char* pool : {"image previews", "auto stars"}) {
        SCOPED_TRACE(pool);
        const auto threads = testing_support::threads_named(QString::fromLatin1(pool));
        // Each() accepts an empty list, so a pool whose threads were not found has to fail here.
        ASSERT_FALSE(threads.empty());
        EXPECT_THAT(testing_support::nices_of(threads), ::testing::Each(core::background_nice()));
    }
    // Lowering the priority must touch the workers' threads alone; the GUI thread keeps the value
    // read at the start.
    EXPECT_EQ(testing_support::main_thread_nice(), gui);
}

TEST(ImageStoryboard, AStarredMapThatCannotBeReadStarsNothing)
{
    GalleryProject p(2);
    // The takes table loses its starred column: the map cannot be read, the shots can.
    exec_sql(p.project, "DROP INDEX IF EXISTS idx_takes_starred");
    // SQLite refuses to drop a column that an index still uses, which is why the index goes first.
    exec_sql(p.project, "ALTER TABLE takes DROP COLUMN starred");
    // Has to exist before the page, because the message is printed while the page is built.
    core::ConsoleCapture cap;
    auto page = p.page();
    EXPECT_TRUE(cap.contains(QStringLiteral("Error getting all starred images: ")));
    EXPECT_EQ(page->cards().size(), 2);
    // With no map every shot looks as if it had no star. Starring on that ground could replace
    // choices already made, so no worker may start.
    EXPECT_EQ(page->auto_stars_running(), 0);
    EXPECT_TRUE(cards_of(*page).front()->preview_label()->text().contains(QStringLiteral("❌ No Image")));
}

TEST(ImageStoryboard, TheSearchNarrowsThePageByRegularExpressionKeepingCells)
{
    GalleryProject p(12);
    auto page = p.page();
    // The page is given a size and shown first, so that the number of columns is settled before
    // cells are compared.
    page->resize(1400, 900);
    page->show();
    QCoreApplication::processEvents();
    page->search_field()->setText(QStringLiteral("SHOT 1"));
    QStringList titles;
    for (QWidget* card : page->cards()) {
        // The visible title also carries the shot id, so the bare name is read from the label's
        // property.
        titles << title_of(card)->property("shot_name").toString();
    }
    EXPECT_EQ(titles, (QStringList{"Shot 1", "Shot 10", "Shot 11", "Shot 12"}));
    EXPECT_EQ(page->status_label()->text(),
              QStringLiteral("<span style='color: blue;'>🔍 Found 4 matching shots out of 12</span>"));
    // "Shot 10" keeps the cell of its place on the page, the tenth.
    const int columns = page->calculate_columns_for_width(
        std::min(page->gallery_widget()->width(), page->scroll_area()->viewport()->width()));
    // The tenth place is index 9. With five columns, for example, that is row 1, column 4; if the
    // matches were packed together, this second card would sit at row 0, column 1.
    EXPECT_EQ(cell_of(*page, page->cards()[1]), std::make_pair(9 / columns, 9 % columns));

    QList<QWidget*> before = page->cards();
    page->search_field()->setText(QStringLiteral("SHOT 1("));
    // The lists hold pointers, so equality means that the very same cards are still there and none
    // was rebuilt.
    EXPECT_EQ(page->cards(), before); // not a pattern yet: nothing changes
    page->search_field()->setText(QStringLiteral("XyZ"));
    EXPECT_EQ(page->status_label()->text(),
              QStringLiteral("<span style='color: orange;'>🔍 No shots found matching 'XyZ'</span>"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("no_shots_label"))->text(),
              QStringLiteral("No shots match the search"));
    page->search_field()->clear();
    EXPECT_EQ(page->cards().size(), 12);
    EXPECT_EQ(page->status_label()->text(),
              QStringLiteral("<span style='color: green;'>✅ Showing all 12 shots</span>"));

    // Under a dark theme (light text) the status line takes the lighter tones.
    QPalette dark = page->palette();
    // With a transparent background, the light text is the visible sign of a dark theme.
    dark.setColor(QPalette::Window, Qt::transparent);
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xea, 0xed));
    page->setPalette(dark);
    page->search_field()->setText(QStringLiteral("shot 2"));
    EXPECT_EQ(page->status_label()->text(), storyboard::found_matches_status(1, 12, true));
}

TEST(ImageStoryboard, NavigationLoadsTheShotsPageAndOutlinesItsCard)
{
    GalleryProject p(60);
    auto page = p.page();
    // Takes the waiting time out of the navigation while it is in scope. The outline still comes
    // through the event loop, hence the wait_until calls below.
    core::ScopedDelay quick(storyboard::GALLERY_NAVIGATION_DELAY, std::chrono::milliseconds(0));
    core::ConsoleCapture cap;
    // ids[54] has place 54, and 54 / 50 = 1 counted from 0, which is page 2. The page is loaded
    // within the call; the outline follows later.
    page->navigate_to_shot(int(p.ids[54]), QStringLiteral("Shot 55"));
    EXPECT_EQ(page->current_page(), 2);
    EXPECT_EQ(page->page_info_label()->text(), QStringLiteral("Page 2 of 2 (51-60 of 60 shots)"));
    ASSERT_TRUE(wait_until([&] { return page->highlighted_card() != nullptr; }));
    EXPECT_EQ(page->highlighted_card(), page->find_card(p.ids[54]));
    // The outline is the card's own, not that of every label and button in it.
    EXPECT_EQ(page->highlighted_card()->styleSheet(),
              QStringLiteral("#card { border: 2px solid palette(highlight); }"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Navigated to shot ID: %1 on page 2").arg(p.ids[54])));

    page->navigate_to_shot(int(p.ids[53]), QStringLiteral("Shot 54"));
    // The card of the previous navigation may still be outlined, so the wait is for this card and
    // not just for any.
    ASSERT_TRUE(wait_until([&] { return page->highlighted_card() == page->find_card(p.ids[53]); }));

    page->navigate_to_shot(9999, QStringLiteral("Nobody"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Shot with ID 9999 not found in database")));

    // The place counts every shot; the loaded page of a section may not hold the card.
    page->refresh_data(QStringLiteral("Intro"));
    // "Intro" has 30 shots and fills one page, while place 59 among all shots points to page 2.
    // The card is therefore not found, and the page reports that instead of failing.
    page->navigate_to_shot(int(p.ids[59]), QStringLiteral("Shot 60"));
    EXPECT_TRUE(wait_until([&] {
        return cap.contains(QStringLiteral("Shot ID %1 found but widget not visible on current page").arg(p.ids[59]));
    }));
}

TEST(ImageStoryboard, ADoubleClickedTitleAsksForTheShotInTheShotsTable)
{
    GalleryProject p(2);
    auto page = p.page();
    QLabel* title = title_of(page->cards().front());
    core::ConsoleCapture cap;
    // Nothing is connected to the page's navigation signal yet, so the double click can only be
    // reported on the console.
    double_click(title);
    EXPECT_TRUE(cap.contains(QStringLiteral("Double-clicked on shot title: Shot 1 (shot_id: %1)").arg(p.ids[0])));
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: No suitable navigation method found")));

    // The spy counts as a receiver of the signal, so the same double click now sends the request.
    QSignalSpy asked(page.get(), &ui::ProjectPage::navigate_to_shots_page_signal);
    double_click(title);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("Shot 1"));
    EXPECT_EQ(asked.at(0).at(1).value<QVariant>().toLongLong(), p.ids[0]);
}

TEST(ImageStoryboard, ADoubleClickedPreviewOpensTheFloatingViewerAndAFailureIsShown)
{
    GalleryProject p(1);
    QStringList opened;
    ui::FloatingViewers viewers;
    // Opens the first image and throws on the second call; the list of opened paths doubles as the
    // switch between the two.
    viewers.image_viewer = [&opened](const QString& path, const QString&) {
        if (!opened.isEmpty()) {
            throw std::runtime_error("no display");
        }
        opened << path;
        return true;
    };
    auto page = p.page(viewers);
    QLabel* preview = cards_of(*page).front()->preview_label();
    double_click(preview);
    EXPECT_EQ(opened, QStringList{p.image(p.ids[0])});
    // Set up before the second double click, so that the error box is recorded and can be read
    // below.
    DialogRecorder recorder;
    core::ConsoleCapture cap;
    // The exception must be caught within the page: it has to end as a message box and a console
    // line, not leave the event handler.
    double_click(preview);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Image Viewer Error"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Could not open image viewer: no display"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error viewing image in floating viewer: no display")));
}

TEST(ImageStoryboard, TakesDialogsOpenModelessAndAnAcceptedOneRefreshesThePageShown)
{
    GalleryProject p(60);
    auto page = p.page();
    page->last_button()->click();
    // The last page holds shots 51 to 60, and this search keeps 51 to 59. Both the page and the
    // search have to survive the refresh further down.
    page->search_field()->setText(QStringLiteral("Shot 5"));
    page->open_image_modal(QStringLiteral("Shot 55"), p.ids[54]);
    page->open_image_modal(QStringLiteral("Shot 55"), std::nullopt); // found by name
    const QList<storyboard::ImageModalDialog*> open = page->open_modals();
    ASSERT_EQ(open.size(), 2);
    EXPECT_FALSE(open[0]->isModal());
    EXPECT_EQ(open[1]->shot_id(), p.ids[54]);
    // A rejected dialog leaves the list at once, whereas the accepted one below is waited for.
    open[1]->reject();
    EXPECT_EQ(page->open_modals().size(), 1);

    // Starring another take there, then closing with "✕ Close", shows it on the same page.
    images_testing::add_base_image(p.project, p.ids[54], QStringLiteral("other"), QStringLiteral("base_02.png"), 0,
                                   true, 80);
    DialogRecorder recorder;
    // Kept to compare pointers: a refresh builds new cards, so the list must differ afterwards.
    const QList<QWidget*> before = page->cards();
    // The page is checked right after this call without running the event loop, so the refresh has
    // to happen inside it.
    open[0]->select_image(p.image(p.ids[54], QStringLiteral("base_02.png")), QStringLiteral("other"));
    EXPECT_NE(page->cards(), before);
    EXPECT_EQ(page->current_page(), 2);
    EXPECT_EQ(page->search_field()->text(), QStringLiteral("Shot 5"));
    auto* card = qobject_cast<ImageCard*>(page->find_card(p.ids[54]));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->image_path(), p.image(p.ids[54], QStringLiteral("base_02.png")));
    EXPECT_TRUE(wait_until([&] { return page->open_modals().isEmpty(); }));
}

TEST(ImageStoryboard, TheMetadataActionChecksTheImageFirst)
{
    GalleryProject p(2);
    // The second shot keeps its starred take but loses the file, which leads to the "does not
    // exist" message.
    QFile::remove(p.image(p.ids[1]));
    auto page = p.page();
    DialogRecorder recorder;
    cards_of(*page)[0]->view_metadata_button()->click();
    EXPECT_EQ(recorder.last().kind, testing_support::DialogRequest::Kind::Dialog);
    EXPECT_EQ(recorder.last().dialog_class, QStringLiteral("storyboard::MetadataDialog"));
    cards_of(*page)[1]->view_metadata_button()->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Image"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("The image file does not exist:\n") + p.image(p.ids[1]));
    // An empty path means that there is no starred image at all, and it gets its own message
    // rather than the one for a missing file.
    page->view_image_metadata(QString(), nullptr);
    EXPECT_EQ(recorder.last().text, QStringLiteral("This shot has no starred image to show the metadata of."));
}

TEST(ImageStoryboard, SectionsPageSizeAndTheLazyFactoryFollowTheWindowsRequests)
{
    GalleryProject p(60);
    auto page = p.page();
    page->go_to_page(2);
    page->set_section_filter(QStringLiteral("Intro"));
    // Without an argument the refresh uses the section set just before. Page 2 would lie beyond
    // the 30 shots of that section, so the page goes back to 1.
    page->refresh_data();
    EXPECT_EQ(page->current_page(), 1);
    EXPECT_EQ(page->total_shots(), 30);
    page->refresh_data(QStringLiteral("All Sections"));
    EXPECT_EQ(page->total_shots(), 60);
    // The page manager sets the page size by name.
    EXPECT_TRUE(page->setProperty("page_size", 100));
    // setProperty() returns true just for a property the class declares. For an unknown name Qt
    // would store a dynamic property, return false and leave the page size as it was.
    EXPECT_EQ(page->page_size(), 100);
    // At 100 to a page the 60 shots fit on one, so setting the size must also rebuild the cards.
    EXPECT_EQ(page->cards().size(), 60);

    // The factories are given no parent here, so the test owns the pages and frees them. The lazy
    // one starts with 100 shots to a page, the plain one with the default of 50.
    std::unique_ptr<ImageStoryboardWidget> lazy(storyboard::create_lazy_image_storyboard_page(p.project.path()));
    EXPECT_EQ(lazy->page_size(), 100);
    EXPECT_EQ(lazy->cards().size(), 60);
    std::unique_ptr<ImageStoryboardWidget> plain(storyboard::create_image_storyboard_page(p.project.path()));
    EXPECT_EQ(plain->page_size(), 50);
}

TEST(ImageStoryboard, CardsReflowWhenTheWidthChangesAndWorkersStopWhenTheWindowCloses)
{
    GalleryProject p(8);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new ImageStoryboardWidget(p.project.path(), std::nullopt, &window);
    layout->addWidget(page);
    window.resize(700, 800);
    window.show();
    QCoreApplication::processEvents();
    const int narrow = page->calculate_columns_for_width(page->scroll_area()->viewport()->width());
    // The card whose index equals the number of columns is the first of the second row: with two
    // columns, card 2 sits at row 1, column 0. The index has to stay below the eight cards of the
    // project.
    EXPECT_EQ(cell_of(*page, page->cards()[narrow]), std::make_pair(1, 0));
    window.resize(1600, 800);
    QCoreApplication::processEvents();
    const int wide = page->calculate_columns_for_width(page->scroll_area()->viewport()->width());
    // Without more columns than before, the next check would repeat the first one and prove no
    // reflow.
    ASSERT_GT(wide, narrow);
    EXPECT_EQ(cell_of(*page, page->cards()[wide]), std::make_pair(1, 0));

    ASSERT_TRUE(page->lazy_metadata());
    window.close();
    // The window lives on the stack, so closing it does not delete the page, and the page can
    // still be asked. Its metadata manager must be gone by then.
    EXPECT_FALSE(page->lazy_metadata());
}

TEST(ImageStoryboard, NavigationScrollsTheCardIntoViewOnAPageShownJustNow)
{
    // As the window does it: the Images tab is brought forward, then asked for the shot.
    GalleryProject p(60);
    QTabWidget window;
    window.addTab(new QWidget(), QStringLiteral("Shots"));
    auto* page = new ImageStoryboardWidget(p.project.path(), std::nullopt);
    window.addTab(page, QStringLiteral("Images"));
    window.resize(1400, 900);
    window.show();
    QCoreApplication::processEvents();
    core::ScopedDelay quick(storyboard::GALLERY_NAVIGATION_DELAY, std::chrono::milliseconds(0));
    // No event loop runs between bringing the tab forward and navigating, so the page may not have
    // its final layout when the navigation starts.
    window.setCurrentIndex(1);
    // Place 44 is on the first page but far down: with five columns, for example, in row 8 counted
    // from 0. It comes into view only by scrolling.
    page->navigate_to_shot(int(p.ids[44]), QStringLiteral("Shot 45"));
    ASSERT_TRUE(wait_until([&] { return page->highlighted_card() != nullptr; }));
    QCoreApplication::processEvents();
    QWidget* viewport = page->scroll_area()->viewport();
    // Mapped into the viewport's coordinates, so that contains() demands the whole card to be
    // visible and not just an edge of it.
    const QRect card(page->highlighted_card()->mapTo(viewport, QPoint(0, 0)), page->highlighted_card()->size());
    EXPECT_TRUE(viewport->rect().contains(card)) << card.y() << " of " << viewport->height();
}

namespace
{

// Opens a named pipe for writing whenever a reader waits on it, after a grace time, so that a
// test whose code opens the pipe ends instead of hanging; `unblocked` tells it happened.
class PipeWatchdog final
{
public:
    explicit PipeWatchdog(const QString& pipe)
        : m_thread([this, path = QFile::encodeName(pipe)] {
              const auto start = std::chrono::steady_clock::now();
              while (!m_stop) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  // Within the first three seconds the pipe is left alone, so code that does not
                  // open it can finish without any help.
                  if (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
                      continue;
                  }
                  // With O_NONBLOCK, opening a pipe for writing fails at once when nobody has it
                  // open for reading. A valid descriptor therefore proves that a reader was there.
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      m_unblocked = true;
                      ::close(fd);
                  }
              }
          })
    {
    }
    ~PipeWatchdog()
    {
        // The flag has to be set before the join, or the loop would never end. The join itself is
        // needed because destroying a running std::thread terminates the program; it takes about
        // one 50 ms sleep at the longest.
        m_stop = true;
        m_thread.join();
    }
    // The thread holds a pointer to this object, so the object must stay where it is.
    Q_DISABLE_COPY_MOVE(PipeWatchdog)

    bool unblocked() const { return m_unblocked; }

private:
    // Atomic because the watchdog's thread and the test's thread both use the flags.
    std::atomic_bool m_stop{false};
    std::atomic_bool m_unblocked{false};
    // Must stay the last member: members are initialised in order of declaration, and the thread
    // reads m_stop as soon as it starts.
    std::thread m_thread;
};

} // namespace

TEST(ImageStoryboard, ANamedPipeInPlaceOfAnImageIsNeverOpened)
{
    // The second shot keeps a normal image, which shows below that the pipe does not hold up the
    // other cards.
    GalleryProject p(2);
    const QString pipe = p.image(p.ids[0]);
    ASSERT_TRUE(QFile::remove(pipe));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Started before the page is built, so that a blocking open anywhere below is ended after the
    // grace time.
    PipeWatchdog watchdog(pipe);
    QElapsedTimer timer;
    timer.start();
    {
        // The block ends the page and the takes dialog before the time is taken, so a worker stuck
        // at the pipe would count as well.
        auto page = p.page();
        ASSERT_EQ(cards_of(*page).size(), 2);
        ImageCard* card = cards_of(*page).front();
        EXPECT_TRUE(wait_until([&] { return card->preview_label()->text() == QStringLiteral("No Preview"); }));
        EXPECT_EQ(card->metadata_label()->text(), QStringLiteral("No metadata"));
        EXPECT_TRUE(wait_until([&] { return cards_of(*page).back()->has_preview(); }));
        // The takes dialog's tile and the metadata report leave it alone too.
        storyboard::ImageModalDialog takes(QStringLiteral("Shot 1"), p.ids[0], p.project.path());
        // Just the first line of the report is compared, as section() with 0 and 0 returns the
        // text before the first line break.
        EXPECT_EQ(storyboard::build_image_metadata_report(pipe).section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("Error loading metadata:"));
    }
    // Stays under the watchdog's three seconds of grace, so the work must have ended without its
    // help.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(watchdog.unblocked());
}

TEST(ImageStoryboard, ACardKeepsTheSizeOfAnyImageOnceTheLoaderHasAnswered)
{
    // The files lie on both sides of the loader's placeholder size. A small file that is a real
    // image must still show its size, and one of 300 meaningless bytes must not.
    const struct
    {
        const char* name;
        std::function<void(const QString&)> write;
        QString label;
        qint64 below; // the file's size is under this
    } cases[] = {
        {"real-sized image", [](const QString& path) { storyboard_testing::write_image(path, 64, 48); },
         QStringLiteral("W: 64px | H: 48px"), 1 << 20},
        // A solid picture of a few hundred bytes, below the loader's placeholder size.
        {"small image", [](const QString& path) { testing_support::write_png(path, 64, 64); },
         QStringLiteral("W: 64px | H: 64px"), 1024},
        {"placeholder that is no image",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(300, 'x'));
         },
         QStringLiteral("No metadata"), 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryProject p(1);
        const QString path = p.image(p.ids[0]);
        QFile::remove(path);
        c.write(path);
        // Makes sure that the written file really falls into the range its case is about.
        ASSERT_LT(QFileInfo(path).size(), c.below);
        auto page = p.page();
        ImageCard* card = cards_of(*page).front();
        // No callback left waiting for this path means that the loader has answered. The rounds of
        // the event loop after it let a later update reach the label before it is read.
        ASSERT_TRUE(wait_until([&] { return page->lazy_metadata()->waiting_callbacks(path) == 0; }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(card->metadata_label()->text(), c.label);
    }
}

TEST(ImageStoryboard, TheSearchStatusColourFollowsAThemeChange)
{
    GalleryProject p(3);
    auto page = p.page();
    page->show();
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = QApplication::palette();
    const auto themed = [](QColor text) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::WindowText, text);
        return palette;
    };
    QApplication::setPalette(themed(QColor(0xe8, 0xea, 0xed))); // a dark theme: light text
    QCoreApplication::processEvents();
    page->search_field()->setText(QStringLiteral("shot 2"));
    EXPECT_EQ(page->status_label()->text(), storyboard::found_matches_status(1, 3, true));
    const struct
    {
        const char* name;
        QColor text;
        bool dark;
    } switches[] = {{"to a light theme", QColor(0x20, 0x21, 0x24), false},
                    {"back to a dark one", QColor(0xf0, 0xf0, 0xf0), true}};
    // Nothing is typed between the switches: the line already on show has to change its colour by
    // itself.
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        QApplication::setPalette(themed(s.text));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->status_label()->text(), storyboard::found_matches_status(1, 3, s.dark));
    }
    // A theme that colours its labels through the application's style sheet.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: #202124; background: #F3F4F6; }"));
    QCoreApplication::processEvents();
    // The application's palette still has the light text of the last switch, so the light theme's
    // tone can come only from the dark label colour in the style sheet.
    EXPECT_EQ(page->status_label()->text(), storyboard::found_matches_status(1, 3, false));
    qApp->setStyleSheet(QString());
    QApplication::setPalette(before);
}

// Every way the page stops returns while its previews' decodes run inside the image library, where
// no cancel reaches them: each decode runs on to its end, and none of them reaches a card or the
// preview memory afterwards.
TEST(ImageStoryboard, EveryStopReturnsWhileDecodesRunInsideTheImageLibraryAndNothingOfThemArrives)
{
    const struct
    {
        const char* name;
        std::function<void(std::unique_ptr<QWidget>&, ImageStoryboardWidget*)> stop;
    } stops[] = {
        {"the window's stop before the release",
         [](std::unique_ptr<QWidget>&, ImageStoryboardWidget* page) {
             // The page is first asked to stop and then stopped for good, in the order used before
             // the project is released.
             page->request_stop();
             page->stop_before_unlock();
         }},
        {"its window closes", [](std::unique_ptr<QWidget>& window, ImageStoryboardWidget*) { window->close(); }},
        {"the page goes", [](std::unique_ptr<QWidget>& window, ImageStoryboardWidget*) { window.reset(); }},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        GalleryProject p(2);
        // The memory is shared by all pages of the process; emptied here, it cannot spare this
        // page a decode.
        storyboard::clear_preview_memory();
        testing_support::BlockingImages blocking;
        for (const qint64 id : p.ids) {
            blocking.write(p.image(id), testing_support::BlockingImages::Block::Decode);
        }
        // Held by pointer so that one of the stops can destroy the window, and the page with it.
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Turns null when the window takes the page with it, which the check of the cards below
        // relies on.
        QPointer<ImageStoryboardWidget> page =
            new ImageStoryboardWidget(p.project.path(), QStringLiteral("All Sections"), window.get());
        layout->addWidget(page);
        window->show();
        QSignalSpy shown(page.data(), &ImageStoryboardWidget::preview_shown);
        // Both decodes must be inside the image library before the stop. One that was still queued
        // could simply be dropped, and the case would not be tested.
        ASSERT_TRUE(wait_until([&] { return blocking.entered() == 2; }, testing_support::LOWERED_WORK_WAIT_MS));

        c.stop(window, page);
        // Both decodes are still held at this point, so a stop that waited for them could not have
        // come back.
        EXPECT_EQ(blocking.ended(), 0) << "the stop waited for a decode";

        blocking.release();
        ASSERT_TRUE(wait_until([&] { return blocking.ended() == 2; }));
        // The end of a decode is not yet the end of its task, so the pool has to be idle as well.
        // The short wait after it lets queued signals be delivered before they are counted.
        ASSERT_TRUE(wait_until([] { return core::background_lane("image previews", 2)->activeThreadCount() == 0; }));
        QTest::qWait(50);
        EXPECT_EQ(shown.count(), 0);
        if (page) {
            for (ImageCard* card : cards_of(*page)) {
                // Asked only while the page still exists, that is, after the first two ways of
                // stopping.
                EXPECT_FALSE(card->has_preview());
            }
        }
        for (const qint64 id : p.ids) {
            const core::FileStamp stamp = core::stat_file(p.image(id));
            // The key joins path, size, modification time and inode with "|". It has to follow the
            // form under which the gallery stores its previews, or the lookup would find nothing
            // whatever the memory holds.
            const QString key =
                QStringLiteral("%1|%2|%3|%4").arg(p.image(id)).arg(stamp.size).arg(stamp.modified_us).arg(stamp.inode);
            EXPECT_FALSE(storyboard::find_preview(key).has_value());
        }
    }
}
