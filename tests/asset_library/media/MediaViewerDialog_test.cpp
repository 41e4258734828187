/*
 * Drives a MediaViewerDialog the way a user would and compares its grid, the project's files and
 * database rows, and the message boxes raised with exact expected values. The fixture owns a test
 * project and a recorder of page calls, builds dialogs on them, and flattens the grid into strings
 * so that one comparison covers order, position, star and preview. Previews are decoded and the
 * grid is rebuilt after the call that asked for them has returned, so tests wait with
 * previews_ready() or settle() before reading tiles. Answers to nested dialogs are queued in a
 * DialogRecorder before the click that opens them.
 */
#include "asset_library/media/MediaViewerDialog.h"

#include "asset_library/gallery/AssetCardWidget.h"
#include "asset_library/gallery/AssetsPage.h"
#include "asset_library/media/Plotly3DViewer.h"
#include "asset_library/media/media_dialogs.h"
#include "core/base/console.h"
#include "tests/asset_library/media/media_fixture.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/wait_until.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using asset_library::MediaViewerDialog;
using testing_support::DialogRecorder;
using testing_support::wait_until;

namespace
{

// What the dialog was asked to do with the page: "image:<path>", "model:<path>", "refresh".
struct PageCalls
{
    // Kept in call order, so comparing the whole list also shows that no further call was made.
    QStringList calls;

    // The returned callbacks capture this object's address. It must neither move nor end before a
    // dialog that holds them; as a fixture member it outlives the dialogs, which are locals of the
    // test bodies.
    asset_library::AssetPageActions actions()
    {
        asset_library::AssetPageActions out;
        out.view_image = [this](const QString& path) { calls << "image:" + path; };
        out.view_3d_model = [this](const QString& path) { calls << "model:" + path; };
        out.refresh_assets = [this] { calls << "refresh"; };
        return out;
    }
};

// Gives each test a fresh project, an empty call list and zero delays. Zero delays still go
// through timers, so delayed work does not happen inside the triggering call but once the event
// loop runs.
class MediaDialogTest : public ::testing::Test
{
protected:
    // Builds the dialog without showing it. The folder is derived from name and type, for example
    // "Hero" and "character" give media/characters/Hero, and it is not created here, so a test can
    // open a dialog on a folder that does not exist.
    std::unique_ptr<MediaViewerDialog> open(const QString& name = "Hero", const QString& type = "character")
    {
        const QString folder = p.file(QStringLiteral("media/%1/%2").arg(core::asset_folder_type(type), name));
        return std::make_unique<MediaViewerDialog>(p.path(), name, type, folder, page.actions());
    }

    // Fits the default arguments of open() only: another asset name or type lives in another
    // folder.
    QString hero(const QString& name) const { return p.file("media/characters/Hero/" + name); }

    // Every tile as "<file name>@<row>,<column>:<star>:<preview text or 'picture'>".
    static QStringList tiles(const MediaViewerDialog& dialog)
    {
        QStringList out;
        // Layout order is read here, not the order of media_widgets(), so a tile put in the wrong
        // cell shows up in the string.
        QGridLayout* grid = dialog.media_grid();
        for (int i = 0; i < grid->count(); ++i) {
            QWidget* tile = grid->itemAt(i)->widget();
            int row = 0, column = 0, rows = 0, columns = 0;
            // The call fills in four values; the spans are fetched because the signature demands
            // them and do not enter the result.
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            const QString name = tile->findChild<QLabel*>("file_name_label")->text();
            const QString star = tile->findChild<QPushButton*>("star_button")->text();
            // Star and preview go in with a single arg() call, so text inserted for the star is
            // not searched again for the preview's marker.
            out << QStringLiteral("%1@%2,%3:%4:%5").arg(name).arg(row).arg(column).arg(star, preview_text(tile));
        }
        return out;
    }

    static QString preview_text(QWidget* tile)
    {
        // The first label found decides. A picture wins over its label's text, and a label without
        // a picture yields its message, which is empty while decoding is still running.
        for (const char* name : {"image_label", "thumbnail_label", "kind_label"}) {
            if (auto* label = tile->findChild<QLabel*>(name)) {
                if (!label->pixmap().isNull()) {
                    return "picture";
                }
                return label->text();
            }
        }
        // Differs from an empty string on purpose of the callers: previews_ready() takes empty as
        // "still decoding" and would otherwise wait on a tile that has none of these labels.
        return "?";
    }

    // Waits until no preview is still being decoded.
    static bool previews_ready(const MediaViewerDialog& dialog)
    {
        // The tiles are fetched anew on each check, so a rebuild during the wait is harmless. A
        // dialog without tiles counts as ready at once. The result has to be asserted, since a
        // wait that runs out returns false.
        return wait_until([&dialog] {
            for (QWidget* tile : dialog.media_widgets()) {
                if (preview_text(tile).isEmpty()) {
                    return false;
                }
            }
            return true;
        });
    }

    // Finds the tile by its displayed file name. Callers click the result directly, so the tile
    // must exist at that moment, and the button has to be looked up again after a rebuild because
    // the old tile is destroyed.
    static QPushButton* button_of(const MediaViewerDialog& dialog, const QString& file_name, const char* object_name)
    {
        for (QFrame* tile : dialog.media_widgets()) {
            if (tile->findChild<QLabel*>("file_name_label")->text() == file_name) {
                return tile->findChild<QPushButton*>(object_name);
            }
        }
        ADD_FAILURE() << "no tile for " << file_name.toStdString();
        return nullptr;
    }

    // Lets the pending rebuild run.
    static void settle()
    {
        // Spins the event loop long enough for timers with a zero delay to fire. Work that such a
        // timer starts through a second timer may need another settle().
        QTest::qWait(5);
        QCoreApplication::processEvents();
        // Objects given to deleteLater() are not reliably destroyed by processEvents() outside a
        // running event loop, so their deletion is forced here. Tests that watch a QPointer turn
        // null depend on it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // These are set before a test body opens its dialog. A test that must observe the waiting
    // state puts a longer ScopedDelay on top in its own scope.
    core::ScopedDelay quick_refresh{asset_library::MEDIA_REFRESH_DELAY, std::chrono::milliseconds(0)};
    core::ScopedDelay quick_delete{asset_library::DELETE_REFRESH_DELAY, std::chrono::milliseconds(0)};
    core::ScopedDelay quick_close{asset_library::MEDIA_CLOSE_DELAY, std::chrono::milliseconds(0)};
    MediaProject p;
    PageCalls page;
};

} // namespace

// ---- the grid ----

TEST_F(MediaDialogTest, EveryFileOfTheFolderIsATileFourToARowWithItsKindsPreview)
{
    // The last argument is the star: 1 here becomes the filled star in the grid and "=1" in
    // rows_of(), while leaving it out gives 0.
    p.add("Hero", "character", "hero.png", 1);
    p.add("Hero", "character", "walk.mp4");
    p.dir.write("media/characters/Hero/hero.glb", "glTF");
    p.dir.write("media/characters/Hero/theme.wav", "RIFF");
    p.dir.write("media/characters/Hero/notes.txt", "n");
    // A .png of zero bytes is still listed as an image, but decoding fails, which must give the
    // error text and not leave the preview empty forever.
    p.dir.write("media/characters/Hero/placeholder.png", "");
    p.dir.write("media/characters/Hero/body.obj", "v 0 0 0");
    // The thumbnail exists under the name the dialog looks for but cannot be decoded, so hero.glb
    // must show the error text and not the double-click hint of a model without a thumbnail.
    p.dir.write("media/characters/Hero/thumbnails/hero_thumbnail.png", "not a picture");
    // Files in subfolders get no tile; neither this one nor the thumbnail above appears in the
    // expected list.
    p.dir.write("media/characters/Hero/sub/inside.png", "x");

    auto dialog = open();
    ASSERT_TRUE(previews_ready(*dialog));
    EXPECT_EQ(dialog->windowTitle(), "Media for Hero");
    // Sorted by name, the tile at index i sits in row i / 4, column i % 4. walk.mp4 has index 6,
    // hence row 1, column 2. Note that body.obj gets the plain file preview, not the model one.
    EXPECT_EQ(tiles(*dialog),
              QStringList({"body.obj@0,0:☆:📄 File", "hero.glb@0,1:☆:3D Model\n(Thumbnail Error)",
                           "hero.png@0,2:⭐:picture", "notes.txt@0,3:☆:📄 File", "placeholder.png@1,0:☆:❌ Load Error",
                           "theme.wav@1,1:☆:🎵 Audio", "walk.mp4@1,2:☆:🎥 Video"}));
    EXPECT_EQ(dialog->media_files().size(), 7);
}

TEST_F(MediaDialogTest, AModelShowsItsThumbnailOrAskForADoubleClick)
{
    // The upper-case extension has to be recognised as a model too, and the thumbnail name keeps
    // the stem's case: HERO.GLB belongs to HERO_thumbnail.png.
    p.add("Hero", "character", "HERO.GLB");
    p.add("Hero", "character", "plain.fbx");
    testing_support::write_png(hero("thumbnails/HERO_thumbnail.png"), 280, 180);
    auto dialog = open();
    ASSERT_TRUE(previews_ready(*dialog));
    EXPECT_EQ(tiles(*dialog),
              QStringList({"HERO.GLB@0,0:☆:picture", "plain.fbx@0,1:☆:🎬 3D Model\n(Double-click to view)"}));
    const QPixmap shown = dialog->media_widgets()[0]->findChild<QLabel*>("thumbnail_label")->pixmap();
    // The picture is scaled down with its proportions kept: 280 wide becomes 200, and 180 * 200 /
    // 280 = 128.57 is cut to 128.
    EXPECT_EQ(shown.size(), QSize(200, 128));
}

TEST_F(MediaDialogTest, AMissingFolderIsToldAndAnEmptyOneShowsNothing)
{
    {
        // Has to exist before open(), because the warning is raised while the dialog is being
        // constructed.
        DialogRecorder dialogs;
        auto dialog = open("Ghost", "location");
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
        EXPECT_EQ(dialogs.last().title, "No Media");
        EXPECT_EQ(dialogs.last().text,
                  "No media files found for this asset.\nFolder: " + p.file("media/locations/Ghost"));
        EXPECT_TRUE(dialog->media_widgets().isEmpty());
    }
    // The folder exists this time, so the dialog simply has no tiles. The type "other" keeps its
    // name as a folder, unlike "location", which becomes "locations".
    p.dir.mkdir("media/other/Empty");
    auto empty = open("Empty", "other");
    EXPECT_TRUE(empty->media_widgets().isEmpty());
}

TEST_F(MediaDialogTest, TheGridScrollsInsteadOfOutgrowingTheScreen)
{
    // Sixty files make fifteen rows of four, far more than the view can hold. The number is padded
    // to two digits, file_00 to file_59, so names sort in numeric order.
    for (int i = 0; i < 60; ++i) {
        p.dir.write(QStringLiteral("media/characters/Hero/file_%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    }
    auto dialog = open();
    dialog->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(dialog->height(), screen.height());
    EXPECT_LE(dialog->width(), screen.width());
    // Content taller than the viewport proves that the rows were kept at their size and are
    // reached by scrolling, not squeezed to fit.
    EXPECT_GT(dialog->scroll_area()->widget()->sizeHint().height(), dialog->scroll_area()->viewport()->height());
    EXPECT_EQ(dialog->media_grid()->columnCount(), 4);
}

// ---- double-clicks ----

TEST_F(MediaDialogTest, DoubleClickedPreviewsOpenTheirFileInThePagesViewers)
{
    p.add("Hero", "character", "hero.png");
    p.add("Hero", "character", "hero.glb");
    p.add("Hero", "character", "walk.mp4");
    auto dialog = open();
    ASSERT_TRUE(previews_ready(*dialog));
    core::ConsoleCapture console;

    // Tiles are sorted by name, so index 0 is hero.glb, 1 is hero.png and 2 is walk.mp4. The
    // clicks go to the inner labels, which must pass them on to the preview's handler.
    QTest::mouseDClick(dialog->media_widgets()[1]->findChild<QLabel*>("image_label"), Qt::LeftButton);
    QTest::mouseDClick(dialog->media_widgets()[0]->findChild<QLabel*>("thumbnail_label"), Qt::LeftButton);
    QTest::mouseDClick(dialog->media_widgets()[2]->findChild<QLabel*>("kind_label"), Qt::LeftButton);
    // The exact list also shows that double-clicking the video called none of the page's actions.
    EXPECT_EQ(page.calls, QStringList({"image:" + hero("hero.png"), "model:" + hero("hero.glb")}));
    EXPECT_TRUE(console.contains("Double-clicked on image in media viewer: " + hero("hero.png")));
    EXPECT_TRUE(console.contains("Double-clicked on 3D model in media viewer: " + hero("hero.glb")));

    // A file deleted meanwhile opens nothing; a single click does nothing either.
    page.calls.clear();
    QFile::remove(hero("hero.glb"));
    // The tile is still there because nothing rebuilt the grid, so the file's existence has to be
    // tested at the time of the click. This click lands on the surrounding frame where the earlier
    // one hit the label.
    QTest::mouseDClick(dialog->media_widgets()[0]->findChild<QFrame*>("3d_thumbnail_widget"), Qt::LeftButton);
    QTest::mouseClick(dialog->media_widgets()[1]->findChild<QLabel*>("image_label"), Qt::LeftButton);
    EXPECT_TRUE(page.calls.isEmpty());
}

// ---- starring ----

TEST_F(MediaDialogTest, TheStarButtonMovesTheStarAndTheGridIsRebuilt)
{
    p.add("Hero", "character", "a.png", 1);
    p.add("Hero", "character", "b.png");
    auto dialog = open();
    ASSERT_TRUE(previews_ready(*dialog));
    // Turns null when the tile is destroyed. That tells a real rebuild from a star that was merely
    // repainted on the same widget.
    QPointer<QFrame> old_tile = dialog->media_widgets()[0];
    button_of(*dialog, "b.png", "star_button")->click();
    settle();
    EXPECT_TRUE(old_tile.isNull());
    ASSERT_TRUE(previews_ready(*dialog));
    EXPECT_EQ(tiles(*dialog), QStringList({"a.png@0,0:☆:picture", "b.png@0,1:⭐:picture"}));
}

TEST_F(MediaDialogTest, StarringAFileWithoutARowKeepsTheOldStarAndWarns)
{
    p.add("Hero", "character", "a.png", 1);
    // Written to disk without a database row: it gets a tile, but there is nothing to put a star
    // on.
    p.dir.write("media/characters/Hero/stray.txt", "x");
    auto dialog = open();
    core::ConsoleCapture console;
    DialogRecorder dialogs;
    button_of(*dialog, "stray.txt", "star_button")->click();
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.last().text, "Error starring media: no row for stray.txt");
    EXPECT_TRUE(console.contains("Error starring media: no row for stray.txt"));
    // The old star must survive, so the missing row has to be noticed before the change of stars
    // becomes final.
    EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/a.png=1"}));
}

TEST_F(MediaDialogTest, AStarThatCannotBeReadShowsAnEmptyStarAndIsPrinted)
{
    p.add("Hero", "character", "a.png", 1);
    // Dropped before the dialog opens, since stars are read while tiles are built. The capture
    // also starts first for that reason. The tile itself still appears because files come from the
    // folder.
    testing_support::exec(p.db(), "DROP TABLE assets");
    core::ConsoleCapture console;
    auto dialog = open();
    ASSERT_TRUE(previews_ready(*dialog));
    EXPECT_EQ(tiles(*dialog), QStringList({"a.png@0,0:☆:picture"}));
    EXPECT_TRUE(console.contains("Error checking starred status: "));
}

// ---- adding ----

TEST_F(MediaDialogTest, AddMediaCopiesTheChosenFileAndShowsItsTile)
{
    p.add("Hero", "character", "hero_01.png");
    testing_support::TempProject source;
    testing_support::write_png(source.file("hero.png"));
    auto dialog = open();
    DialogRecorder dialogs;
    // Runs while the Add dialog is up. Clicking its file button opens the file chooser from
    // within, and that one is answered by the path queued below; hence request 0 is the Add dialog
    // and request 1 the chooser.
    dialogs.answer_dialog([](QDialog& shown) {
        // Casting to a reference throws if some other dialog was shown, so a wrong dialog cannot
        // pass unnoticed.
        auto& add = dynamic_cast<asset_library::AddMediaDialog&>(shown);
        EXPECT_EQ(add.windowTitle(), "Add Media to Hero");
        EXPECT_EQ(add.status_label()->text(), "Ready to upload");
        add.file_button()->click();
        return int(QDialog::Accepted);
    });
    dialogs.answer_path(source.file("hero.png"));
    dialog->add_media_button()->click();
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.requests()[1].title, "Select Media File");
    EXPECT_EQ(dialogs.requests()[1].filter, asset_library::AddMediaDialog::FILE_FILTER);
    settle();
    ASSERT_TRUE(previews_ready(*dialog));
    // The copy does not keep the name hero.png: hero_01.png is taken, so the new file becomes
    // hero_02.png.
    EXPECT_EQ(tiles(*dialog), QStringList({"hero_01.png@0,0:☆:picture", "hero_02.png@0,1:☆:picture"}));
    EXPECT_EQ(p.rows_of("Hero", "character").size(), 2);
}

TEST_F(MediaDialogTest, TheShownDialogTakesItsGridsSizeAfterEachAddAndDelete)
{
    // The test screen holds two tiles across: the window grows from one tile to two and back.
    p.add("Hero", "character", "m1.png");
    testing_support::TempProject source;
    testing_support::write_png(source.file("alpha.png"));
    auto dialog = open();
    dialog->show();
    // Geometry is meaningful only after the window has been laid out and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Every tile shown whole inside the scroll area's view, none wider than it asks to be.
    const auto check_tiles = [&dialog](qsizetype expected) {
        ASSERT_EQ(dialog->media_widgets().size(), expected);
        EXPECT_EQ(dialog->size(), dialog->sizeHint());
        QWidget* view = dialog->scroll_area()->viewport();
        for (QFrame* tile : dialog->media_widgets()) {
            const QString name = tile->findChild<QLabel*>("file_name_label")->text();
            EXPECT_TRUE(tile->isVisible()) << name.toStdString();
            // The tile's corner is translated into viewport coordinates, so a tile that is partly
            // scrolled out or cut off fails the containment check.
            const QRect in_view(tile->mapTo(view, QPoint(0, 0)), tile->size());
            EXPECT_TRUE(view->rect().contains(in_view)) << name.toStdString();
            // Allows ten pixels of slack; a single tile stretched over an oversized window would
            // exceed it.
            EXPECT_LE(tile->width(), tile->sizeHint().width() + 10) << name.toStdString();
        }
    };
    check_tiles(1);
    const QSize one_tile = dialog->size();

    // The added file's name sorts before the old one: it takes the first place and pushes the old
    // tile to the right, which the window grows to hold.
    DialogRecorder dialogs;
    dialogs.answer_dialog([](QDialog& shown) {
        dynamic_cast<asset_library::AddMediaDialog&>(shown).file_button()->click();
        return int(QDialog::Accepted);
    });
    dialogs.answer_path(source.file("alpha.png"));
    dialog->add_media_button()->click();
    settle();
    ASSERT_TRUE(previews_ready(*dialog));
    check_tiles(2);
    EXPECT_EQ(tiles(*dialog).at(1), "m1.png@0,1:☆:picture");
    EXPECT_GT(dialog->width(), one_tile.width());

    // Deleting back to one tile shrinks the window to that tile.
    dialogs.answer_button(QMessageBox::Yes);
    button_of(*dialog, "m1.png", "delete_button")->click();
    // The first round lets the timer after the deletion fire; the second serves a rebuild timer
    // started by it.
    settle();
    settle();
    check_tiles(1);
    // The tile left is the added one, not m1.png from which the size was taken, so the window size
    // must not depend on which file is shown.
    EXPECT_EQ(dialog->size(), one_tile);
}

TEST_F(MediaDialogTest, AddMediaWithoutAChoiceOrCancelledChangesNothing)
{
    p.add("Hero", "character", "hero_01.png");
    auto dialog = open();
    DialogRecorder dialogs;
    dialogs.answer_dialog([](QDialog&) { return int(QDialog::Accepted); }); // "Save Media" without a file
    dialog->add_media_button()->click();
    // The second case leaves the dialog by cancelling.
    dialogs.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    dialog->add_media_button()->click();
    settle();
    EXPECT_EQ(p.names_in("media/characters/Hero"), QStringList({"hero_01.png"}));
    // Just the two Add dialogs were shown: neither case opened a file chooser or an error box.
    EXPECT_EQ(dialogs.count(), 2u);
}

TEST_F(MediaDialogTest, AFailedAddIsToldInAnErrorBoxAndAddsNoTile)
{
    p.add("Hero", "character", "hero_01.png");
    testing_support::TempProject source;
    source.write("hero.png", "x");
    // Without the table the new row cannot be written, which makes the add fail although the
    // source file is readable.
    testing_support::exec(p.db(), "DROP TABLE assets");
    auto dialog = open();
    core::ConsoleCapture console;
    DialogRecorder dialogs;
    // Called directly, past the Add dialog and the chooser, so the error box is the first and sole
    // request recorded.
    dialog->add_media_file_to_database(source.file("hero.png"));
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.last().title, "Error");
    EXPECT_TRUE(dialogs.last().text.startsWith("Error adding media file: ")) << dialogs.last().text.toStdString();
    EXPECT_TRUE(console.contains("Error creating assets entry: "));
    EXPECT_EQ(dialog->media_widgets().size(), 1);
}

// ---- replacing ----

TEST_F(MediaDialogTest, ReplaceAsksForAFileOfTheSameExtensionAndKeepsTheName)
{
    // The upper-case extension checks that the filter repeats the file's own spelling, "*.PNG",
    // and that a replacement ending in .png neither renames the file nor touches its row or star.
    p.add("Hero", "character", "hero_01.PNG", 1);
    testing_support::TempProject source;
    source.write("portrait.png", "portrait");
    auto dialog = open();
    DialogRecorder dialogs;
    dialogs.answer_dialog([](QDialog& shown) {
        auto& replace = dynamic_cast<asset_library::ReplaceMediaDialog&>(shown);
        EXPECT_EQ(replace.windowTitle(), "Replace hero_01.PNG");
        replace.file_button()->click();
        return int(QDialog::Accepted);
    });
    dialogs.answer_path(source.file("portrait.png"));
    button_of(*dialog, "hero_01.PNG", "replace_button")->click();
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.requests()[1].title, "Select Replacement File");
    EXPECT_EQ(dialogs.requests()[1].filter, "Files (*.PNG)");
    EXPECT_EQ(p.dir.read("media/characters/Hero/hero_01.PNG"), QByteArray("portrait"));
    EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/hero_01.PNG=1"}));

    // A name without an extension has nothing to filter by, so any file may be chosen.
    EXPECT_EQ(asset_library::ReplaceMediaDialog(hero("notes")).file_filter(), "Files (*)");
}

TEST_F(MediaDialogTest, AFailedReplacementIsPrintedAndWarnedAndTheFileStays)
{
    p.add("Hero", "character", "hero_01.png");
    // Taken in advance to compare contents: copying a file onto itself could leave it present but
    // emptied.
    const QByteArray before = p.dir.read("media/characters/Hero/hero_01.png");
    auto dialog = open();
    core::ConsoleCapture console;
    DialogRecorder dialogs;
    dialogs.answer_dialog([](QDialog& shown) {
        dynamic_cast<asset_library::ReplaceMediaDialog&>(shown).file_button()->click();
        return int(QDialog::Accepted);
    });
    dialogs.answer_path(hero("hero_01.png")); // the file itself
    button_of(*dialog, "hero_01.png", "replace_button")->click();
    // The Replace dialog, the file chooser and then the warning.
    ASSERT_EQ(dialogs.count(), 3u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error replacing media: "));
    EXPECT_TRUE(console.contains("Error replacing media: "));
    EXPECT_EQ(p.dir.read("media/characters/Hero/hero_01.png"), before);
}

// ---- deleting ----

TEST_F(MediaDialogTest, DeleteAsksFirstAndOnlyYesRemovesTheFile)
{
    p.add("Hero", "character", "a.png");
    p.add("Hero", "character", "b.png");
    auto dialog = open();
    DialogRecorder dialogs;
    dialogs.answer_button(QMessageBox::No);
    button_of(*dialog, "a.png", "delete_button")->click();
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.last().title, "Confirm Delete");
    EXPECT_EQ(dialogs.last().text, "Are you sure you want to delete 'a.png'?");
    EXPECT_EQ(dialogs.last().buttons, QStringList({"Yes", "No"}));
    // Checked right after the click, with No as the answer: the file is still on disk.
    EXPECT_TRUE(p.dir.exists("media/characters/Hero/a.png"));

    dialogs.answer_button(QMessageBox::Yes);
    button_of(*dialog, "a.png", "delete_button")->click();
    settle();
    settle();
    EXPECT_FALSE(p.dir.exists("media/characters/Hero/a.png"));
    EXPECT_EQ(tiles(*dialog).size(), 1);
    // File, tile and row have to go together; the row of b.png stays, with its star value 0
    // unchanged.
    EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/b.png=0"}));
    EXPECT_TRUE(page.calls.isEmpty()) << "only the last file reloads the gallery";
}

TEST_F(MediaDialogTest, DeletingTheLastFileRemovesTheFolderReloadsTheGalleryAndKeepsTheDialogOpen)
{
    p.add("Hero", "character", "a.png");
    auto dialog = open();
    dialog->show();
    core::ConsoleCapture console;
    DialogRecorder dialogs;
    dialogs.answer_button(QMessageBox::Yes);
    button_of(*dialog, "a.png", "delete_button")->click();
    // Read before settle(): the gallery reload and the folder's removal happen within the click,
    // whereas the dialog's own rebuild comes later.
    EXPECT_EQ(page.calls, QStringList({"refresh"}));
    EXPECT_TRUE(console.contains("Deleted empty asset folder: " + p.file("media/characters/Hero")));
    EXPECT_TRUE(console.contains("Asset 'Hero' has been completely removed"));
    EXPECT_FALSE(p.dir.exists("media/characters/Hero"));
    settle();
    settle();
    // The confirmation was the first box. The second comes from the delayed rebuild, which finds
    // the folder gone and warns just as opening on a missing folder does.
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.last().title, "No Media");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->media_widgets().isEmpty());
}

TEST_F(MediaDialogTest, AFailedDeletionIsToldAndTheTileStays)
{
    p.add("Hero", "character", "a.png");
    auto dialog = open();
    // Removed behind the dialog's back, so the tile is stale and the deletion must fail.
    QFile::remove(hero("a.png"));
    DialogRecorder dialogs;
    dialogs.answer_button(QMessageBox::Yes);
    button_of(*dialog, "a.png", "delete_button")->click();
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error deleting media: ")) << dialogs.last().text.toStdString();
    settle();
    // A rebuild would read the now empty folder and drop the tile, so a remaining tile shows that
    // a failed deletion starts none. The row is kept as well.
    EXPECT_EQ(dialog->media_widgets().size(), 1);
    EXPECT_EQ(p.rows_of("Hero", "character").size(), 1);
}

TEST_F(MediaDialogTest, DeletingTheWholeAssetAfterItsConfirmationClosesTheDialog)
{
    p.add("Hero", "character", "a.png");
    p.add("Hero", "character", "b.mp4");
    auto dialog = open();
    dialog->show();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    DialogRecorder dialogs;
    dialogs.answer_dialog([](QDialog& shown) {
        auto& confirm = dynamic_cast<asset_library::DeleteAssetDialog&>(shown);
        EXPECT_EQ(confirm.windowTitle(), "Delete Asset: Hero");
        EXPECT_EQ(confirm.findChild<QLabel*>("details_label")->text(),
                  "\n        This will:\n        • Delete all media files associated with this asset\n"
                  "        • Delete the asset folder and all its contents\n"
                  "        • Remove all database entries for this asset\n"
                  "        • This action cannot be undone!\n        ");
        // First pass: cancelling must leave the files alone and the viewer open.
        return int(QDialog::Rejected);
    });
    dialog->delete_entire_asset();
    EXPECT_TRUE(p.dir.exists("media/characters/Hero/a.png"));
    EXPECT_EQ(finished.count(), 0);

    dialogs.answer_dialog([](QDialog& shown) {
        dynamic_cast<asset_library::DeleteAssetDialog&>(shown).delete_button()->click();
        // Returns the result that the button's click has set, so the deletion goes ahead only if
        // the button really accepts its dialog.
        return shown.result();
    });
    dialog->delete_entire_asset();
    EXPECT_FALSE(p.dir.exists("media/characters/Hero"));
    EXPECT_TRUE(p.rows_of("Hero", "character").isEmpty());
    // No settle() beforehand: the viewer finishes inside delete_entire_asset(), and the spy's
    // first argument is the result code.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Accepted));
    // One refresh over both passes, so the cancelled one did not reload the gallery.
    EXPECT_EQ(page.calls, QStringList({"refresh"}));
}

// ---- closing ----

TEST_F(MediaDialogTest, CloseEndsAtOnceAWindowCloseShortlyAfterAndEscapeRejects)
{
    p.add("Hero", "character", "a.png");
    {
        auto dialog = open();
        dialog->show();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        dialog->close_button()->click();
        // Counted without running the event loop, so the button does not go through the close
        // delay.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Accepted));
        EXPECT_FALSE(dialog->isVisible());
    }
    {
        // Covers the fixture's zero delay so that the state between the close request and the end
        // can be observed.
        core::ScopedDelay slow_close(asset_library::MEDIA_CLOSE_DELAY, std::chrono::milliseconds(30));
        auto dialog = open();
        dialog->show();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        dialog->close();
        dialog->close(); // a second request while the first waits
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(finished.count(), 0);
        ASSERT_TRUE(wait_until([&finished] { return finished.count() > 0; }));
        // Twice the close delay: a second timer started by the repeated close() would have fired
        // by now and raised the count to 2.
        QTest::qWait(60);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Accepted));
        EXPECT_FALSE(dialog->isVisible());
    }
    {
        auto dialog = open();
        dialog->show();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), int(QDialog::Rejected));
    }
}

TEST_F(MediaDialogTest, APendingRebuildOrCloseDoesNothingOnceTheDialogIsGone)
{
    core::ScopedDelay slow_refresh(asset_library::MEDIA_REFRESH_DELAY, std::chrono::milliseconds(20));
    core::ScopedDelay slow_close(asset_library::MEDIA_CLOSE_DELAY, std::chrono::milliseconds(20));
    p.add("Hero", "character", "a.png");
    auto dialog = open();
    dialog->show();
    dialog->refresh_viewer();
    dialog->close();
    // Destroys the dialog while both its rebuild and its close are still pending.
    dialog.reset();
    // Longer than either 20 ms delay, so both moments pass with the dialog gone. Getting through
    // without a crash is the whole check.
    QTest::qWait(50);
    SUCCEED();
}

TEST_F(MediaDialogTest, EmbeddedMeshViewsOfATileAreReleasedBeforeARebuild)
{
    p.add("Hero", "character", "a.png");
    auto dialog = open();
    // Set before the viewer is created and far longer than the test, so the view does not begin
    // loading a.glb, which does not exist.
    core::ScopedDelay no_load(asset_library::LOAD_DELAY, std::chrono::milliseconds(100000));
    // Owned by the tile it is placed in, hence the bare new: it is destroyed together with that
    // tile.
    auto* view = new asset_library::Plotly3DViewer(hero("a.glb"), dialog->media_widgets()[0]);
    QPointer<asset_library::Plotly3DViewer> watched(view);
    dialog->refresh_viewer();
    // Checked before settle(), because cleaning up must happen in the refresh call itself, while
    // the view still exists. After settle() the raw pointer is dangling and only the QPointer may
    // be asked.
    EXPECT_TRUE(view->is_cleaned_up());
    settle();
    EXPECT_TRUE(watched.isNull());
}

// ---- on the Assets page ----

TEST_F(MediaDialogTest, ThePagesViewMediaOpensTheDialogOnThePagesOwnProject)
{
    p.add("Hero", "character", "a.png", 1);
    // A configuration in the working folder that names another project changes nothing.
    MediaProject other;
    QFile config(QDir::current().filePath("config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("{\"project_path\": \"%1\"}").arg(other.path()).toUtf8());
    config.close();

    // The page comes back as a bare QWidget pointer and without a parent, so the test takes
    // ownership.
    std::unique_ptr<QWidget> built(asset_library::create_assets_page(p.path()));
    auto* assets = qobject_cast<asset_library::AssetsPage*>(built.get());
    ASSERT_NE(assets, nullptr);
    assets->show_media_viewer("Hero", "character");
    // Removed as soon as the viewer has been opened, so that tests sharing this working folder do
    // not find it.
    QFile::remove(config.fileName());
    ASSERT_EQ(assets->open_modals().size(), 1);
    auto* dialog = qobject_cast<MediaViewerDialog*>(assets->open_modals()[0]);
    ASSERT_NE(dialog, nullptr);
    // Both paths must be those handed to the page, not the ones of the project named in
    // config.json.
    EXPECT_EQ(dialog->get_project_path(), p.path());
    EXPECT_EQ(dialog->get_db_path(), p.db());
    ASSERT_TRUE(previews_ready(*dialog));
    EXPECT_EQ(tiles(*dialog), QStringList({"a.png@0,0:⭐:picture"}));
    dialog->close_button()->click();
    // Closing takes the dialog off the page's list during the click, without a settle(). The
    // dialog pointer is not used after this point.
    EXPECT_TRUE(assets->open_modals().isEmpty());
}
