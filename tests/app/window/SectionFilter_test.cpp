/*
 * Checks the section combo of the main window and the way a chosen section spreads to the pages. A
 * choice is recorded in the window, saved for the project and broadcast to the connected pages,
 * and the current page gets an extra push unless it already shows that section. The first group of
 * tests covers filling, restoring, saving and refreshing the combo, the second covers which pages
 * reload and how often. Fake pages record their calls in lists, so the tests clear these lists
 * after set-up whenever they count reloads. Stored sections, missing components and replaced page
 * factories must be in place before the window is built, because it reads them during
 * construction.
 */
#include "tests/app/window/window_fixture.h"

#include "app/startup/fallbacks.h"
#include "core/base/console.h"
#include "health/routing/LightweightRoutingMatrix.h"
#include "shots/page/ShotsManagementPage.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace window_test;

namespace
{

// Position 0 is "All Sections", so value(1) on this list, as used below, is the first section that
// came from the database.
QStringList combo_entries(const app::ZEPRAMainWindow& window)
{
    return peek(window)._get_current_section_options();
}

} // namespace

TEST(SectionFilter, OffersAllSectionsThenTheDatabaseSectionsAndNeverSavesWhileFilling)
{
    FakeWorld world;
    auto window = world.make_window();
    EXPECT_EQ(combo_entries(*window), (QStringList{"All Sections", "Intro", "Act 1", "Archived", "Sequences"}));
    EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("All Sections"));
    EXPECT_EQ(peek(*window).sect_combo()->width(), 200);
    EXPECT_EQ(peek(*window).sect_combo()->toolTip(), QStringLiteral("Select section to filter shots"));
    // A QComboBox picks its first entry by itself when it is filled and signals that as a change.
    // If this were treated as a choice, each start would overwrite the project's saved section
    // with "All Sections".
    EXPECT_TRUE(world.saved_sections.isEmpty());
}

TEST(SectionFilter, RestoresTheSavedSectionAndShowsItOnThePages)
{
    FakeWorld world;
    // Must be set before make_window, since the saved section is read while the window is built.
    world.stored_section = QStringLiteral("Act 1");
    core::ConsoleCapture cap;
    auto window = world.make_window();
    EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("Act 1"));
    EXPECT_EQ(peek(*window).current_section(), std::optional<QString>(QStringLiteral("Act 1")));
    // Looks at every save made so far, not just the final value: even a passing save of "All
    // Sections" during the restore would show up here.
    EXPECT_FALSE(world.saved_sections.contains(QStringLiteral("All Sections")));
    EXPECT_EQ(world.stored_section, QStringLiteral("Act 1"));
    // The pages were built with "All Sections" and now show the restored section.
    ASSERT_TRUE(world.shots && world.images && world.videos);
    EXPECT_EQ(world.shots->section_filter(), QStringLiteral("Act 1"));
    EXPECT_EQ(world.images->section_filter(), QStringLiteral("Act 1"));
    EXPECT_EQ(world.videos->section_filter(), QStringLiteral("Act 1"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Section filter applied: Act 1")));
}

TEST(SectionFilter, ASavedSectionNoLongerOfferedGivesWayToAllSections)
{
    FakeWorld world;
    world.stored_section = QStringLiteral("Deleted Act");
    auto window = world.make_window();
    EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("All Sections"));
    EXPECT_EQ(peek(*window).current_section(), std::optional<QString>(QStringLiteral("All Sections")));
    // The replacement is saved as well, so the lost section does not come back at the next start.
    EXPECT_EQ(world.stored_section, QStringLiteral("All Sections"));
}

TEST(SectionFilter, AChoiceIsRecordedSavedBroadcastAndPushed)
{
    FakeWorld world;
    auto window = world.make_window();
    core::ConsoleCapture cap;
    // On a combo that cannot be edited, setCurrentText changes something only if the text is one
    // of the entries. "Intro" is one of the world's default sections.
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    EXPECT_EQ(peek(*window).current_section(), std::optional<QString>(QStringLiteral("Intro")));
    EXPECT_EQ(world.saved_sections, QStringList{"Intro"});
    const QStringList lines = cap.lines();
    // The first and last lines frame the whole change: the announcement comes before any page is
    // touched, and the "applied" line follows after all of them.
    EXPECT_EQ(lines.first(), QStringLiteral("Section changed to: Intro"));
    EXPECT_EQ(lines.last(), QStringLiteral("Section filter applied: Intro"));
    // "Shots" is current: reloaded once, by its slot.
    EXPECT_EQ(world.shots->calls, QStringList{"refresh_data(Intro,true)"});
    // By the time the window turns to the current page, its slot has already set the filter to
    // "Intro". The push finds nothing to do and so prints no line.
    EXPECT_FALSE(cap.contains(QStringLiteral("Updated current page (Shots)")));

    // An empty text (a cleared combo) saves, sends and pushes nothing.
    cap.lines();
    world.shots->calls.clear();
    window->_on_section_changed(QString());
    // Still the one save of "Intro" from above.
    EXPECT_EQ(world.saved_sections.size(), 1);
    EXPECT_TRUE(world.shots->calls.isEmpty());
}

TEST(SectionFilter, AChoiceIsNotSavedWhileAnotherOwnerHoldsTheProjectButStillReachesThePages)
{
    FakeWorld world;
    auto window = world.make_window();
    // Ownership is taken away only after the window is built, so just the save of the new choice
    // is refused.
    world.lock_own = false;
    core::ConsoleCapture cap;
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    EXPECT_TRUE(world.saved_sections.isEmpty());
    EXPECT_EQ(world.stored_section, QStringLiteral("All Sections"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error saving section selection: held by someone@elsewhere")));
    // The refused save does not undo the choice: the window and its pages work with "Intro" while
    // the project keeps "All Sections".
    EXPECT_EQ(peek(*window).current_section(), std::optional<QString>(QStringLiteral("Intro")));
    EXPECT_EQ(world.shots->calls, QStringList{"refresh_data(Intro,true)"});
    EXPECT_EQ(cap.lines().last(), QStringLiteral("Section filter applied: Intro"));
}

// Without the two components the window reads and saves sections through the fallback functions of
// the registry. Filling the combo and saving a choice go on working, whereas refreshing and
// checking for updates only print a warning.
TEST(SectionFilter, UsesTheFallbacksWithoutTheServiceComponents)
{
    FakeWorld world;
    app::Components& services = world.registry;
    services.mark_missing(app::Component::DatabaseOperations, {});
    services.mark_missing(app::Component::ProjectConfigManager, {});
    world.probe(services);
    // Declared before the window, so that it outlives the window, whose fallback writes to it by
    // reference.
    QStringList fallback_saves;
    services.fallback_load_section_selection = [](const QString&) { return QStringLiteral("All Sections"); };
    services.fallback_save_section_selection = [&](const QString&, const QString& s) {
        fallback_saves << s;
        return true;
    };
    world.db_sections = QStringList{"Intro"};
    core::ConsoleCapture cap;
    auto window = world.make_window(services);
    EXPECT_TRUE(cap.contains(
        QStringLiteral("Warning: Database operations module not available for section combo - using fallback")));
    EXPECT_EQ(combo_entries(*window), (QStringList{"All Sections", "Intro"}));
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    EXPECT_EQ(fallback_saves, QStringList{"Intro"});
    // The regular save must stay unused, otherwise a choice would be stored twice by different
    // means.
    EXPECT_TRUE(world.saved_sections.isEmpty());

    window->refresh_section_filter();
    window->check_section_updates();
    EXPECT_TRUE(
        cap.contains(QStringLiteral("Warning: Database operations module not available for section filter refresh")));
    EXPECT_TRUE(
        cap.contains(QStringLiteral("Warning: Database operations module not available for section updates check")));
    // Neither call has touched the entries: without the database component the combo keeps what it
    // was filled with.
    EXPECT_EQ(combo_entries(*window), (QStringList{"All Sections", "Intro"}));
}

TEST(SectionFilter, WithStartupsOwnFallbacksAllSectionsLeadsTheDatabaseSections)
{
    FakeWorld world;
    // Three shots in two sections. "Intro" occurs twice but must be offered once, which with "All
    // Sections" makes three entries.
    testing_support::make_project(world.project, {{QStringLiteral("A"), QStringLiteral("Intro")},
                                                  {QStringLiteral("B"), QStringLiteral("Act 1")},
                                                  {QStringLiteral("C"), QStringLiteral("Intro")}});
    app::Components& services = world.registry;
    services.mark_missing(app::Component::DatabaseOperations, {});
    services.mark_missing(app::Component::ProjectConfigManager, {});
    world.probe(services);
    // These are the real start-up functions, working on the project made above, so the saved
    // choice goes through actual storage and not through the world's variables.
    services.fallback_get_sections_from_db = &app::fallback_get_sections_from_db;
    services.fallback_load_section_selection = &app::fallback_load_section_selection;
    services.fallback_save_section_selection = &app::fallback_save_section_selection;
    auto window = world.make_window(services);
    // "All Sections" first, then each section once in the order the database returns them.
    const QStringList entries = combo_entries(*window);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.first(), QStringLiteral("All Sections"));
    // The order is compared with what the function itself returns, so the test does not depend on
    // a certain order from the database. The next line makes sure that both names are there.
    EXPECT_EQ(entries.mid(1), app::fallback_get_sections_from_db(world.project.path()));
    EXPECT_TRUE(entries.contains(QStringLiteral("Intro")) && entries.contains(QStringLiteral("Act 1")));
    EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("All Sections"));

    // A choice is stored through the fallback and comes back in a new window.
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Act 1"));
    EXPECT_EQ(app::fallback_load_section_selection(world.project.path()), QStringLiteral("Act 1"));
    // The first window is gone before the second is built, so "Act 1" can reach the new combo only
    // through what was stored.
    window.reset();
    auto again = world.make_window(services);
    EXPECT_EQ(peek(*again).sect_combo()->currentText(), QStringLiteral("Act 1"));
    EXPECT_EQ(peek(*again).current_section(), std::optional<QString>(QStringLiteral("Act 1")));

    // Back to no filter: "All Sections" can be chosen like any other entry.
    peek(*again).sect_combo()->setCurrentText(QStringLiteral("All Sections"));
    EXPECT_EQ(app::fallback_load_section_selection(world.project.path()), QStringLiteral("All Sections"));
}

TEST(SectionFilter, RefreshKeepsAnOfferedSectionAndRefillsOnAnyChangeOfTheList)
{
    FakeWorld world;
    auto window = world.make_window();
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Act 1"));
    // Forgets the save made by the choice above; whatever is in the list at the end would come
    // from a refresh.
    world.saved_sections.clear();
    {
        // Each step has a capture of its own, so its checks cannot be met by a line from an
        // earlier step.
        core::ConsoleCapture cap;
        window->refresh_section_filter();
        EXPECT_TRUE(cap.contains(QStringLiteral("Section filter unchanged. Keeping: Act 1")));
    }
    {
        // The same four names in another order. A refresh counts this as a change and refills the
        // combo, unlike check_section_updates, which ignores order.
        world.db_sections = QStringList{"Act 1", "Intro", "Archived", "Sequences"};
        core::ConsoleCapture cap;
        window->refresh_section_filter();
        EXPECT_TRUE(cap.contains(QStringLiteral("Section filter refreshed. Options: ['All Sections', 'Act 1', 'Intro', "
                                                "'Archived', 'Sequences'], Current: Act 1")));
        EXPECT_EQ(combo_entries(*window).value(1), QStringLiteral("Act 1"));
        EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("Act 1"));
        // The refill empties and rebuilds the combo around the selected "Act 1", but that is no
        // choice by the user and must not be saved.
        EXPECT_TRUE(world.saved_sections.isEmpty());
    }
}

TEST(SectionFilter, RefreshGivesALostSectionWayToAllSectionsEverywhere)
{
    FakeWorld world;
    auto window = world.make_window();
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Act 1"));
    world.shots->calls.clear();
    // "Act 1", the section in use, is missing from the new list.
    world.db_sections = QStringList{"Intro", "Archived", "Sequences"};
    core::ConsoleCapture cap;
    window->refresh_section_filter();
    // The entries stand before this part of the line, so the text is searched for a fragment
    // instead of a complete line.
    EXPECT_TRUE(cap.lines().join('\n').contains(QStringLiteral(", Current: All Sections")));
    EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("All Sections"));
    EXPECT_EQ(peek(*window).current_section(), std::optional<QString>(QStringLiteral("All Sections")));
    // Combo, window, project and pages must all fall back together. A page left on "Act 1" would
    // go on filtering by a section that the combo no longer offers.
    EXPECT_EQ(world.stored_section, QStringLiteral("All Sections"));
    EXPECT_EQ(world.shots->section_filter(), QStringLiteral("All Sections"));
    EXPECT_EQ(world.images->section_filter(), QStringLiteral("All Sections"));
}

TEST(SectionFilter, CheckComparesSectionsAsSets)
{
    FakeWorld world;
    auto window = world.make_window();
    {
        world.db_sections = QStringList{"Act 1", "Intro", "Archived", "Sequences"};
        core::ConsoleCapture cap;
        window->check_section_updates();
        EXPECT_TRUE(cap.contains(QStringLiteral("No section changes detected, skipping refresh")));
        // The skipped refresh leaves the old order in the combo: "Intro" is still first, although
        // the database now returns "Act 1" first.
        EXPECT_EQ(combo_entries(*window).value(1), QStringLiteral("Intro"));
    }
    {
        // One more name makes the sets differ, and this time the combo is refilled.
        world.db_sections = QStringList{"Intro", "Act 1", "Act 2", "Archived", "Sequences"};
        core::ConsoleCapture cap;
        window->check_section_updates();
        // The left list still shows the combo's order from the start, as the reordering above was
        // skipped. "All Sections" appears on neither side, because only database sections are
        // compared.
        EXPECT_TRUE(
            cap.contains(QStringLiteral("Section changes detected: ['Intro', 'Act 1', 'Archived', 'Sequences'] -> "
                                        "['Intro', 'Act 1', 'Act 2', 'Archived', 'Sequences']")));
        EXPECT_TRUE(combo_entries(*window).contains(QStringLiteral("Act 2")));
    }
}

TEST(SectionFilter, AFailingRefillLeavesOnlyAllSections)
{
    FakeWorld world;
    auto window = world.make_window();
    // Switched on after construction, so the combo is full when the refill fails. That makes it
    // visible that the old entries are removed.
    world.sections_throw = true;
    core::ConsoleCapture cap;
    peek(*window)._update_section_combo();
    EXPECT_TRUE(cap.contains(QStringLiteral("Error updating section combo: no such table: shots")));
    // The combo never ends up empty: the one entry that needs no database remains and is selected.
    EXPECT_EQ(combo_entries(*window), QStringList{"All Sections"});
    EXPECT_EQ(peek(*window).sect_combo()->currentText(), QStringLiteral("All Sections"));
    // A refresh reports the same failure under its own heading, so the log tells which of the two
    // paths ran into it.
    window->refresh_section_filter();
    EXPECT_TRUE(cap.contains(QStringLiteral("Error refreshing section filter: no such table: shots")));
}

TEST(SectionPropagation, ConnectsOnlyThePagesThatTakeASection)
{
    FakeWorld world;
    // The capture has to start before the window is built, since the pages are connected during
    // construction.
    core::ConsoleCapture cap;
    auto window = world.make_window();
    const QStringList expected{
        "Connected section signal to Shots page (refresh_data)",
        "Connected section signal to Images page (refresh_data)",
        "Connected section signal to Videos page (refresh_data)",
        "No section update method found for Assets page",
        "No section update method found for Unused page",
        "No section update method found for Settings page",
        "No section update method found for Logs page",
        "Connected section signal to Routing page (lightweight routing matrix)",
    };
    const QStringList lines = cap.lines();
    qsizetype at = 0;
    for (const QString& line : expected) {
        SCOPED_TRACE(line.toStdString());
        // Searching from the last hit checks the order as well as the presence of the lines. A
        // missing line gives -1, which is below any valid position and fails the check.
        const qsizetype found = lines.indexOf(line, at);
        EXPECT_GE(found, at);
        at = found;
    }
}

// A connected page reloads through its slot whichever tab is open. The current page then gets a
// push from the window on top, which reloads a storyboard a second time, only prints a line for
// Routing and does nothing for Assets.
TEST(SectionPropagation, ACurrentStoryboardIsReloadedTwiceAndOtherTabsByTheirSlotsOnly)
{
    struct Case
    {
        const char* tab;
        // Lines that must appear in this order; an empty list means that the tab adds no line of
        // its own to check.
        QStringList expected_lines;
    };
    const std::vector<Case> cases{
        {"Videos", {"Updated Videos page section filter to: Intro", "Updated Videos page section to: Intro"}},
        {"Routing", {"Updated current page (Routing) with section: Intro"}},
        {"Assets", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        FakeWorld world;
        auto window = world.make_window();
        peek(*window).tabs()->setCurrentIndex(tab_index(*window, QString::fromLatin1(c.tab)));
        // Building the window and switching tabs may already have caused calls, so counting starts
        // afresh here.
        world.videos->calls.clear();
        world.images->calls.clear();
        world.shots->calls.clear();
        core::ConsoleCapture cap;
        peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
        // With Videos open the count is slot plus push, 1 + 1 = 2. On the other tabs only the slot
        // reloads it.
        const int expected_video_loads = QString::fromLatin1(c.tab) == QStringLiteral("Videos") ? 2 : 1;
        EXPECT_EQ(world.videos->calls.size(), expected_video_loads);
        // refresh_data() takes no section on a storyboard, so the filter must be set before the
        // call. The fake writes down the filter it has at that moment, and the old section would
        // appear here if the order were reversed.
        EXPECT_EQ(world.videos->calls.first(), QStringLiteral("refresh_data() filter=Intro"));
        EXPECT_EQ(world.images->calls, QStringList{"refresh_data() filter=Intro"});
        // The Shots page receives the section as an argument instead. It is not the current tab in
        // any of the cases, so one call is all it gets.
        EXPECT_EQ(world.shots->calls, QStringList{"refresh_data(Intro,true)"});
        const QStringList lines = cap.lines();
        qsizetype at = 0;
        for (const QString& line : c.expected_lines) {
            const qsizetype found = lines.indexOf(line, at);
            EXPECT_GE(found, at) << line.toStdString();
            at = found;
        }
        EXPECT_FALSE(cap.contains(QStringLiteral("Updated current page (Assets)")));
    }
}

TEST(SectionPropagation, APageThatFailsToReloadDoesNotStopTheOthers)
{
    FakeWorld world;
    auto window = world.make_window();
    // Shots is the first page to be connected, so an exception that escaped from its slot would
    // keep the change from reaching Images and Videos.
    world.shots->throw_on_refresh = true;
    world.images->calls.clear();
    core::ConsoleCapture cap;
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error updating Shots page section: refresh failed")));
    EXPECT_EQ(world.images->calls.size(), 1);
    // The change runs through to its last line in spite of the error.
    EXPECT_TRUE(cap.contains(QStringLiteral("Section filter applied: Intro")));
}

TEST(SectionPropagation, TheCurrentShotsPageIsOnlyReloadedWhenItsFilterDiffers)
{
    FakeWorld world;
    auto window = world.make_window();
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    world.shots->calls.clear();
    core::ConsoleCapture cap;
    // Calls the push alone, without a broadcast. The page already shows "Intro", so it must not
    // load again.
    peek(*window)._update_current_page_section();
    EXPECT_TRUE(world.shots->calls.isEmpty());
    // Puts the page out of step with the window by hand. The push now sees "Act 1" against "Intro"
    // and reloads the page once.
    world.shots->set_section_filter(QStringLiteral("Act 1"));
    peek(*window)._update_current_page_section();
    EXPECT_EQ(world.shots->calls, QStringList{"refresh_data(Intro,true)"});
    EXPECT_TRUE(cap.contains(QStringLiteral("Updated current page (Shots) with section: Intro")));
}

// The real Shots page offers its section filter, so the window's push into the current page
// finds it already showing the broadcast section: one reload, two event lines in the project log.
TEST(SectionPropagation, TheRealShotsPageIsReloadedOncePerSectionChangeAndAtARestoredSection)
{
    // Counts how often the text occurs in the project's log file. Each round of the loop has its
    // own world and project, so the counts start at zero.
    const auto event_lines = [](const FakeWorld& world, const QString& text) {
        return QString::fromUtf8(world.project.read(QStringLiteral("logs/project_log.log"))).count(text);
    };
    // Both ways to reach "Intro" must cost the same: one reload, whether the section is restored
    // during construction or chosen afterwards.
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "restored at start-up" : "chosen in the combo");
        FakeWorld world;
        testing_support::make_project(world.project, {{QStringLiteral("a"), QStringLiteral("Intro")},
                                                      {QStringLiteral("b"), QStringLiteral("Act 1")}});
        app::Components& services = world.registry;
        // Wraps the real page's creator in the form the registry calls, and is set before the
        // window is built so that the real page takes the first tab.
        services.create_shots_management_page = [](const QString& project, const QString& section,
                                                   const std::function<void()>& refresh, QWidget* parent) -> QWidget* {
            return shots::create_shots_management_page(project, section, refresh, {}, parent);
        };
        if (restored) {
            world.stored_section = QStringLiteral("Intro");
        }
        core::ConsoleCapture cap;
        auto window = world.make_window(services);
        if (!restored) {
            peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
        }
        auto* page = qobject_cast<shots::ShotsManagementPage*>(peek(*window).tabs()->widget(0));
        ASSERT_NE(page, nullptr);
        // Only shot "a" belongs to "Intro"; a second row would mean that the filter had not
        // reached the table.
        EXPECT_EQ(page->shots_table()->model()->rowCount(), 1);
        // The log also covers the building of the window, so a total of 1 leaves no room for an
        // extra reload at start-up or by the push into the current page.
        EXPECT_EQ(event_lines(world, QStringLiteral("Refreshing data...")), 1);
        EXPECT_EQ(event_lines(world, QStringLiteral("Data refreshed successfully.")), 1);
        EXPECT_FALSE(cap.contains(QStringLiteral("Updated current page (Shots) with section: ")));
    }
}

TEST(SectionPropagation, TheRealRoutingPageTakesNoSectionAndTheWindowSaysSo)
{
    FakeWorld world;
    // Puts the real routing page in place of the fake one, again before the window is built.
    world.registry.create_routing_matrix = [](const QString& project, QWidget* parent) -> QWidget* {
        return new health::LightweightRoutingMatrix(project, parent);
    };
    core::ConsoleCapture cap;
    auto window = world.make_window();
    EXPECT_TRUE(cap.contains(QStringLiteral("Connected section signal to Routing page (lightweight routing matrix)")));
    const int routing = tab_index(*window, QStringLiteral("Routing"));
    auto* page = qobject_cast<health::LightweightRoutingMatrix*>(peek(*window).tabs()->widget(routing));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->project_path(), world.project.path());
    // Routing must be the current tab when the section changes, as the line checked below comes
    // from the push into the current page.
    peek(*window).tabs()->setCurrentIndex(routing);
    peek(*window).sect_combo()->setCurrentText(QStringLiteral("Intro"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Updated current page (Routing) with section: Intro")));
    // The button's state is awaited, not read once, because the page may still be busy right after
    // the change and enable the button only when later events run.
    EXPECT_TRUE(testing_support::wait_until([&] { return page->refresh_button()->isEnabled(); }));
}
