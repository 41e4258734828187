/*
 * Builds the three removal confirmation dialogs from hand-made analysis results and checks what
 * the user would read before agreeing. No dialog is shown and no file or database is touched: the
 * tests find the labels and the list by object name and compare their text. The last test changes
 * the palette of the whole application, so it has to put the old one back for whatever runs after
 * it.
 */
#include "cleanup/page/cleanup_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace cleanup;

namespace
{

// Returns the list as plain text, so markup that the list had interpreted would be missing from
// the result. The object name is part of the contract: findChild() gives null for an unknown name,
// and the call on it would crash the test.
QString list_text(const QDialog& dialog)
{
    return dialog.findChild<QTextEdit*>(QStringLiteral("removal_list"))->toPlainText();
}

// Returns the text as it was set on the label, tags included, which is why the expected summaries
// contain <b> and <br>.
QString label_text(const QDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// The path is derived from both ids, so take a of shot 1 lies at /p/media/1/a.png. Expected lists
// rely on this pattern and on the fixed type base_image.
TakeRecord take(const QString& id, qint64 shot_id, const QString& shot_name)
{
    TakeRecord record;
    record.take_id = id;
    record.shot_id = shot_id;
    record.shot_name = shot_name;
    record.take_type = QStringLiteral("base_image");
    record.file_path = QStringLiteral("/p/media/%1/%2.png").arg(shot_id).arg(id);
    return record;
}

} // namespace

TEST(ConfirmationDialog, ListsTheRemovableTakesByShotWithTheirCountsAndBothOptionsChecked)
{
    ZeroedOutAnalysis results;
    // The shots alternate, so the list must gather a and c under the first heading although b
    // stands between them. Take d is zeroed but not removable: it counts in the 4 found, not in
    // the 3 safe for removal, and is absent from the list.
    results.zeroed_out_takes = {take(QStringLiteral("a"), 1, QStringLiteral("<b>One</b>")),
                                take(QStringLiteral("b"), 2, QStringLiteral("Two")),
                                take(QStringLiteral("c"), 1, QStringLiteral("<b>One</b>")),
                                take(QStringLiteral("d"), 2, QStringLiteral("Two"))};
    results.removable_zeroed_takes = {results.zeroed_out_takes[0], results.zeroed_out_takes[1],
                                      results.zeroed_out_takes[2]};
    ConfirmationDialog dialog(results);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Zeroed-Out Takes Removal"));
    EXPECT_EQ(dialog.minimumWidth(), 600);
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_TRUE(label_text(dialog, "warning_label")
                    .endsWith(QStringLiteral("Valid files, placeholders, and workflow thumbnails will be preserved.")));
    EXPECT_EQ(
        label_text(dialog, "summary_text"),
        QStringLiteral("\n        <b>Total Zeroed-Out Takes Found:</b> 4<br>\n        <b>Safe for Removal:</b> 3<br>\n"
                       "        <b>Files to be Deleted:</b> 3<br>\n        <b>Database Entries to be Removed:</b> 3\n"
                       "        "));
    // One text; entries of one shot together at the place of its first entry; names shown as written.
    EXPECT_EQ(list_text(dialog), QStringLiteral("<b>One</b>\n  • /p/media/1/a.png (base_image)\n  • /p/media/1/c.png "
                                                "(base_image)\n\nTwo\n  • /p/media/2/b.png (base_image)\n"));
    // The list has to stay low and scroll, or a long result would push the buttons off the screen.
    EXPECT_LE(dialog.findChild<QTextEdit*>(QStringLiteral("removal_list"))->maximumHeight(), 200);
    EXPECT_TRUE(dialog.remove_files_checkbox()->isChecked());
    EXPECT_TRUE(dialog.remove_database_checkbox()->isChecked());
    EXPECT_TRUE(dialog.get_removal_options().remove_files && dialog.get_removal_options().remove_database);
    // The options follow the check boxes at the time of the call, so clearing both after
    // construction must turn both answers to false.
    dialog.remove_files_checkbox()->setChecked(false);
    dialog.remove_database_checkbox()->setChecked(false);
    EXPECT_FALSE(dialog.get_removal_options().remove_files || dialog.get_removal_options().remove_database);
}

TEST(ConfirmationDialog, ListsTheOrphanedVideoThumbnailsItsRemovalDeletes)
{
    ZeroedOutAnalysis results;
    // This take is found but not put among the removable ones, so the counts for removal stay at 0
    // and the list holds the orphaned thumbnail alone.
    results.zeroed_out_takes = {take(QStringLiteral("a"), 1, QStringLiteral("One"))};
    OrphanedVideoPng png;
    png.file_path = QStringLiteral("/p/media/1/video_01.png");
    png.shot_name = QStringLiteral("One");
    png.shot_id = QStringLiteral("1");
    png.file_size = 1048576;
    results.orphaned_video_pngs = {png};
    ConfirmationDialog dialog(results);
    // The promise that workflow thumbnails are preserved would be untrue when the same removal
    // deletes orphaned thumbnails, so the warning has to name them instead.
    const QString warning = label_text(dialog, "warning_label");
    EXPECT_FALSE(warning.contains(QStringLiteral("workflow thumbnails will be preserved")));
    EXPECT_TRUE(warning.contains(QStringLiteral("the orphaned video thumbnails listed below")));
    EXPECT_TRUE(
        label_text(dialog, "summary_text")
            .contains(QStringLiteral("<b>Safe for Removal:</b> 0<br>\n        <b>Files to be Deleted:</b> 0<br>")));
    EXPECT_TRUE(label_text(dialog, "summary_text")
                    .contains(QStringLiteral("<b>Orphaned Video Thumbnails to be Deleted:</b> 1")));
    EXPECT_EQ(list_text(dialog), QStringLiteral("Orphaned video thumbnails (video file missing)\nOne\n"
                                                "  • /p/media/1/video_01.png (1.00 MB)\n"));
}

TEST(OrphanedFolderConfirmationDialog, GroupsFoldersByTypeInFirstOrderWithTheirCountsAndThumbnails)
{
    auto folder = [](const QString& name, const QString& type) {
        OrphanedFolder record;
        record.folder_name = name;
        record.folder_type = type;
        record.path = QStringLiteral("/p/media/") + name;
        return record;
    };
    OrphanedFolderAnalysis results;
    OrphanedFolder hero = folder(QStringLiteral("hero"), QStringLiteral("asset"));
    hero.asset_type = QStringLiteral("characters");
    // The first size is 2621440 bytes, which is 2.50 MB. The 10-byte files round to 0.00 MB but
    // are still listed and counted.
    hero.contents.orphaned_thumbnails = {{QStringLiteral("/t/1.png"), 2 * 1048576 + 524288, QString()},
                                         {QStringLiteral("/t/2.png"), 10, QString()},
                                         {QStringLiteral("/t/3.png"), 10, QString()}};
    OrphanedFolder twelve = folder(QStringLiteral("12"), QStringLiteral("shot"));
    twelve.contents.file_count = 2;
    twelve.contents.valid_files = 1;
    twelve.contents.placeholder_files = 1;
    // A folder whose contents could not be read still appears, with zero counts; the error text
    // itself is not part of the list.
    OrphanedFolder failed = folder(QStringLiteral("box"), QStringLiteral("asset"));
    failed.asset_type = QStringLiteral("other");
    failed.contents.error = QStringLiteral("unreadable");
    // The types arrive as asset, shot, asset and empty. That makes three groups in order of first
    // appearance, with box joining hero and the empty type shown as Unknown Folders. Folders
    // without an asset type show N/A in brackets.
    results.orphaned_folders = {hero, twelve, failed, folder(QStringLiteral("misc"), QString())};
    OrphanedFolderConfirmationDialog dialog(results);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Orphaned Media Folder Removal"));
    EXPECT_TRUE(label_text(dialog, "summary_text").contains(QStringLiteral("<b>Orphaned Folders Found:</b> 4<br>")));
    ASSERT_EQ(dialog.orphaned_by_type().size(), 3u);
    EXPECT_EQ(list_text(dialog),
              QStringLiteral(
                  "Asset Folders\n  • hero (characters)\n    Files: 0 total (0 valid, 0 placeholders)\n"
                  "    ⚠️ Orphaned Thumbnails: 3 found\n      - /t/1.png (2.50 MB)\n      - /t/2.png (0.00 MB)\n"
                  "      - /t/3.png (0.00 MB)\n    Path: /p/media/hero\n"
                  "  • box (other)\n    Files: 0 total (0 valid, 0 placeholders)\n    Path: /p/media/box\n\n"
                  "Shot Folders\n  • 12 (N/A)\n    Files: 2 total (1 valid, 1 placeholders)\n"
                  "    Path: /p/media/12\n\n"
                  "Unknown Folders\n  • misc (N/A)\n    Files: 0 total (0 valid, 0 placeholders)\n"
                  "    Path: /p/media/misc\n"));

    // The braces matter: with round brackets this line would declare a function instead of
    // creating a dialog.
    OrphanedFolderConfirmationDialog empty{OrphanedFolderAnalysis()};
    EXPECT_TRUE(label_text(empty, "summary_text").contains(QStringLiteral("<b>Orphaned Folders Found:</b> 0<br>")));
    EXPECT_TRUE(list_text(empty).isEmpty());
}

TEST(OrphanedVideoPNGConfirmationDialog, GroupsThePngsByShotWithTheirSizesAndTheTotal)
{
    auto png = [](const QString& shot, const QString& name, qint64 size) {
        OrphanedVideoPng record;
        record.shot_name = shot;
        record.file_path = QStringLiteral("/p/media/x/") + name;
        record.file_size = size;
        record.reason = QStringLiteral("Video file missing (no corresponding video)");
        return record;
    };
    OrphanedPngAnalysis results;
    // The sizes add up to 1048676 bytes, shown as 1.00 MB. The two PNGs of shot A are not
    // adjacent, so the list has to bring them together, and both shots own a video_01.png, so
    // entries must not be merged by file name.
    results.orphaned_video_pngs = {png(QStringLiteral("A"), QStringLiteral("video_01.png"), 524288),
                                   png(QStringLiteral("B"), QStringLiteral("video_01.png"), 100),
                                   png(QStringLiteral("A"), QStringLiteral("video_02.png"), 524288)};
    OrphanedVideoPNGConfirmationDialog dialog(results);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Orphaned Video PNG Removal"));
    // The start and the end of the summary are checked separately, which leaves the wording
    // between them free to change.
    EXPECT_TRUE(
        label_text(dialog, "summary_text")
            .startsWith(QStringLiteral("\n        <b>Orphaned Video PNGs Found:</b> 3<br>\n        <b>Total Size to "
                                       "Recover:</b> 1.00 MB<br>\n        <b>Files to be Deleted:</b> 3<br>")));
    // The removal deletes files only: no row of the database goes with them.
    EXPECT_TRUE(label_text(dialog, "summary_text")
                    .endsWith(QStringLiteral("<br>\n        <b>Database Entries:</b> Not applicable (files not in "
                                             "database)\n        ")));
    EXPECT_EQ(list_text(dialog),
              QStringLiteral("A\n  • video_01.png (0.50 MB) - Video file missing (no corresponding video)\n"
                             "  • video_02.png (0.50 MB) - Video file missing (no corresponding video)\n\n"
                             "B\n  • video_01.png (0.00 MB) - Video file missing (no corresponding video)\n"));

    OrphanedVideoPNGConfirmationDialog empty{OrphanedPngAnalysis()};
    EXPECT_TRUE(label_text(empty, "summary_text").contains(QStringLiteral("<b>Total Size to Recover:</b> 0.00 MB")));
}

TEST(ConfirmationDialogLists, EntriesStayReadableOnADarkTheme)
{
    // The palette belongs to the application, not to a dialog, so it is saved here and restored
    // after the loop. The checks inside the loop are EXPECT ones, which do not leave the test
    // early and skip the restoring.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(QStringLiteral("#202124")));
    dark.setColor(QPalette::Text, QColor(QStringLiteral("#e8eaed")));
    for (const QPalette& palette : {before, dark}) {
        // Set before the dialog is built, so that colours chosen during construction come from the
        // palette under test.
        QApplication::setPalette(palette);
        ZeroedOutAnalysis results;
        // Only the removable takes are filled in, since the list is made from them and not from
        // all zeroed takes.
        results.removable_zeroed_takes = {take(QStringLiteral("a"), 1, QStringLiteral("One"))};
        ConfirmationDialog dialog(results);
        QTextDocument* document = dialog.findChild<QTextEdit*>(QStringLiteral("removal_list"))->document();
        // Block 0 is the shot heading, so block 1 is the first entry. charFormat() describes the
        // character before the cursor; moving to the end of the block therefore reads the colour
        // of the entry's own last character.
        QTextCursor entry(document->findBlockByNumber(1));
        entry.movePosition(QTextCursor::EndOfBlock);
        const QColor colour = entry.charFormat().foreground().color();
        const QColor base = palette.color(QPalette::Base);
        SCOPED_TRACE(base.name().toStdString());
        // Well apart from the background, on its far side, and not as strong as the text itself.
        EXPECT_GT(std::abs(colour.lightnessF() - base.lightnessF()), 0.45);
        EXPECT_LT(std::abs(colour.lightnessF() - base.lightnessF()),
                  std::abs(palette.color(QPalette::Text).lightnessF() - base.lightnessF()));
    }
    QApplication::setPalette(before);
}
