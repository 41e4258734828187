/*
 * Drives the add-shot dialog through its accessors: the tests build a project, type into the
 * fields, call submit_new_shot() directly and then read back the database, the media folder, the
 * log and the recorded message boxes. A DialogRecorder has to exist before a submit, because the
 * outcome is reported in a box that the checks read from it. The success cases pin the position
 * arithmetic and what a new shot consists of: a row, a folder with three empty take files, their
 * rows and a mapping entry. The failure cases break one step at a time and check that nothing of a
 * half-done insert stays.
 */
#include "shots/creation/AddShotDialog.h"

#include "core/base/json_file.h"
#include "core/base/take_id.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using shots::AddShotDialog;
using testing_support::DialogRecorder;
using testing_support::TestProject;

namespace
{

// Sorted by shot_id, so by creation and not by position: a newly inserted shot comes last whatever
// order number it got. A NULL order number would make the concatenation NULL.
QStringList orders(const TestProject& p)
{
    return p.column("SELECT shot_name || ':' || order_number FROM shots ORDER BY shot_id");
}

} // namespace

TEST(AddShotDialog, InsertsAfterOrBeforeTheReferenceAndShiftsTheShotsBehind)
{
    // The reference "two" stands at 2. After it, the new shot takes 3 and only "five" moves, to 6;
    // before it, the new shot takes 2, "two" moves to 3 and "five" to 6. The gap between 2 and 5
    // is not closed up, since shots behind the new position move by exactly one.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "before" : "after");
        TestProject p;
        p.add_shot("one", 1);
        p.add_shot("two", 2);
        p.add_shot("five", 5);
        DialogRecorder rec;
        AddShotDialog dialog("two", 2, p.path(), p.db());
        if (before) {
            dialog.before_radio()->setChecked(true);
        }
        // The false pass never touches a radio button, so this also shows that "after" is the
        // default.
        EXPECT_EQ(dialog.order_input()->text(), before ? "2" : "3");
        // The blanks around the name are trimmed on submit: both the stored row and the success
        // text read 'new shot'.
        dialog.shot_name_input()->setText("  new shot  ");
        // A spy counts only what is emitted after it is built, so it has to be in place before the
        // submit.
        QSignalSpy added(&dialog, &AddShotDialog::shot_added);
        dialog.submit_new_shot();
        EXPECT_EQ(added.count(), 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        if (before) {
            EXPECT_EQ(orders(p), QStringList({"one:1", "two:3", "five:6", "new shot:2"}));
        } else {
            EXPECT_EQ(orders(p), QStringList({"one:1", "two:2", "five:6", "new shot:3"}));
        }
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, "Success");
        EXPECT_EQ(rec.last().text,
                  QString("Successfully added new shot 'new shot' at position %1.").arg(before ? 2 : 3));
    }
}

TEST(AddShotDialog, CreatesMediaFolderTakesAndMappingForTheNewShot)
{
    TestProject p;
    p.add_shot("first", 1);
    DialogRecorder rec;
    AddShotDialog dialog("first", 1, p.path(), p.db());
    dialog.shot_name_input()->setText("castle");
    // Trimming affects the two ends only; the line break in the middle has to reach the database.
    dialog.description_input()->setPlainText("  line one\nline two \n");
    // A section of nothing but blanks counts as not given, and the row gets the default "Section
    // X".
    dialog.section_input()->setText("   ");
    dialog.submit_new_shot();
    const qint64 id = p.count("SELECT shot_id FROM shots WHERE shot_name = 'castle'");
    // The existence check is fatal, so an absent file can't pass for an empty one in the read that
    // follows.
    for (const QString file : {"base_01.png", "video_01.mp4", "video_01.png"}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(p.exists(QString("media/%1/%2").arg(id).arg(file)));
        EXPECT_TRUE(p.read(QString("media/%1/%2").arg(id).arg(file)).isEmpty());
    }
    // Of the three first takes only the base image starts out starred. The .mp4 row comes before
    // the .png row because the sort is by path.
    EXPECT_EQ(p.column(QString("SELECT take_type || '|' || file_path || '|' || starred FROM takes WHERE shot_id = %1 "
                               "ORDER BY file_path")
                           .arg(id)),
              QStringList({QString("base_image|media/%1/base_01.png|1").arg(id),
                           QString("final_video|media/%1/video_01.mp4|0").arg(id),
                           QString("video_workflow|media/%1/video_01.png|0").arg(id)}));
    EXPECT_EQ(p.text(QString("SELECT take_id FROM takes WHERE shot_id = %1 AND take_type = 'base_image'").arg(id)),
              core::make_take_id(id, "base_image", "base_01"));
    // The two prompts are built from the shot name, while the other columns get fixed defaults.
    // Joining with || also proves that none of them is NULL, as a single NULL would turn the whole
    // result into NULL.
    EXPECT_EQ(p.column(QString("SELECT section || '|' || description || '|' || image_prompt || '|' || "
                               "colour_scheme_image || '|' || video_prompt || '|' || time_of_day || '|' || location "
                               "|| '|' || country || '|' || year FROM shots WHERE shot_id = %1")
                           .arg(id)),
              QStringList({"Section X|line one\nline two|Image prompt for base image for castle|Add a 60:30:10 ratio "
                           "color scheme|Video prompt for castle|default time of day|default location|default "
                           "country|default year"}));
    const auto mapping = core::read_json_file(p.file("data/shot_name_mapping.json"));
    ASSERT_TRUE(mapping.ok());
    // JSON object keys are strings, so the numeric id is looked up in its text form.
    EXPECT_EQ(mapping.value["mapping"][std::to_string(id)]["shot_name"], "castle");
}

TEST(AddShotDialog, FirstShotModeStoresOrderOneWithoutPositionChoice)
{
    TestProject p;
    DialogRecorder rec;
    // The last argument switches on first-shot mode. The reference order 1 is then used as it is:
    // in the normal "after" mode the same 1 would give 2. The radio accessor returns null here, so
    // callers have to know the mode before they use it.
    AddShotDialog dialog("NEW_SHOT", 1, p.path(), p.db(), nullptr, true);
    EXPECT_EQ(dialog.windowTitle(), "Add First Shot");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("position_group"), nullptr);
    EXPECT_EQ(dialog.before_radio(), nullptr);
    EXPECT_EQ(dialog.order_input()->text(), "1");
    dialog.shot_name_input()->setText("opening");
    dialog.submit_new_shot();
    EXPECT_EQ(orders(p), QStringList({"opening:1"}));
}

TEST(AddShotDialog, BlankNameWarnsAndWritesNothing)
{
    TestProject p;
    p.add_shot("a", 1);
    DialogRecorder rec;
    AddShotDialog dialog("a", 1, p.path(), p.db());
    dialog.shot_name_input()->setText("    ");
    QSignalSpy added(&dialog, &AddShotDialog::shot_added);
    dialog.submit_new_shot();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, "Validation Error");
    EXPECT_EQ(rec.last().text, "Please enter a shot name.");
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);
    // Rejected is also the result of a dialog that was never finished, so this shows that the
    // window was not accepted, not that it was closed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(AddShotDialog, CounterAndOrderFieldFollowTheInputs)
{
    TestProject p;
    AddShotDialog dialog("ref", 4, p.path(), p.db());
    EXPECT_EQ(dialog.windowTitle(), "Add New Shot");
    EXPECT_EQ(dialog.char_counter()->text(), "0/50 characters");
    // The counter takes the raw text, blanks included, although the submit trims them: " ab "
    // counts as 4.
    dialog.shot_name_input()->setText(" ab ");
    EXPECT_EQ(dialog.char_counter()->text(), "4/50 characters");
    // The field itself cuts the text at its limit, so 70 characters become 50 and the counter
    // can't pass 50/50.
    dialog.shot_name_input()->setText(QString(70, QLatin1Char('x')));
    EXPECT_EQ(dialog.char_counter()->text(), "50/50 characters");
    EXPECT_EQ(dialog.order_input()->text(), "5");
    dialog.before_radio()->setChecked(true);
    EXPECT_EQ(dialog.order_input()->text(), "4");
    dialog.after_radio()->setChecked(true);
    EXPECT_EQ(dialog.order_input()->text(), "5");
    // The highest accepted value, then one step too far in the hours and in the frames: hours end
    // at 23 and frames at 29.
    EXPECT_TRUE(AddShotDialog::validate_timecode_format("23:59:59:29"));
    EXPECT_FALSE(AddShotDialog::validate_timecode_format("24:00:00:00"));
    EXPECT_FALSE(AddShotDialog::validate_timecode_format("00:00:00:30"));
}

TEST(AddShotDialog, FailedInsertionLeavesNoFolderFileRowOrMappingBehind)
{
    TestProject p;
    p.add_shot("a", 1);
    // media/ is gone: the folder step fails after the row was inserted.
    ASSERT_TRUE(QDir(p.file("media")).removeRecursively());
    DialogRecorder rec;
    AddShotDialog dialog("a", 1, p.path(), p.db());
    dialog.shot_name_input()->setText("b");
    QSignalSpy added(&dialog, &AddShotDialog::shot_added);
    dialog.submit_new_shot();
    EXPECT_EQ(added.count(), 0);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().title, "Error");
    EXPECT_TRUE(rec.last().text.startsWith("Error adding new shot: "));
    // The row had already been inserted when the folder step failed, so this holds only if the
    // insert is rolled back.
    EXPECT_EQ(orders(p), QStringList({"a:1"}));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 0);
    // The failed insert must not bring back the missing media/ folder by creating parent folders
    // on the way.
    EXPECT_FALSE(p.exists("media"));
    EXPECT_FALSE(p.exists("data/shot_name_mapping.json"));
    EXPECT_TRUE(p.log().contains("] [ShotsManagement] ERROR: Error adding new shot: "));

    // A take row that cannot be written (the id it would use is taken by a row of another table
    // shape): here a failing takes table; the folder made for the shot goes again.
    p.mkdir("media");
    p.exec("DROP TABLE takes");
    rec.clear();
    // The same dialog is submitted again with the name still in its field, so a failure has to
    // leave it usable.
    dialog.submit_new_shot();
    EXPECT_EQ(orders(p), QStringList({"a:1"}));
    EXPECT_TRUE(p.media_tree().isEmpty()) << p.media_tree().join(",").toStdString();
    EXPECT_TRUE(rec.last().text.contains("no such table: takes"));
}

TEST(AddShotDialog, ALinkedFolderUnderTheNewIdFailsTheInsertWithoutWritingWhereItPoints)
{
    TestProject p;
    p.add_shot("a", 1); // the next shot gets id 2
    QTemporaryDir outside;
    // If the folder step accepted the link as an existing folder, the placeholder files would land
    // in the outside directory.
    ASSERT_TRUE(QFile::link(outside.path(), p.file("media/2")));
    DialogRecorder rec;
    AddShotDialog dialog("a", 1, p.path(), p.db());
    dialog.shot_name_input()->setText("b");
    dialog.submit_new_shot();
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(rec.last().text.contains("a symbolic link stands in its place")) << rec.last().text.toStdString();
    EXPECT_EQ(orders(p), QStringList({"a:1"}));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 0);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_TRUE(QFileInfo(p.file("media/2")).isSymLink()); // the link itself is not this insert's to remove
}

TEST(AddShotDialog, MissingShotsTableReportsTheDatabaseMessage)
{
    TestProject p;
    p.exec("DROP TABLE shots");
    DialogRecorder rec;
    AddShotDialog dialog("NEW_SHOT", 1, p.path(), p.db(), nullptr, true);
    dialog.shot_name_input()->setText("x");
    dialog.submit_new_shot();
    // The database's own message is passed on unchanged behind the prefix, in the box and in the
    // log.
    EXPECT_EQ(rec.last().text, "Error adding new shot: no such table: shots");
    EXPECT_TRUE(p.log().contains("[ShotsManagement] ERROR: Error adding new shot: no such table: shots\n"));
}

TEST(AddShotDialog, ProjectLockedByAnotherOwnerRefusesTheInsert)
{
    TestProject p;
    p.lock_elsewhere();
    DialogRecorder rec;
    AddShotDialog dialog("NEW_SHOT", 1, p.path(), p.db(), nullptr, true);
    dialog.shot_name_input()->setText("x");
    dialog.submit_new_shot();
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots"), 0);
    // A folder made for the shot before the refusal would show up here as a fourth entry.
    EXPECT_TRUE(p.media_tree().size() == 3); // only characters/, locations/, other/
}

// Names are not unique: a shot is identified by its shot_id, and code that looks one up by name
// has to expect several hits.
TEST(AddShotDialog, DuplicateNameIsInsertedAsASecondShot)
{
    TestProject p;
    p.add_shot("same", 1);
    DialogRecorder rec;
    AddShotDialog dialog("same", 1, p.path(), p.db());
    dialog.shot_name_input()->setText("same");
    dialog.submit_new_shot();
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM shots WHERE shot_name = 'same'"), 2);
}
