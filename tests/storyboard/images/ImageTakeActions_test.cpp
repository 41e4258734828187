/*
 * Checks how image takes are replaced, added, shown, starred and emptied, from the file helpers up
 * to the two dialogs that use them. The tests work on real projects with a database and picture
 * files, drive the dialogs through their methods and buttons, and judge by labels, recorded
 * message boxes, SQL queries and bytes on disk. A DialogRecorder answers pop-ups in place of a
 * user, so an answer has to be set before the call that opens the box. Pictures are decoded and
 * replaced on workers, so those tests wait for a condition instead of looking right after the
 * call.
 */
#include "core/base/console.h"
#include "core/base/delay.h"
#include "core/base/safe_paths.h"
#include "core/base/take_id.h"
#include "storyboard/gallery/takes_window_host.h"
#include "storyboard/images/AddImageTakeDialog.h"
#include "storyboard/images/ImageModalDialog.h"
#include "storyboard/images/image_facts.h"
#include "storyboard/images/image_take_files.h"
#include "storyboard/images/starred_image_backend.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/process_memory.h"
#include "tests/support/wait_until.h"
#include "ui/theme/material_stylesheet.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using images_testing::add_base_image;
using images_testing::count_rows;
using images_testing::exec_sql;
using images_testing::text_of;
using storyboard::ImageModalDialog;
using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

// One shot "Hero" (id in `shot`) with base_01.png (starred, a real picture) and base_02.png.
struct TakesProject
{
    TempProject project;
    qint64 shot = 0;

    TakesProject()
    {
        testing_support::ProjectFixtureOptions options;
        // The fixture adds no takes of its own, so the two rows below are the only ones and tests
        // can count on exact numbers.
        options.with_takes = false;
        // Two shots share the name "Hero" in different acts; `shot` is the first, in Act 1. Code
        // that went by the name alone could reach the wrong one.
        shot = testing_support::make_project(project, {{"Hero", "Act 1"}, {"Hero", "Act 2"}}, options).front();
        add_base_image(project, shot, "take-a", "base_01.png", 1);
        add_base_image(project, shot, "take-b", "base_02.png", 0);
    }
    // Gives the full path inside the shot's media folder without checking that the file exists.
    QString file(const QString& name) const { return project.file(QStringLiteral("media/%1/").arg(shot) + name); }
};

// A gallery stand-in that hosts the takes dialogs: stars in the project, notes what it is asked.
struct RecordingHost final : QWidget, storyboard::TakesWindowHost
{
    explicit RecordingHost(const QString& project_path) : project(project_path) {}
    bool star_take(qint64 shot_id, const QString& take_id, const QString& shot_name) override
    {
        // Stars for real in the project's database and hands the outcome back, so the dialog sees
        // success or failure as it would from a gallery.
        return storyboard::star_image_for_shot(project, shot_id, take_id, shot_name);
    }
    void open_take(const QString& path) override { viewed << path; }
    void refresh_takes(bool) override { ++refreshed; }
    // Null stands for a gallery without a metadata manager; the dialogs opened with this host have
    // to work without one.
    storyboard::LazyMetadataManager* takes_metadata() const override { return nullptr; }

    QString project;
    QStringList viewed;
    int refreshed = 0;
};

// Collects tiles in layout order, so front() is the first take laid out. The object name filters
// out other widgets in the grid, and a layout item without a widget is skipped because the cast of
// null gives null. The pointers hold only until the next reload of the tiles.
QList<QFrame*> tiles(const ImageModalDialog& dialog)
{
    QList<QFrame*> out;
    for (int i = 0; i < dialog.grid_layout()->count(); ++i) {
        if (auto* tile = qobject_cast<QFrame*>(dialog.grid_layout()->itemAt(i)->widget())) {
            if (tile->objectName() == QLatin1String("image_widget")) {
                out << tile;
            }
        }
    }
    return out;
}

// Gives null when the tile has no button of that name, which the tests use to check which buttons
// a tile offers.
QPushButton* button_of(QFrame* tile, const char* name)
{
    return tile->findChild<QPushButton*>(QString::fromLatin1(name));
}

// "Replace" on the take at `take` with the file the recorder's picker answers: the file is replaced
// on a worker, whose box comes when it ends; waits for that box.
void replace_and_wait(ImageModalDialog& dialog, const testing_support::DialogRecorder& recorder, const QString& take)
{
    // The file picker is recorded as one dialog and the closing box as a second. With 2 records
    // before, the wait ends at 4, since 3 is only the picker.
    const size_t before = recorder.count();
    dialog.replace_image(take);
    EXPECT_TRUE(testing_support::wait_until([&] { return recorder.count() > before + 1; }, 60000));
}

// Sends the event straight to the widget, so it has been handled when the call returns and the
// tile need not be on screen.
void double_click(QWidget* widget)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST(ImageTakeFiles, APngNamedFileIsCopiedAsItIsAndOtherImagesBecomePng)
{
    TakesProject p;
    TempProject& dir = p.project;
    QImage jpeg_picture(20, 10, QImage::Format_RGB32);
    jpeg_picture.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(jpeg_picture.save(dir.file("photo.jpg"), "JPEG"));
    ASSERT_TRUE(QFile::copy(dir.file("photo.jpg"), dir.file("photo.PNG"))); // a JPEG named .PNG
    dir.write(QStringLiteral("broken.jpg"), QByteArray("no picture"));

    QString error;
    // Replacing takes two steps: preparing reads the source and yields either a file to copy or
    // converted PNG bytes, and writing puts that into the take. The ending alone, in either case,
    // decides for copying, so the JPEG bytes named .PNG arrive unchanged.
    const auto copied = storyboard::prepare_replacement(dir.file("photo.PNG"), &error);
    ASSERT_TRUE(copied) << error.toStdString();
    ASSERT_TRUE(storyboard::write_replacement(dir.path(), p.shot, p.file("base_02.png"), *copied, &error))
        << error.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("media/%1/base_02.png").arg(p.shot)), dir.read(QStringLiteral("photo.PNG")));
    const auto converted = storyboard::prepare_replacement(dir.file("photo.jpg"));
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->copy_of.isEmpty());
    // The facts are read from the bytes in memory, before anything is written to the project.
    const auto facts = storyboard::read_image_facts_of_bytes(converted->png);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, QStringLiteral("PNG"));
    EXPECT_EQ(facts->mode, QStringLiteral("RGB"));
    EXPECT_EQ(facts->width, 20);

    // An unreadable picture gives no value and a reason in the error text; an absent file gives no
    // value either. The error pointer is optional, as the call for photo.jpg shows.
    EXPECT_FALSE(storyboard::prepare_replacement(dir.file("broken.jpg"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(storyboard::prepare_replacement(dir.file("absent.jpg"), &error));

    // A PNG under another name whose chunk declares 2 GiB is refused before anything decodes it.
    dir.write(QStringLiteral("corrupt.jpg"), png_testing::png_declaring_a_huge_chunk());
    const qint64 memory_before = testing_support::peak_memory_kib();
    EXPECT_FALSE(storyboard::prepare_replacement(dir.file("corrupt.jpg"), &error));
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);
    // 2147483647 is 2^31 - 1. Finding the number in the message shows that the declared chunk
    // length caused the refusal, not a decoder that gave up later.
    EXPECT_TRUE(error.contains(QStringLiteral("declares 2147483647 bytes"))) << error.toStdString();
}

TEST(ImageTakeFiles, ColourWithAlphaBecomesRgbAndTheWriteStaysInsideMedia)
{
    TakesProject p;
    QImage rgba(6, 6, QImage::Format_ARGB32);
    rgba.fill(qRgba(200, 10, 10, 100));
    // If this Qt build cannot write WebP, the same picture is saved as PNG data under the .webp
    // name. Neither name ends in .png, so both go through the conversion.
    ASSERT_TRUE(rgba.save(p.project.file("rgba.webp"), "WEBP") || rgba.save(p.project.file("rgba.webp"), "PNG"));
    const auto rgb = storyboard::prepare_replacement(p.project.file("rgba.webp"));
    ASSERT_TRUE(rgb);
    // Points into the prepared replacement, so `rgb` has to stay alive for as long as the bytes
    // are used below.
    const QByteArray* bytes = &rgb->png;
    EXPECT_EQ(storyboard::read_image_facts_of_bytes(*bytes)->mode, QStringLiteral("RGB"));

    // Grey with alpha has no grey-and-alpha form in the image library: it is written as colour with
    // alpha, the transparency kept (the file is a PNG by its header, not by its name).
    images_testing::write_grey_alpha_png(p.project.file("grey.tif"), 4, 3, 90, 100);
    // Guards the setup: if the file were not read as grey with alpha, the checks below would pass
    // or fail for the wrong case.
    ASSERT_EQ(storyboard::read_image_facts(p.project.file("grey.tif"))->mode, QStringLiteral("LA"));
    const auto grey = storyboard::prepare_replacement(p.project.file("grey.tif"));
    ASSERT_TRUE(grey);
    EXPECT_EQ(storyboard::read_image_facts_of_bytes(grey->png)->mode, QStringLiteral("RGBA"));
    const QRgb pixel = QImage::fromData(grey->png).pixel(1, 1);
    // Alpha must come through exactly, the grey level may be off by one (89 to 91), and equal red
    // and blue show that the colour form still holds a grey.
    EXPECT_EQ(qAlpha(pixel), 100);
    EXPECT_NEAR(qRed(pixel), 90, 1);
    EXPECT_EQ(qRed(pixel), qBlue(pixel));

    QString error;
    ASSERT_TRUE(storyboard::write_take_file(p.project.path(), p.shot, p.file("base_02.png"), *bytes, &error))
        << error.toStdString();
    EXPECT_EQ(p.project.read(QStringLiteral("media/%1/base_02.png").arg(p.shot)), *bytes);
    // The target lies inside the project but outside the shot's own media folder, and that is
    // enough for a refusal; no file is left behind.
    EXPECT_FALSE(
        storyboard::write_take_file(p.project.path(), p.shot, p.project.file("data/elsewhere.png"), *bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not inside the shot's media folder")));
    EXPECT_FALSE(p.project.exists(QStringLiteral("data/elsewhere.png")));
    // Once another instance holds the project, writing is refused. Empty bytes are passed so that
    // a write slipping through would show as an emptied file.
    testing_support::lock_by_other_instance(p.project.path());
    EXPECT_FALSE(storyboard::write_take_file(p.project.path(), p.shot, p.file("base_02.png"), QByteArray(), &error));
    EXPECT_EQ(p.project.read(QStringLiteral("media/%1/base_02.png").arg(p.shot)), *bytes);
}

TEST(AddImageTakeDialog, AddsNumberedPlaceholdersAfterEveryRowAndEveryNumberedFile)
{
    TakesProject p;
    // A row whose file is missing holds its number, and so does a file without a row, which
    // keeps its content.
    add_base_image(p.project, p.shot, "take-gone", "base_04.png", 0, false);
    p.project.write(QStringLiteral("media/%1/BASE_06.PNG").arg(p.shot), QByteArray("kept"));
    storyboard::AddImageTakeDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    // The highest number in use is 06, found on a file whose name is in capitals, so the three new
    // takes become 07, 08 and 09. The gaps at 03 and 05 are not filled.
    dialog.number_input()->setValue(3);
    // The dialog shows its success text for a while before it accepts; the delay is cut to zero
    // while this object lives, and the wait at the end of the test lets the acceptance arrive.
    core::ScopedDelay fast(storyboard::ADD_IMAGE_TAKES_ACCEPT_DELAY, std::chrono::milliseconds(0));
    core::ConsoleCapture cap;
    dialog.add_new_takes();
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("✅ Image takes added successfully!"));
    // After success the button stays off until the dialog closes; after a failure it is enabled
    // again so that the user can retry.
    EXPECT_FALSE(dialog.add_button()->isEnabled());
    for (const char* name : {"base_07.png", "base_08.png", "base_09.png"}) {
        SCOPED_TRACE(name);
        const QString relative = QStringLiteral("media/%1/%2").arg(p.shot).arg(QLatin1String(name));
        EXPECT_TRUE(p.project.exists(relative));
        EXPECT_EQ(count_rows(p.project, QStringLiteral("SELECT COUNT(*) FROM takes WHERE file_path = '%1' AND "
                                                       "starred = 0 AND take_type = 'base_image' AND shot_id = %2")
                                            .arg(relative)
                                            .arg(p.shot)),
                  1);
    }
    // Six rows: take-a, take-b and take-gone from the setup plus the three new ones. The numbered
    // file without a row does not gain one.
    EXPECT_EQ(count_rows(p.project, QStringLiteral("SELECT COUNT(*) FROM takes WHERE shot_id = %1").arg(p.shot)), 6);
    EXPECT_EQ(p.project.read(QStringLiteral("media/%1/BASE_06.PNG").arg(p.shot)), QByteArray("kept"));
    // The id shot creation gives the same file.
    EXPECT_EQ(text_of(p.project,
                      QStringLiteral("SELECT take_id FROM takes WHERE file_path = 'media/%1/base_07.png'").arg(p.shot)),
              core::make_take_id(p.shot, QStringLiteral("base_image"), QStringLiteral("base_07")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Created image file: ") + p.file("base_07.png")));
    EXPECT_TRUE(testing_support::wait_until([&] { return dialog.result() == QDialog::Accepted; }));
}

TEST(AddImageTakeDialog, AShotWhoseOnlyImageIsMissingGetsNoSecondRowForIt)
{
    TempProject project;
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    const qint64 shot = testing_support::make_project(project, {{"Hero", "Act 1"}}, options).front();
    // The row shot creation made for base_01.png, whose file has gone.
    const QString first = QStringLiteral("media/%1/base_01.png").arg(shot);
    // The row carries the id that is derived from shot, type and "base_01". Numbering by files
    // alone would start at 01 again and collide with it.
    exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                                     "('%1', %2, 'base_image', '%3', 1)")
                          .arg(core::make_take_id(shot, QStringLiteral("base_image"), QStringLiteral("base_01")))
                          .arg(shot)
                          .arg(first));
    ASSERT_FALSE(project.exists(first));
    storyboard::AddImageTakeDialog dialog(QStringLiteral("Hero"), shot, project.path());
    dialog.number_input()->setValue(2);
    dialog.add_new_takes();
    EXPECT_EQ(dialog.status_label()->text(), QStringLiteral("✅ Image takes added successfully!"));
    // Each row becomes "path id", sorted by path and joined with "|", so one text query returns
    // the whole table part and the split turns it back into a list.
    const QStringList rows =
        text_of(project, QStringLiteral("SELECT group_concat(row, '|') FROM (SELECT file_path || ' ' "
                                        "|| take_id AS row FROM takes WHERE shot_id = %1 ORDER "
                                        "BY file_path)")
                             .arg(shot))
            .split(QLatin1Char('|'));
    QStringList expected;
    for (const char* stem : {"base_01", "base_02", "base_03"}) {
        // For the stem "base_02" this gives "media/<shot>/base_02.png" followed by the id made
        // from the same stem, which is the form the query above returns.
        expected << QStringLiteral("media/%1/%2.png %3")
                        .arg(shot)
                        .arg(QLatin1String(stem),
                             core::make_take_id(shot, QStringLiteral("base_image"), QLatin1String(stem)));
    }
    EXPECT_EQ(rows, expected);
    ImageModalDialog takes(QStringLiteral("Hero"), shot, project.path());
    QStringList names;
    for (QFrame* tile : tiles(takes)) {
        names << tile->findChild<QLabel*>(QStringLiteral("take_label"))->text();
    }
    // The row for base_01.png still exists, but its file does not, so only the two new takes get
    // tiles.
    EXPECT_EQ(names, QStringList({QStringLiteral("base_02.png"), QStringLiteral("base_03.png")}));
}

TEST(AddImageTakeDialog, ANumberFromAHundredUpAndAFailedWriteTakesItsFilesBack)
{
    TakesProject p;
    add_base_image(p.project, p.shot, "take-big", "base_100.png", 0);
    storyboard::AddImageTakeDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    // Three digits are read as a whole: base_100.png counts as 100, not as 10, and it outranks 01
    // and 02.
    EXPECT_EQ(dialog.get_latest_take_number(), 100);
    // Rows cannot be written: the new files go again and no row is left.
    exec_sql(p.project, "CREATE TRIGGER refuse BEFORE INSERT ON takes BEGIN SELECT RAISE(ABORT, 'refused'); END");
    dialog.number_input()->setValue(2);
    dialog.add_new_takes();
    EXPECT_TRUE(dialog.status_label()->text().startsWith(QStringLiteral("❌ Error updating database: ")));
    EXPECT_FALSE(p.project.exists(QStringLiteral("media/%1/base_101.png").arg(p.shot)));
    EXPECT_TRUE(dialog.add_button()->isEnabled());

    // The trigger is still in place, yet the message is now about media files: the file step comes
    // before the database step and stops the run first.
    testing_support::lock_by_other_instance(p.project.path());
    dialog.add_new_takes();
    EXPECT_TRUE(dialog.status_label()->text().startsWith(QStringLiteral("❌ Error creating media files: ")));

    // The project is still locked here, so "not found" instead of a file error shows that the shot
    // is looked up before any file is made.
    storyboard::AddImageTakeDialog unknown(QStringLiteral("Nobody"), 404, p.project.path());
    unknown.add_new_takes();
    EXPECT_EQ(unknown.status_label()->text(), QStringLiteral("❌ Shot 'Nobody' not found in database"));
}

TEST(ImageModalDialog, LaysTakesOutInColumnsThatFollowTheWidth)
{
    // The pairs sit on both sides of the steps: 459 gives 1 column and 460 gives 2, 1339 gives 5
    // and 1340 gives 6. The steps are uneven, as 6 columns hold at 1340 and still at 2119. Zero
    // and negative widths give 1, so a layout has at least one column.
    const std::pair<int, int> widths[] = {{0, 1},    {459, 1},  {460, 2},  {800, 3},  {1000, 4}, {1339, 5},
                                          {1340, 6}, {2119, 6}, {2120, 7}, {2420, 8}, {-30, 1}};
    for (const auto& [width, columns] : widths) {
        SCOPED_TRACE(width);
        EXPECT_EQ(ImageModalDialog::calculate_modal_columns_for_width(width), columns);
    }
}

TEST(ImageModalDialog, ShowsATilePerTakeWithAFileAndItsButtons)
{
    TakesProject p;
    add_base_image(p.project, p.shot, "take-c", "base_03.png", 0, false); // last record, no file
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hero (%1) - Image Management").arg(p.shot));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("header_label"))->text(),
              QStringLiteral("Hero (%1)\nSection: Act 1").arg(p.shot));
    const QList<QFrame*> shown = tiles(dialog);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(button_of(shown[0], "select_button")->text(), QStringLiteral("⭐"));
    EXPECT_EQ(button_of(shown[1], "select_button")->text(), QStringLiteral("☆"));
    EXPECT_TRUE(button_of(shown[0], "delete_button"));
    EXPECT_EQ(shown[0]->findChild<QLabel*>(QStringLiteral("metadata_label"))->text(), QStringLiteral("40×30"));
    // Decoded on a worker: the picture arrives after the window is built.
    QLabel* picture = shown[0]->findChild<QLabel*>(QStringLiteral("image_label"));
    // The lambda keeps the label's pointer, which is valid here because nothing reloads the tiles
    // during the wait.
    EXPECT_TRUE(testing_support::wait_until([picture] { return !picture->pixmap().isNull(); }));
    // The last record has no file: no tile offers "Add Take…", the bottom row does.
    EXPECT_FALSE(button_of(shown[1], "add_button"));
    EXPECT_FALSE(dialog.bottom_add_button()->isHidden());

    // Leaves only take-a, which is now both the last record and one with a file, so "Add Take…"
    // moves from the bottom row onto its tile.
    exec_sql(p.project, "DELETE FROM takes WHERE take_id IN ('take-b', 'take-c')");
    dialog.load_images();
    // Lets work that the reload may have queued run before the tiles are counted.
    QCoreApplication::processEvents();
    const QList<QFrame*> one = tiles(dialog);
    ASSERT_EQ(one.size(), 1);
    EXPECT_FALSE(button_of(one[0], "delete_button")); // the shot's only base-image row
    EXPECT_TRUE(button_of(one[0], "add_button"));
    EXPECT_TRUE(dialog.bottom_add_button()->isHidden());
}

// The sizes a load reads go into the project's size cache in one write, not one write per tile:
// with a cache file that cannot be written, the failure is told once.
TEST(ImageModalDialog, TheSizesOfALoadReachTheCacheInOneWrite)
{
    TakesProject p;
    add_base_image(p.project, p.shot, "take-c", "base_03.png", 0);
    // A folder placed at the cache file's path is what makes saving fail, without touching any
    // permissions.
    ASSERT_TRUE(QDir().mkpath(p.project.file(QStringLiteral("data/image_metadata_cache.json"))));
    // Capturing has to start before the dialog is built, because the constructor already loads the
    // tiles and reads their sizes.
    const core::ConsoleCapture console;
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    ASSERT_EQ(tiles(dialog).size(), 3);
    EXPECT_EQ(tiles(dialog)[2]->findChild<QLabel*>(QStringLiteral("metadata_label"))->text(), QStringLiteral("40×30"));
    // Three tiles are loaded, so saving once per tile would print the error three times.
    EXPECT_EQ(console.lines().filter(QStringLiteral("Error saving to cache: ")).size(), 1)
        << console.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(ImageModalDialog, AShotWithoutTakesSaysSoAndStillAddsTakes)
{
    TakesProject p;
    // Only the rows go; both picture files stay on disk. That the dialog then shows no takes means
    // tiles come from rows, not from files found in the folder.
    exec_sql(p.project, "DELETE FROM takes");
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("no_shots_label")));
    EXPECT_FALSE(dialog.bottom_add_button()->isHidden());
    DialogRecorder recorder;
    // The recorder calls this in place of showing the dialog and uses the returned number as its
    // result. The cast to a reference throws if some other dialog was opened, which fails the
    // test.
    recorder.answer_dialog([](QDialog& added) {
        auto& add = dynamic_cast<storyboard::AddImageTakeDialog&>(added);
        add.add_new_takes();
        return int(QDialog::Accepted);
    });
    dialog.bottom_add_button()->click();
    QCoreApplication::processEvents();
    // The add dialog's number was left at its default, which adds a single take.
    EXPECT_EQ(tiles(dialog).size(), 1);
    EXPECT_EQ(recorder.last().text, QStringLiteral("New image takes added successfully."));
}

TEST(ImageModalDialog, StarringAcceptsAndRefreshesTheGalleryAFailureKeepsItOpen)
{
    TakesProject p;
    RecordingHost host(p.project.path());
    const int& refreshed = host.refreshed;
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path(), &host);
    DialogRecorder recorder;
    dialog.select_image(p.file("base_02.png"), QStringLiteral("take-b"));
    EXPECT_EQ(recorder.last().title, QStringLiteral("Success"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Image selected as star for Hero"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The refresh comes with accepting the dialog: one accepted dialog, one call to the host.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(dialog.starred_images().at(p.shot), p.file("base_02.png"));

    ImageModalDialog again(QStringLiteral("Hero"), p.shot, p.project.path(), &host);
    // No take has this id, so starring reports failure, the user gets a warning, and neither
    // acceptance nor refresh follows.
    again.select_image(p.file("base_02.png"), QStringLiteral("not-a-take"));
    EXPECT_EQ(recorder.last().icon, QMessageBox::Warning);
    EXPECT_EQ(recorder.last().text, QStringLiteral("Failed to select image for Hero"));
    EXPECT_EQ(refreshed, 1);
    // "✕ Close" accepts too; a rejected dialog refreshes nothing.
    again.reject();
    EXPECT_EQ(refreshed, 1);
    ImageModalDialog third(QStringLiteral("Hero"), p.shot, p.project.path(), &host);
    third.close_button()->click();
    EXPECT_EQ(refreshed, 2);
    // Enter does not close the dialog: the default button is the hidden bottom "Add Take…".
    ImageModalDialog fourth(QStringLiteral("Hero"), p.shot, p.project.path(), &host);
    fourth.show();
    EXPECT_FALSE(fourth.close_button()->isDefault());
    QTest::keyClick(&fourth, Qt::Key_Return);
    EXPECT_TRUE(fourth.isVisible());
    // An unchanged count shows that the key press did not accept the dialog behind the scenes
    // either.
    EXPECT_EQ(refreshed, 2);
}

TEST(ImageModalDialog, ReplacingAndZeroingOutChangeTheFileButNoRow)
{
    TakesProject p;
    // The 50 by 20 size differs from the fixture's 40 by 30, so the size alone tells later that
    // the file was replaced.
    QImage picture(50, 20, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 250));
    ASSERT_TRUE(picture.save(p.project.file("new.jpg"), "JPEG"));
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    // Ids, paths and stars in one string; the same query after replacing and emptying has to give
    // the same text.
    const QString rows_before = text_of(p.project, "SELECT group_concat(take_id || file_path || starred) FROM takes");
    DialogRecorder recorder;
    recorder.answer_path(QString()); // cancelled: nothing happens
    dialog.replace_image(p.file("base_01.png"));
    // The one record is the picker itself. The count is taken again after pending events have run,
    // to catch a box that arrives late.
    EXPECT_EQ(recorder.count(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.count(), 1u);
    recorder.answer_path(p.project.file("new.jpg"));
    replace_and_wait(dialog, recorder, p.file("base_01.png"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Image replaced successfully"));
    EXPECT_EQ(QImage(p.file("base_01.png")).size(), QSize(50, 20));
    EXPECT_EQ(storyboard::read_image_facts(p.file("base_01.png"))->format, QStringLiteral("PNG"));

    // Answering No leaves the file as it is; only the Yes below empties it.
    recorder.answer_button(QMessageBox::No);
    dialog.confirm_delete_image_take(p.file("base_01.png"), QStringLiteral("take-a"));
    EXPECT_GT(QFileInfo(p.file("base_01.png")).size(), 0);
    recorder.answer_button(QMessageBox::Yes);
    dialog.confirm_delete_image_take(p.file("base_01.png"), QStringLiteral("take-a"));
    EXPECT_EQ(recorder.last().title, QStringLiteral("Take Removed"));
    // Removing a take cuts its file to zero bytes and keeps both file and row, so its number stays
    // taken.
    EXPECT_EQ(QFileInfo(p.file("base_01.png")).size(), 0);
    EXPECT_EQ(text_of(p.project, "SELECT group_concat(take_id || file_path || starred) FROM takes"), rows_before);
    QCoreApplication::processEvents();
    EXPECT_EQ(tiles(dialog).size(), 2); // the emptied take keeps its tile

    // The picker returns a file that does not exist, so the failure arises while replacing and
    // comes back as a critical box.
    recorder.answer_path(p.project.file("missing.jpg"));
    replace_and_wait(dialog, recorder, p.file("base_02.png"));
    EXPECT_EQ(recorder.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(recorder.last().text.startsWith(QStringLiteral("Error replacing image: ")));
}

TEST(ImageModalDialog, ReplaceAndDeleteNeverWriteThroughALinkIntoAnotherShotsFolder)
{
    TempProject project;
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    const std::vector<qint64> ids =
        testing_support::make_project(project, {{"One", "Act 1"}, {"Two", "Act 1"}}, options);
    // `theirs` and the bytes saved next are the reference: whatever shot one's dialog does, this
    // file has to stay identical.
    const QString theirs = add_base_image(project, ids[1], "their-take", "base_01.png", 1);
    const QByteArray their_bytes = project.read(QStringLiteral("media/%1/base_01.png").arg(ids[1]));
    add_base_image(project, ids[0], "own-take", "base_01.png", 1);
    // Shot one's base_03.png is a link to shot two's image.
    const QString link = project.file(QStringLiteral("media/%1/base_03.png").arg(ids[0]));
    ASSERT_TRUE(QFile::link(theirs, link));
    // The link needs a take row of shot one, so that it is a take like any other from the dialog's
    // point of view.
    exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES ('linked', %1, "
                                     "'base_image', 'media/%1/base_03.png')")
                          .arg(ids[0]));
    QImage picture(50, 20, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 250));
    ASSERT_TRUE(picture.save(project.file("new.png"), "PNG"));

    ImageModalDialog dialog(QStringLiteral("One"), ids[0], project.path());
    DialogRecorder recorder;
    recorder.answer_path(project.file("new.png"));
    replace_and_wait(dialog, recorder, link);
    EXPECT_EQ(recorder.last().icon, QMessageBox::Critical);
    EXPECT_EQ(recorder.last().title, QStringLiteral("Error"));
    EXPECT_TRUE(recorder.last().text.startsWith(QStringLiteral("Error replacing image: ")))
        << recorder.last().text.toStdString();
    recorder.answer_button(QMessageBox::Yes);
    // Emptying goes through its own path with its own message, so it is tried separately from
    // replacing.
    dialog.confirm_delete_image_take(link, QStringLiteral("linked"));
    EXPECT_EQ(recorder.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(recorder.last().text.startsWith(QStringLiteral("Failed to delete take: ")))
        << recorder.last().text.toStdString();
    // Following the link would have changed or emptied this file. The next check shows that the
    // link itself was not swapped for a plain file either.
    EXPECT_EQ(project.read(QStringLiteral("media/%1/base_01.png").arg(ids[1])), their_bytes);
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // Shot two's own file reached by its plain path from shot one's dialog is refused as well.
    recorder.answer_button(QMessageBox::Yes);
    // The folder is checked against the shot the dialog was opened for, not against the shot that
    // owns the take.
    dialog.confirm_delete_image_take(theirs, QStringLiteral("their-take"));
    EXPECT_TRUE(recorder.last().text.contains(QStringLiteral("not inside the shot's media folder")))
        << recorder.last().text.toStdString();
    EXPECT_EQ(project.read(QStringLiteral("media/%1/base_01.png").arg(ids[1])), their_bytes);
}

TEST(ImageModalDialog, ADoubleClickedTileGoesToTheViewerAndAWidthChangeOver50Reflows)
{
    TakesProject p;
    RecordingHost host(p.project.path());
    const QStringList& viewed = host.viewed;
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path(), &host);
    core::ConsoleCapture cap;
    double_click(tiles(dialog).front());
    // The viewer is reached through the host's open_take, which here just notes the path.
    EXPECT_EQ(viewed, QStringList{p.file("base_01.png")});
    EXPECT_TRUE(cap.contains(QStringLiteral("Double-clicked on take image: take-a, path: ") + p.file("base_01.png")));

    // The tiles were laid out before the dialog had a width; the first width it gets records it
    // and lays them out again in the columns that width asks for; then more than 50 pixels
    // reload the tiles.
    EXPECT_FALSE(dialog.last_resize_width());
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.last_resize_width());
    const int first = *dialog.last_resize_width();
    EXPECT_EQ(dialog.columns(), ImageModalDialog::calculate_modal_columns_for_width(first));
    EXPECT_GT(dialog.columns(), 1);
    // The first tile's address serves as a marker: a reload builds new tiles, so the same pointer
    // means that none took place.
    QFrame* before = tiles(dialog).front();
    const int height = dialog.height();
    // Exactly 50 pixels more is still too little, because the change has to exceed 50.
    dialog.resize(dialog.width() + 50, height);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog.grid_widget()->width(), first + 50);
    EXPECT_EQ(tiles(dialog).front(), before);
    // A change that is too small does not move the recorded width, so small changes add up: 50 and
    // then 1 make 51 against the same starting width, and the tiles reload.
    EXPECT_EQ(dialog.last_resize_width(), first);
    dialog.resize(dialog.width() + 1, height);
    QCoreApplication::processEvents();
    // Only the address is compared; the old tile may have been deleted by now and must not be
    // used.
    EXPECT_NE(tiles(dialog).front(), before);
    EXPECT_EQ(dialog.last_resize_width(), first + 51);
}

TEST(ImageModalDialog, TilesWiderThanTheWindowSettleInsteadOfReloadingOverAndOver)
{
    // Eight tiles in the columns the width asks for need more room than the window has: the grid
    // grows past the visible width, which must not count as a new width to lay the tiles out for.
    TakesProject p;
    // Adds takes 3 to 8 to the two of the fixture, which makes the eight tiles.
    for (int i = 3; i <= 8; ++i) {
        add_base_image(p.project, p.shot, QStringLiteral("take-%1").arg(i), QStringLiteral("base_0%1.png").arg(i), 0);
    }
    ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
    dialog.show();
    QTest::qWait(100);
    ASSERT_EQ(tiles(dialog).size(), 8);
    // A QPointer turns null when its tile is deleted, so any reload during the next wait is
    // caught, even if a new tile were to land at the same address.
    const QPointer<QFrame> settled = tiles(dialog).front();
    QTest::qWait(200);
    ASSERT_TRUE(settled);
    EXPECT_EQ(tiles(dialog).front(), settled.data());
    EXPECT_TRUE(settled->isVisible());
    EXPECT_EQ(dialog.columns(), ImageModalDialog::calculate_modal_columns_for_width(*dialog.last_resize_width()));
}

TEST(ImageModalDialog, AGalleryThatIsGoneIsNotCalledBackAndTheDialogStarsByItself)
{
    TakesProject p;
    auto host = std::make_unique<RecordingHost>(p.project.path());
    std::unique_ptr<ImageModalDialog> dialog(
        new ImageModalDialog(QStringLiteral("Hero"), p.shot, p.project.path(), host.get()));
    // Qt deletes children together with their parent. Without this line, resetting the host would
    // delete the dialog that the unique_ptr also owns.
    dialog->setParent(nullptr); // the dialog outlives the gallery that opened it
    host.reset();
    core::ConsoleCapture cap;
    // With no host left, the double click is still logged, but there is no viewer to call; the
    // check is that this runs through.
    double_click(tiles(*dialog).front());
    EXPECT_TRUE(cap.contains(QStringLiteral("Double-clicked on take image: take-a, path: ") + p.file("base_01.png")));
    DialogRecorder recorder;
    dialog->select_image(p.file("base_02.png"), QStringLiteral("take-b"));
    EXPECT_EQ(recorder.last().text, QStringLiteral("Image selected as star for Hero"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The star has moved from take-a to take-b in the database, although no host was there to do
    // the starring.
    EXPECT_EQ(text_of(p.project, "SELECT take_id FROM takes WHERE starred = 1"), QStringLiteral("take-b"));
}

TEST(ImageModalDialog, TheDefaultWindowShowsFourWholeColumnsInADarkAndALightTheme)
{
    // The tile that carries "Add Take…" has four buttons in its row; at the window's default width
    // it must fit its column like every other tile, so no column is cut behind a scroll bar.
    for (const int takes : {5, 7}) {
        TakesProject p;
        for (int i = 3; i <= takes; ++i) {
            add_base_image(p.project, p.shot, QStringLiteral("take-%1").arg(i), QStringLiteral("base_0%1.png").arg(i),
                           0);
        }
        for (const char* theme : {"dark_teal.xml", "light_blue.xml"}) {
            SCOPED_TRACE(std::to_string(takes) + " takes, " + theme);
            ImageModalDialog dialog(QStringLiteral("Hero"), p.shot, p.project.path());
            QString error;
            // The theme has to be applied before the window is shown, so that its fonts and
            // paddings count in the first layout.
            ASSERT_TRUE(ui::material::apply_stylesheet(&dialog, QString::fromLatin1(theme), &error))
                << error.toStdString();
            dialog.show();
            QTest::qWait(100);
            // The column checks below hold for the default window size only, so another size stops
            // the test here.
            ASSERT_EQ(dialog.size(), QSize(1000, 700));
            const auto* area = dialog.findChild<QScrollArea*>();
            EXPECT_EQ(dialog.columns(), 4);
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
            const QList<QFrame*> shown = tiles(dialog);
            ASSERT_EQ(shown.size(), takes);
            for (const QFrame* tile : shown) {
                EXPECT_LE(tile->width(), ImageModalDialog::MAX_TILE_WIDTH);
                // Moves the tile's rectangle into the coordinates of the visible area.
                // QRect::right() is left + width - 1, so a tile that ends flush with a 980 pixel
                // wide area has 979, hence the - 1 in the comparison.
                const QRect in_view(tile->mapTo(area->viewport(), QPoint(0, 0)), tile->size());
                EXPECT_LE(in_view.right(), area->viewport()->width() - 1)
                    << tile->findChild<QLabel*>("take_label")->text().toStdString();
            }
            const auto add = std::find_if(shown.begin(), shown.end(), [](const QFrame* tile) {
                return tile->findChild<QPushButton*>(QStringLiteral("add_button")) != nullptr;
            });
            // Has to stop the test when no tile carries the button, because the iterator is
            // dereferenced right below.
            ASSERT_NE(add, shown.end());
            const QStringList order = [&] {
                QStringList texts;
                for (const QPushButton* button : (*add)->findChildren<QPushButton*>()) {
                    texts << button->text();
                }
                return texts;
            }();
            // The last take is not starred, hence the hollow star; findChildren lists the buttons
            // in child order, not by their place on the screen.
            EXPECT_EQ(order, (QStringList{QStringLiteral("☆"), QStringLiteral("Replace"),
                                          QStringLiteral("🗑️ Delete"), QStringLiteral("Add Take…")}));
        }
    }
}
