/*
 * Runs the bulk deletion of shots against project folders with SQLite databases and reads back
 * what is left. The direct calls take shots as id and name pairs or as plain strings; the button
 * handler is driven through a shots table and a DialogRecorder that answers its boxes. Two levels
 * of failure run through the tests. A shot that cannot go is left whole while the run still
 * succeeds, whereas a lock, a missing database or a lost transaction fails the whole run.
 */
#include "shots/bulk/shot_deletion.h"

#include "core/base/console.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"
#include "tests/support/shots_table.h"

#include <QElapsedTimer>
#include <QMessageBox>

#include <gtest/gtest.h>

using testing_support::DialogRecorder;
using testing_support::make_shots_table;
using testing_support::select_rows;
using testing_support::TestProject;

namespace
{

// Turns the page callbacks into one list of lines, so a test can compare their order as well as
// their text. The hooks keep a pointer to this object, which therefore has to outlive them and
// stay at its address.
struct Events
{
    QStringList lines;
    int reloads = 0;
    shots::PageHooks hooks()
    {
        shots::PageHooks h;
        // The type is the second argument but comes first in the line: message "x" of type "info"
        // is kept as "info|x".
        h.update_event_info = [this](const QString& m, const QString& t) { lines << QString(t + "|" + m); };
        h.load_initial_data = [this] {
            ++reloads;
            // The reload goes into the same list as the messages, which lets a test see that it
            // ran before the success line.
            lines << "reload";
        };
        return h;
    }
};

// Tests rely on this shot having two rows in takes and base_01.png in the media folder named after
// its id. The id is returned because names may repeat.
qint64 shot_with_media(TestProject& p, const QString& name, qint64 order)
{
    const qint64 id = p.add_shot(name, order);
    p.add_take(id, "base_image", "base_01.png");
    p.add_take(id, "final_video", "video_01.mp4");
    return id;
}

} // namespace

TEST(ShotDeletion, DeletesExactlyTheSelectedShotsWithTakesFoldersAndRegisterRows)
{
    TestProject p;
    const qint64 a = shot_with_media(p, "same", 1);
    // Same name as the shot before, so a deletion that went by name could hit both or the wrong
    // one; the id has to decide.
    const qint64 b = shot_with_media(p, "same", 2);
    const qint64 c = shot_with_media(p, "keep", 5);
    const auto result = shots::delete_selected_shots(p.path(), p.db(), std::vector<shots::SelectedShot>{{b, "same"}});
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.deleted_count, 1);
    EXPECT_EQ(p.column("SELECT shot_id FROM shots ORDER BY shot_id"),
              QStringList({QString::number(a), QString::number(c)}));
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE shot_id = %1").arg(b)), 0);
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE shot_id = %1").arg(a)), 2);
    EXPECT_FALSE(p.exists(QString("media/%1").arg(b)));
    EXPECT_TRUE(p.exists(QString("media/%1/base_01.png").arg(a)));
    EXPECT_EQ(p.column("SELECT old_shot_id || '|' || shot_name FROM deleted_shots"),
              QStringList({QString("%1|same").arg(b)}));
    EXPECT_TRUE(p.text("SELECT created_date FROM deleted_shots").endsWith("Z"));
    // The others keep their order numbers, gaps included.
    EXPECT_EQ(p.column("SELECT order_number FROM shots ORDER BY shot_id"), QStringList({"1", "5"}));
}

TEST(ShotDeletion, IdentifiersResolveByNameThenByIntegerIdAndStaleOnesAreSkipped)
{
    TestProject p;
    const qint64 first = p.add_shot("alpha", 1);
    p.add_shot("alpha", 2);
    const qint64 by_id = p.add_shot("beta", 3);
    const qint64 single = p.add_shot("gamma", 4);
    core::ConsoleCapture cap;
    // alpha fits two shots and is refused, the id text fits no name and is taken as the id of
    // beta, gone fits nothing, and gamma fits one name. That leaves two deletions, beta and gamma,
    // in a run that still counts as a success.
    const auto result =
        shots::delete_selected_shots(p.path(), p.db(), QStringList({"alpha", QString::number(by_id), "gone", "gamma"}));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.deleted_count, 2);
    EXPECT_TRUE(cap.contains("Shot gone not found, skipping"));
    // A name that two shots bear names neither of them: both stay.
    EXPECT_TRUE(cap.contains("Shot alpha skipped: Several shots are named alpha"));
    EXPECT_TRUE(result.failures.contains("alpha: Several shots are named alpha"));
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM shots WHERE shot_id = %1").arg(first)), 1);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots WHERE shot_name = 'alpha'"), 2);
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM shots WHERE shot_id = %1").arg(single)), 0);
    EXPECT_EQ(p.text(QString("SELECT shot_name FROM deleted_shots WHERE old_shot_id = %1").arg(by_id)), "beta");
}

TEST(ShotDeletion, ShotWithoutFolderIsDeletedAndALinkedFolderIsNotFollowed)
{
    TestProject p;
    const qint64 plain = p.add_shot("plain", 1);
    const qint64 linked = p.add_shot("linked", 2);
    // media/<linked> is a symbolic link to a folder outside the project.
    QTemporaryDir outside;
    // The temporary QFile closes at the end of the statement and leaves an empty file, which would
    // vanish if the removal walked through the link.
    QFile(outside.filePath("precious.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside.path(), p.file(QString("media/%1").arg(linked))));
    const auto result = shots::delete_selected_shots(
        p.path(), p.db(), std::vector<shots::SelectedShot>{{plain, "plain"}, {linked, "linked"}});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.deleted_count, 2);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("precious.txt")));
    // The link itself has to go with the shot. isSymLink looks at the link, while exists would
    // follow it to its target.
    EXPECT_FALSE(QFileInfo(p.file(QString("media/%1").arg(linked))).isSymLink());
}

TEST(ShotDeletion, MissingRegisterTableDeletesNothingButCommits)
{
    TestProject p;
    const qint64 id = shot_with_media(p, "a", 1);
    // Without this table the register row cannot be written, and a shot that cannot be registered
    // must keep its row and its media. The error belongs to the shot, so the run succeeds with a
    // count of 0.
    p.exec("DROP TABLE deleted_shots");
    core::ConsoleCapture cap;
    const auto result = shots::delete_selected_shots(p.path(), p.db(), std::vector<shots::SelectedShot>{{id, "a"}});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.deleted_count, 0);
    EXPECT_TRUE(cap.contains("Error deleting shot a: no such table: deleted_shots"));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);
    EXPECT_TRUE(p.exists(QString("media/%1/base_01.png").arg(id)));
}

// RAISE(ABORT) undoes the failing statement alone and leaves the transaction open. The register
// row written earlier for the same shot would survive the commit unless the deletion takes back
// that shot's work itself.
TEST(ShotDeletion, AShotFailingAfterItsRegisterRowLeavesNoRegisterRow)
{
    TestProject p;
    const qint64 ok = p.add_shot("ok", 1);
    const qint64 bad = p.add_shot("bad", 2);
    // The takes of `bad` cannot be deleted.
    p.exec(QString("CREATE TRIGGER refuse BEFORE DELETE ON takes WHEN OLD.shot_id = %1 BEGIN "
                   "SELECT RAISE(ABORT, 'takes are protected'); END")
               .arg(bad));
    // The trigger fires per deleted row, so without this take the shot would be deleted without
    // trouble.
    p.add_take(bad, "base_image", "base_01.png");
    // The failing shot comes first, which shows that the run goes on to the next one.
    const auto result =
        shots::delete_selected_shots(p.path(), p.db(), std::vector<shots::SelectedShot>{{bad, "bad"}, {ok, "ok"}});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.deleted_count, 1);
    EXPECT_EQ(p.column("SELECT old_shot_id FROM deleted_shots"), QStringList({QString::number(ok)}));
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM shots WHERE shot_id = %1").arg(bad)), 1);
    EXPECT_TRUE(p.exists(QString("media/%1/base_01.png").arg(bad)));
}

TEST(ShotDeletion, LockedProjectOrMissingDatabaseFailsAndChangesNothing)
{
    TestProject p;
    const qint64 id = shot_with_media(p, "a", 1);
    p.lock_elsewhere();
    auto result = shots::delete_selected_shots(p.path(), p.db(), std::vector<shots::SelectedShot>{{id, "a"}});
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);

    TestProject empty;
    QFile::remove(empty.db());
    result = shots::delete_selected_shots(empty.path(), empty.db(), QStringList({"a"}));
    EXPECT_FALSE(result.success);
    // Opening must not create a database where there is none; SQLite makes a new file when it is
    // opened with the create flag.
    EXPECT_FALSE(QFileInfo::exists(empty.db()));
}

TEST(ShotDeletion, ButtonWarnsConfirmsReportsAndReloads)
{
    TestProject p;
    const qint64 a = shot_with_media(p, "<b>bold</b>", 1);
    const qint64 b = p.add_shot("same", 2);
    // Shares its name with b, and b stays unselected. The final check that b alone is left shows
    // that the handler goes by the ids in the table, not by the names.
    const qint64 c = p.add_shot("same", 3);
    auto table = make_shots_table(
        {{QString::number(a), "<b>bold</b>"}, {QString::number(b), "same"}, {QString::number(c), "same"}});
    QWidget page;
    Events events;
    {
        DialogRecorder rec;
        shots::delete_shots(&page, p.path(), p.db(), table.get(), events.hooks());
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, "No Selection");
        EXPECT_EQ(rec.last().text, "Please select shots to delete.");
        EXPECT_TRUE(events.lines.isEmpty());
    }
    select_rows(*table, {0, 2});
    {
        DialogRecorder rec;
        // The answer has to be queued before the call, since the handler shows its box and waits
        // for the reply inside delete_shots.
        rec.answer_click("Cancel");
        shots::delete_shots(&page, p.path(), p.db(), table.get(), events.hooks());
        EXPECT_EQ(rec.last().title, "Delete Shots Confirmation");
        EXPECT_EQ(rec.last().text, "⚠️ WARNING: This action cannot be undone!\n\n"
                                   "⚠️ All selected shots and their media files will be permanently deleted!\n"
                                   "⚠️ Database entries for these shots will also be removed!\n\n"
                                   "Selected Shots to Delete:\n- <b>bold</b>\n- same\n");
        EXPECT_EQ(rec.last().buttons.size(), 2);
        EXPECT_TRUE(rec.last().buttons.contains("Delete") && rec.last().buttons.contains("Cancel"));
        EXPECT_EQ(events.lines, QStringList({"info|❌ Shot deletion cancelled by user"}));
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 3);
    }
    events.lines.clear();
    {
        DialogRecorder rec;
        rec.answer_click("Delete");
        shots::delete_shots(&page, p.path(), p.db(), table.get(), events.hooks());
        // The page is reloaded before success is announced, and the message names the shots in
        // table order.
        EXPECT_EQ(events.lines, QStringList({"processing|📤 Deleting shots...", "reload",
                                             "success|✅ Successfully deleted 2 shots: <b>bold</b>, same"}));
        EXPECT_EQ(rec.last().title, "Delete Complete");
        EXPECT_EQ(rec.last().text, "Successfully deleted 2 shots!");
        EXPECT_EQ(p.column("SELECT shot_id FROM shots"), QStringList({QString::number(b)}));
    }
}

TEST(ShotDeletion, PartlyFailedRunSaysSoAndListsOnlyDeletedShots)
{
    TestProject p;
    const qint64 a = p.add_shot("a", 1);
    // No shot has id 999, so this row imitates a table that has gone stale. The box reports ghost
    // as not deleted, while the event line counts and names a alone.
    auto table = make_shots_table({{QString::number(a), "a"}, {"999", "ghost"}});
    select_rows(*table, {0, 1});
    QWidget page;
    Events events;
    DialogRecorder rec;
    rec.answer_click("Delete");
    shots::delete_shots(&page, p.path(), p.db(), table.get(), events.hooks());
    EXPECT_EQ(events.lines.last(), "success|✅ Successfully deleted 1 shots: a");
    EXPECT_TRUE(
        rec.last().text.startsWith("Successfully deleted 1 shots!\n\nNot everything could be deleted:\n- ghost"));

    // A failed run: "Delete Failed", an error event, no reload.
    p.lock_elsewhere();
    // Assigning resets the contents in place, at the same address. Both table rows are still
    // selected, because the reload hook here does not touch the table, so the handler gets past
    // the selection check and meets the lock.
    events = Events{};
    rec.clear();
    rec.answer_click("Delete");
    shots::delete_shots(&page, p.path(), p.db(), table.get(), events.hooks());
    EXPECT_EQ(rec.last().title, "Delete Failed");
    EXPECT_TRUE(rec.last().text.startsWith("Error deleting shots: "));
    EXPECT_EQ(events.reloads, 0);
    EXPECT_TRUE(events.lines.last().startsWith("error|❌ Error deleting shots: "));
}

TEST(ShotDeletion, DetailsSummariseTakesAndFolder)
{
    TestProject p;
    const qint64 id = shot_with_media(p, "a", 1);
    // A file in a subfolder counts too: the two take files plus this one give the expected 3.
    p.write(QString("media/%1/extra/x.txt").arg(id), "x");
    EXPECT_EQ(
        shots::get_deletion_details(p.path(), p.db(), "a"),
        QString("Shot 'a' deletion details:\n- Shot record from database: 1 entry\n- Associated takes: 2 entries\n"
                "- Media files: ~3 files\n- Media folder: media/%1")
            .arg(id));
    EXPECT_EQ(shots::get_deletion_details(p.path(), p.db(), "nobody"),
              "Shot 'nobody' deletion details:\n- Shot record from database: 1 entry\n- Associated takes: 0 entries\n"
              "- Media files: ~0 files\n- Media folder: Does not exist");
    // No shot bears this name, yet a media folder called the same is found: the lookup then goes
    // by name instead of by id.
    p.mkdir("media/old_name");
    p.write("media/old_name/a.png", "");
    EXPECT_TRUE(
        shots::get_deletion_details(p.path(), p.db(), "old_name").endsWith("~1 files\n- Media folder: media/old_name"));
    // Joined to the media folder, this name would lead to directories above the project. It has to
    // be reported as no folder at all.
    EXPECT_TRUE(shots::get_deletion_details(p.path(), p.db(), "../../..").endsWith("Does not exist"));
}

TEST(ShotDeletion, DatabaseHeldByAnotherWriterFailsTheRunOnce)
{
    TestProject p;
    const qint64 a = shot_with_media(p, "a", 1);
    const qint64 b = shot_with_media(p, "b", 2);
    // Shortens the wait for a busy database to 500 ms. One wait ends near 500 and a second would
    // end near 1000, so the limit of 900 below tells them apart.
    const core::ScopedDelay busy_wait(core::DB_BUSY_TIMEOUT, std::chrono::milliseconds(500));
    SQLite::Database other(p.db().toStdString(), SQLite::OPEN_READWRITE);
    // Takes the write lock at once without writing anything, so another connection cannot begin to
    // write until the rollback.
    other.exec("BEGIN IMMEDIATE");
    QElapsedTimer timer;
    timer.start();
    const auto result =
        shots::delete_selected_shots(p.path(), p.db(), std::vector<shots::SelectedShot>{{a, "a"}, {b, "b"}});
    other.exec("ROLLBACK");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.deleted_count, 0);
    EXPECT_LT(timer.elapsed(), 900); // one busy wait, not one per shot
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 2);
    EXPECT_TRUE(p.exists(QString("media/%1/base_01.png").arg(a)));
}

// RAISE(ROLLBACK) ends the whole transaction, where ABORT would leave it open. Statements run
// afterwards would commit one by one, so the run must stop at bad and not try last.
TEST(ShotDeletion, AFailureThatEndsTheTransactionFailsTheRunAndDeletesNothing)
{
    TestProject p;
    const qint64 first = shot_with_media(p, "first", 1);
    const qint64 bad = shot_with_media(p, "bad", 2);
    const qint64 last = shot_with_media(p, "last", 3);
    // Deleting the takes of `bad` rolls back the whole transaction, as a full disk would.
    p.exec(QString("CREATE TRIGGER abort_all BEFORE DELETE ON takes WHEN OLD.shot_id = %1 BEGIN "
                   "SELECT RAISE(ROLLBACK, 'disk is full'); END")
               .arg(bad));
    core::ConsoleCapture cap;
    const auto result = shots::delete_selected_shots(
        p.path(), p.db(), std::vector<shots::SelectedShot>{{first, "first"}, {bad, "bad"}, {last, "last"}});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.deleted_count, 0);
    EXPECT_EQ(result.error, "disk is full");
    EXPECT_TRUE(cap.contains("Error deleting shot bad: disk is full"));
    // No shot went: not the ones before the failure, and none after it outside the transaction.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 3);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 6);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM deleted_shots"), 0);
    // A rollback restores rows but not files. The folder of first must still be there, so media
    // may be removed only once the rows are committed.
    for (const qint64 id : {first, bad, last}) {
        EXPECT_TRUE(p.exists(QString("media/%1/base_01.png").arg(id))) << id;
    }
}

// No answer must count as a refusal. The list holds the cancel line alone, so neither the
// processing message nor a reload took place.
TEST(ShotDeletion, ConfirmationClosedWithoutAButtonCancelsLikeCancel)
{
    TestProject p;
    const qint64 a = shot_with_media(p, "a", 1);
    auto table = make_shots_table({{QString::number(a), "a"}});
    select_rows(*table, {0});
    QWidget page;
    Events events;
    DialogRecorder rec; // no scripted answer: the box closes as Escape or its close button would
    shots::delete_shots(&page, p.path(), p.db(), table.get(), events.hooks());
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Delete Shots Confirmation");
    EXPECT_EQ(events.lines, QStringList({"info|❌ Shot deletion cancelled by user"}));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);
    EXPECT_TRUE(p.exists(QString("media/%1/base_01.png").arg(a)));
}
