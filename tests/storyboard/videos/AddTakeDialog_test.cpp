/*
 * Drives the dialog that adds placeholder video takes to a shot, then reads back what it left
 * behind: the status label, the rows of the takes table and the files under media. Each case
 * starts from a fresh VideoTakesProject, which supplies the shot id, the database and the path
 * helpers, so the numbering begins from a known state. The tests lead from the form and the search
 * for the highest number in use to an add that succeeds, adds that are refused halfway, and a shot
 * without a row.
 */
#include "core/base/console.h"
#include "core/base/delay.h"
#include "core/base/take_id.h"
#include "storyboard/videos/AddTakeDialog.h"
#include "tests/storyboard/videos/video_takes_fixture.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using storyboard::AddTakeDialog;
using video_takes_testing::VideoTakesProject;

TEST(AddTakeDialog, BuildsItsFormForTheShot)
{
    VideoTakesProject p;
    AddTakeDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add New Takes - Hero"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("title_label"))->text(),
              QStringLiteral("Add New Takes for Hero"));
    EXPECT_EQ(dialog.number_input()->minimum(), 1);
    EXPECT_EQ(dialog.number_input()->maximum(), 100);
    EXPECT_EQ(dialog.number_input()->value(), 1);
    EXPECT_TRUE(dialog.status_label()->text().isEmpty());
}

// The result is the highest number in use, taken from both the rows and the files on disk, and new
// takes continue from the one after it.
TEST(AddTakeDialog, NumbersAfterEveryRowAndEveryVideoFileOfTheShot)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<QString, bool>> rows; // file name, file present
        QStringList loose_files;                    // files without a row
        // 0 stands for no number in use, after which the first take added becomes video_01.
        int expected;
    };
    // Numbers compare as integers: 100 beats 99, although "video_100" sorts before "video_99" as
    // text. Digits count only when they end the base name, so video_03_v2 gives nothing, and
    // neither does clip_9 with its other prefix. Case does not matter, and a lone PNG holds its
    // number too.
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"rows with files", {{"video_01.mp4", true}, {"video_03.mp4", true}}, {}, 3},
        // A row whose file is missing still holds its number.
        {"row without file", {{"video_01.mp4", true}, {"video_07.mp4", false}}, {}, 7},
        // A video file without a row is never taken over.
        {"loose file", {{"video_02.mp4", true}}, {"video_04.mp4"}, 4},
        {"loose companion", {}, {"VIDEO_05.PNG"}, 5},
        {"names without a number", {{"take.mp4", true}, {"video_03_v2.mp4", true}}, {"clip_9.mp4"}, 0},
        {"leading zeros", {{"video_009.mp4", true}}, {}, 9},
        {"a hundred", {{"video_99.mp4", true}, {"video_100.mp4", false}}, {}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTakesProject p;
        int n = 0;
        for (const auto& [file, present] : c.rows) {
            // Without contents the row goes in but no file is written, which is how a case gets a
            // take whose file is missing.
            p.add_video_row(QStringLiteral("t%1").arg(++n), file,
                            present ? std::optional<QByteArray>("x") : std::nullopt);
        }
        for (const QString& file : c.loose_files) {
            p.project.write(p.relative(file), "loose");
        }
        // Rows of other kinds and other shots do not count.
        p.add_video_row(QStringLiteral("elsewhere"), QStringLiteral("video_50.mp4"), "x", 0, p.other);
        // The single arg() fills both %1 markers. 60 here and 50 in the other shot lie above what
        // each case but the last expects, so counting either one by mistake changes the result.
        p.project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                                      "('img', %1, 'base_image', 'media/%1/base_60.png')")
                           .arg(p.shot));
        AddTakeDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
        EXPECT_EQ(dialog.get_latest_take_number(), c.expected);
    }
}

TEST(AddTakeDialog, AddsPlaceholderFilesAndTheirTwoRowsEach)
{
    VideoTakesProject p;
    // Row 5 and the image numbered 6 make 6 the latest number, so adding two takes must give 07
    // and 08.
    p.add_video_row(QStringLiteral("t5"), QStringLiteral("video_05.mp4"), "old");
    p.project.write(p.relative(QStringLiteral("video_06.png")), "loose image"); // takes number 6
    AddTakeDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    dialog.number_input()->setValue(2);
    // Must be set before the add, which leads to the delayed accept awaited at the end of the
    // test.
    core::ScopedDelay fast(storyboard::ADD_VIDEO_TAKES_ACCEPT_DELAY, std::chrono::milliseconds(0));
    core::ConsoleCapture cap;
    dialog.add_new_takes();
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("✅ Takes added successfully!"));
    EXPECT_FALSE(dialog.add_button()->isEnabled());
    EXPECT_EQ(p.project.read(p.relative(QStringLiteral("video_06.png"))), QByteArray("loose image"));

    // Ordering by rowid follows the order of insertion, so the comparison also fixes that order:
    // each video before its workflow image, and 07 before 08.
    const QStringList rows = p.project.column(
        QStringLiteral("SELECT take_type || ' ' || file_path || ' ' || starred || ' ' || take_id FROM takes "
                       "WHERE shot_id = %1 AND take_id <> 't5' ORDER BY rowid")
            .arg(p.shot));
    // The 0 is the starred column: new takes arrive unstarred. The two rows of one number share
    // the name in their id and differ by the take type that goes into it.
    const auto row = [&](const char* type, const QString& file, const QString& id_name) {
        return QStringLiteral("%1 %2 0 %3")
            .arg(QLatin1String(type), p.relative(file), core::make_take_id(p.shot, QLatin1String(type), id_name));
    };
    EXPECT_EQ(rows, (QStringList{row("final_video", QStringLiteral("video_07.mp4"), QStringLiteral("video_07")),
                                 row("video_workflow", QStringLiteral("video_07.png"), QStringLiteral("video_07")),
                                 row("final_video", QStringLiteral("video_08.mp4"), QStringLiteral("video_08")),
                                 row("video_workflow", QStringLiteral("video_08.png"), QStringLiteral("video_08"))}));
    for (const char* name : {"video_07.mp4", "video_07.png", "video_08.mp4", "video_08.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QFileInfo(p.file(QLatin1String(name))).size(), 0);
    }
    // The time of each row carries microseconds (or none at a whole second) and a "Z".
    const QString created = p.project.text(QStringLiteral("SELECT created_date FROM takes WHERE file_path = '%1'")
                                               .arg(p.relative(QStringLiteral("video_07.mp4"))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?Z$"))
                    .match(created)
                    .hasMatch())
        << created.toStdString();
    EXPECT_TRUE(cap.contains(QStringLiteral("Created media file: ") + p.file(QStringLiteral("video_07.mp4"))));
    // The accept may come after add_new_takes() has returned, so it is awaited instead of checked
    // once.
    EXPECT_TRUE(testing_support::wait_until([&] { return dialog.result() == QDialog::Accepted; }));
}

TEST(AddTakeDialog, AFailedAddLeavesNothingAndCanBeRepeated)
{
    VideoTakesProject p;
    // Taken before the add, so that equality afterwards proves that the files already created were
    // removed again.
    const QStringList before = p.project.media_tree();
    AddTakeDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    // Only the workflow row is refused, and it follows its video row. ABORT undoes just the
    // failing statement, so the count of 0 below holds only if the whole transaction is rolled
    // back.
    p.project.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON takes WHEN NEW.take_type = 'video_workflow' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    dialog.number_input()->setValue(2);
    dialog.add_new_takes();
    EXPECT_TRUE(dialog.status_label()->text().startsWith(QStringLiteral("❌ Error updating database: ")));
    EXPECT_TRUE(dialog.add_button()->isEnabled());
    EXPECT_EQ(p.project.count(QStringLiteral("SELECT COUNT(*) FROM takes")), 0);
    EXPECT_EQ(p.project.media_tree(), before);
    // The numbers taken back are free again.
    p.project.exec(QStringLiteral("DROP TRIGGER refuse"));
    // The spin box still says 2, so this adds video_01 and video_02, and the next add would begin
    // at video_03.
    dialog.add_new_takes();
    EXPECT_TRUE(p.project.exists(p.relative(QStringLiteral("video_01.mp4"))));

    p.project.lock_elsewhere();
    // Called directly, so the button's state plays no part. The lock is reported under the message
    // about media files, not the database message that the trigger led to.
    dialog.add_new_takes();
    EXPECT_TRUE(dialog.status_label()->text().startsWith(QStringLiteral("❌ Error creating media files: ")));
    EXPECT_FALSE(p.project.exists(p.relative(QStringLiteral("video_03.mp4"))));
}

TEST(AddTakeDialog, RefusesAShotThatIsNotInTheDatabase)
{
    VideoTakesProject p;
    const QStringList before = p.project.media_tree();
    // An id without a row and no id at all must end in the same message.
    for (const std::optional<qint64> id : {std::optional<qint64>(404), std::optional<qint64>()}) {
        AddTakeDialog dialog(QStringLiteral("Nobody"), id, p.project.path());
        dialog.add_new_takes();
        EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("❌ Shot 'Nobody' not found in database"));
    }
    EXPECT_EQ(p.project.media_tree(), before);
}
