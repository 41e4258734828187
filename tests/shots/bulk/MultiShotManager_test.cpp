/*
 * Exercises the update of several shots at once, from the selected table rows through the dialog
 * to the database and back to the page. The manager turns the selection into shot ids, the dialog
 * passes the filled fields to it, and the manager writes them as one batch. After a committed
 * update the section check runs at once and the full reload follows after a delay, so several
 * tests shorten that delay and wait for it. Without callbacks the manager fills the table itself,
 * which the last two tests cover.
 */
#include "shots/bulk/MultiShotManager.h"
#include "shots/bulk/MultiShotUpdateDialog.h"

#include "core/base/console.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::make_shots_table;
using testing_support::select_rows;
using testing_support::TestProject;

namespace
{

// A page holding the table, with the callbacks a Shots page hands the manager.
struct Host
{
    QWidget page;
    // Owned by the page once the layout has taken it in, so destroying the Host deletes the table
    // too.
    QTableWidget* table = nullptr;
    int loads = 0;          // the page's full reloads
    int section_checks = 0; // the window's section-list checks

    // Each pair is the shot id as text and the shot name.
    explicit Host(std::vector<std::pair<QString, QString>> rows)
    {
        // Ownership is released here because addWidget hands the table to the page as its parent;
        // keeping the smart pointer as well would delete it twice.
        table = make_shots_table(rows).release();
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(table);
    }

    // Both lambdas point at this Host, so it has to live until a delayed reload has run or can no
    // longer run.
    shots::MultiShotCallbacks callbacks()
    {
        return {[this] { ++loads; }, [this] { ++section_checks; }};
    }
};

std::vector<qint64> ids_of(std::initializer_list<qint64> ids)
{
    return std::vector<qint64>(ids);
}

} // namespace

// Shots a and b share a name, and only a may change, which shows that rows are matched by id. Id
// 999 does not exist, so three ids yield a count of 2: rows changed, not ids given.
TEST(MultiShotUpdate, UpdatesExactlyTheGivenShotsAndOnlyTheFilledFields)
{
    TestProject p;
    const qint64 a = p.add_shot("same", 1, "Old");
    const qint64 b = p.add_shot("same", 2, "Old");
    const qint64 c = p.add_shot("other", 3, "Old");
    // Gives location and year known values, so that an empty argument overwriting a field would
    // show up as a lost "keep".
    p.exec("UPDATE shots SET location = 'keep', year = '1900'");
    shots::MultiShotManager manager(p.path(), p.db(), nullptr, nullptr, nullptr, nullptr);
    QString error;
    const auto updated =
        manager.update_multiple_shots_in_db(ids_of({a, c, 999}), "New", "", "", "", "UK", "2024", &error);
    ASSERT_TRUE(updated.has_value()) << error.toStdString();
    EXPECT_EQ(*updated, 2);
    EXPECT_EQ(p.column("SELECT section || '|' || location || '|' || IFNULL(country, '-') || '|' || year FROM shots "
                       "ORDER BY shot_id"),
              QStringList({"New|keep|UK|2024", "Old|keep|-|1900", "New|keep|UK|2024"}));
    Q_UNUSED(b)
    EXPECT_EQ(manager.update_multiple_shots_in_db(ids_of({a}), "", "", "", "", "", "", &error), 0);
    // Nothing to write, whether for lack of fields or of ids, is a result of 0; an empty optional
    // is kept for failures.
    EXPECT_EQ(manager.update_multiple_shots_in_db({}, "X", "", "", "", "", "", &error), 0);
}

// The trigger refuses shot c, the last of the three. In SQLite, ABORT undoes just the statement
// that raised it, so if a and b were changed by earlier statements, only a rollback of the
// transaction brings them back to "Old".
TEST(MultiShotUpdate, AFailureRollsBackTheWholeBatch)
{
    TestProject p;
    const qint64 a = p.add_shot("a", 1, "Old");
    const qint64 b = p.add_shot("b", 2, "Old");
    const qint64 c = p.add_shot("c", 3, "Old");
    p.exec(QString("CREATE TRIGGER refuse BEFORE UPDATE ON shots WHEN OLD.shot_id = %1 BEGIN "
                   "SELECT RAISE(ABORT, 'shot is frozen'); END")
               .arg(c));
    shots::MultiShotManager manager(p.path(), p.db(), nullptr, nullptr, nullptr, nullptr);
    QString error;
    EXPECT_FALSE(manager.update_multiple_shots_in_db(ids_of({a, b, c}), "New", "", "", "", "", "", &error));
    EXPECT_EQ(error, "shot is frozen");
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots WHERE section = 'Old'"), 3);
    // The second cause of failure, a lock held elsewhere, must likewise return no value and change
    // nothing.
    p.lock_elsewhere();
    EXPECT_FALSE(manager.update_multiple_shots_in_db(ids_of({a}), "New", "", "", "", "", "", &error));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots WHERE section = 'Old'"), 3);
}

// Counting by name would see one shot here and refuse the dialog. The third row is in the table
// but not selected, so it must not be counted.
TEST(MultiShotUpdate, TwoRowsOfOneNameOpenTheDialogCountingTwoShots)
{
    TestProject p;
    const qint64 a = p.add_shot("same", 1);
    const qint64 b = p.add_shot("same", 2);
    Host host({{QString::number(a), "same"}, {QString::number(b), "same"}, {"77", "x"}});
    select_rows(*host.table, {0, 1});
    DialogRecorder rec;
    QString title;
    // The title is copied inside the handler, while the dialog is open, and checked after it has
    // gone.
    rec.answer_dialog([&](QDialog& d) {
        title = d.windowTitle();
        return int(QDialog::Rejected);
    });
    core::ConsoleCapture cap;
    shots::create_multi_shot_manager(p.path(), p.db(), host.table, nullptr, nullptr, nullptr, host.callbacks())
        ->show_multi_shot_update_dialog();
    EXPECT_EQ(title, "Update Multiple Shots (2 selected)");
    // Rejected without an update: nothing refreshes.
    EXPECT_EQ(host.section_checks, 0);
    EXPECT_FALSE(cap.contains("section"));
}

// No selection and a selection of one have different messages. With no labels given to the
// manager, both the event and the status text go to the console.
TEST(MultiShotUpdate, FewerThanTwoShotsAreReportedWithoutDialog)
{
    TestProject p;
    Host host(std::vector<std::pair<QString, QString>>{{"1", "a"}});
    core::ConsoleCapture cap;
    auto manager =
        shots::create_multi_shot_manager(p.path(), p.db(), host.table, nullptr, nullptr, nullptr, host.callbacks());
    manager->show_multi_shot_update_dialog();
    EXPECT_EQ(cap.lines(), QStringList({"[ERROR] Please select at least one shot to update",
                                        "[STATUS] Please select at least one shot to update"}));
    select_rows(*host.table, {0});
    manager->show_multi_shot_update_dialog();
    // The capture still holds the lines of the first attempt, so this checks for the new lines and
    // not for the whole output.
    EXPECT_TRUE(cap.contains("[ERROR] Multi-shot update requires at least two shots to be selected"));
    EXPECT_TRUE(cap.contains("[STATUS] Please select at least two shots for multi-shot update"));
}

// A successful update leaves the dialog open for a moment to show its message, and the user can
// still press Cancel then. The result code is Rejected in that case although the data is saved, so
// the refresh must depend on the commit and not on the code.
TEST(MultiShotUpdate, CommittedUpdateRefreshesOnceHoweverTheDialogCloses)
{
    // Two separate delays are shortened: one until the dialog accepts itself, one until the page
    // reloads.
    const core::ScopedDelay accept_delay(shots::UPDATE_ACCEPT_DELAY, std::chrono::milliseconds(50));
    const core::ScopedDelay refresh_delay(shots::MULTI_SHOT_REFRESH_DELAY, std::chrono::milliseconds(50));
    for (const bool cancel_after_success : {false, true}) {
        SCOPED_TRACE(cancel_after_success ? "cancelled during the delay" : "accepted by the timer");
        TestProject p;
        const qint64 a = p.add_shot("a", 1, "Old");
        const qint64 b = p.add_shot("b", 2, "Old");
        Host host({{QString::number(a), "a"}, {QString::number(b), "b"}});
        select_rows(*host.table, {0, 1});
        DialogRecorder rec;
        QString status;
        bool button_disabled = false;
        int result_code = -1;
        rec.answer_dialog([&](QDialog& d) {
            auto& dialog = static_cast<shots::MultiShotUpdateDialog&>(d);
            // The blanks must be trimmed before saving, as the query below looks for exactly "Act
            // 2".
            dialog.section_input()->setText("  Act 2  ");
            dialog.confirm_button()->click();
            // Read straight after the click, with no event loop in between, so the update has to
            // be finished by the time the click returns.
            status = dialog.status_label()->text();
            button_disabled = !dialog.confirm_button()->isEnabled();
            dialog.confirm_button()->click(); // cannot run the update again
            if (cancel_after_success) {
                dialog.cancel_button()->click();
            } else {
                EXPECT_TRUE(testing_support::wait_until([&] { return d.result() == QDialog::Accepted; }, 4000));
            }
            result_code = d.result();
            return d.result();
        });
        core::ConsoleCapture cap;
        // The test does not hold on to the manager, yet the delayed reload must still arrive.
        shots::create_multi_shot_manager(p.path(), p.db(), host.table, nullptr, nullptr, nullptr, host.callbacks())
            ->show_multi_shot_update_dialog();
        EXPECT_EQ(status, "✅ Successfully updated 2 shots");
        EXPECT_TRUE(button_disabled);
        EXPECT_EQ(result_code, cancel_after_success ? int(QDialog::Rejected) : int(QDialog::Accepted));
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots WHERE section = 'Act 2'"), 2);
        EXPECT_TRUE(cap.contains("[SUCCESS] Successfully updated 2 shots"));
        EXPECT_EQ(host.section_checks, 1);
        EXPECT_TRUE(cap.contains("Smart section filter refresh triggered after multi-shot update"));
        // Still 0 because the reload waits for its timer, while the section check has already run
        // once.
        EXPECT_EQ(host.loads, 0);
        EXPECT_TRUE(testing_support::wait_until([&] { return host.loads == 1; }, 4000));
    }
}

// The run that keeps the table is the control: it proves that the reload would come within the
// wait, so that a count of 0 in the other run means something.
TEST(MultiShotUpdate, PendingRefreshDoesNothingOnceTheTableIsGone)
{
    const core::ScopedDelay refresh_delay(shots::MULTI_SHOT_REFRESH_DELAY, std::chrono::milliseconds(100));
    for (const bool table_gone : {false, true}) {
        SCOPED_TRACE(table_gone ? "table deleted before the refresh" : "table kept");
        TestProject p;
        const qint64 a = p.add_shot("a", 1);
        const qint64 b = p.add_shot("b", 2);
        // Held by pointer so that page and table can be destroyed in the middle of the test,
        // between the update and the reload.
        auto host = std::make_unique<Host>(
            std::vector<std::pair<QString, QString>>{{QString::number(a), "a"}, {QString::number(b), "b"}});
        select_rows(*host->table, {0, 1});
        DialogRecorder rec;
        rec.answer_dialog([](QDialog& d) {
            auto& dialog = static_cast<shots::MultiShotUpdateDialog&>(d);
            dialog.year_input()->setText("2001");
            dialog.confirm_button()->click();
            // Closes the dialog at once instead of waiting for it to accept itself; the update is
            // already saved.
            dialog.cancel_button()->click();
            return int(QDialog::Rejected);
        });
        // Counted outside the host, so that a refresh after its deletion would still be seen.
        int loads = 0;
        int section_checks = 0;
        core::ConsoleCapture cap;
        shots::create_multi_shot_manager(p.path(), p.db(), host->table, nullptr, nullptr, nullptr,
                                         {[&loads] { ++loads; }, [&section_checks] { ++section_checks; }})
            ->show_multi_shot_update_dialog();
        ASSERT_EQ(p.count("SELECT COUNT(*) FROM shots WHERE year = '2001'"), 2);
        EXPECT_EQ(section_checks, 1);
        EXPECT_EQ(loads, 0);
        if (table_gone) {
            host.reset();
        }
        // The result is ignored because running out of time is the expected outcome when the table
        // is gone.
        testing_support::wait_until([&] { return loads > 0; }, 400); // four times the delay
        EXPECT_EQ(loads, table_gone ? 0 : 1);
        EXPECT_FALSE(cap.contains("Error"));
    }
}

// Calls the confirm handler directly, without running the dialog. The title counts the shots it
// was given, whether or not they exist: a + 1 has no row in the database.
TEST(MultiShotUpdate, DialogRefusesAnEmptyFormAndShowsDatabaseErrors)
{
    TestProject p;
    const qint64 a = p.add_shot("a", 1);
    QLabel events;
    QLabel status;
    shots::MultiShotManager manager(p.path(), p.db(), nullptr, nullptr, &events, &status);
    shots::MultiShotUpdateDialog dialog({{a, "a"}, {a + 1, "b"}}, &manager);
    EXPECT_EQ(dialog.windowTitle(), "Update Multiple Shots (2 selected)");
    // Blanks alone count as an empty field, so the form is refused before the manager is asked and
    // its event label stays empty.
    dialog.country_input()->setText("   ");
    dialog.on_confirm();
    EXPECT_EQ(dialog.status_label()->text(), "Please fill in at least one field to update");
    EXPECT_TRUE(events.text().isEmpty());
    // Dropping the table is a simple way to get an error from the database. The message must reach
    // the dialog and both labels, and the button is usable again so the user can retry.
    p.exec("DROP TABLE shots");
    dialog.country_input()->setText("UK");
    dialog.on_confirm();
    EXPECT_EQ(dialog.status_label()->text(), "❌ Error updating shots: no such table: shots");
    EXPECT_EQ(events.text(), "❌ Error updating shots: no such table: shots");
    EXPECT_EQ(status.text(), "Error updating shots: no such table: shots");
    EXPECT_TRUE(dialog.confirm_button()->isEnabled());
    EXPECT_FALSE(dialog.update_committed());
}

// The paths are dummies, since reporting does not touch the project.
TEST(MultiShotUpdate, ReportsUseMarksInABoxOrConsoleLines)
{
    QLabel box;
    box.setStyleSheet("color: red;");
    shots::MultiShotManager with_box("p", "d", nullptr, nullptr, &box, nullptr);
    // Types are matched with their case in the box: "Error" with a capital is not recognised and
    // falls back to the neutral mark. A report also clears any style the label had.
    with_box.update_event_info("m", "Error");
    EXPECT_EQ(box.text(), "ℹ️ m");
    EXPECT_TRUE(box.styleSheet().isEmpty());
    with_box.update_event_info("m", "processing");
    EXPECT_EQ(box.text(), "🔄 m");
    shots::MultiShotManager plain("p", "d", nullptr, nullptr, nullptr, nullptr);
    core::ConsoleCapture cap;
    // On the console the type is put in capitals, so the same "Error" prints as [ERROR]; the
    // colour of a status is dropped.
    plain.update_event_info("m", "Error");
    plain.update_processing_status("s", "red");
    EXPECT_EQ(cap.lines(), QStringList({"[ERROR] m", "[STATUS] s"}));
}

// Shots are added in reverse order, so finding "a" in the first row shows that the fill sorts by
// order number and not by id.
TEST(MultiShotUpdate, FallbackFillLoadsAllShotsIntoAHostlessTable)
{
    TestProject p;
    p.add_shot("b", 2);
    p.add_shot("a", 1);
    auto table = make_shots_table({});
    table->setColumnCount(12);
    shots::MultiShotManager manager(p.path(), p.db(), table.get(), nullptr, nullptr, nullptr);
    manager.refresh_table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 2)->text(), "a");
    EXPECT_FALSE(table->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(manager.load_data_from_db().columns.size(), 12);
}

// With sorting on, QTableWidget moves a row as soon as its sort cell is set, and the remaining
// cells would then land in another shot's row. The fill has to switch sorting off first and on
// again at the end.
TEST(MultiShotUpdate, FallbackFillKeepsEachShotsCellsTogetherInASortedTable)
{
    TestProject p;
    const qint64 b = p.add_shot("b", 1, "Sb");
    const qint64 a = p.add_shot("a", 2, "Sa");
    const qint64 c = p.add_shot("c", 3, "Sc");
    auto table = make_shots_table({});
    table->setColumnCount(12);
    table->setSortingEnabled(true);
    // Descending by name gives c, b, a, which differs from both the id order and the order
    // numbers, so a fill that ignored the sort would be noticed.
    table->sortByColumn(2, Qt::DescendingOrder);
    shots::MultiShotManager manager(p.path(), p.db(), table.get(), nullptr, nullptr, nullptr);
    manager.refresh_table();
    ASSERT_EQ(table->rowCount(), 3);
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int col = 0; col < 4; ++col) {
            // A missing cell is shown as "-", so a gap fails the comparison with a readable text
            // instead of crashing on a null item.
            cells << (table->item(r, col) ? table->item(r, col)->text() : QString("-"));
        }
        rows << cells.join("|");
    }
    // The rows end sorted by name, each row holding its own shot's id and order number.
    EXPECT_EQ(rows,
              QStringList({QString("%1|3|c|Sc").arg(c), QString("%1|1|b|Sb").arg(b), QString("%1|2|a|Sa").arg(a)}));
    EXPECT_TRUE(table->isSortingEnabled());
}
