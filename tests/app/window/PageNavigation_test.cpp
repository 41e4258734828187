/*
 * Checks how the main window moves the user between its pages and carries a shot along. Shots are
 * looked up in the Shots table by id or name, or handed to the image or video storyboard as a
 * navigate_to_shot call. The tests fill a FakeWorld, let it build the window, trigger one
 * navigation and then read three things: the current tab, the selected table rows or recorded page
 * calls, and the captured console lines. Services that are swapped or removed must be set before
 * the window is built. The world is declared before the window, so the window is destroyed first.
 */
#include "tests/app/window/window_fixture.h"

#include "app/window/window_components.h"
#include "core/base/console.h"
#include "core/base/delay.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace window_test;

namespace
{

// Reads the rows from the selection model, not from the current cell. Comparing the result with a
// list of one row therefore proves two things at once: that row is selected, and no other row is.
QList<int> selected_rows(QTableWidget* table)
{
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    return rows;
}

} // namespace

TEST(PageNavigation, SelectsTheShotByIdThenByNameOnTheShotsPage)
{
    struct Case
    {
        const char* name;
        // A QVariant lets one table of cases hold a number, a text and no id at all.
        QVariant id;
        QString shot_name;
        int expected_row;
        // True when the id itself cannot be read as a number. An unknown number such as 99
        // converts well and just finds no row, so it expects false.
        bool conversion_line;
    };
    // All cases run against the same three rows: row 0 is 7 "Intro", row 1 is 12 "Intro" and row 2
    // is 15 "Outro". Id 12 must give row 1 although the name alone would stop at row 0, while id
    // 99 matches nothing and falls back to that upper "Intro".
    const std::vector<Case> cases{
        {"id beats the upper duplicate name", 12, "Intro", 1, false},
        {"id as text", QStringLiteral("12"), "Intro", 1, false},
        {"unknown id falls back to the name", 99, "Intro", 0, false},
        {"id that is no number", QStringLiteral("abc"), "Outro", 2, true},
        {"no id", QVariant(), "Outro", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        auto window = world.make_window();
        // Starts on another tab, so that ending on "Shots" can only come from the navigation.
        peek(*window).tabs()->setCurrentIndex(tab_index(*window, QStringLiteral("Logs")));
        world.shots->add_row(7, QStringLiteral("Intro"));
        world.shots->add_row(12, QStringLiteral("Intro"));
        world.shots->add_row(15, QStringLiteral("Outro"));
        core::ConsoleCapture cap;
        window->navigate_to_shots_page_with_selection_and_id(c.shot_name, c.id);
        EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Shots"));
        EXPECT_EQ(selected_rows(world.shots->table), QList<int>{c.expected_row});
        EXPECT_EQ(world.shots->table->currentRow(), c.expected_row);
        EXPECT_EQ(cap.contains(QStringLiteral("Could not convert shot_id '")), c.conversion_line);
        // The success line quotes the id that was asked for, not the id of the row found: for 99
        // it says "ID: 99" although row 0 holds 7. Without an id the text between "ID: " and the
        // bracket is empty.
        EXPECT_TRUE(cap.contains(QStringLiteral("Successfully selected shot '%1' (ID: %2) in shots management page")
                                     .arg(c.shot_name, c.id.toString())));
    }
}

TEST(PageNavigation, LeavesTheSelectionAloneWhenTheShotIsNotInTheTable)
{
    FakeWorld world;
    auto window = world.make_window();
    world.shots->add_row(7, QStringLiteral("Intro"));
    // Row 0 is selected beforehand, because an empty selection could not show whether a failed
    // search keeps or clears what the user had chosen.
    world.shots->table->selectRow(0);
    core::ConsoleCapture cap;
    window->navigate_to_shots_page_with_selection_and_id(QStringLiteral("Hidden"), 40);
    EXPECT_TRUE(cap.contains(QStringLiteral("Shot 'Hidden' (ID: 40) not found in the table")));
    EXPECT_EQ(selected_rows(world.shots->table), QList<int>{0});
    // The search by name alone has its own message, without the id part.
    window->navigate_to_shots_page_with_selection(QStringLiteral("Hidden"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Shot 'Hidden' not found in the table")));
}

// The id search meets the rows from the top: row 0 has no id value and is passed over, row 1 holds
// a text that is no number and ends the search. Row 2, which does hold id 5, is then reached
// through its name.
TEST(PageNavigation, ACellWithoutValueIsSkippedAndABadTextEndsTheIdSearch)
{
    FakeWorld world;
    auto window = world.make_window();
    world.shots->add_row(QVariant(), QStringLiteral("Blank"));
    auto* odd = new QTableWidgetItem(QStringLiteral("x1"));
    world.shots->add_row(5, QStringLiteral("Odd"));
    // Replaces the id cell of row 1, which held 5, with the text "x1". The table takes ownership
    // of the item, so the test must not delete it.
    world.shots->table->setItem(1, 0, odd);
    world.shots->add_row(5, QStringLiteral("Five"));
    core::ConsoleCapture cap;
    window->navigate_to_shots_page_with_selection_and_id(QStringLiteral("Five"), 5);
    // The line quotes the requested id, while the text that could not be read is the "x1" in the
    // table. Its presence shows that row 2 was found by the name search and not by its id.
    EXPECT_TRUE(cap.contains(QStringLiteral("Could not convert shot_id '5' to integer")));
    EXPECT_EQ(selected_rows(world.shots->table), QList<int>{2});
}

TEST(PageNavigation, NameOnlySelectsTheUpperRowInTheCurrentOrder)
{
    FakeWorld world;
    auto window = world.make_window();
    world.shots->add_row(7, QStringLiteral("Intro"));
    world.shots->add_row(12, QStringLiteral("Intro"));
    core::ConsoleCapture cap;
    window->navigate_to_shots_page_with_selection(QStringLiteral("Intro"));
    // Both rows match "Intro", and without an id nothing tells them apart, so the first one from
    // the top wins.
    EXPECT_EQ(selected_rows(world.shots->table), QList<int>{0});
    EXPECT_TRUE(cap.contains(QStringLiteral("Successfully selected shot 'Intro' in shots management page")));
}

TEST(PageNavigation, AWindowWithoutAShotTableSaysSo)
{
    FakeWorld world;
    app::Components& services = world.registry;
    // The registry is changed through a reference into the world and before the window is built,
    // since the window creates its pages while it is constructed.
    services.create_shots_management_page = nullptr;
    auto window = world.make_window(services);
    core::ConsoleCapture cap;
    window->navigate_to_shots_page_with_selection_and_id(QStringLiteral("Intro"), 1);
    EXPECT_TRUE(cap.contains(QStringLiteral("Shots management page not found or doesn't have expected structure")));
}

TEST(PageNavigation, HandsTheShotToTheStoryboardFoundByItsTabText)
{
    FakeWorld world;
    auto window = world.make_window();
    // The user moved the Videos tab to the front.
    peek(*window).tabs()->tabBar()->moveTab(2, 0);
    core::ConsoleCapture cap;
    window->navigate_to_video_storyboard(12, QStringLiteral("Intro"));
    // The move turns Shots, Images, Videos into Videos, Shots, Images. Landing on index 0 shows
    // that the window follows the page to its new place; a fixed index 2 would now open Images.
    EXPECT_EQ(peek(*window).tabs()->currentIndex(), 0);
    EXPECT_EQ(world.videos->calls, QStringList{"navigate_to_shot(12,Intro)"});
    EXPECT_TRUE(cap.contains(QStringLiteral("Successfully navigated to shot 'Intro' (ID: 12) in video storyboard")));
    window->navigate_to_image_storyboard(7, QStringLiteral("Outro"));
    EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Images"));
    EXPECT_EQ(world.images->calls, QStringList{"navigate_to_shot(7,Outro)"});

    // A name that holds a placeholder of its own is written as it stands.
    window->navigate_to_image_storyboard(8, QStringLiteral("Take %1 of %2"));
    // Filling the message with one arg() call after the other would fail here: once the name is
    // in, the id would replace the name's own %1 and give "Take 8 of %2".
    EXPECT_TRUE(
        cap.contains(QStringLiteral("Successfully navigated to shot 'Take %1 of %2' (ID: 8) in image storyboard")));
    // With chained arg() calls this name would turn into "509", and the id's own place would stay
    // unfilled.
    window->navigate_to_video_storyboard(9, QStringLiteral("50%1"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Successfully navigated to shot '50%1' (ID: 9) in video storyboard")));
}

TEST(PageNavigation, ReachesEachPageThroughItsRowWhateverItsTabShows)
{
    FakeWorld world;
    auto window = world.make_window();
    QTabWidget* tabs = peek(*window).tabs();
    // Remembers the page widgets in their first order. The page numbers in the cases below are
    // positions in this list, not tab indexes, which the move changes.
    QList<QWidget*> pages;
    for (int i = 0; i < tabs->count(); ++i) {
        pages << tabs->widget(i);
    }
    // The tabs are moved and their texts are no page titles any more.
    tabs->tabBar()->moveTab(0, 7);
    // Shots now sits at index 7 and Images at index 0, and the texts become "Tab 0" to "Tab 7", so
    // neither index nor text leads to a page any more.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setTabText(i, QStringLiteral("Tab %1").arg(i));
    }
    world.shots->add_row(4, QStringLiteral("Four"));
    struct Case
    {
        const char* name;
        std::function<void()> go;
        int page;
    };
    // No two neighbouring cases share a page, so each step has to change the current tab and
    // cannot pass on the result of the step before.
    const std::vector<Case> cases{
        {"images", [&] { window->navigate_to_image_storyboard(4, QStringLiteral("Four")); }, 1},
        {"shots by id", [&] { window->navigate_to_shots_page_with_selection_and_id(QStringLiteral("Four"), 4); }, 0},
        {"videos", [&] { window->navigate_to_video_storyboard(4, QStringLiteral("Four")); }, 2},
        {"settings", [&] { window->show_project_settings(); }, 5},
        {"shots by name", [&] { window->navigate_to_shots_page_with_selection(QStringLiteral("Four")); }, 0},
        {"logs", [&] { window->show_logs(); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.go();
        EXPECT_EQ(tabs->currentWidget(), pages.at(c.page));
    }
    EXPECT_EQ(world.images->calls, QStringList{"navigate_to_shot(4,Four)"});
    EXPECT_EQ(world.videos->calls, QStringList{"navigate_to_shot(4,Four)"});
    EXPECT_EQ(selected_rows(world.shots->table), QList<int>{0});
}

TEST(PageNavigation, TheShotsPageSignalsReachTheStoryboardsAndTheStoryboardsReachTheShotsTable)
{
    FakeWorld world;
    auto window = world.make_window();
    // The Shots table is still empty at this point: passing a shot to a storyboard does not depend
    // on a row for it. The call is recorded before emit returns, so no waiting is needed.
    emit world.shots->navigate_to_image_storyboard_signal(3, QStringLiteral("Three"));
    EXPECT_EQ(world.images->calls, QStringList{"navigate_to_shot(3,Three)"});
    emit world.shots->navigate_to_video_storyboard_signal(4, QStringLiteral("Four"));
    EXPECT_EQ(world.videos->calls, QStringList{"navigate_to_shot(4,Four)"});
    // A storyboard's card title asks for its shot in the Shots table through the page contract.
    world.shots->add_row(2, QStringLiteral("Two"));
    world.shots->add_row(3, QStringLiteral("Three"));
    core::ConsoleCapture cap;
    emit world.images->navigate_to_shots_page_signal(QStringLiteral("Three"), QVariant(3));
    EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Shots"));
    // Id 3 is in the second row added, so a selection of row 1 shows that the shot was looked up
    // and the first row not simply taken.
    EXPECT_EQ(selected_rows(world.shots->table), QList<int>{1});
    EXPECT_TRUE(cap.contains(QStringLiteral("Successfully selected shot 'Three' (ID: 3) in shots management page")));
}

TEST(PageNavigation, AnErrorPageInPlaceOfAStoryboardGivesThePageMissingLine)
{
    FakeWorld world;
    app::Components& services = world.registry;
    services.create_image_storyboard_page = nullptr;
    auto window = world.make_window(services);
    core::ConsoleCapture cap;
    window->navigate_to_image_storyboard(1, QStringLiteral("Intro"));
    // The window still switches to the Images tab, where the user sees the page that took the
    // storyboard's place; only the handover of the shot is reported as impossible.
    EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Images"));
    EXPECT_TRUE(
        cap.contains(QStringLiteral("Image storyboard page not found or doesn't have navigate_to_shot method")));
}

TEST(PageNavigation, TheRealImageStoryboardTakesTheShotAndAsksForItsTitleInTheShotsTable)
{
    FakeWorld world;
    const std::vector<qint64> ids = testing_support::make_project(world.project, 60);
    app::Components real;
    app::register_window_components(real);
    // Only the image storyboard is the real one. The other pages stay fakes, so the Shots table
    // can still be filled and read through the world.
    world.registry.create_image_storyboard_page = real.create_image_storyboard_page;
    auto window = world.make_window();
    auto* images =
        qobject_cast<storyboard::ImageStoryboardWidget*>(peek(*window).tabs()->widget(tab_index(*window, "Images")));
    ASSERT_TRUE(images);
    EXPECT_EQ(images->page_size(), 50);
    // Built in the window before it is shown, the storyboard builds its cards once events run.
    EXPECT_TRUE(images->cards().isEmpty());
    ASSERT_TRUE(testing_support::wait_until([&] { return images->cards().size() == 50; }));

    core::ScopedDelay quick(storyboard::GALLERY_NAVIGATION_DELAY, std::chrono::milliseconds(0));
    core::ConsoleCapture cap;
    window->navigate_to_image_storyboard(int(ids[54]), QStringLiteral("Shot 55"));
    EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Images"));
    // Pages count from 1: ids[54] is the 55th shot, the first page of 50 ends at the 50th, so the
    // shot lies on page 2.
    EXPECT_EQ(images->current_page(), 2);
    EXPECT_TRUE(cap.contains(
        QStringLiteral("Successfully navigated to shot 'Shot 55' (ID: %1) in image storyboard").arg(ids[54])));
    // The highlight may come only after events have run, even with the delay at zero. The card
    // must exist before its title is looked up below.
    ASSERT_TRUE(testing_support::wait_until([&] { return images->highlighted_card() != nullptr; }));

    // The card's title asks the window to select the shot in the Shots table.
    world.shots->add_row(QVariant(ids[54]), QStringLiteral("Shot 55"));
    QWidget* title = images->highlighted_card()->findChild<QLabel*>(QStringLiteral("title_label"));
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the event before it returns and does not take ownership, which is why the
    // event can live on the stack and the result can be checked at once.
    QCoreApplication::sendEvent(title, &click);
    EXPECT_EQ(peek(*window).tabs()->tabText(peek(*window).tabs()->currentIndex()), QStringLiteral("Shots"));
    EXPECT_EQ(selected_rows(world.shots->table), QList<int>{0});
    EXPECT_FALSE(cap.contains(QStringLiteral("Warning: No suitable navigation method found")));

    // A section change reaches the page through its section filter.
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    EXPECT_EQ(images->section_filter(), std::optional<QString>(QStringLiteral("Intro")));
    // Half of the project's 60 shots belong to "Intro".
    EXPECT_EQ(images->total_shots(), 30);
}
