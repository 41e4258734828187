/*
 * Checks how the add-shot handler picks its reference shot and what it does when it cannot. If the
 * database has no shots, the handler opens the form for a first shot; otherwise it needs exactly
 * one selected row, looks that shot up and offers the order after it. Selection and lookup
 * problems go to the status label, and selection problems also fill the detail container. Dialogs
 * are answered by a DialogRecorder, and the last test covers the clearing of the container by
 * itself.
 */
#include "shots/creation/add_new_shot.h"

#include "core/base/console.h"
#include "shots/creation/AddShotDialog.h"
#include "shots/creation/detail_container.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::make_shots_table;
using testing_support::select_rows;
using testing_support::TestProject;

namespace
{

// Texts copied out while the dialog is open, since the tests look at them after the handler has
// returned. reference stays empty when the form has no reference label.
struct SeenForm
{
    QString title;
    QString reference;
    QString order;
};

// Answers the add-shot dialog by noting what it shows and cancelling it.
void note_form(DialogRecorder& rec, SeenForm& seen)
{
    // seen is held by reference and filled later, during the handler's call, so it must still be
    // alive then.
    rec.answer_dialog([&seen](QDialog& d) {
        seen.title = d.windowTitle();
        if (auto* label = d.findChild<QLabel*>("reference_label")) {
            seen.reference = label->text();
        }
        seen.order = d.findChild<QLineEdit*>("order_input")->text();
        return int(QDialog::Rejected);
    });
}

} // namespace

TEST(AddNewShotEntry, EmptyOrUnreadableProjectOpensTheFirstShotForm)
{
    for (const bool drop_table : {false, true}) {
        SCOPED_TRACE(drop_table);
        TestProject p;
        if (drop_table) {
            p.exec("DROP TABLE shots");
        }
        // A row is selected on purpose: with no shots to be found in the database, the selection
        // must not matter.
        auto table = make_shots_table({{"3", "ignored"}});
        select_rows(*table, {0});
        DialogRecorder rec;
        SeenForm seen;
        note_form(rec, seen);
        core::ConsoleCapture cap;
        shots::add_new_shot_handler(p.path(), p.db(), table.get(), nullptr, nullptr, [] {});
        EXPECT_EQ(seen.title, "Add First Shot");
        EXPECT_EQ(seen.order, "1");
        // Both cases open the same form, but the console error must appear exactly when the table
        // is missing; an empty table is no error.
        EXPECT_EQ(cap.contains("Error checking database for shots: "), drop_table);
    }
    EXPECT_FALSE(shots::check_database_has_shots("/nonexistent/data/shots.db"));
    EXPECT_FALSE(QFileInfo::exists("/nonexistent/data/shots.db"));
}

TEST(AddNewShotEntry, SelectedRowIsResolvedByItsShotIdEvenWhenNamesRepeat)
{
    TestProject p;
    p.add_shot("same", 1);
    const qint64 second = p.add_shot("same", 7);
    auto table = make_shots_table({{"1", "same"}, {QString::number(second), "same"}});
    select_rows(*table, {1});
    DialogRecorder rec;
    SeenForm seen;
    note_form(rec, seen);
    // The id in the first column picks the second shot, with order 7, so the form offers 7 + 1 =
    // 8. The name alone would fit two shots.
    shots::add_new_shot_handler(p.path(), p.db(), table.get(), nullptr, nullptr, [] {});
    EXPECT_EQ(seen.title, "Add New Shot");
    EXPECT_EQ(seen.reference, "Selected reference shot: same (Order: 7)");
    EXPECT_EQ(seen.order, "8");
}

TEST(AddNewShotEntry, SelectionProblemsGoToTheStatusLabelAndInstructionPanel)
{
    TestProject p;
    p.add_shot("a", 1);
    p.add_shot("b", 2);
    // The last row has an id but no name, and selecting it is treated like selecting nothing.
    auto table = make_shots_table({{"1", "a"}, {"2", "b"}, {"9", QString()}});
    QLabel status;
    shots::DetailContainerWrapper container;
    const struct
    {
        std::initializer_list<int> rows;
        QString status;
        QString title;
    } cases[] = {
        {{}, "❌ Please select a shot first to add before or after.", "⚠️ Please Select a Shot First"},
        {{2}, "❌ Please select a shot first to add before or after.", "⚠️ Please Select a Shot First"},
        {{0, 1}, "❌ Please select only one shot to add a new shot relative to.", "⚠️ Please Select Only One Shot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        select_rows(*table, c.rows);
        shots::add_new_shot_handler(p.path(), p.db(), table.get(), &container, &status, [] {});
        EXPECT_EQ(status.text(), c.status);
        // The count stays at 1 from round to round, so the handler replaces the previous panel
        // instead of adding to it.
        ASSERT_EQ(container.container_layout()->count(), 1);
        auto* title = container.container_layout()->itemAt(0)->widget()->findChild<QLabel*>("title_label");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
    }
}

TEST(AddNewShotEntry, StaleReferenceAndEmptyOrderAreReportedWithoutDialog)
{
    TestProject p;
    p.add_shot("a", 1);
    const qint64 no_order = p.add_shot("no order", std::nullopt);
    // No shot has id 55. The second row points to a shot whose order is unset, so there is no
    // number to build the next one from.
    auto table = make_shots_table({{"55", "gone"}, {QString::number(no_order), "no order"}});
    QLabel status;
    select_rows(*table, {0});
    shots::add_new_shot_handler(p.path(), p.db(), table.get(), nullptr, &status, [] {});
    EXPECT_EQ(status.text(), "❌ Selected shot 'gone' not found in database.");
    select_rows(*table, {1});
    shots::add_new_shot_handler(p.path(), p.db(), table.get(), nullptr, &status, [] {});
    EXPECT_TRUE(status.text().startsWith("❌ Error getting shot order: ")) << status.text().toStdString();
    EXPECT_TRUE(p.log().contains("[ShotsManagement] ERROR: Error getting shot order: "));
}

TEST(AddNewShotEntry, NameAloneIsResolvedByTheIdLikeAndNameRules)
{
    TestProject p;
    // Fixed ids are needed because the cases play ids against names. Shot 20 is named 12, but id
    // 12 exists and wins, giving order 3 and not 9. For shot_7 there is no id 7, so the name
    // decides and gives 4.
    p.add_shot_with_id(12, "twelve", 3);
    p.add_shot_with_id(20, "12", 9);
    p.add_shot_with_id(21, "shot_7", 4);
    p.add_shot_with_id(30, "shot_8 elsewhere", 6);
    p.add_shot_with_id(8, "eight", 2);
    p.add_shot_with_id(40, "dup", 11);
    p.add_shot_with_id(41, "dup", 12);
    SQLite::Database db(p.db().toStdString(), SQLite::OPEN_READONLY);
    using Status = shots::ReferenceShot::Status;
    const struct
    {
        QString name;
        Status status;
        QString resolved_name;
        qint64 order;
    } cases[] = {
        {"12", Status::Found, "twelve", 3},     // id first, the stored name replaces it
        {"shot_7", Status::Found, "shot_7", 4}, // no shot 7: found by name
        {"shot_8", Status::Found, "eight", 2},  // shot 8 exists under another name
        {"shot_", Status::NotFound, "shot_", 0},
        {"shot_x", Status::NotFound, "shot_x", 0},
        {"scene 12", Status::NotFound, "scene 12", 0},
        {" 12", Status::Found, " 12", 3}, // not id-like, no such name, then as id 12
        {"dup", Status::Error, "", 0},    // a name two shots bear names neither of them
        {"99999999999999999999", Status::Error, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The last name is a number too large for a 64-bit id; it must give Error instead of
        // landing on some other shot.
        const shots::ReferenceShot r = shots::resolve_reference_by_name(db, c.name);
        EXPECT_EQ(r.status, c.status);
        if (c.status == Status::Found) {
            EXPECT_EQ(r.shot_name, c.resolved_name);
            ASSERT_TRUE(r.order_number.has_value());
            EXPECT_EQ(*r.order_number, c.order);
        }
    }
}

TEST(AddNewShotEntry, CommittedShotRunsTheRefreshWhileTheDialogIsOpen)
{
    TestProject p;
    p.add_shot("a", 1);
    auto table = make_shots_table({{"1", "a"}});
    select_rows(*table, {0});
    DialogRecorder rec;
    int refreshed = 0;
    bool success_box_after_refresh = false;
    rec.answer_dialog([&](QDialog& d) {
        d.findChild<QLineEdit*>("shot_name_input")->setText("b");
        // Submitting from inside the answer keeps the dialog open while the shot is saved and the
        // refresh runs. The cast relies on the handler opening an AddShotDialog.
        static_cast<shots::AddShotDialog&>(d).submit_new_shot();
        return d.result();
    });
    shots::add_new_shot_handler(p.path(), p.db(), table.get(), nullptr, nullptr, [&] {
        ++refreshed;
        // Boxes are counted like dialogs, so the success box would raise the count to 2; a count
        // of 1 means it has not been shown yet.
        success_box_after_refresh = rec.count() == 1; // only the dialog request so far
    });
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(success_box_after_refresh);
    EXPECT_EQ(rec.last().title, "Success");
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 2);
}

TEST(DetailContainerWrapper, ClearEmptiesTheLayoutAtOnceAndDeletesWidgetsLater)
{
    shots::DetailContainerWrapper container;
    // A QPointer turns null when its object is destroyed, which makes the moment of deletion
    // visible.
    QPointer<QLabel> label = new QLabel("x");
    container.addWidget(label);
    container.addWidget(new QLabel("y"));
    container.clear();
    EXPECT_EQ(container.container_layout()->count(), 0);
    EXPECT_FALSE(label.isNull());
    // No event loop runs here, so the pending deletions have to be delivered by hand; until then
    // the label must still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(label.isNull());
}
