/*
 * Tests the making of placeholder takes on two levels: the numbering functions and
 * add_placeholder_takes() called directly, then AddTakesDialog on top of them. One take means
 * three files and three rows: a base image, a workflow image and a video, where the last two share
 * a number. New numbers follow the highest one stored for the kind and step over names that are
 * already on disk. The rows of a submit are committed together or not at all, while files made
 * before a failure stay.
 */
#include "shots/creation/AddTakesDialog.h"

#include "core/base/console.h"
#include "core/base/take_id.h"
#include "core/store/take_numbering.h"
#include "shots/creation/new_takes.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using shots::AddTakesDialog;
using testing_support::DialogRecorder;
using testing_support::TestProject;

namespace
{

// Sorted by rowid, so in order of insertion, which lets a test cut off the rows it put in itself
// and check the order in which new ones were written.
QStringList take_files(const TestProject& p, qint64 shot_id)
{
    return p.column(QString("SELECT file_path FROM takes WHERE shot_id = %1 ORDER BY rowid").arg(shot_id));
}

} // namespace

TEST(TakeNumbering, NewTakesFollowTheHighestNumberOfEachKind)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    p.add_take(id, "base_image", "base_01.png");
    p.add_take(id, "base_image", "base_02.png");
    p.add_take(id, "final_video", "video_01.mp4");
    p.add_take(id, "video_workflow", "video_01.png");
    // The two kinds count separately: base images stand at 2 and videos at 1, so two takes give
    // base 03 and 04 but video 02 and 03. Within a take the order is base image, workflow image,
    // video.
    const auto result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 2);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    QStringList names;
    for (const QString& f : result.created_files) {
        names << QFileInfo(f).fileName();
    }
    EXPECT_EQ(names, QStringList({"base_03.png", "video_02.png", "video_02.mp4", "base_04.png", "video_03.png",
                                  "video_03.mp4"}));
    // Skips the four rows added above.
    EXPECT_EQ(take_files(p, id).mid(4),
              QStringList({QString("media/%1/base_03.png").arg(id), QString("media/%1/video_02.png").arg(id),
                           QString("media/%1/video_02.mp4").arg(id), QString("media/%1/base_04.png").arg(id),
                           QString("media/%1/video_03.png").arg(id), QString("media/%1/video_03.mp4").arg(id)}));
    // Four rows from the setup and six new ones, none starred: added takes differ here from the
    // first base image of a new shot.
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE shot_id = %1 AND starred = 0").arg(id)), 10);
    // Both files have the stem video_02, so the take type is the one input that differs between
    // this id and the next.
    EXPECT_EQ(p.text(QString("SELECT take_id FROM takes WHERE file_path = 'media/%1/video_02.png'").arg(id)),
              core::make_take_id(id, "video_workflow", "video_02"));
    EXPECT_EQ(p.text(QString("SELECT take_id FROM takes WHERE file_path = 'media/%1/video_02.mp4'").arg(id)),
              core::make_take_id(id, "final_video", "video_02"));
}

TEST(TakeNumbering, ReadsNumbersFromFileNamesAndSkipsOthers)
{
    // The number is what follows the last underscore of the name without its extension, and it has
    // to be digits throughout. Leading zeros are dropped, so 007 gives 7. "12.png" has no
    // underscore, and in "video_03.final.mp4" the part left over is "03.final", so both have no
    // number.
    const struct
    {
        QString file;
        std::optional<int> number;
    } cases[] = {
        {"media/1/base_01.png", 1},
        {"base_007.png", 7},
        {"video_100.mp4", 100},
        {"12.png", std::nullopt},
        {"base_final.png", std::nullopt},
        {"video_03.final.mp4", std::nullopt},
        {"a_b_5.png", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(core::take_number_of_file(c.file), c.number);
    }
    // Two digits are a minimum width, not a limit: 7 is padded to 07, while 100 stays whole.
    EXPECT_EQ(core::take_number_text(7), "07");
    EXPECT_EQ(core::take_number_text(42), "42");
    EXPECT_EQ(core::take_number_text(100), "100");

    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    p.add_take(id, "base_image", "base_01.png");
    p.add_take(id, "base_image", "base_05.png");
    p.add_take(id, "base_image", "base_final.png");
    p.add_take(id, "final_video", "video_99.mp4");
    p.add_take(id, "video_workflow", "video_120.png", false); // workflow rows never raise the video number
    // The lookup takes an open connection, and a read-only one is enough, so it must not write.
    SQLite::Database db(p.db().toStdString(), SQLite::OPEN_READONLY);
    QString error;
    const auto latest = shots::get_latest_take_numbers(db, p.path(), id, "shot", &error);
    ASSERT_TRUE(latest.has_value()) << error.toStdString();
    // The highest of 1 and 5; the row base_final.png has no number and is passed over instead of
    // failing the lookup.
    EXPECT_EQ(latest->base_image, 5);
    EXPECT_EQ(latest->final_video, 99);
}

TEST(TakeNumbering, TakesStoredWithBackslashesAreFoundAndCounted)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    p.add_take(id, "base_image", "base_03.png");
    p.add_take(id, "final_video", "video_02.mp4");
    // The C++ literal holds one backslash, and SQL strings have no backslash escapes, so this
    // swaps the separators one for one.
    p.exec("UPDATE takes SET file_path = REPLACE(file_path, '/', '\\')");
    SQLite::Database db(p.db().toStdString(), SQLite::OPEN_READONLY);
    QString error;
    const auto latest = shots::get_latest_take_numbers(db, p.path(), id, "shot", &error);
    ASSERT_TRUE(latest.has_value()) << error.toStdString();
    EXPECT_EQ(latest->base_image, 3);
    EXPECT_EQ(latest->final_video, 2);
}

TEST(TakeNumbering, ExistingFileKeepsItsContentAndAWorkflowRowIsReplaced)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    p.add_take(id, "final_video", "video_01.mp4");
    // A workflow row ahead of its video (its image gone), and a base image on disk without a row,
    // which the new base image steps over.
    p.exec(QString("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES ('%1', %2, "
                   "'video_workflow', 'media/%2/video_02.png', 1)")
               .arg(core::make_take_id(id, "video_workflow", "video_02"))
               .arg(id));
    // No base row exists, so the rows alone would give number 1. The file on disk takes that name
    // and the new image becomes base_02.
    p.write(QString("media/%1/base_01.png").arg(id), "image");
    const auto result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 1);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(p.read(QString("media/%1/base_01.png").arg(id)), "image");
    EXPECT_TRUE(p.exists(QString("media/%1/base_02.png").arg(id)));
    // The row was put in with starred = 1; finding 0 shows that it was replaced and not just left
    // alone.
    EXPECT_EQ(p.count(QString("SELECT starred FROM takes WHERE file_path = 'media/%1/video_02.png'").arg(id)), 0);
    // The video row from the setup, the replaced workflow row, the new base image and the new
    // video. A second workflow row would make five.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 4);
}

TEST(TakeNumbering, RefusesBeforeCreatingAnythingWhenAFileIsMissingOrTheShotIsUnknown)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    // The last argument leaves out the file, so the row points at nothing.
    p.add_take(id, "base_image", "base_01.png", false);
    auto result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QString("File not found: %1. Please check file integrity.")
                                .arg(QDir::toNativeSeparators(p.file(QString("media/%1/base_01.png").arg(id)))));
    // Not even the shot folder is made, so the check of the existing takes has to run before the
    // first step that writes to disk.
    EXPECT_FALSE(p.exists(QString("media/%1").arg(id)));

    result = shots::add_placeholder_takes(p.path(), p.db(), std::nullopt, "nobody", 1);
    EXPECT_EQ(result.error, "Cannot create take file: shot_id is None for shot 'nobody'");
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 1);

    p.lock_elsewhere();
    // The fixture writes to the database directly and is not held back by the lock. Removing the
    // broken row leaves the lock as the one reason for the refusal below.
    p.exec("DELETE FROM takes");
    result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 0);
}

TEST(TakeNumbering, ATakeAtTheLargestNumberRefusesTheCountAndMakesNothing)
{
    // Either kind at the largest take number stops the whole submit before a file is made.
    for (const char* take_type : {"base_image", "final_video"}) {
        SCOPED_TRACE(take_type);
        TestProject p;
        const qint64 id = p.add_shot("shot", 1);
        const bool base = QLatin1String(take_type) == QLatin1String("base_image");
        // The largest value of a 32-bit int: adding one to it would overflow, so the range has to
        // be checked before the next number is worked out.
        p.add_take(id, take_type, base ? "base_2147483647.png" : "video_2147483647.mp4");
        // Taken before the call, so that a new folder shows up in the comparison as well as a new
        // file.
        const QStringList before = p.media_tree();
        const auto result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Cannot number 1 new take(s) after take 2147483647: take numbers end at 2147483647");
        EXPECT_TRUE(result.created_files.isEmpty());
        EXPECT_EQ(p.media_tree(), before);
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 1);
    }
}

TEST(TakeNumbering, AFailedSubmitKeepsTheFilesItMadeButNoneOfTheRows)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    // A folder named as a video holds its number: the new videos step over it.
    p.mkdir(QString("media/%1/video_02.mp4").arg(id));
    // The last row of the second take cannot be written.
    p.exec(QString("CREATE TRIGGER refuse BEFORE INSERT ON takes WHEN NEW.file_path = 'media/%1/video_04.mp4' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
               .arg(id));
    DialogRecorder rec;
    AddTakesDialog dialog(id, "shot", p.path(), p.db());
    QSignalSpy added(&dialog, &AddTakesDialog::takes_added);
    // Two takes make six rows, with videos numbered 03 and 04. The trigger refuses the sixth,
    // after five inserts have gone through, so an empty table afterwards proves the rollback.
    // Number 01 is free but stays unused, as the videos start behind the folder's number.
    dialog.num_takes_spinbox()->setValue(2);
    dialog.submit_new_takes();
    EXPECT_EQ(added.count(), 0);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().text, "Error adding new takes: refused");
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 0);
    // The filter on the id and a slash leaves out the entry of the shot folder itself. Six files
    // and the folder video_02.mp4 remain; video_04.mp4 is among them, so a file is made before its
    // row is written.
    EXPECT_EQ(p.media_tree().filter(QString("%1/").arg(id)),
              QStringList({QString("%1/base_01.png").arg(id), QString("%1/base_02.png").arg(id),
                           QString("%1/video_02.mp4").arg(id), QString("%1/video_03.mp4").arg(id),
                           QString("%1/video_03.png").arg(id), QString("%1/video_04.mp4").arg(id),
                           QString("%1/video_04.png").arg(id)}));
}

TEST(TakeNumbering, ALinkInTheShotFolderHoldsItsNumberAndNothingIsCreatedWhereItPoints)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    p.mkdir(QString("media/%1").arg(id));
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath("planted.png");
    const QString link = p.file(QString("media/%1/base_01.png").arg(id));
    ASSERT_TRUE(QFile::link(target, link)); // a dangling link: opening it would create the target
    const auto result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 1);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Qt's exists() follows links and reports false for a dangling one, so a plain existence check
    // would take base_01.png for free. The number has to count as held because the link itself is
    // there.
    EXPECT_TRUE(p.exists(QString("media/%1/base_02.png").arg(id)));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE file_path = 'media/%1/base_01.png'").arg(id)), 0);
}

TEST(TakeNumbering, HundredTakesOnAnEmptyShotAreCommittedTogether)
{
    TestProject p;
    const qint64 id = p.add_shot("shot", 1);
    const auto result = shots::add_placeholder_takes(p.path(), p.db(), id, "shot", 100);
    ASSERT_TRUE(result.ok);
    // A hundred takes of three rows each.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM takes"), 300);
    EXPECT_TRUE(p.exists(QString("media/%1/base_100.png").arg(id)));
    EXPECT_TRUE(p.exists(QString("media/%1/video_01.mp4").arg(id)));
    EXPECT_FALSE(p.exists(QString("media/%1/base_101.png").arg(id)));
}

TEST(AddTakesDialog, ResolvesTheShotByNameFirstThenByIntegerId)
{
    TestProject p;
    // Ids and names cross on purpose: the shot named "7" has id 12, while id 7 is named "seven".
    // Looking up "7" therefore shows that the name wins over the id.
    p.add_shot_with_id(7, "seven", 1);
    p.add_shot_with_id(12, "7", 2);
    p.add_shot_with_id(3, "dup", 3);
    p.add_shot_with_id(4, "dup", 4);
    p.add_shot_with_id(9, "nine", 5);
    const struct
    {
        QString name;
        std::optional<qint64> id;
        QString console;
    } cases[] = {
        {"7", 12, "Debug: Found shot by shot_name: 7 -> shot_id: 12"},
        {"seven", 7, "Debug: Found shot by shot_name: seven -> shot_id: 7"},
        {" 9 ", 9, "Debug: Found shot by shot_id:  9  -> shot_name: nine"},
        {"dup", std::nullopt, "Error getting shot_id: Several shots are named dup"},
        {"", std::nullopt, "Error getting shot_id: Shot '' not found in database"},
        {"ghost", std::nullopt, "Error getting shot_id: Shot 'ghost' not found in database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The shot is looked up in the dialog's constructor, so the capture has to start before
        // it.
        core::ConsoleCapture cap;
        AddTakesDialog dialog(c.name, p.path(), p.db());
        EXPECT_EQ(dialog.shot_id(), c.id);
        EXPECT_TRUE(cap.contains(c.console)) << cap.lines().join("|").toStdString();
        EXPECT_EQ(dialog.windowTitle(), QString("Add New Takes - " + c.name));
    }
}

TEST(AddTakesDialog, RowIdTargetsExactlyThatShotAmongRepeatedNames)
{
    TestProject p;
    const qint64 first = p.add_shot("dup", 1);
    const qint64 second = p.add_shot("dup", 2);
    DialogRecorder rec;
    // With the row id given, the name serves for display only; looking up "dup" by name would end
    // in an error.
    AddTakesDialog dialog(second, "dup", p.path(), p.db());
    EXPECT_EQ(dialog.shot_id(), second);
    QSignalSpy added(&dialog, &AddTakesDialog::takes_added);
    dialog.num_takes_spinbox()->setValue(2);
    dialog.submit_new_takes();
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(rec.last().title, "Success");
    EXPECT_EQ(rec.last().text, "Successfully added 2 new take(s) to shot 'dup'.");
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE shot_id = %1").arg(second)), 6);
    EXPECT_EQ(p.count(QString("SELECT COUNT(*) FROM takes WHERE shot_id = %1").arg(first)), 0);
}

TEST(AddTakesDialog, WindowOffersOneToHundredTakesAndFailureKeepsItOpen)
{
    TestProject p;
    DialogRecorder rec;
    AddTakesDialog dialog("ghost", p.path(), p.db());
    QSpinBox* spin = dialog.num_takes_spinbox();
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 100);
    EXPECT_EQ(spin->value(), 1);
    EXPECT_EQ(spin->suffix(), " take(s)");
    // The default button is the one that Enter triggers.
    EXPECT_TRUE(dialog.submit_button()->isDefault());
    EXPECT_EQ(dialog.findChild<QLabel*>("selected_shot_label")->text(), "Selected shot: ghost");
    QSignalSpy added(&dialog, &AddTakesDialog::takes_added);
    // A dialog for an unknown shot can still be built and submitted; the missing id is reported
    // only at this point.
    dialog.submit_new_takes();
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().text, "Error adding new takes: Cannot create take file: shot_id is None for shot 'ghost'");
    EXPECT_EQ(p.media_tree().size(), 3);

    rec.clear();
    // An empty name gets a warning of its own, not the shot_id error seen above, and the handler
    // reports false.
    EXPECT_FALSE(shots::add_new_takes_handler("", p.path(), p.db()));
    EXPECT_EQ(rec.last().title, "Warning");
    EXPECT_EQ(rec.last().text, "Please select a shot to add takes to.");
}
