/*
 * Drives the removal flows through the page, from the analysis to the confirmation dialog, the
 * question box, the workers and the analysis that follows. Accepting the confirmation dialog
 * raises the question box inside accept(), so DialogRecorder needs its answer queued beforehand.
 * After a Yes, accept() returns while the removal is still under way: workers, progress bar and
 * start text are checked before wait_idle(), files, rows and the final status after it. That
 * status carries the removal's summary above the text of the follow-up analysis.
 */
#include "tests/cleanup/page/page_fixture.h"

#include "cleanup/page/cleanup_dialogs.h"

#include "tests/support/DialogRecorder.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace cleanup;
using cleanup_page_testing::PageSetup;
using testing_support::DialogRecorder;

namespace
{

// A page that has analysed shot 0's removable base image and orphaned workflow image.
struct ZeroedOutOffer : PageSetup
{
    ZeroedOutOffer()
    {
        add_removable_take_and_orphaned_thumbnail();
        page->run_zeroed_out_analysis();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(wait_idle());
    }
    // Looked up afresh on each call, since the page can replace its dialog. The result is null
    // when there is no dialog or it is of another kind.
    ConfirmationDialog* dialog() const { return qobject_cast<ConfirmationDialog*>(page->confirmation_dialog()); }
    // These two look at the disk only. Whether the row of b2 went is a separate question, asked
    // through has_take, because the options can split the two.
    bool b2_removed() const { return !project.exists(media(QStringLiteral("base_02.png"))); }
    bool png_removed() const { return !project.exists(media(QStringLiteral("video_01.png"))); }
};

// What the zeroed-out analysis reports when nothing is left. It is also the second line of the
// status after a removal that took everything.
const QString NOTHING_REMOVABLE =
    QStringLiteral("No zeroed-out takes or orphaned video thumbnails found that can be safely removed.");

} // namespace

TEST(ZeroedOutRemoval, RemovesTheTakesAndThumbnailsOnTwoWorkersThenAnalysesAgainUnderOneSummary)
{
    ZeroedOutOffer s;
    ASSERT_NE(s.dialog(), nullptr);
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    s.dialog()->accept();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Question);
    EXPECT_EQ(rec.last().title, QStringLiteral("Confirm Removal"));
    EXPECT_EQ(rec.last().text,
              QStringLiteral("Are you sure you want to remove:\n- 1 zeroed-out takes\n- 1 orphaned video "
                             "thumbnails\n\nThis will delete the selected files only."));
    EXPECT_EQ(rec.last().buttons, (QStringList{"Yes", "No"}));
    EXPECT_FALSE(s.page->progress_bar()->isHidden());
    // The workers delete themselves when they finish, so they can be inspected only before
    // wait_idle().
    ASSERT_NE(s.page->removal_worker(), nullptr);
    ASSERT_NE(s.page->png_removal_worker(), nullptr);
    EXPECT_TRUE(s.page->removal_worker()->remove_rows());
    ASSERT_TRUE(s.wait_idle());
    // One take and one thumbnail make up the 2 items of the summary; base_01.png, the shot's good
    // picture, has to survive.
    EXPECT_TRUE(s.b2_removed());
    EXPECT_FALSE(s.project.has_take(QStringLiteral("b2")));
    EXPECT_TRUE(s.png_removed());
    EXPECT_TRUE(s.project.exists(s.media(QStringLiteral("base_01.png"))));
    // The summary stays above the report of the analysis that the removal started.
    EXPECT_EQ(s.status(),
              QStringLiteral("✅ Successfully removed 2 items (1 takes, 1 orphaned PNGs).\n") + NOTHING_REMOVABLE);
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("## Zeroed-Out Takes Analysis Report")));
    EXPECT_TRUE(s.page->progress_bar()->isHidden());
    // Starting something else lets the summary go.
    s.page->analyze_button()->click();
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.status(), NOTHING_REMOVABLE);
}

TEST(ZeroedOutRemoval, DatabaseEntriesUntickedKeepTheRowsAndTheSummarySaysSo)
{
    ZeroedOutOffer s;
    // The options are read when the dialog is accepted, so they have to be set before that.
    s.dialog()->remove_database_checkbox()->setChecked(false);
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    s.dialog()->accept();
    EXPECT_TRUE(rec.last().text.endsWith(
        QStringLiteral("This will delete the selected files only; their database entries stay.")));
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(s.b2_removed());
    // The row outlives its file, yet the summary still counts 1 take, for the file that went. Only
    // the start of the status is compared, so what the new analysis says about that leftover row
    // stays open here.
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
    EXPECT_TRUE(s.png_removed());
    EXPECT_TRUE(s.status().startsWith(QStringLiteral(
        "✅ Successfully removed 2 items (1 takes, 1 orphaned PNGs). The database entries were kept.\n")));
}

TEST(ZeroedOutRemoval, FilesUntickedRemoveOnlyTheRowsOfTheTakes)
{
    ZeroedOutOffer s;
    // Thumbnails are removed as files only. With this option off they drop out of the question,
    // and just the takes are left.
    s.dialog()->remove_files_checkbox()->setChecked(false);
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    s.dialog()->accept();
    EXPECT_EQ(rec.last().text,
              QStringLiteral("Are you sure you want to remove:\n- 1 zeroed-out takes\n\nThis will remove "
                             "the database entries of the selected takes only; their files stay."));
    // Checked straight after accept(), so null means that no thumbnail worker was started, not
    // that one has already finished.
    EXPECT_EQ(s.page->png_removal_worker(), nullptr);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_FALSE(s.project.has_take(QStringLiteral("b2")));
    // Both pictures are still on disk; the 1 in the summary counts the row.
    EXPECT_FALSE(s.b2_removed());
    EXPECT_FALSE(s.png_removed());
    EXPECT_TRUE(s.status().startsWith(
        QStringLiteral("✅ Successfully removed 1 items (1 takes, 0 orphaned PNGs). The files were kept.")));
}

TEST(ZeroedOutRemoval, NoOptionsNothingRemovableOrNoAnswerChangeNothing)
{
    {
        ZeroedOutOffer s;
        s.dialog()->remove_files_checkbox()->setChecked(false);
        s.dialog()->remove_database_checkbox()->setChecked(false);
        DialogRecorder rec;
        s.dialog()->accept();
        // A single box shows that the warning ended the flow and no question came after it.
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_EQ(rec.last().title, QStringLiteral("No Options Selected"));
        EXPECT_EQ(rec.last().text, QStringLiteral("Please select at least one removal option."));
        EXPECT_FALSE(s.page->is_busy());
        EXPECT_FALSE(s.b2_removed());
    }
    {
        ZeroedOutOffer s;
        DialogRecorder rec;
        rec.answer_button(QMessageBox::No);
        const QString before = s.status();
        s.dialog()->accept();
        EXPECT_FALSE(s.page->is_busy());
        EXPECT_EQ(s.status(), before);
        // A No still closes the dialog, but the page keeps the object, which is why it can be
        // asked here.
        EXPECT_FALSE(s.dialog()->isVisible());
        EXPECT_FALSE(s.b2_removed() || s.png_removed());
    }
}

TEST(ZeroedOutRemoval, OnlyThumbnailsListedWithFilesUntickedStartsNothingAndSaysWhy)
{
    PageSetup s;
    // Without its video the workflow image is an orphan. Writing a real picture over it keeps it
    // from counting as zeroed-out, so the analysis finds 0 takes and 1 thumbnail.
    QFile::remove(s.project.file(s.media(QStringLiteral("video_01.mp4"))));
    s.project.write_png(s.media(QStringLiteral("video_01.png")));
    s.page->run_zeroed_out_analysis();
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.status(),
              QStringLiteral("Found 0 zeroed-out takes and 1 orphaned video thumbnails ready for removal."));
    auto* dialog = qobject_cast<ConfirmationDialog*>(s.page->confirmation_dialog());
    ASSERT_NE(dialog, nullptr);
    // The database option stays ticked, so this is not the "No Options Selected" case: an option
    // is chosen, but with no takes listed it has nothing to act on.
    dialog->remove_files_checkbox()->setChecked(false);
    DialogRecorder rec;
    dialog->accept();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, QStringLiteral("Nothing to Remove"));
    EXPECT_TRUE(s.page->progress_bar()->isHidden());
    EXPECT_FALSE(s.page->is_busy());
    // No worker runs here, so a start text set too early would never be replaced.
    EXPECT_NE(s.status(), QStringLiteral("Starting removal..."));
    EXPECT_TRUE(s.project.exists(s.media(QStringLiteral("video_01.png"))));
}

TEST(ZeroedOutRemoval, ARemovalRefusedByAnotherOwnersLockIsReportedAsRolledBackWithItsErrors)
{
    ZeroedOutOffer s;
    // Locked only after the analysis has made its offer, so it is the removal that meets the lock.
    // Both workers are refused, and each contributes one error line.
    testing_support::lock_by_other_instance(s.project.path());
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    s.dialog()->accept();
    ASSERT_TRUE(s.wait_idle());
    const QStringList lines = s.status().split(QLatin1Char('\n'));
    // Guards the indexing below, which needs the heading and the two errors. The follow-up
    // analysis may add further lines.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0],
              QStringLiteral("⚠️ The zeroed-out take removal was rolled back: no take was removed (0 orphaned "
                             "PNGs removed)."));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Error: Error removing zeroed-out takes: ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Error: Error removing orphaned video PNG ")));
    EXPECT_FALSE(s.b2_removed() || s.png_removed());
    EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")));
}

TEST(ZeroedOutRemoval, ATakesOnlyResultIsSummarisedAndAnalysedAgain)
{
    PageSetup s;
    TakeRemoval result;
    result.removed_count = 2;
    result.file_removal_errors = {QStringLiteral("Error removing file x: busy")};
    // Called directly, with no removal started. The page must not wait for a thumbnail result that
    // will never come; it counts 0 PNGs and goes on to the next analysis.
    s.page->on_zeroed_out_removal_complete(result);
    EXPECT_EQ(s.status(),
              QStringLiteral("Removed 2 items (2 takes, 0 orphaned PNGs) with 1 errors.\nError: Error removing "
                             "file x: busy\nAnalyzing zeroed-out takes..."));
    // The call above started an analysis, which should end before the page is destroyed.
    ASSERT_TRUE(s.wait_idle());
}

TEST(OrphanedFolderRemoval, RemovesTheConfirmedFoldersThenAnalysesThemAgain)
{
    PageSetup s;
    s.project.write(QStringLiteral("media/999/left.png"), 10);
    s.project.write(QStringLiteral("media/misc/notes.txt"), 5);
    s.page->run_orphaned_folders_analysis();
    ASSERT_TRUE(s.wait_idle());
    auto* dialog = qobject_cast<OrphanedFolderConfirmationDialog*>(s.page->confirmation_dialog());
    ASSERT_NE(dialog, nullptr);
    // One folder went meanwhile: it is skipped, not an error.
    QDir(s.project.file(QStringLiteral("media/misc"))).removeRecursively();
    DialogRecorder rec;
    rec.answer_button(QMessageBox::Yes);
    dialog->accept();
    // The question counts the 2 folders the analysis found, while the summary below counts 1,
    // because only media/999 was still there to delete.
    EXPECT_EQ(rec.last().title, QStringLiteral("Confirm Orphaned Media Folder Removal"));
    EXPECT_EQ(rec.last().text,
              QStringLiteral("Are you sure you want to remove 2 orphaned media folders?\nThis will delete "
                             "the selected folders and all their contents permanently."));
    EXPECT_EQ(s.status(), QStringLiteral("Starting orphaned media folder removal..."));
    ASSERT_NE(s.page->folder_removal_worker(), nullptr);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_FALSE(s.project.exists(QStringLiteral("media/999")));
    EXPECT_EQ(s.status(),
              QStringLiteral("✅ Successfully removed 1 orphaned media folders.\nNo orphaned media folders found."));
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("## Orphaned Media Folders Analysis")));
}

TEST(OrphanedPngRemoval, RemovesTheConfirmedThumbnailsThenShowsTheZeroedOutReport)
{
    PageSetup s;
    const QString png = s.media(QStringLiteral("video_07.png"));
    s.project.write_png(png);
    s.page->run_orphaned_video_png_analysis();
    ASSERT_TRUE(s.wait_idle());
    auto* dialog = qobject_cast<OrphanedVideoPNGConfirmationDialog*>(s.page->confirmation_dialog());
    ASSERT_NE(dialog, nullptr);
    DialogRecorder rec;
    rec.answer_button(QMessageBox::No);
    // Declining leaves the dialog object and its results alive, and the next step reuses them.
    dialog->accept();
    EXPECT_TRUE(s.project.exists(png));
    EXPECT_FALSE(s.page->is_busy());

    s.page->create_orphaned_video_png_removal_confirmation(dialog->analysis_results());
    // The guard is set after the replacement, which works because the page defers deletion of the
    // old dialog and does not destroy it at once.
    QPointer<QDialog> replaced = dialog;
    // Deferred deletions normally wait for control to return to the event loop, so they are
    // delivered by hand here. From this point dialog dangles, and the new one must be fetched from
    // the page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
    rec.answer_button(QMessageBox::Yes);
    s.page->confirmation_dialog()->accept();
    EXPECT_EQ(rec.last().title, QStringLiteral("Confirm Orphaned Video PNG Removal"));
    EXPECT_EQ(rec.last().text,
              QStringLiteral("Are you sure you want to remove 1 orphaned video PNGs?\nThis will delete "
                             "the selected thumbnail files only."));
    ASSERT_TRUE(s.wait_idle());
    EXPECT_FALSE(s.project.exists(png));
    // Unlike the folder flow, this one does not repeat its own analysis: the zeroed-out analysis
    // follows, hence its text and its report.
    EXPECT_EQ(s.status(), QStringLiteral("✅ Successfully removed 1 orphaned video PNGs.\n") + NOTHING_REMOVABLE);
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("## Zeroed-Out Takes Analysis Report")));
}
