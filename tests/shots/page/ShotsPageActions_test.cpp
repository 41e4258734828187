/*
 * Drives the shots page through its commands, buttons and mouse input, then checks the dialogs
 * shown, the table, the database and the logged events. A DialogRecorder answers message boxes,
 * file pickers and modal forms, so an answer has to be queued before the call that opens the
 * dialog. An answer given as a function runs while the form is open and can work its widgets. The
 * shot details editor takes another path: the call returns with it still open, and the test
 * fetches it through open_modals, rejects it and waits until it is gone.
 */
#include "shots/page/ShotsManagementPage.h"

#include "shots/creation/AddShotDialog.h"
#include "shots/creation/AddTakesDialog.h"
#include "shots/details/ShotDetailsDialog.h"

#include "core/base/database.h"

#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"
#include "tests/support/wait_until.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using shots::ShotsManagementPage;
using testing_support::column_texts;
using testing_support::DialogRecorder;
using testing_support::event_messages;
using testing_support::exec_sql;
using testing_support::select_rows;
using testing_support::TempProject;

namespace
{

// Passes just the path, so the section filter and the section refresh callback keep their
// defaults.
std::unique_ptr<ShotsManagementPage> make_page(const TempProject& project)
{
    return std::make_unique<ShotsManagementPage>(project.path());
}

// Returns -1 when the database does not open or the query gives no row, so a failure cannot pass
// for a count of 0. The statement is declared after the connection it uses and is therefore
// destroyed before it.
int count_rows(const TempProject& project, const char* sql)
{
    auto db = core::open_database(core::project_db_path(project.path()), core::DbOpen::ReadOnly);
    if (!db) {
        return -1;
    }
    SQLite::Statement query(*db, sql);
    return query.executeStep() ? query.getColumn(0).getInt() : -1;
}

// Ticks the named column boxes of the open picker (all others off) and presses a button.
std::function<int(QDialog&)> pick_columns(ShotsManagementPage* page, const QStringList& names, const char* button)
{
    // The function runs later, when the picker opens, so it copies the names but holds bare
    // pointers to the page and the button name. Both must still be alive then.
    return [page, names, button](QDialog& dialog) {
        for (QCheckBox* box : page->column_checkboxes()) {
            box->setChecked(names.contains(box->text()));
        }
        // The click runs its slots before it returns, so the dialog has already closed and
        // result() holds its final code.
        dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        return dialog.result();
    };
}

} // namespace

TEST(ShotsPageAddShot, WarnsAboutTheSelectionUnlessTheProjectIsEmpty)
{
    TempProject project;
    testing_support::make_project(project, {{"a", "Intro"}, {"b", "Main"}});
    const auto page = make_page(project);
    DialogRecorder recorder;

    page->add_new_shot();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Selection"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Please select exactly one shot to add a new shot relative to."));

    // Three cells of one row are one row; one cell in each of two rows are two.
    page->shots_table()->selectRow(0);
    // The table uses multi selection, so this adds row 1 to row 0 instead of replacing it.
    page->shots_table()->selectRow(1);
    page->add_new_shot();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Multiple Selection"));
    EXPECT_EQ(recorder.last().text,
              QStringLiteral("Please select only one shot to add a new shot relative to.\n\n"
                             "You can choose to add the new shot either before or after the selected shot."));
    // One message for each of the two calls; no form was opened besides them.
    EXPECT_EQ(recorder.count(), 2u);

    // A page filtered to an empty section still counts the shots of every section.
    const auto filtered = std::make_unique<ShotsManagementPage>(project.path(), QStringLiteral("Nothing"));
    filtered->add_new_shot();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Selection"));
}

TEST(ShotsPageAddShot, OpensTheFirstShotFormForAnEmptyProjectAndReportsAMissingDatabase)
{
    TempProject project;
    testing_support::make_project(project, 0);
    const auto page = make_page(project);
    DialogRecorder recorder;
    // Cancels the form, so the project stays empty for the second half of the test.
    recorder.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    page->add_new_shot();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().kind, testing_support::DialogRequest::Kind::Dialog);
    EXPECT_EQ(recorder.last().dialog_class, QStringLiteral("shots::AddShotDialog"));
    EXPECT_TRUE(event_messages(project).isEmpty()); // a cancelled form records nothing here

    // The page was built while the database existed. Removing it now shows that add_new_shot looks
    // at the file again on each call instead of relying on what was loaded.
    QFile::remove(project.file(QStringLiteral("data/shots.db")));
    page->add_new_shot();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Database Error"));
    EXPECT_TRUE(recorder.last().text.startsWith(QStringLiteral("Error checking database: ")));
    // The check itself must not bring back an empty database.
    EXPECT_FALSE(project.exists(QStringLiteral("data/shots.db")));
}

TEST(ShotsPageAddShot, ACommittedShotReloadsTheTableAndLogsTheEvent)
{
    TempProject project;
    testing_support::make_project(project, {{"Same", "Intro"}, {"Same", "Intro"}});
    const auto page = make_page(project);
    select_rows(*page->shots_table(), {1});
    DialogRecorder recorder;
    recorder.answer_dialog([](QDialog& dialog) {
        // A cast to a reference throws std::bad_cast when another kind of dialog opens, so the
        // lines below cannot run on a wrong type.
        auto& add = dynamic_cast<shots::AddShotDialog&>(dialog);
        add.shot_name_input()->setText(QStringLiteral("Inserted"));
        add.submit_button()->click();
        return dialog.result();
    });
    page->add_new_shot();
    // The test does not refresh the page: two fixture shots plus the new one make three rows
    // because add_new_shot reloads after the form is accepted.
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 3);
    EXPECT_TRUE(column_texts(*page->shots_table(), 2).contains(QStringLiteral("Inserted")));
    EXPECT_EQ(event_messages(project), QStringList({"EVENT: Success New shot added successfully"}));
}

TEST(ShotsPageAddTake, ChecksTheSelectionAndLogsACancelledConfirmation)
{
    TempProject project;
    testing_support::make_project(project, 0);
    const auto empty_page = make_page(project);
    DialogRecorder recorder;
    empty_page->add_new_take();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Selection"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Please select a shot to add takes to."));

    TempProject filled;
    testing_support::make_project(filled, 2);
    const auto page = make_page(filled);
    select_rows(*page->shots_table(), {0, 1});
    page->add_new_take();
    EXPECT_EQ(recorder.last().title, QStringLiteral("Multiple Selection"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Please select only one shot to add takes to."));

    // Selecting row 1 alone takes the place of the earlier pair, so the page gets past the
    // selection check to its confirmation.
    select_rows(*page->shots_table(), {1});
    recorder.answer_button(QMessageBox::Cancel);
    page->add_new_take();
    const testing_support::DialogRequest confirm = recorder.last();
    EXPECT_EQ(confirm.icon, QMessageBox::Warning);
    EXPECT_EQ(confirm.title, QStringLiteral("Add New Takes"));
    EXPECT_TRUE(confirm.text.startsWith(QStringLiteral("⚠️ WARNING: Adding new takes will create placeholders for "
                                                       "BOTH image and video storyboards.\n\nThis will create:\n")));
    EXPECT_EQ(confirm.buttons, QStringList({"Ok", "Cancel"}));
    // The list has exactly one entry: cancelling the confirmation is logged, while the multiple
    // selection warning before it left no event.
    EXPECT_EQ(event_messages(filled), QStringList({"EVENT: Error Add takes cancelled by user"}));
}

TEST(ShotsPageAddTake, AddsTheTakesToTheSelectedRowsShotEvenWhenNamesRepeat)
{
    TempProject project;
    // The two shots differ by id alone, so a lookup by name could pick the wrong one.
    const std::vector<qint64> ids = testing_support::make_project(project, {{"Same", "Intro"}, {"Same", "Intro"}});
    const auto page = make_page(project);
    select_rows(*page->shots_table(), {1});
    DialogRecorder recorder;
    // Two answers are needed, Ok for the confirmation box and then the function below for the form
    // that follows it.
    recorder.answer_button(QMessageBox::Ok);
    // Stays -1 if the form never opens or carries no shot id, which then fails the comparison with
    // ids[1].
    qint64 dialog_shot = -1;
    recorder.answer_dialog([&](QDialog& dialog) {
        auto& add = dynamic_cast<shots::AddTakesDialog&>(dialog);
        dialog_shot = add.shot_id().value_or(-1);
        add.num_takes_spinbox()->setValue(2);
        add.submit_button()->click();
        return dialog.result();
    });
    page->add_new_take();
    EXPECT_EQ(dialog_shot, ids[1]);
    // The untouched shot shows that the fixture gives 3 rows per shot. Two new takes bring this
    // one to 9, so each take adds 3 rows: 3 + 2 * 3.
    EXPECT_EQ(count_rows(project, "SELECT COUNT(*) FROM takes WHERE shot_id = 2"), 9);
    EXPECT_EQ(count_rows(project, "SELECT COUNT(*) FROM takes WHERE shot_id = 1"), 3);
    EXPECT_EQ(event_messages(project), QStringList({"EVENT: Success New take(s) added successfully"}));
}

TEST(ShotsPageDetails, OpensTheSelectedShotByItsIdAndReloadsWhenTheEditorCloses)
{
    TempProject project;
    // The shot named "2" is not the shot with id 2.
    testing_support::make_project(project, {{"2", "Intro"}, {"Other", "Intro"}});
    const auto page = make_page(project);
    DialogRecorder recorder;

    page->display_shot_details();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Selection"));

    select_rows(*page->shots_table(), {1});
    // Returns while the editor is still open, so no answer is queued for it.
    page->display_shot_details();
    const QList<shots::ShotDetailsDialog*> open = shots::ShotDetailsDialog::open_modals(page.get());
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.front()->shot_name(), QStringLiteral("Other"));

    // Written past the page, so the row can appear in the table just through a reload. The count
    // of 3 after reject() proves that one took place.
    exec_sql(project, "INSERT INTO shots (order_number, shot_name) VALUES (5, 'late')");
    open.front()->reject();
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 3);
    EXPECT_EQ(event_messages(project), QStringList({"EVENT: ℹ️ Shot details view cancelled for 'Other' (ID: 2)"}));
    // A rejected editor may stay listed for a moment, so the test waits for the list to empty
    // instead of checking it at once.
    EXPECT_TRUE(
        testing_support::wait_until([&] { return shots::ShotDetailsDialog::open_modals(page.get()).isEmpty(); }));
}

TEST(ShotsPageDetails, DoubleClickSelectsTheRowAndOpensOneEditorPerClick)
{
    TempProject project;
    testing_support::make_project(project, 3);
    const auto page = make_page(project);
    QTableView* table = page->shots_table();
    // The row starts out selected, so a handler that merely toggled it would deselect it and fail
    // the check in the loop.
    select_rows(*table, {2});

    for (int i = 0; i < 2; ++i) {
        page->on_table_double_clicked(testing_support::cell(*table, 2, 7));
        EXPECT_TRUE(table->selectionModel()->isRowSelected(2, QModelIndex()));
    }
    // An invalid index names no row and must open nothing: the count below stays at the two
    // editors from the loop.
    page->on_table_double_clicked(QModelIndex());
    QList<shots::ShotDetailsDialog*> open = shots::ShotDetailsDialog::open_modals(page.get());
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open.front()->shot_name(), QStringLiteral("Shot 3"));
    open.at(0)->reject();
    open.at(1)->reject();
    // The message on this path has no id, unlike the one logged after display_shot_details.
    EXPECT_EQ(event_messages(project), QStringList({"EVENT: ℹ️ Shot details view cancelled for 'Shot 3'",
                                                    "EVENT: ℹ️ Shot details view cancelled for 'Shot 3'"}));
    EXPECT_TRUE(
        testing_support::wait_until([&] { return shots::ShotDetailsDialog::open_modals(page.get()).isEmpty(); }));
}

TEST(ShotsPageColumnPicker, StartsWithTheShotNameAndStoresThePickOnApply)
{
    TempProject project;
    // "alpha" is the name of the first shot and the section of the second, so the same search text
    // finds a different row depending on the columns picked.
    testing_support::make_project(project, {{"alpha", "Intro"}, {"beta", "alpha"}});
    const auto page = make_page(project);
    DialogRecorder recorder;

    // Shows that the function below really ran; if no picker opened, its checks would be skipped
    // without a failure.
    bool first_state_checked = false;
    recorder.answer_dialog([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Columns to Search"));
        EXPECT_EQ(page->column_checkboxes().size(), 12);
        for (QCheckBox* box : page->column_checkboxes()) {
            EXPECT_EQ(box->isChecked(), box->text() == QStringLiteral("shot_name")) << box->text().toStdString();
        }
        EXPECT_FALSE(page->select_all_checkbox()->isChecked());
        first_state_checked = true;
        return int(QDialog::Rejected);
    });
    page->show_column_picker_dialog();
    EXPECT_TRUE(first_state_checked);
    EXPECT_EQ(page->selected_columns(), std::optional<QStringList>(QStringList{"shot_name"}));

    page->search_field()->setText(QStringLiteral("alpha"));
    // Setting the text is enough to start the search, with no button press. It looks in shot_name
    // alone and finds the first shot.
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 1);
    recorder.answer_dialog(pick_columns(page.get(), {"year", "section"}, "apply_button"));
    page->show_column_picker_dialog();
    // The pick is stored in table order, not in the order it was asked for: section is column 3
    // and year is column 10.
    EXPECT_EQ(page->selected_columns(), std::optional<QStringList>(QStringList({"section", "year"})));
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"beta"})); // searched again at once

    // Cancel keeps the pick and does not search again.
    recorder.answer_dialog(pick_columns(page.get(), {"shot_id"}, "cancel_button"));
    page->show_column_picker_dialog();
    EXPECT_EQ(page->selected_columns(), std::optional<QStringList>(QStringList({"section", "year"})));

    recorder.answer_dialog(pick_columns(page.get(), {}, "apply_button"));
    page->show_column_picker_dialog();
    // An empty pick is stored as a list without entries, which is not the same as an optional
    // without a value.
    EXPECT_EQ(page->selected_columns(), std::optional<QStringList>(QStringList()));
    // Both rows are back although "alpha" is still in the search field, because with no columns to
    // search the text filters nothing.
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 2);
    EXPECT_EQ(event_messages(project).last(),
              QStringLiteral("EVENT: Success Showing all 2 shots (no columns selected for search)"));
}

TEST(ShotsPageColumnPicker, SelectAllTicksEveryBoxAndShowsWhenAllAreTicked)
{
    TempProject project;
    testing_support::make_project(project, 1);
    const auto page = make_page(project);
    DialogRecorder recorder;
    recorder.answer_dialog([&](QDialog& dialog) {
        page->select_all_checkbox()->setChecked(true);
        for (QCheckBox* box : page->column_checkboxes()) {
            EXPECT_TRUE(box->isChecked());
        }
        page->column_checkboxes().at(3)->setChecked(false);
        EXPECT_TRUE(page->select_all_checkbox()->isChecked()); // the link runs one way
        // This works because the box is still ticked after the step above. Had it followed the
        // single box, setChecked(false) would change nothing, send no signal and leave the other
        // boxes ticked.
        page->select_all_checkbox()->setChecked(false);
        for (QCheckBox* box : page->column_checkboxes()) {
            EXPECT_FALSE(box->isChecked());
        }
        // Ticks everything again, so that Apply stores all twelve columns for the second opening
        // to find.
        page->select_all_checkbox()->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("apply_button"))->click();
        return dialog.result();
    });
    page->show_column_picker_dialog();
    EXPECT_EQ(page->selected_columns()->size(), 12);

    recorder.answer_dialog([&](QDialog&) {
        // On reopening, the box reflects the stored pick: all twelve columns are in it, so it
        // starts ticked.
        EXPECT_TRUE(page->select_all_checkbox()->isChecked());
        return int(QDialog::Rejected);
    });
    page->show_column_picker_dialog();
}

TEST(ShotsPageColumnWidths, ResetsWidthsAndLeavesTheSortingStateAsItWas)
{
    TempProject project;
    testing_support::make_project(project, 2);
    // Makes the contents of column 5 much wider than its header, so measuring entries and
    // measuring headers give clearly different widths.
    exec_sql(project, "UPDATE shots SET image_prompt = 'a very long prompt that is much wider than its column "
                      "header text in this table' WHERE shot_id = 1");
    const auto page = make_page(project);
    QTableView* table = page->shots_table();
    QHeaderView* header = table->horizontalHeader();

    // Both states are tried because a command that always ended with sorting on, or always with it
    // off, would pass one round and fail the other.
    for (const bool sorting : {true, false}) {
        SCOPED_TRACE(sorting);
        table->setSortingEnabled(sorting);
        page->reset_columns_to_header_width();
        EXPECT_EQ(table->isSortingEnabled(), sorting);
        // Columns 10, 6 and 0 are year, colour_scheme_image and shot_id; the long prompt in the
        // table has no effect on these widths.
        EXPECT_EQ(table->columnWidth(10), 80);
        EXPECT_EQ(table->columnWidth(6), 220);
        EXPECT_EQ(table->columnWidth(0), 100);

        page->reset_columns_to_field_entries();
        EXPECT_EQ(table->isSortingEnabled(), sorting);
        // The widths are kept aside because the measurement below resizes the same columns.
        std::vector<int> widths;
        for (int c = 0; c < 12; ++c) {
            // Resizing to contents must not stay on as a mode, or the user could no longer drag
            // the columns.
            EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive);
            widths.push_back(table->columnWidth(c));
        }
        // Measured as the command measures: with sorting off, so without room for a sort arrow.
        table->setSortingEnabled(false);
        header->resizeSections(QHeaderView::ResizeToContents);
        for (int c = 0; c < 12; ++c) {
            // The command adds 10 pixels to the measured width: a column measured at 90 ends up at
            // 100.
            EXPECT_EQ(widths[size_t(c)], table->columnWidth(c) + 10) << c;
        }
        // Confirms that the long prompt was measured and not just the header text.
        EXPECT_GT(widths[5], 300);
    }
    // The name is matched with its case: the column "year" got 80 above, while "Year" gets 120.
    EXPECT_EQ(shots::header_width_for(QStringLiteral("Year")), 120);
}

TEST(ShotsPageBulk, ButtonsReachTheBulkOperationsAndSeveralSelectedRowsOpenTheMultiShotUpdate)
{
    TempProject project;
    testing_support::make_project(project, 3);
    const auto page = make_page(project);
    DialogRecorder recorder;

    page->delete_button()->click();
    EXPECT_EQ(recorder.last().title, QStringLiteral("No Selection"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Please select shots to delete."));

    page->import_csv_button()->click(); // the file picker answers nothing: a cancelled choice
    EXPECT_EQ(recorder.last().kind, testing_support::DialogRequest::Kind::OpenFile);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Select CSV File to Import"));

    select_rows(*page->shots_table(), {0, 2});
    // With two rows selected the details button opens a modal form that the recorder has to
    // answer, not the editor that open_modals lists.
    recorder.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    page->view_details_button()->click();
    EXPECT_EQ(recorder.last().kind, testing_support::DialogRequest::Kind::Dialog);
    EXPECT_EQ(recorder.last().dialog_class, QStringLiteral("shots::MultiShotUpdateDialog"));
    EXPECT_TRUE(shots::ShotDetailsDialog::open_modals(page.get()).isEmpty());
}

TEST(ShotsPageBulk, OffersTheMainWindowThePageContract)
{
    TempProject project;
    testing_support::make_project(project, 1);
    const auto page = make_page(project);
    // The cast gives null unless the page really is a ProjectPage, so the pointer is asserted
    // before its first use.
    ui::ProjectPage* contract = qobject_cast<ui::ProjectPage*>(page.get());
    ASSERT_NE(contract, nullptr);
    EXPECT_TRUE(contract->offers(ui::PageAbility::RefreshData));
    EXPECT_TRUE(contract->offers(ui::PageAbility::SectionFilter));
    EXPECT_FALSE(contract->offers(ui::PageAbility::NavigateToShot));
    EXPECT_EQ(contract->shots_table(), page->shots_table());
    // The main window's section change: a reload under the new section.
    contract->refresh_data(QStringLiteral("Nothing"), true);
    // No shot is in the section "Nothing", so the reload leaves the table empty.
    EXPECT_EQ(page->shots_table()->model()->rowCount(), 0);
    EXPECT_EQ(contract->section_filter(), std::optional<QString>(QStringLiteral("Nothing")));
}

TEST(ShotsPageDetails, ARealDoubleClickLeavesTheRowSelectedWhetherItWasSelectedOrNot)
{
    TempProject project;
    testing_support::make_project(project, 3);
    const auto page = make_page(project);
    page->resize(1200, 700);
    // The window handle used below exists only once the page has a native window, and the cell
    // needs a laid-out table to have a usable position.
    page->show();
    QTableView* table = page->shots_table();
    // Each click of the table toggles its row, so the two presses of a double-click would leave
    // the row as it was; the double-click itself must end with the row selected.
    for (const bool selected_before : {false, true}) {
        SCOPED_TRACE(selected_before);
        if (selected_before) {
            select_rows(*table, {1});
        } else {
            table->clearSelection();
        }
        // Through the window, as the platform delivers it: press, release, press, release.
        const QPoint cell = table->visualRect(testing_support::cell(*table, 1, 3)).center();
        // The click goes to the window, so the cell's centre is mapped from viewport to page
        // coordinates; the table then receives it as real mouse input.
        QTest::mouseDClick(page->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           table->viewport()->mapTo(page.get(), cell));
        EXPECT_TRUE(table->selectionModel()->isRowSelected(1, QModelIndex()));
        EXPECT_FALSE(table->selectionModel()->isRowSelected(0, QModelIndex()));
    }
    QList<shots::ShotDetailsDialog*> open = shots::ShotDetailsDialog::open_modals(page.get());
    // The editor from the first round is still open during the second, so one from each round is
    // listed.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open.front()->shot_name(), QStringLiteral("Shot 2"));
    for (shots::ShotDetailsDialog* dialog : open) {
        dialog->reject();
    }
    EXPECT_TRUE(
        testing_support::wait_until([&] { return shots::ShotDetailsDialog::open_modals(page.get()).isEmpty(); }));
}

// A committed add, import or deletion may add or remove a section: the page calls the section
// refresh callback its owner gave it once after each; a cancelled one does not.
TEST(ShotsPageSections, ACommittedAddImportOrDeletionRefreshesTheOwnersSectionList)
{
    TempProject project;
    testing_support::make_project(project, {{"a", "Intro"}, {"b", "Intro"}});
    // Declared before the page, so the counter outlives the callback that refers to it.
    int refreshes = 0;
    ShotsManagementPage page(project.path(), QStringLiteral("All Sections"), [&refreshes] { ++refreshes; });
    DialogRecorder recorder;

    select_rows(*page.shots_table(), {1});
    recorder.answer_dialog([](QDialog& dialog) {
        auto& add = dynamic_cast<shots::AddShotDialog&>(dialog);
        add.shot_name_input()->setText(QStringLiteral("Added"));
        add.submit_button()->click();
        return dialog.result();
    });
    page.add_new_shot();
    ASSERT_EQ(page.shots_table()->model()->rowCount(), 3);
    EXPECT_EQ(refreshes, 1);

    // The imported shot brings in "Finale", a section the project did not have, which is the case
    // where the owner's list goes out of date.
    project.write(QStringLiteral("import/new.csv"),
                  "order_number,shot_name,section,description,image_prompt,colour_scheme_image,time_of_day,location,"
                  "country,year,video_prompt\n1,imported,Finale,d,p,c,dusk,castle,UK,2024,v\n");
    // The import asks twice, for the path and then for its confirmation, so both answers are
    // queued before the call.
    recorder.answer_path(project.file(QStringLiteral("import/new.csv")));
    recorder.answer_click("Import");
    page.import_csv();
    ASSERT_EQ(page.shots_table()->model()->rowCount(), 4);
    EXPECT_EQ(refreshes, 2);

    // The selection is made anew because the import reloaded the table.
    select_rows(*page.shots_table(), {0});
    recorder.answer_click("Cancel");
    page.delete_shots();
    EXPECT_EQ(refreshes, 2);
    // No new selection is made: cancelling keeps row 0 selected, so the second call deletes that
    // shot and 4 rows become 3.
    recorder.answer_click("Delete");
    page.delete_shots();
    ASSERT_EQ(page.shots_table()->model()->rowCount(), 3);
    EXPECT_EQ(refreshes, 3);
}

// The search field keeps its text after the editor closes or shots are deleted, and so does the
// table: every reload applies the search again to the new rows.
TEST(ShotsPageSearch, EveryReloadAppliesTheSearchStillInTheField)
{
    TempProject project;
    // "beta" also occurs in "beta two", so the search leaves two rows and hides "alpha".
    testing_support::make_project(project, {{"alpha", "Intro"}, {"beta", "Intro"}, {"beta two", "Intro"}});
    const auto page = make_page(project);
    DialogRecorder recorder;
    page->search_field()->setText(QStringLiteral("beta"));
    ASSERT_EQ(column_texts(*page->shots_table(), 2), QStringList({"beta", "beta two"}));

    // Row numbers count the rows shown: row 0 is "beta" here, not the hidden "alpha".
    select_rows(*page->shots_table(), {0});
    page->display_shot_details();
    const QList<shots::ShotDetailsDialog*> open = shots::ShotDetailsDialog::open_modals(page.get());
    ASSERT_EQ(open.size(), 1);
    open.front()->reject();
    EXPECT_EQ(page->search_field()->text(), QStringLiteral("beta"));
    // Closing the editor reloads all three shots; "alpha" would be back if the search were not
    // applied again.
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"beta", "beta two"}));

    // Row 1 of the filtered table is "beta two". Taken as a position among all shots it would be
    // "beta", and the wrong shot would go.
    select_rows(*page->shots_table(), {1});
    recorder.answer_click("Delete");
    page->delete_shots();
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"beta"}));

    page->on_refresh_button_clicked();
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"beta"}));
    page->search_field()->clear();
    // With the field empty, "alpha" returns: it was just hidden, and the deletion removed "beta
    // two" alone.
    EXPECT_EQ(column_texts(*page->shots_table(), 2), QStringList({"alpha", "beta"}));
    EXPECT_TRUE(
        testing_support::wait_until([&] { return shots::ShotDetailsDialog::open_modals(page.get()).isEmpty(); }));
}
