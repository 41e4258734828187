/*
 * Drives the shots page against temporary projects with a real database and reads the result from
 * its table, info label, details button, console lines and event log. A load fills both the table
 * and original_shots_data; searches and section filters then narrow what is shown without touching
 * those kept rows, and a reload reads the database again. Several tests change the database behind
 * the page's back after building it, so the row count tells whether an action read it again. The
 * later tests cover row colours, the context menu and the amount of work done for a load, a click
 * or a build.
 */
#include "shots/page/ShotsManagementPage.h"

#include "shots/page/ShotsManager.h"

#include "core/base/console.h"
#include "ui/theme/material_stylesheet.h"

#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using shots::ShotsManagementPage;
using testing_support::cell_colour;
using testing_support::cell_text;
using testing_support::column_texts;
using testing_support::DialogRecorder;
using testing_support::event_messages;
using testing_support::exec_sql;
using testing_support::select_rows;
using testing_support::TempProject;

namespace
{

// The page has no parent, so the returned pointer owns it. Tests declare the project first, so the
// page is destroyed before the project it works on.
std::unique_ptr<ShotsManagementPage> make_page(const TempProject& project,
                                               std::optional<QString> section = std::nullopt)
{
    return std::make_unique<ShotsManagementPage>(project.path(), section);
}

// The expected info line. The path uses the platform's own separators, and the count is that of
// the rows shown after a filter or search, in spite of the words "Total Shots".
QString info_text(const TempProject& project, int count)
{
    return QStringLiteral("Database: %1 | Total Shots: %2")
        .arg(QDir::toNativeSeparators(QDir(project.path()).filePath(QStringLiteral("data/shots.db"))))
        .arg(count);
}

} // namespace

TEST(ShotsManagementPage, BuildsItsWidgetsAndShowsEveryShotWithoutAFilter)
{
    TempProject project;
    testing_support::make_project(project, 3);
    bool refreshed = false;
    std::unique_ptr<ShotsManagementPage> page(
        shots::create_shots_management_page(project.path(), QString(), [&] { refreshed = true; }));

    EXPECT_EQ(page->parent(), nullptr);
    // The factory was given an empty section, and both the page and its manager report that as no
    // filter at all.
    EXPECT_FALSE(page->section_filter().has_value());
    EXPECT_FALSE(page->manager().section_filter().has_value());
    EXPECT_EQ(page->info_label()->text(), info_text(project, 3));
    // Nothing is selected yet, so the button is disabled and carries no count.
    EXPECT_FALSE(page->view_details_button()->isEnabled());
    EXPECT_EQ(page->view_details_button()->text(), QStringLiteral("View Selected Shot Details"));
    EXPECT_EQ(page->view_details_button()->width(), 280);
    EXPECT_EQ(page->import_csv_button()->width(), 120);
    EXPECT_EQ(page->search_field()->placeholderText(), QStringLiteral("Search shots by selected columns..."));
    EXPECT_EQ(page->search_field()->objectName(), QStringLiteral("search_field"));
    EXPECT_EQ(page->column_picker_button()->toolTip(), QStringLiteral("Select columns to search in"));
    EXPECT_EQ(page->shots_table()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(page->findChild<QTableView*>(QStringLiteral("shots_table")), page->shots_table());
    EXPECT_EQ(page->shots_table()->model()->columnCount(), 12);
    // Column 2 holds the shot name, and many tests below use it to identify rows.
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"Shot 1", "Shot 2", "Shot 3"}));
    EXPECT_EQ(page->original_shots_data().rows.size(), 3u);
    // The picked columns stay unset until a first search runs.
    EXPECT_FALSE(page->selected_columns().has_value());

    page->refresh_data(QStringLiteral("Main"), true);
    page->on_refresh_button_clicked();
    EXPECT_FALSE(refreshed); // the page keeps the callback and never calls it
}

TEST(ShotsManagementPage, ShowsOnlyTheSectionOfItsFilter)
{
    TempProject project;
    testing_support::make_project(project, {{"a", "Intro"}, {"b", "INTRO"}, {"c", "Main"}});
    // "a" and "b" differ in the case of their section only, so a filter for "intro" has to find
    // both.
    struct Case
    {
        std::optional<QString> section;
        QStringList names;
    } cases[] = {
        {QStringLiteral("All Sections"), {"a", "b", "c"}},
        {QStringLiteral("intro"), {"a", "b"}},
        {QString(), {"a", "b", "c"}},
        {QStringLiteral("Nothing"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.value_or(QStringLiteral("<none>")).toStdString());
        const auto page = make_page(project, c.section);
        EXPECT_EQ(column_texts(*page->shots_table(), 2), c.names);
        EXPECT_EQ(page->info_label()->text(), info_text(project, int(c.names.size())));
        // An unknown section leaves no rows, but the table still has all its columns.
        EXPECT_EQ(page->shots_table()->model()->columnCount(), 12);
    }
}

TEST(ShotsManagementPage, RefreshReloadsWithTheGivenSectionAndLogsBothEvents)
{
    TempProject project;
    testing_support::make_project(project, {{"a", "Intro"}, {"b", "Main"}});
    const auto page = make_page(project, QStringLiteral("All Sections"));

    page->refresh_data(QStringLiteral("Main"), true);
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"b"}));
    EXPECT_EQ(page->section_filter(), std::optional<QString>(QStringLiteral("Main")));
    // The page and its manager each expose the section, and a refresh has to change both together.
    EXPECT_EQ(page->manager().section_filter(), page->section_filter());
    EXPECT_EQ(event_messages(project),
              QStringList({"EVENT: Refreshing Refreshing data...", "EVENT: Success Data refreshed successfully."}));

    // Without a section nothing is reloaded; "Refresh Data" always reads the database again.
    exec_sql(project, "INSERT INTO shots (order_number, shot_name, section) VALUES (9, 'late', 'Main')");
    page->refresh_data();
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"b"}));
    // The button reads with the section set above, "Main". The late row belongs to it and
    // therefore shows up; "a" from "Intro" stays hidden.
    page->refresh_button()->click();
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"b", "late"}));
    // The two calls since the last check add four messages between them, so 2 + 4 = 6.
    EXPECT_EQ(event_messages(project).size(), 6);
}

TEST(ShotsManagementPage, RefreshButtonReloadsAPageMadeWithoutASection)
{
    TempProject project;
    testing_support::make_project(project, 2);
    const auto page = make_page(project);
    // The row is added after the page was built, so it can appear only if the button reads the
    // database again: 2 + 1 = 3 rows.
    exec_sql(project, "INSERT INTO shots (order_number, shot_name) VALUES (9, 'late')");
    page->on_refresh_button_clicked();
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 3);
}

TEST(ShotsManagementPage, AReloadKeepsTheUsersSortAndEveryRowsCellsTogether)
{
    TempProject project;
    // Eleven rows make a numeric sort differ from a text sort, which would put 9 first in
    // descending order.
    testing_support::make_project(project, 11);
    const auto page = make_page(project);
    QTableView* table = page->shots_table();
    // Before any header click the rows stay in order-number order.
    EXPECT_EQ(column_texts(*table, 0).first(), QStringLiteral("1"));

    table->sortByColumn(0, Qt::DescendingOrder);
    // The new row gets id 12 and is named to match. Its order number 0 would place it before Shot
    // 1 in database order, so the ids 11, 10, 9 after it show that the user's descending sort is
    // still in force.
    exec_sql(project, "INSERT INTO shots (order_number, shot_name) VALUES (0, 'Shot 12')");
    page->load_initial_data();
    const QStringList ids = column_texts(*table, 0);
    EXPECT_EQ(ids.mid(0, 4), QStringList({"12", "11", "10", "9"}));
    // Each name is "Shot " plus the row's id, so a row whose cells were separated during the
    // reload would show a name that does not fit its id.
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        EXPECT_EQ(cell_text(*table, r, 2), QStringLiteral("Shot ") + cell_text(*table, r, 0));
    }
}

TEST(ShotsManagementPage, ATableBuiltWithoutADatabaseGetsItsColumnsAtTheNextGoodLoad)
{
    TempProject project;
    // This makes the project's folders but no database, so the first load fails. The page must
    // still come up, with no columns and a count of 0.
    project.make_layout();
    core::ConsoleCapture capture;
    const auto page = make_page(project);
    EXPECT_EQ(page->shots_table()->model()->columnCount(), 0);
    EXPECT_EQ(page->info_label()->text(), info_text(project, 0));
    EXPECT_TRUE(capture.contains(QStringLiteral("Error loading shots data: ")));

    // The database appears under a page that is already built, and the same load_initial_data()
    // call has to recover from the earlier failure.
    testing_support::make_project(project, 2);
    page->load_initial_data();
    ASSERT_EQ(page->shots_table()->model()->columnCount(), 12);
    EXPECT_EQ(testing_support::header_text(*page->shots_table(), 2), QStringLiteral("shot_name"));
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"Shot 1", "Shot 2"}));
    // The column width has to be applied when the columns first arrive, because at building time
    // there were none to size.
    EXPECT_EQ(page->shots_table()->columnWidth(0), 80);
}

TEST(ShotsManagementPage, SearchesTheShotNameByDefaultAndLogsWhatItFound)
{
    TempProject project;
    testing_support::make_project(project, {{"intro_01", "Intro"}, {"Chase", "Intro"}, {"Harbour", "Main"}});
    const auto page = make_page(project);
    core::ConsoleCapture capture;

    // setText alone starts the search and the results are checked straight away, so the search
    // runs within the call and not after a delay. The stored search text is the lower-cased one.
    page->search_field()->setText(QStringLiteral("INTRO"));
    EXPECT_EQ(page->current_search_text(), QStringLiteral("intro"));
    EXPECT_EQ(page->selected_columns(), std::optional<QStringList>(QStringList{"shot_name"}));
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"intro_01"}));
    EXPECT_EQ(page->info_label()->text(), info_text(project, 1));
    EXPECT_TRUE(capture.contains(QStringLiteral("Search debug: intro -> 1 results")));
    EXPECT_TRUE(capture.contains(QStringLiteral("  Found: intro_01")));

    page->search_field()->setText(QStringLiteral("nothing"));
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 0);
    EXPECT_EQ(page->info_label()->text(), info_text(project, 0));

    // Clearing the field is itself a search with an empty text: it brings back every row and
    // prints its own console line.
    page->search_field()->clear();
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 3);
    EXPECT_TRUE(capture.contains(QStringLiteral("Search debug:  -> 3 results")));
    // Searches narrow the table alone; the kept rows still number three.
    EXPECT_EQ(page->original_shots_data().rows.size(), 3u);

    // One event for each of the three searches. The check mark of the "Showing all" report is
    // logged as the word "Success", while the magnifying glass is kept as it is.
    EXPECT_EQ(event_messages(project), QStringList({"EVENT: 🔍 Found 1 matching shots out of 3 in 1 column(s)",
                                                    "EVENT: 🔍 No shots found matching 'nothing' in selected column(s)",
                                                    "EVENT: Success Showing all 3 shots"}));
}

TEST(ShotsManagementPage, APatternErrorLeavesTheTableAsItWas)
{
    TempProject project;
    testing_support::make_project(project, {{"a[1]", "Intro"}, {"b", "Intro"}});
    const auto page = make_page(project);
    // A first valid search narrows the table to one of two rows, so the checks after the error can
    // tell the old result from a full table.
    page->search_field()->setText(QStringLiteral("a"));
    ASSERT_EQ(page->shots_table()->model()->rowCount(), 1);
    const int lines_before = int(event_messages(project).size());

    core::ConsoleCapture capture;
    // An unclosed character class, as it arises while someone is still typing a longer pattern.
    // The stored search text moves on to "a[", but the rows, the info line and the event log stay
    // as the last valid search left them.
    page->search_field()->setText(QStringLiteral("a["));
    EXPECT_EQ(page->current_search_text(), QStringLiteral("a["));
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 1);
    EXPECT_EQ(page->info_label()->text(), info_text(project, 1));
    EXPECT_EQ(event_messages(project).size(), lines_before);
    EXPECT_TRUE(capture.contains(QStringLiteral("Search pattern error: ")));
    EXPECT_FALSE(capture.contains(QStringLiteral("Search debug:")));

    // The pattern is a\[ once the C++ escape is resolved, so the bracket is matched literally, and
    // the search works again after the error.
    page->search_field()->setText(QStringLiteral("a\\["));
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"a[1]"}));
}

TEST(ShotsManagementPage, SectionFilterNarrowsTheKeptRowsWithoutReadingTheDatabase)
{
    TempProject project;
    testing_support::make_project(project, {{"a", "Intro"}, {"b", "Main"}, {"c", "intro"}});
    const auto page = make_page(project, QStringLiteral("All Sections"));
    // With the table in the database emptied, any read from here on would show up as zero rows.
    exec_sql(project, "DELETE FROM shots");

    page->apply_section_filter(QStringLiteral("All Sections"));
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 3); // the same section: nothing happens
    page->apply_section_filter(QStringLiteral("INTRO"));
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"a", "c"}));
    EXPECT_EQ(page->manager().section_filter(), std::optional<QString>(QStringLiteral("INTRO")));
    // Lifting the filter can bring back all three rows because the narrowing before it did not cut
    // down original_shots_data.
    page->apply_section_filter(QString());
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 3);
    EXPECT_EQ(page->original_shots_data().rows.size(), 3u);
    EXPECT_TRUE(event_messages(project).isEmpty());
}

TEST(ShotsManagementPage, SelectionUpdatesTheDetailsButtonAndTheRowColours)
{
    TempProject project;
    // Two shots share a name and one has none, so a selection can be told apart by id alone.
    testing_support::make_project(project, {{"Same", "A"}, {"Same", "A"}, {"", "B"}});
    const auto page = make_page(project);
    QTableView* table = page->shots_table();
    const QPalette palette = table->palette();

    select_rows(*table, {0});
    EXPECT_TRUE(page->view_details_button()->isEnabled());
    EXPECT_EQ(page->view_details_button()->text(), QStringLiteral("View Selected Shot Details"));
    EXPECT_EQ(cell_colour(*table, 0, 4, Qt::BackgroundRole), palette.color(QPalette::Highlight));
    EXPECT_EQ(cell_colour(*table, 0, 4, Qt::ForegroundRole), palette.color(QPalette::HighlightedText));
    // Row 1 has to look like an ordinary row although its neighbour was just highlighted.
    EXPECT_EQ(cell_colour(*table, 1, 4, Qt::BackgroundRole), palette.color(QPalette::Base));
    EXPECT_EQ(cell_colour(*table, 1, 4, Qt::ForegroundRole), palette.color(QPalette::Text));

    select_rows(*table, {0, 1, 2});
    // The count appears from two rows upwards; a single selected row above left the plain text.
    EXPECT_EQ(page->view_details_button()->text(), QStringLiteral("View Selected Shot Details (3 selected)"));
    // One name is returned per selected row, with duplicates and empty names kept, so the list can
    // be matched to the rows by position.
    EXPECT_EQ(page->get_selected_shot_names(), QStringList({"Same", "Same", ""}));
    const std::vector<shots::ShotInfo> info = page->get_selected_shot_info();
    ASSERT_EQ(info.size(), 3u);
    // The second "Same" is told from the first by its id, 2.
    EXPECT_EQ(info[1].shot_id, 2);

    table->clearSelection();
    EXPECT_FALSE(page->view_details_button()->isEnabled());
    EXPECT_EQ(page->view_details_button()->text(), QStringLiteral("View Selected Shot Details"));
    EXPECT_EQ(cell_colour(*table, 2, 0, Qt::BackgroundRole), palette.color(QPalette::Base));

    select_rows(*table, {1});
    page->apply_selection_styling();
    // An unselected row holds no background of its own, not even a copy of the Base colour. The
    // view then paints it from its current palette.
    EXPECT_EQ(testing_support::cell(*table, 0, 0).data(Qt::BackgroundRole), QVariant());
    EXPECT_EQ(cell_colour(*table, 1, 0, Qt::BackgroundRole), palette.color(QPalette::Highlight));
}

TEST(ShotsManagementPage, TheRowColoursFollowAThemeChange)
{
    // The application is unstyled again for the tests after this one.
    struct Unstyled
    {
        // The palette is saved when this object is constructed, which has to happen before the
        // first theme is applied. Restoring it in the destructor also covers an early return from
        // a failed ASSERT.
        QPalette palette = QApplication::palette();
        ~Unstyled()
        {
            qApp->setStyleSheet(QString());
            QApplication::setPalette(palette);
        }
    } unstyled;
    QString error;
    ASSERT_TRUE(ui::material::apply_stylesheet(qApp, QStringLiteral("dark_teal.xml"), &error)) << error.toStdString();
    TempProject project;
    testing_support::make_project(project, {{"One", "A"}, {"Two", "A"}, {"Three", "A"}});
    const auto page = make_page(project);
    // Showing the page makes sure that the style sheet has been applied to the table before its
    // colours are read.
    page->show();
    QTableView* table = page->shots_table();
    select_rows(*table, {0});
    // Kept as a value, since the table's palette is about to change.
    const QColor dark_base = table->palette().color(QPalette::Base);
    ASSERT_EQ(cell_colour(*table, 1, 2, Qt::BackgroundRole), dark_base);

    ASSERT_TRUE(ui::material::apply_stylesheet(qApp, QStringLiteral("light_blue.xml"), &error)) << error.toStdString();
    const QPalette light = table->palette();
    // If both themes had the same Base colour, the checks below would pass even with colours left
    // over from the old theme.
    ASSERT_NE(light.color(QPalette::Base), dark_base);
    // Rows 1 and 2 were not selected, so they must follow the new palette without any click. Row 0
    // is still selected and has to take the new highlight colours.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell_colour(*table, row, 2, Qt::BackgroundRole), light.color(QPalette::Base));
        EXPECT_EQ(cell_colour(*table, row, 2, Qt::ForegroundRole), light.color(QPalette::Text));
    }
    EXPECT_EQ(cell_colour(*table, 0, 2, Qt::BackgroundRole), light.color(QPalette::Highlight));
    EXPECT_EQ(cell_colour(*table, 0, 2, Qt::ForegroundRole), light.color(QPalette::HighlightedText));
}

TEST(ShotsManagementPage, EveryReloadEndsTheSelectionOnTheButtonAndInTheRowColours)
{
    // The four ways to reload, each run on a project and page of its own so that no case inherits
    // the selection or the section of another.
    const struct
    {
        const char* name;
        std::function<void(ShotsManagementPage&)> reload;
    } cases[] = {
        {"Refresh Data", [](ShotsManagementPage& page) { page.on_refresh_button_clicked(); }},
        {"a refresh with a section", [](ShotsManagementPage& page) { page.refresh_data(QStringLiteral("A")); }},
        {"a section change", [](ShotsManagementPage& page) { page.apply_section_filter(QStringLiteral("A")); }},
        // What an added, imported or deleted shot and a finished multi-shot update run.
        {"the reload after a change", [](ShotsManagementPage& page) { page.load_initial_data(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject project;
        // All three shots are in section "A", so the cases that filter by it keep all rows and the
        // row count stays 3 in every case.
        testing_support::make_project(project, {{"One", "A"}, {"Two", "A"}, {"Three", "A"}});
        const auto page = make_page(project);
        QTableView* table = page->shots_table();
        const QPalette palette = table->palette();
        select_rows(*table, {0, 1});
        ASSERT_EQ(page->view_details_button()->text(), QStringLiteral("View Selected Shot Details (2 selected)"));

        c.reload(*page);
        EXPECT_FALSE(table->selectionModel()->hasSelection());
        EXPECT_FALSE(page->view_details_button()->isEnabled());
        EXPECT_EQ(page->view_details_button()->text(), QStringLiteral("View Selected Shot Details"));
        ASSERT_EQ(table->model()->rowCount(), 3);
        // Rows 0 and 1 were highlighted before the reload. The new rows at those positions must
        // not inherit that colour, so all three are checked.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(cell_colour(*table, row, 2, Qt::BackgroundRole), palette.color(QPalette::Base)) << row;
            EXPECT_EQ(cell_colour(*table, row, 2, Qt::ForegroundRole), palette.color(QPalette::Text)) << row;
        }
    }
}

TEST(ShotsManagementPage, ContextMenuOffersItsEntriesAndAsksForTheStoryboards)
{
    TempProject project;
    testing_support::make_project(project, 1);
    // The id 12 differs from both the row, 1, and the order number, 2, so the signals below cannot
    // pass by sending one of those instead.
    exec_sql(project, "INSERT INTO shots (shot_id, order_number, shot_name) VALUES (12, 2, 'Opening')");
    auto page = make_page(project);
    page->resize(1200, 700);
    page->show();
    QTableView* table = page->shots_table();
    // Two rows do not fill a page 700 pixels high, so a point two pixels above the lower edge lies
    // below the last row. No row there means no menu.
    const QPoint below(5, table->viewport()->height() - 2);
    EXPECT_EQ(page->create_context_menu(below), nullptr);

    // visualRect gives viewport coordinates, the same kind as the point used above.
    const QPoint on_opening = table->visualRect(testing_support::cell(*table, 1, 3)).center();
    std::unique_ptr<QMenu> menu = page->create_context_menu(on_opening);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Separators are actions too and take up an index: the entries sit at 0, 1, 3, 4 and 6, with
    // separators at 2 and 5. The calls to at() below rely on this.
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts, QStringList({"🎬 Navigate to Image Storyboard", "🎥 Navigate to Video Storyboard", "-",
                                  "📏 Reset All Columns to Header Width", "📏 Reset All Columns to Full Width", "-",
                                  "📋 View Shot Details"}));
    EXPECT_TRUE(menu->actions().at(0)->isEnabled());

    QSignalSpy video(page.get(), &ShotsManagementPage::navigate_to_video_storyboard_signal);
    QSignalSpy image(page.get(), &ShotsManagementPage::navigate_to_image_storyboard_signal);
    menu->actions().at(1)->trigger();
    ASSERT_EQ(video.count(), 1);
    // The signal carries the shot's id and name, not its row.
    EXPECT_EQ(video.at(0).at(0).toInt(), 12);
    EXPECT_EQ(video.at(0).at(1).toString(), QStringLiteral("Opening"));
    menu->actions().at(0)->trigger();
    ASSERT_EQ(image.count(), 1);
    EXPECT_EQ(image.at(0).at(0).toInt(), 12);

    // The details entry acts on the selection, not on the row under the pointer.
    DialogRecorder recorder;
    // The menu was opened over "Opening", and the selection is cleared after that. The entry then
    // has to report that nothing is selected.
    table->clearSelection();
    menu->actions().at(6)->trigger();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Selection"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Please select a shot to view details."));

    // Gives both shots the section of the filtered cases, so that each page below has a row 0 to
    // open the menu on.
    exec_sql(project, "UPDATE shots SET section = 'Intro'");
    // The storyboard entries are disabled once the page is limited to a real section. No section,
    // an empty one and "All Sections" leave them enabled, and the remaining entries stay enabled
    // in all cases.
    struct Case
    {
        std::optional<QString> section;
        bool navigation_enabled;
    } cases[] = {
        {std::nullopt, true},
        {QString(), true},
        {QStringLiteral("All Sections"), true},
        {QStringLiteral("Intro"), false},
        {QStringLiteral("intro"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.value_or(QStringLiteral("<none>")).toStdString());
        auto filtered_page = make_page(project, c.section);
        filtered_page->resize(1200, 700);
        filtered_page->show();
        QTableView* filtered_table = filtered_page->shots_table();
        std::unique_ptr<QMenu> filtered(filtered_page->create_context_menu(
            filtered_table->visualRect(testing_support::cell(*filtered_table, 0, 3)).center()));
        ASSERT_NE(filtered, nullptr);
        EXPECT_EQ(filtered->actions().at(0)->isEnabled(), c.navigation_enabled);
        EXPECT_EQ(filtered->actions().at(1)->isEnabled(), c.navigation_enabled);
        EXPECT_TRUE(filtered->actions().at(3)->isEnabled());
        EXPECT_TRUE(filtered->actions().at(4)->isEnabled());
        EXPECT_TRUE(filtered->actions().at(6)->isEnabled());
    }
}

TEST(ShotsManagementPage, BuildingThePageReadsTheDatabaseOnce)
{
    // Each read of an unreadable database prints one error line: the count is the number of reads.
    TempProject project;
    project.make_layout();
    core::ConsoleCapture capture;
    const auto page = make_page(project);
    // The capture is in place before the page is built, so a read made inside the constructor is
    // counted too.
    const QStringList errors = capture.lines().filter(QStringLiteral("Error loading shots data: "));
    EXPECT_EQ(errors.size(), 1);
}

TEST(ShotsManagementPage, ASearchWritesItsFoundLinesInOneConsoleWrite)
{
    TempProject project;
    testing_support::make_project(project, {{"beta", "Intro"}, {"alpha", "Intro"}, {"beta two", "Main"}});
    const auto page = make_page(project);
    core::ConsoleCapture capture;
    page->search_field()->setText(QStringLiteral("beta"));
    const QStringList found = capture.lines().filter(QStringLiteral("  Found: "));
    // Two shots match, yet one captured entry is expected: an entry stands for one write, and the
    // two lines are joined by a line break within it.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front(), QStringLiteral("  Found: beta\n  Found: beta two"));
    // The summary line comes before the list of names, and nothing else is printed ahead of it.
    EXPECT_EQ(capture.lines().first(), QStringLiteral("Search debug: beta -> 2 results"));
}

TEST(ShotsManagementPage, AClickRecoloursOnlyTheRowItTurns)
{
    TempProject project;
    testing_support::make_project(project, 30);
    const auto page = make_page(project);
    QTableView* table = page->shots_table();
    select_rows(*table, {4});
    // Created after row 4 was selected, so the changes of that first selection are not counted.
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    // Select without Clear adds row 9 and leaves row 4 selected, so row 4 needs no new colour and
    // must not be announced as changed.
    table->selectionModel()->select(testing_support::cell(*table, 9, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Without this check the loop would pass on an empty list, even if no row had been recoloured.
    ASSERT_FALSE(changed.isEmpty());
    for (const QList<QVariant>& signal : changed) {
        // The two arguments are the corners of the changed block, so both have to lie in row 9.
        // More than one signal is allowed as long as each keeps to that row.
        EXPECT_EQ(signal.at(0).toModelIndex().row(), 9);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), 9);
    }
    EXPECT_EQ(cell_colour(*table, 9, 3, Qt::BackgroundRole), table->palette().color(QPalette::Highlight));
    EXPECT_EQ(cell_colour(*table, 8, 3, Qt::BackgroundRole), table->palette().color(QPalette::Base));
}

namespace
{

// The style changes that reach a table of shots once it holds rows.
class FilledTableStyleChanges final : public QObject
{
public:
    // A filter on the application object sees the events of its widgets, so a table is watched
    // from the moment it exists, before a test could get hold of it.
    FilledTableStyleChanges() { qApp->installEventFilter(this); }
    ~FilledTableStyleChanges() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(FilledTableStyleChanges)

    int count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const auto* table = qobject_cast<QTableView*>(object);
        // The row count is read at the time of the event. A style change that reaches a table
        // without a model or without rows is not counted.
        if (event->type() == QEvent::StyleChange && table && table->model() && table->model()->rowCount() > 0) {
            ++count;
        }
        // Returning false passes each event on, so watching does not alter how the page is built.
        return false;
    }
};

} // namespace

// With a style sheet on the application (the theme's), the table is made inside the page and
// filled there: building the page restyles no filled table, whose headers a change of style
// measures again over all of its rows.
TEST(ShotsManagementPage, BuildsItsTableInsideThePageSoNoFilledTableIsRestyled)
{
    TempProject project;
    testing_support::make_project(project, 300);
    // Set before the page is built, because the style changes in question arise when a widget is
    // made or moved under a style sheet.
    qApp->setStyleSheet(QStringLiteral("QWidget { color: #e0e0e0; } QHeaderView::section { padding: 4px; }"));
    // Takes the style sheet off again on every way out of the test. It is declared before the host
    // and the page, so it runs after both are gone.
    const auto plain_again = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    QWidget host;
    FilledTableStyleChanges changes;
    // The page is owned twice, by this pointer and by its parent. That works because it is
    // declared after the host: it is destroyed first and takes itself off the host's list of
    // children, whereas the other order would delete it twice.
    std::unique_ptr<ShotsManagementPage> page(
        shots::create_shots_management_page(project.path(), QString(), {}, {}, &host));
    EXPECT_EQ(page->parent(), &host);
    EXPECT_EQ(page->shots_table()->parent(), page.get());
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 300);
    // Together with the 300 rows checked above, a count of 0 means that the table was filled after
    // it had its final place and style.
    EXPECT_EQ(changes.count, 0);
}
