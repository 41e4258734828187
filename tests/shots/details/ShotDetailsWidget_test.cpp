/*
 * Exercises the shot editor on temporary projects with real databases and media files. The
 * constructor loads a shot by name or by id; the tests then type into the input fields, call
 * save_changes or save_order, and compare the status label, the signals and the stored rows.
 * Previews of takes arrive later from background work, so tests that read rows of takes first wait
 * until pending_previews is zero. Reloading or closing the editor drops previews that are still
 * queued. Replaced rows stay alive until deferred deletion runs, which some tests trigger by hand.
 */
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/json_file.h"
#include "core/base/thread_priority.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/ShotDetailsWidget.h"
#include "tests/shots/details/details_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/png_files.h"
#include "tests/support/program_search.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using details_testing::Project;
using shots::ShotDetailsWidget;

namespace
{

// Texts of the labels in one take tab, row by row (each row: its labels joined by " | ").
QStringList tab_rows(QVBoxLayout* layout)
{
    QStringList rows;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and do not count as rows.
        if (!w) {
            continue;
        }
        // A bare label is the tab's own notice, such as the one saying that no files were found,
        // not a take.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            rows << label->text();
            continue;
        }
        QStringList parts;
        for (QLabel* label : w->findChildren<QLabel*>()) {
            // A picture has no text to compare, so a marker takes its place in the joined row.
            parts << (label->pixmap().isNull() ? label->text() : QStringLiteral("<picture>"));
        }
        rows << parts.join(" | ");
    }
    return rows;
}

// The index counts layout items, not only rows, and must be in range: itemAt gives null beyond the
// end.
QWidget* row_at(QVBoxLayout* layout, int index)
{
    return layout->itemAt(index)->widget();
}

// Sends the event directly and returns after it has been handled, including any box it opens. A
// label that ignores the event lets it pass on to its parent, so a click on a part of a row
// reaches the row.
void double_click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct OpenerRecord
{
    QStringList calls;
};

// Notes the message boxes shown, with the text format they were given; nothing else is expected.
class BoxFormatHandler final : public core::dialogs::Handler
{
public:
    // Takes over as the handler and remembers the one before, which the destructor puts back;
    // handlers therefore have to be destroyed in the reverse order of their creation.
    BoxFormatHandler() : m_previous(core::dialogs::set_handler(this)) {}
    ~BoxFormatHandler() override { core::dialogs::set_handler(m_previous); }
    // A second copy would put the previous handler back too early.
    Q_DISABLE_COPY_MOVE(BoxFormatHandler)

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // This route carries no text format, so AutoText is noted. A caller that shows its error
        // this way therefore fails a check for PlainText.
        boxes << Box{title, text, Qt::AutoText};
        return QMessageBox::Ok;
    }
    // Here the finished box is at hand, so its real format can be read. It is noted and not run,
    // which keeps the test from blocking.
    void message_box(QMessageBox& box) override { boxes << Box{box.windowTitle(), box.text(), box.textFormat()}; }
    // The choosers and the text input answer with nothing, as if the user had cancelled.
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    QString text_input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    // Zero is QDialog::Rejected.
    int run(QDialog&) override { return 0; }

    struct Box
    {
        QString title;
        QString text;
        Qt::TextFormat format;
    };
    QList<Box> boxes;

private:
    core::dialogs::Handler* m_previous;
};

} // namespace

// The name holds markup on purpose: it has to appear literally in the header and come back
// unchanged in the input field.
TEST(ShotDetailsWidget, LoadsTheShotIntoTheFieldsTab)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Harbour <b>dawn</b>"), 7, QStringLiteral("Boats"));
    ShotDetailsWidget widget(project.path(), QStringLiteral("Harbour <b>dawn</b>"));
    EXPECT_EQ(widget.header_label()->text(), QStringLiteral("Shot Details: Harbour <b>dawn</b>"));
    EXPECT_EQ(widget.header_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(widget.shot_name_input()->text(), QStringLiteral("Harbour <b>dawn</b>"));
    EXPECT_EQ(widget.order_input()->text(), QStringLiteral("7"));
    EXPECT_EQ(widget.description_input()->toPlainText(), QStringLiteral("Boats"));
    // The colour scheme and the year are not passed above; they are values the project fixture
    // gives its shots.
    EXPECT_EQ(widget.color_scheme_input()->text(), QStringLiteral("blue"));
    EXPECT_EQ(widget.year_input()->text(), QStringLiteral("1920"));
    EXPECT_EQ(widget.status_label()->text(), QString());
    EXPECT_EQ(widget.shot_id(), id);
    ASSERT_EQ(widget.main_tab_widget()->count(), 3);
    EXPECT_EQ(widget.main_tab_widget()->tabText(0), QStringLiteral("Database Fields"));
    EXPECT_EQ(widget.main_tab_widget()->tabText(1), QStringLiteral("Image Takes"));
    EXPECT_EQ(widget.main_tab_widget()->tabText(2), QStringLiteral("Video Takes"));
    // A tab without takes shows one notice instead of staying blank.
    EXPECT_EQ(tab_rows(widget.images_layout()), QStringList({"No image files found for this shot"}));
    EXPECT_EQ(tab_rows(widget.videos_layout()), QStringList({"No video files found for this shot"}));

    // Opened by id, the header shows the stored name.
    ShotDetailsWidget by_id(project.path(), id);
    EXPECT_EQ(by_id.header_label()->text(), QStringLiteral("Shot Details: Harbour <b>dawn</b>"));
    EXPECT_EQ(by_id.shot_name_input()->text(), QStringLiteral("Harbour <b>dawn</b>"));
}

// The widget is still built when its shot cannot be found: the fields stay empty and the error
// goes to both the status label and the console.
TEST(ShotDetailsWidget, ShowsALoadErrorForAMissingShot)
{
    Project project;
    core::ConsoleCapture cap;
    ShotDetailsWidget widget(project.path(), QStringLiteral("Ghost"));
    EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Error loading shot data: No shot found with name: Ghost"));
    EXPECT_EQ(widget.status_label()->objectName(), QStringLiteral("error_label"));
    EXPECT_TRUE(widget.shot_name_input()->text().isEmpty());
    EXPECT_TRUE(cap.contains("Error loading shot data: No shot found with name: Ghost"));
    widget.clear_status();
    EXPECT_TRUE(widget.status_label()->text().isEmpty());
    // Clearing removes only the text; the object name that marks the label as an error stays until
    // the next message.
    EXPECT_EQ(widget.status_label()->objectName(), QStringLiteral("error_label"));
}

// Two shots share one name, so a save that looked its shot up by name could change the wrong one.
// Opening the second by id and checking the first afterwards shows that the id is used.
TEST(ShotDetailsWidget, SavesFieldsAndRenamesTheLoadedShotById)
{
    Project project;
    const qint64 first = project.add_shot(QStringLiteral("Same"), 1);
    const qint64 second = project.add_shot(QStringLiteral("Same"), 2);
    ShotDetailsWidget widget(project.path(), second);
    QSignalSpy updated(&widget, &ShotDetailsWidget::shot_updated);

    widget.description_input()->setPlainText(QStringLiteral("new description"));
    widget.year_input()->setText(QString());
    // The blanks around the name are removed before it is stored and announced.
    widget.shot_name_input()->setText(QStringLiteral("  Renamed  "));
    core::ConsoleCapture cap;
    ASSERT_TRUE(widget.save_changes());
    EXPECT_EQ(project.shot_text(second, "shot_name"), QStringLiteral("Renamed"));
    EXPECT_EQ(project.shot_text(second, "description"), QStringLiteral("new description"));
    EXPECT_EQ(project.shot_text(second, "year"), QString()); // empty text, not NULL
    EXPECT_EQ(project.shot_text(first, "shot_name"), QStringLiteral("Same"));
    EXPECT_EQ(project.shot_text(first, "description"), QString());
    EXPECT_EQ(widget.shot_name(), QStringLiteral("Renamed"));
    EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Shot details updated successfully!"));
    EXPECT_EQ(widget.status_label()->objectName(), QStringLiteral("status_label"));
    ASSERT_EQ(updated.count(), 1);
    // The signal carries the new name, so a listener can follow the rename.
    EXPECT_EQ(updated.at(0).at(0).toString(), QStringLiteral("Renamed"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Updated mapping for shot %1 to name 'Renamed'").arg(second)));
    const core::JsonReadResult mapping = core::read_json_file(project.file("data/shot_name_mapping.json"));
    ASSERT_TRUE(mapping.ok());
    // The mapping file is keyed by the shot id written as text.
    EXPECT_EQ(mapping.value["mapping"][std::to_string(second)]["shot_name"], "Renamed");

    // Unchanged name: fields written, mapping untouched.
    QFile::remove(project.file("data/shot_name_mapping.json"));
    widget.location_input()->setText(QStringLiteral("pier"));
    core::ConsoleCapture cap2;
    ASSERT_TRUE(widget.save_changes());
    EXPECT_EQ(project.shot_text(second, "location"), QStringLiteral("pier"));
    EXPECT_FALSE(cap2.contains("Updated mapping"));
    // The file was removed before this save, so its absence shows that an unchanged name does not
    // write the mapping again.
    EXPECT_FALSE(QFile::exists(project.file("data/shot_name_mapping.json")));
}

// Three failures in a row on one widget: a blank name, a locked project and a shot that has
// disappeared. After each of them the database and the widget's own name must be as before.
TEST(ShotDetailsWidget, RefusedOrFailedSavesChangeNothingAndReportTheirError)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Keep"), 1);
    ShotDetailsWidget widget(project.path(), QStringLiteral("Keep"));
    QSignalSpy updated(&widget, &ShotDetailsWidget::shot_updated);

    widget.shot_name_input()->setText(QStringLiteral("   "));
    core::ConsoleCapture cap;
    EXPECT_FALSE(widget.save_changes());
    EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Shot name cannot be empty"));
    EXPECT_EQ(widget.status_label()->objectName(), QStringLiteral("error_label"));
    // A blank name is the user's slip and goes only to the label; nothing is printed.
    EXPECT_TRUE(cap.lines().isEmpty());

    widget.shot_name_input()->setText(QStringLiteral("Other"));
    details_testing::lock_by_other_instance(project.path());
    EXPECT_FALSE(widget.save_changes());
    EXPECT_TRUE(widget.status_label()->text().startsWith("Error updating shot: "));
    EXPECT_EQ(project.shot_text(id, "shot_name"), QStringLiteral("Keep"));
    // The lock is lifted so that the next failure comes from the missing shot and not from the
    // lock again.
    QFile::remove(project.file(".zepra_lock"));

    {
        SQLite::Database db = project.db();
        // Removes the row behind the widget's back, which goes on believing that it has a shot
        // loaded.
        db.exec("DELETE FROM shots");
    }
    EXPECT_FALSE(widget.save_changes());
    EXPECT_EQ(widget.status_label()->text(),
              QStringLiteral("Error updating shot: Error finding shot: Shot Keep not found"));
    // The field says "Other", but the loaded name changes only with a save that succeeds.
    EXPECT_EQ(widget.shot_name(), QStringLiteral("Keep"));
    EXPECT_EQ(updated.count(), 0);
    EXPECT_FALSE(QFile::exists(project.file("data/shot_name_mapping.json")));
}

// A move closes the gap the shot leaves and opens one at its target, so only the shots between the
// two places are renumbered.
TEST(ShotDetailsWidget, MovesShotsLikeTheWorkedExample)
{
    struct Case
    {
        const char* shot;
        const char* target;
        std::vector<int> expected; // order numbers of P Q R S T U afterwards
    };
    // T from 5 to 2 pushes Q, R and S up by one, giving 1 3 4 5 2 6. Q from 2 to 5 pulls R, S and
    // T down, giving 1 5 2 3 4 6. A target outside the list is taken as it is: Q at 10 pulls R to
    // U down, and T at 0 pushes P to S up. Moving to the present number, as with R to 3 and S to "
    // +4 ", changes nothing.
    const Case cases[] = {
        {"T", "2", {1, 3, 4, 5, 2, 6}}, {"Q", "5", {1, 5, 2, 3, 4, 6}}, {"Q", "10", {1, 10, 2, 3, 4, 5}},
        {"T", "0", {2, 3, 4, 5, 0, 6}}, {"R", "3", {1, 2, 3, 4, 5, 6}}, {"S", " +4 ", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shot) + " -> " + c.target);
        // Each case gets its own project, because a move would alter the numbers the next case
        // starts from.
        Project project;
        std::vector<qint64> ids;
        int n = 1;
        for (const char* name : {"P", "Q", "R", "S", "T", "U"}) {
            ids.push_back(project.add_shot(QString::fromLatin1(name), n++));
        }
        ShotDetailsWidget widget(project.path(), QString::fromLatin1(c.shot));
        widget.order_input()->setText(QString::fromLatin1(c.target));
        ASSERT_TRUE(widget.save_order());
        // The message shows the parsed number, so " +4 " is reported as 4.
        EXPECT_EQ(widget.status_label()->text(),
                  QStringLiteral("Order updated to %1!").arg(QString::fromLatin1(c.target).trimmed().toInt()));
        for (size_t i = 0; i < ids.size(); ++i) {
            // The ids were collected in the order P to U, so the positions match those in the
            // expected list even after the shots have moved.
            EXPECT_EQ(project.shot_text(ids[i], "order_number").toInt(), c.expected[i]) << "shot " << i;
        }
    }
}

TEST(ShotDetailsWidget, OrderMoveRefusesBadInputAndLeavesNullNumbers)
{
    Project project;
    const qint64 p = project.add_shot(QStringLiteral("P"), 1);
    const qint64 q = project.add_shot(QStringLiteral("Q"), 2);
    const qint64 loose = project.add_shot(QStringLiteral("Loose"), std::nullopt);
    ShotDetailsWidget widget(project.path(), QStringLiteral("Q"));
    // Empty text, a fraction and a word are all refused before the database is touched; a fraction
    // is not rounded here.
    for (const char* text : {"", "3.5", "three"}) {
        SCOPED_TRACE(text);
        widget.order_input()->setText(QString::fromLatin1(text));
        EXPECT_FALSE(widget.save_order());
        EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Please enter a valid number"));
    }
    widget.order_input()->setText(QStringLiteral("1"));
    ASSERT_TRUE(widget.save_order());
    EXPECT_EQ(project.shot_text(q, "order_number"), QStringLiteral("1"));
    // Q takes number 1, so P moves up to 2.
    EXPECT_EQ(project.shot_text(p, "order_number"), QStringLiteral("2"));
    // A shot without a number has no place in the order, so a move of others must not give it one.
    EXPECT_EQ(project.shot_text(loose, "order_number"), QStringLiteral("<null>"));

    // A shot that has no number itself cannot be moved: without a start there is no range to
    // shift, so it ends in an error and the others keep their places.
    ShotDetailsWidget unnumbered(project.path(), QStringLiteral("Loose"));
    unnumbered.order_input()->setText(QStringLiteral("1"));
    EXPECT_FALSE(unnumbered.save_order());
    EXPECT_TRUE(unnumbered.status_label()->text().startsWith("Error updating order: "));
    EXPECT_EQ(project.shot_text(q, "order_number"), QStringLiteral("1"));
}

// Success messages clear themselves after a delay. A timer belongs to the message that started it
// and must not wipe out a later one.
TEST(ShotDetailsWidget, AnOlderSuccessTimerNeverClearsANewerMessage)
{
    Project project;
    project.add_shot(QStringLiteral("Timed"), 1);
    // Sets the delay to 600 ms for this test, short enough to wait for and long enough to place a
    // second message in between.
    const core::ScopedDelay clear_delay(shots::STATUS_CLEAR_DELAY, std::chrono::milliseconds(600));
    ShotDetailsWidget widget(project.path(), QStringLiteral("Timed"));
    ASSERT_TRUE(widget.save_changes());
    QTest::qWait(300);
    widget.order_input()->setText(QStringLiteral("2"));
    ASSERT_TRUE(widget.save_order());
    // About 700 ms have passed since the first save, beyond its 600 ms, but only about 400 ms
    // since the order change, so the second message must still be there.
    QTest::qWait(400); // the first timer would have fired by now
    EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Order updated to 2!"));
    // The second timer is due about 200 ms from here; the limit of 500 ms leaves room for a slow
    // machine.
    EXPECT_TRUE(testing_support::wait_until([&] { return widget.status_label()->text().isEmpty(); }, 500));

    ASSERT_TRUE(widget.save_changes());
    widget.order_input()->setText(QStringLiteral("x"));
    widget.save_order();
    // Longer than the delay of the save just made. The error replaced that save's message, and an
    // error has no timer of its own, so it has to stay.
    QTest::qWait(660);
    EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Please enter a valid number"));
}

// Covers the four states a file can be in (valid, missing, unreadable, empty) together with the
// order of the rows.
TEST(ShotDetailsWidget, ListsTakesStarredFirstWithTheirFileState)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Rows"), 1);
    project.write_png("media/1/base_02.png", 800, 300);
    project.dir().write("media/1/base_01.png", "");
    // Twelve bytes with the marks of a WebP file and no picture behind them, so the name and the
    // start look right but decoding fails.
    project.dir().write("media/1/base_03.webp", "RIFFxxxxWEBP");
    // The ids are added out of order on purpose. The starred z-take comes first and the others
    // follow by id: a-take, b-take, c-take.
    project.add_take(QStringLiteral("c-take"), id, QStringLiteral("base_image"), QStringLiteral("media/1/base_01.png"));
    project.add_take(QStringLiteral("a-take"), id, QStringLiteral("base_image"), QStringLiteral("media/1/missing.png"));
    project.add_take(QStringLiteral("z-take"), id, QStringLiteral("base_image"), QStringLiteral("media/1/base_02.png"),
                     2);
    project.add_take(QStringLiteral("b-take"), id, QStringLiteral("base_image"),
                     QStringLiteral("media/1/base_03.webp"));
    // A workflow is neither an image nor a video, so it appears in neither tab and is not part of
    // the five rows counted below.
    project.add_take(QStringLiteral("w-take"), id, QStringLiteral("video_workflow"), QStringLiteral("media/1/wf.json"));
    project.dir().write("media/1/video_01.mp4", "");
    project.add_take(QStringLiteral("v-take"), id, QStringLiteral("final_video"),
                     QStringLiteral("media/1/video_01.mp4"));

    ShotDetailsWidget widget(project.path(), QStringLiteral("Rows"));
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; }));
    EXPECT_EQ(
        tab_rows(widget.images_layout()),
        QStringList({"\u2705 Valid image file | File: base_02.png | Size: " +
                         QString::number(QFileInfo(project.file("media/1/base_02.png")).size()) + " bytes | <picture>",
                     "\u274C File not found | File: missing.png | Size: 0 bytes | No valid image file available",
                     // Every picture kind is tried, as its card tries it: this one holds no picture.
                     "\u274C Invalid image file | File: base_03.webp | Size: 12 bytes | Error: Invalid image file",
                     "\u26A0\uFE0F Empty placeholder file | File: base_01.png | Size: 0 bytes | No valid image file "
                     "available"}));
    EXPECT_EQ(tab_rows(widget.videos_layout()), QStringList({"\u26A0\uFE0F Empty placeholder file | File: video_01.mp4 "
                                                             "| Size: 0 bytes | No valid video file available"}));
    auto* picture = row_at(widget.images_layout(), 0)->findChild<QLabel*>("image_label");
    ASSERT_TRUE(picture);
    // The 800 by 300 picture is scaled to half, which keeps its proportions.
    EXPECT_EQ(picture->pixmap().size(), QSize(400, 150));

    // A reload shows each take once.
    widget.load_shot_data();
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; }));
    int shown = 0;
    for (auto* row : widget.findChildren<shots::TakeRowWidget*>()) {
        // isHidden is used rather than isVisible because the editor itself was never shown, so
        // none of its rows would count as visible.
        shown += row->isHidden() ? 0 : 1; // rows of the first load are hidden until deleted
    }
    // Four image rows and one video row; ten would mean that the first load's rows were still on
    // display.
    EXPECT_EQ(shown, 5);
    // Deletes the hidden rows now, since nothing else in the test is certain to do so.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widget.images_layout()->count(), 4);
}

// One file is a real video and the other only has the extension, so one row ends with a picture
// and the other with a notice.
TEST(ShotDetailsWidget, VideoRowsGetTheirFirstFrameOffTheGuiThread)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Clip"), 1);
    project.dir().mkdir("media/1");
    ASSERT_TRUE(details_testing::make_test_video(project.file("media/1/video_01.mp4")));
    project.dir().write("media/1/video_02.mp4", "not a video");
    project.add_take(QStringLiteral("v1"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));
    project.add_take(QStringLiteral("v2"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_02.mp4"));

    ShotDetailsWidget widget(project.path(), QStringLiteral("Clip"));
    QSignalSpy finished(&widget, &ShotDetailsWidget::previews_finished);
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; },
                                            details_testing::LOWERED_PREVIEW_WAIT_MS));
    // The signal marks the end of the whole batch, not of a single row: two previews, one signal.
    EXPECT_EQ(finished.count(), 1);
    const QStringList rows = tab_rows(widget.videos_layout());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("\u2705 Valid file | File: video_01.mp4"));
    EXPECT_TRUE(rows[0].endsWith("<picture>"));
    EXPECT_TRUE(rows[1].endsWith("Video thumbnail not available"));
    // The frame is kept under .thumbnails at the video's own relative path, with the extension
    // replaced by png.
    EXPECT_TRUE(QFile::exists(project.file(".thumbnails/media/1/video_01.png")));
}

// Only a left double click on a take whose file exists opens a viewer. The take's content does not
// matter, as the empty video shows.
TEST(ShotDetailsWidget, LeftDoubleClickOpensTheTakeInItsViewer)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Open"), 1);
    project.write_png("media/1/base_01.png");
    project.dir().write("media/1/video_01.mp4", "");
    project.add_take(QStringLiteral("i1"), id, QStringLiteral("base_image"), QStringLiteral("media/1/base_01.png"));
    project.add_take(QStringLiteral("i2"), id, QStringLiteral("base_image"), QStringLiteral("media/1/gone.png"));
    project.add_take(QStringLiteral("v1"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));
    ShotDetailsWidget widget(project.path(), QStringLiteral("Open"));
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; }));

    QStringList calls;
    ui::FloatingViewers viewers;
    // The image viewer gets the project path as well as the absolute file path, and both are noted
    // for the comparison below.
    viewers.image_viewer = [&](const QString& file, const QString& proj) {
        calls << "image " + file + " @ " + proj;
        return true;
    };
    viewers.video_player = [&](const QString& file, const QString&) {
        calls << "video " + file;
        return false; // the player's own refusal is not our concern
    };
    widget.set_floating_viewers(viewers);
    // Rows without a star are ordered by take id, so i1 with the existing file is row 0 and i2
    // with the missing one is row 1.
    QWidget* image_row = row_at(widget.images_layout(), 0);
    double_click(image_row->findChild<QLabel*>()); // a label inside the row
    double_click(image_row, Qt::RightButton);
    double_click(row_at(widget.images_layout(), 1)); // missing file: nothing
    double_click(row_at(widget.videos_layout(), 0)); // empty placeholder still exists
    // Four double clicks but two calls: the right button and the missing file add nothing.
    EXPECT_EQ(calls, QStringList({"image " + project.file("media/1/base_01.png") + " @ " + project.path(),
                                  "video " + project.file("media/1/video_01.mp4")}));

    // Without a viewer: console line and warning box.
    viewers.image_viewer = nullptr;
    viewers.video_player = [](const QString&, const QString&) -> bool { throw std::runtime_error("no display"); };
    widget.set_floating_viewers(viewers);
    // Has to be in place before the clicks, so that the warnings are recorded instead of being
    // opened and waited for.
    testing_support::DialogRecorder rec;
    core::ConsoleCapture cap;
    double_click(image_row);
    double_click(row_at(widget.videos_layout(), 0));
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.requests()[0].title, QStringLiteral("Image Viewer Error"));
    // Only the start is compared, because the rest is the text of whatever error an unset viewer
    // raises; the player's error is our own and is compared in full.
    EXPECT_TRUE(rec.requests()[0].text.startsWith("Could not open image viewer: "));
    EXPECT_EQ(rec.requests()[1].title, QStringLiteral("Video Playback Error"));
    EXPECT_EQ(rec.requests()[1].text, QStringLiteral("Could not play video: no display"));
    EXPECT_TRUE(cap.contains("Error viewing image in floating viewer: "));
    EXPECT_TRUE(cap.contains("Error playing video in floating player: no display"));
}

// Moving and reloading both have to work on the loaded shot and not on its name, which two shots
// share here.
TEST(ShotDetailsWidget, RefreshAdoptsANewNameAndMovesByTheLoadedShot)
{
    Project project;
    const qint64 first = project.add_shot(QStringLiteral("Twin"), 1);
    const qint64 second = project.add_shot(QStringLiteral("Twin"), 2);
    project.add_shot(QStringLiteral("Other"), 3);
    ShotDetailsWidget widget(project.path(), second);
    widget.order_input()->setText(QStringLiteral("3"));
    ASSERT_TRUE(widget.save_order());
    // The second Twin goes from 2 to 3 and Other drops to 2; the first Twin keeps 1, which it
    // would lose if the move had gone by name.
    EXPECT_EQ(project.shot_text(second, "order_number"), QStringLiteral("3"));
    EXPECT_EQ(project.shot_text(first, "order_number"), QStringLiteral("1"));

    // Without a name the same shot is loaded again.
    widget.refresh_shot_details();
    EXPECT_EQ(widget.header_label()->text(), QStringLiteral("Shot Details: Twin"));
    widget.refresh_shot_details(QStringLiteral("Other"));
    EXPECT_EQ(widget.header_label()->text(), QStringLiteral("## Shot Details: Other"));
    EXPECT_EQ(widget.shot_name_input()->text(), QStringLiteral("Other"));
    // Read from the database during the refresh, so it shows the number Other received from the
    // move above.
    EXPECT_EQ(widget.order_input()->text(), QStringLiteral("2"));
}

TEST(ShotDetailsWidget, ViewerErrorBoxShowsItsErrorAsPlainText)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Boxed"), 1);
    // An empty file is enough: it exists, so the row can be opened, and it has no frame to wait
    // for.
    project.dir().write("media/1/video_01.mp4", "");
    project.add_take(QStringLiteral("v1"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));
    ShotDetailsWidget widget(project.path(), QStringLiteral("Boxed"));
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; }));

    ui::FloatingViewers viewers;
    viewers.video_player = [](const QString&, const QString&) -> bool {
        // With automatic format detection Qt would take the tags for rich text and show a bold
        // word instead of the characters.
        throw std::runtime_error("cannot open <b>clip</b> & co");
    };
    widget.set_floating_viewers(viewers);
    // Installed just before the click, so the only box it can hold is the viewer's.
    BoxFormatHandler boxes;
    double_click(row_at(widget.videos_layout(), 0));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Video Playback Error"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Could not play video: cannot open <b>clip</b> & co"));
    // The recorded text is the same in either format; only this check tells whether the user sees
    // the tags or their effect.
    EXPECT_EQ(boxes.boxes[0].format, Qt::PlainText);
}

// Two ways in which a queued preview loses its purpose: the editor is destroyed, or its rows are
// replaced by a reload.
TEST(ShotDetailsWidget, QueuedPreviewsOfAClosedOrReloadedEditorAreNotMade)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Queue"), 1);
    project.dir().mkdir("media/1");
    ASSERT_TRUE(details_testing::make_test_video(project.file("media/1/video_01.mp4")));
    project.add_take(QStringLiteral("v1"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));
    const QString thumb = project.file(".thumbnails/media/1/video_01.png");

    // Every thread of the pool is held, so the editor's previews stay queued behind them.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore gate;
    const int threads = pool->maxThreadCount();
    // Puts one waiting task on every thread. Each takes one permit from the gate, so releasing as
    // many permits as there are threads frees them all and leaves the gate empty for the second
    // round.
    auto hold_pool = [&] {
        for (int i = 0; i < threads; ++i) {
            pool->start([&gate] { gate.acquire(); });
        }
    };

    hold_pool();
    {
        // Destroyed at the end of this block while the pool is still held, so its preview cannot
        // have begun.
        ShotDetailsWidget closed(project.path(), QStringLiteral("Queue"));
        EXPECT_EQ(closed.pending_previews(), 1);
    }
    gate.release(threads);
    // Waits for the held tasks and whatever was queued behind them; a check made earlier could
    // pass simply because the work had not run yet.
    pool->waitForDone();
    EXPECT_FALSE(QFile::exists(thumb)); // the editor went before its preview started

    hold_pool();
    ShotDetailsWidget widget(project.path(), QStringLiteral("Queue"));
    // Attached before the pool is let go, so no signal of the batch can be missed.
    QSignalSpy finished(&widget, &ShotDetailsWidget::previews_finished);
    widget.load_shot_data(); // replaces the rows whose previews are still queued
    gate.release(threads);
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; },
                                            details_testing::LOWERED_PREVIEW_WAIT_MS));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives a late signal from the replaced rows time to arrive; without the wait, a second one
    // could come unnoticed after the count.
    QTest::qWait(50);
    // One batch ends, the reloaded one. The previews dropped by the reload must not report an end
    // of their own.
    EXPECT_EQ(finished.count(), 1);
    const QStringList rows = tab_rows(widget.videos_layout());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].endsWith("<picture>"));
    // The reloaded row's preview was made, so dropping the old work did not drop the new work with
    // it.
    EXPECT_TRUE(QFile::exists(thumb));
}

TEST(ShotDetailsWidget, ARenameWhoseSaveIsRolledBackLeavesNameAndMappingAsTheyWere)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Before"), 1);
    ShotDetailsWidget widget(project.path(), id);
    {
        // The field update fails after the rename statement has run.
        SQLite::Database db = project.db();
        // ABORT undoes only the statement that raised it, so the rename that ran before would
        // survive unless the editor rolls back its whole transaction.
        db.exec("CREATE TRIGGER block_fields BEFORE UPDATE OF description ON shots "
                "BEGIN SELECT RAISE(ABORT, 'fields blocked'); END");
    }
    QSignalSpy updated(&widget, &ShotDetailsWidget::shot_updated);
    widget.shot_name_input()->setText(QStringLiteral("After"));
    core::ConsoleCapture cap;
    EXPECT_FALSE(widget.save_changes());
    // The trigger's own message reaches the user, which also shows that the save failed at this
    // point and not earlier.
    EXPECT_EQ(widget.status_label()->text(), QStringLiteral("Error updating shot: fields blocked"));
    EXPECT_EQ(widget.status_label()->objectName(), QStringLiteral("error_label"));
    EXPECT_EQ(project.shot_text(id, "shot_name"), QStringLiteral("Before"));
    EXPECT_EQ(widget.shot_name(), QStringLiteral("Before"));
    // The mapping lies outside the database and is not covered by a rollback, so it must not be
    // written for a save that did not go through.
    EXPECT_FALSE(QFile::exists(project.file("data/shot_name_mapping.json")));
    EXPECT_FALSE(cap.contains("Updated mapping"));
    EXPECT_EQ(updated.count(), 0);
}

// Destroying the editor must not wait for the external tool to end by itself, nor leave it running
// to its end.
TEST(ShotDetailsWidget, ClosingTheEditorStopsARunningFrameReader)
{
    // An ffmpeg that notes its start, hangs, and notes its end if it is let run that long.
    testing_support::TempProject bin;
    const QString marker = bin.file("started");
    const QString finished = bin.file("finished");
    // ": > file" creates an empty file, so each of the two files marks a point the script has
    // reached. sleep is called by its full path, so that finding it does not depend on the search
    // path changed below.
    bin.write("ffmpeg", QString("#!/bin/sh\n: > '" + marker + "'\n/bin/sleep 20\n: > '" + finished + "'\n").toUtf8());
    // Without the execute permission the script could not be started in place of the real tool.
    QFile::setPermissions(bin.file("ffmpeg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Has to be set before the editor is built, since loading the takes starts the search for a
    // frame.
    const testing_support::ProgramSearchPath search_path(bin.path());

    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Hang"), 1);
    project.dir().write("media/1/video_01.mp4", "not a video, so OpenCV gives no frame");
    project.add_take(QStringLiteral("v1"), id, QStringLiteral("final_video"), QStringLiteral("media/1/video_01.mp4"));
    {
        ShotDetailsWidget widget(project.path(), QStringLiteral("Hang"));
        // Waits until the tool is really running; closing earlier would only test a preview that
        // never started. The editor is destroyed right after this, during the script's long sleep.
        EXPECT_TRUE(testing_support::wait_until([&] { return QFile::exists(marker); },
                                                details_testing::LOWERED_PREVIEW_WAIT_MS));
    }
    // The frame reads run on the background pool: once it is idle, a tool that was waited for has
    // noted its end; one that was stopped never does. Counted, not timed, so load cannot break it.
    EXPECT_TRUE(core::background_pool()->waitForDone(details_testing::LOWERED_PREVIEW_WAIT_MS));
    EXPECT_FALSE(QFile::exists(finished)) << "the tool was waited for, not stopped";
    // A stopped reader leaves no thumbnail behind that a later load could take for a finished one.
    EXPECT_FALSE(QFile::exists(project.file(".thumbnails/media/1/video_01.png")));
}

// A row calls its picture valid only while nothing says otherwise: a PNG the program's checks refuse
// (a chunk declaring more than the file holds, no header) or one that does not decode shows as
// invalid once its preview is tried, and a valid picture too large to show says why.
TEST(ShotDetailsWidget, ARowWhosePictureIsRefusedDoesNotCallItValid)
{
    Project project;
    const qint64 id = project.add_shot(QStringLiteral("Refused"), 1);
    project.dir().mkdir("media/1");
    // Three refusals and a control: a chunk length beyond the end of the file, a PNG signature
    // followed by filler instead of a header, a header declaring a size too large to show, and an
    // ordinary picture.
    project.dir().write("media/1/base_01.png", png_testing::png_declaring_a_huge_chunk());
    project.dir().write("media/1/base_02.png", png_testing::png_signature() + QByteArray(64, 'x'));
    project.dir().write("media/1/base_03.png", png_testing::png_declaring_size(20000, 20000));
    project.write_png("media/1/base_04.png", 800, 300);
    // The take ids are built from the file names, so the rows, ordered by id, come in the order of
    // the files.
    for (const char* name : {"base_01.png", "base_02.png", "base_03.png", "base_04.png"}) {
        project.add_take(QStringLiteral("t-") + QLatin1String(name), id, QStringLiteral("base_image"),
                         QStringLiteral("media/1/") + QLatin1String(name));
    }
    // The sizes are read from disk because the test does not fix how long the generated files are.
    const auto size_of = [&project](const char* name) {
        return QString::number(QFileInfo(project.file(QStringLiteral("media/1/") + QLatin1String(name))).size());
    };

    ShotDetailsWidget widget(project.path(), QStringLiteral("Refused"));
    ASSERT_TRUE(testing_support::wait_until([&] { return widget.pending_previews() == 0; }));
    // The third file declares 20000 × 20000, or 400 million pixels, against a limit of 16384 ×
    // 16384, or about 268 million; it keeps its valid mark, because it is the display that is
    // refused and not the file. Joining the rows into one standard string lets gtest print a
    // readable difference on failure.
    EXPECT_EQ(tab_rows(widget.images_layout()).join('\n').toStdString(),
              QStringList({"\u274C Invalid image file | File: base_01.png | Size: " + size_of("base_01.png") +
                               " bytes | Error: Invalid image file",
                           "\u274C Invalid image file | File: base_02.png | Size: " + size_of("base_02.png") +
                               " bytes | Error: Invalid image file",
                           "\u2705 Valid image file | File: base_03.png | Size: " + size_of("base_03.png") +
                               " bytes | Too large to show: 20000\u00D720000 pixels, more than 268 megapixels "
                               "(16384\u00D716384)",
                           "\u2705 Valid image file | File: base_04.png | Size: " + size_of("base_04.png") +
                               " bytes | <picture>"})
                  .join('\n')
                  .toStdString());
}
