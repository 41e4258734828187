/*
 * Runs the clean-up page against project folders on disk and reads the outcome from its widgets,
 * its confirmation dialog, the project log and the files left behind. A started analysis works on
 * another thread and its result arrives through the event loop, so a test can check the running
 * state straight after the start, then wait until the page is idle and check the report, status
 * and offer. The closing tests move the page into a window and look for anything that still
 * arrives or gets written after the close. Two of them hold the work inside a step, which makes
 * the moment of closing exact instead of a matter of timing.
 */
#include "tests/cleanup/page/page_fixture.h"

#include "cleanup/page/cleanup_dialogs.h"

#include "tests/support/DialogRecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace cleanup;
using cleanup_page_testing::PageSetup;

namespace
{

// The page inside a shown window of its own, which owns it from now on.
struct PageInWindow
{
    QWidget window;
    // Not an owning pointer: adding the page to the window's layout makes it the window's child,
    // so it is deleted with the window.
    ZeroedOutTakesPage* page;

    // Takes the page out of the setup, whose own pointer is null from then on. The setup's
    // status(), summary(), report() and wait_idle() go through that pointer, so tests must use
    // `page` here instead. Declare this after the PageSetup, so that the page is destroyed before
    // its project.
    explicit PageInWindow(PageSetup& s) : page(s.page.release())
    {
        (new QVBoxLayout(&window))->addWidget(page);
        window.show();
    }
};

// Until the project log holds `fragment`, without handling events: nothing can be delivered meanwhile.
void wait_for_log(const PageSetup& s, const QString& fragment)
{
    QElapsedTimer waited;
    waited.start();
    // Running out of time ends the loop as quietly as finding the text does; the caller isn't told
    // which it was.
    while (!s.project.logged(fragment) && waited.elapsed() < cleanup_page_testing::LONG_WAIT_MS) {
        QThread::msleep(1);
    }
}

} // namespace

TEST(ZeroedOutTakesPage, ANewPageShowsItsControlsAndTouchesNothing)
{
    PageSetup s;
    ZeroedOutTakesPage& page = *s.page;
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("page_title"))->text(),
              QStringLiteral("Media Management and Cleanup"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("page_title"))->font(),
              QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("page_description"))->wordWrap());
    EXPECT_EQ(page.analyze_button()->text(), QStringLiteral("Analyze Zeroed-Out Takes"));
    EXPECT_EQ(page.orphaned_button()->text(), QStringLiteral("Check For Orphaned Media Folders"));
    EXPECT_EQ(page.thumbnail_button()->text(), QStringLiteral("Analyze Thumbnail Files"));
    EXPECT_EQ(page.orphaned_video_png_button()->text(), QStringLiteral("Clean Up Orphaned Video PNGs"));
    // The page is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the bar itself was hidden.
    EXPECT_TRUE(page.progress_bar()->isHidden());
    EXPECT_EQ(s.status(), QStringLiteral("Ready to analyze zeroed-out takes..."));
    auto* title = page.analysis_report()->findChild<QLabel*>(QStringLiteral("analysis_title"));
    EXPECT_EQ(title->text(), QStringLiteral("Analysis Results"));
    EXPECT_EQ(title->font(), QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    EXPECT_TRUE(s.summary().isEmpty());
    EXPECT_TRUE(s.report().isEmpty());
    EXPECT_TRUE(page.analysis_report()->results_text()->isReadOnly());
    EXPECT_EQ(page.removal_layout()->count(), 0);
    EXPECT_FALSE(page.is_busy());
    EXPECT_EQ(page.worker(), nullptr);
    EXPECT_EQ(page.confirmation_dialog(), nullptr);
    // The page takes no section changes.
    EXPECT_EQ(page.abilities(), ui::PageAbilities());
    EXPECT_TRUE(s.project.exists(QStringLiteral("logs/project_log.log")));
    // The one shot starts with three takes, for base_01.png, video_01.mp4 and video_01.png. Though
    // all are zeroed-out, building the page must remove none.
    EXPECT_EQ(s.project.take_count(), 3);
}

TEST(ZeroedOutTakesPage, BothFactoriesBuildThePageAndAMissingProjectFolderBuildsNone)
{
    cleanup_testing::Project project(0);
    // The factories hand back a page without a parent, so the caller has to own it.
    std::unique_ptr<ZeroedOutTakesPage> unused(create_unused_takes_page(project.path()));
    std::unique_ptr<ZeroedOutTakesPage> zeroed(create_zeroed_out_takes_page(project.path()));
    EXPECT_EQ(unused->parent(), nullptr);
    EXPECT_EQ(unused->manager().project_path(), zeroed->manager().project_path());
    EXPECT_THROW(create_unused_takes_page(project.file(QStringLiteral("missing"))), std::runtime_error);
}

TEST(ZeroedOutTakesPage, ProgressTextsSetTheBarAndErrorsGoToTheStatusLineAndTheLog)
{
    PageSetup s;
    ZeroedOutTakesPage& page = *s.page;
    page.update_status(QStringLiteral("Working..."));
    EXPECT_EQ(s.status(), QStringLiteral("Working..."));
    // An unfinished status text moves the bar to 50 but doesn't show it; showing it is left to the
    // start of an analysis.
    EXPECT_EQ(page.progress_bar()->value(), 50);
    EXPECT_TRUE(page.progress_bar()->isHidden());

    page.analysis_report()->show_report_text(QStringLiteral("## earlier"));
    // Shown by hand first, so that finding it hidden below proves on_error() hid it.
    page.progress_bar()->show();
    page.on_error(QStringLiteral("disk gone"));
    EXPECT_TRUE(page.progress_bar()->isHidden());
    EXPECT_EQ(s.status(), QStringLiteral("Error: disk gone"));
    // An error replaces the status line only, and the report of an earlier analysis stays
    // readable.
    EXPECT_EQ(s.report(), QStringLiteral("## earlier"));
    EXPECT_EQ(s.project.count_logged(QStringLiteral(" - ZeroedOutTakesManager - ERROR - disk gone")), 1);
    // An empty message still gets the prefix, so the status line never goes blank on an error.
    page.on_error(QString());
    EXPECT_EQ(s.status(), QStringLiteral("Error: "));
}

TEST(ZeroedOutTakesPage, TheZeroedOutAnalysisRunsInTheBackgroundAndOffersWhatCanGo)
{
    PageSetup s;
    s.add_removable_take_and_orphaned_thumbnail();
    ZeroedOutTakesPage& page = *s.page;
    page.analyze_button()->click();
    // No events have been handled since the click, so the worker can't have been cleared yet,
    // however fast the analysis is.
    EXPECT_FALSE(page.progress_bar()->isHidden());
    EXPECT_EQ(s.status(), QStringLiteral("Analyzing zeroed-out takes..."));
    ASSERT_NE(page.worker(), nullptr);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(page.worker(), nullptr); // finished workers delete themselves
    EXPECT_TRUE(page.progress_bar()->isHidden());
    EXPECT_EQ(page.progress_bar()->value(), 50);
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("## Zeroed-Out Takes Analysis Report\n")));
    // Three takes from the builder plus the added b2 make 4. Only b2 counts as removable: its
    // base_02.png is empty while base_01.png now holds a valid image.
    EXPECT_TRUE(s.summary().startsWith(QStringLiteral("Total Takes Analyzed: 4\n")));
    EXPECT_EQ(s.status(),
              QStringLiteral("Found 1 zeroed-out takes and 1 orphaned video thumbnails ready for removal."));
    auto* dialog = qobject_cast<ConfirmationDialog*>(page.confirmation_dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // Without a parent the dialog is a top-level window of its own, and being non-modal it leaves
    // the page usable.
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(dialog->analysis_results().removable_zeroed_takes.size(), 1u);
}

TEST(ZeroedOutTakesPage, EachAnalysisEndsInItsOwnReportStatusAndOffer)
{
    PageSetup s;
    s.add_removable_take_and_orphaned_thumbnail();
    // No shot has a folder named 999, which makes this the one orphaned media folder.
    s.project.write(QStringLiteral("media/999/left.png"), 10);
    s.project.write(s.media(QStringLiteral("shot_thumbnail.png")), 2048);
    ZeroedOutTakesPage& page = *s.page;
    struct Case
    {
        QPushButton* button;
        const char* running;
        const char* report_head;
        const char* summary_head;
        const char* status;
        const char* dialog_class; // nullptr: no offer
    };
    // The order matters for the dialog checks below: the folder row opens the first dialog, the
    // thumbnail row must leave that one in place, and the PNG row must replace it.
    const Case cases[] = {
        {page.orphaned_button(), "Analyzing orphaned media folders...", "## Orphaned Media Folders Analysis\n",
         "Total Folders Found: 5\n", "Found 1 orphaned media folders ready for removal.",
         "cleanup::OrphanedFolderConfirmationDialog"},
        {page.thumbnail_button(), "Analyzing thumbnail files...", "## Thumbnail Analysis Report\n",
         "Total Thumbnails: 1\n", "Thumbnail analysis complete: 1 thumbnails found.", nullptr},
        {page.orphaned_video_png_button(), "Analyzing orphaned video PNGs...",
         "## Orphaned Video PNG Cleanup Analysis\n", "Total Video PNGs Scanned: 1\n",
         "Found 1 orphaned video PNGs ready for removal.", "cleanup::OrphanedVideoPNGConfirmationDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        // A QPointer turns null if the old dialog is deleted. A raw pointer could equal the new
        // dialog's address by chance and fail the comparison below.
        QPointer<QDialog> before = page.confirmation_dialog();
        c.button->click();
        EXPECT_EQ(s.status(), QString::fromUtf8(c.running));
        ASSERT_TRUE(s.wait_idle());
        EXPECT_TRUE(s.report().startsWith(QString::fromUtf8(c.report_head)));
        EXPECT_TRUE(s.summary().startsWith(QString::fromUtf8(c.summary_head)));
        EXPECT_EQ(s.status(), QString::fromUtf8(c.status));
        if (c.dialog_class) {
            ASSERT_NE(page.confirmation_dialog(), nullptr);
            EXPECT_STREQ(page.confirmation_dialog()->metaObject()->className(), c.dialog_class);
            EXPECT_NE(page.confirmation_dialog(), before.data());
        } else {
            EXPECT_EQ(page.confirmation_dialog(), before.data());
        }
    }
}

TEST(ZeroedOutTakesPage, AFailedAnalysisShowsItsErrorAndOffersNothing)
{
    PageSetup s;
    // With the database gone the analysis can't read the takes, which forces the error path.
    QFile::remove(s.project.file(QStringLiteral("data/shots.db")));
    ZeroedOutTakesPage& page = *s.page;
    page.run_zeroed_out_analysis();
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(
        s.summary().startsWith(QStringLiteral("<span style='color: red;'>Error: Error analyzing zeroed-out takes: ")));
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("Error: Error analyzing zeroed-out takes: ")));
    // The failure comes back as a result with an error text and nothing to remove, so the status
    // line ends as it does for an empty result; the cause stands in the summary and the report.
    EXPECT_EQ(s.status(),
              QStringLiteral("No zeroed-out takes or orphaned video thumbnails found that can be safely removed."));
    EXPECT_EQ(page.confirmation_dialog(), nullptr);
    // Trying to open the missing database must not leave a new file in its place.
    EXPECT_FALSE(s.project.exists(QStringLiteral("data/shots.db")));

    page.run_orphaned_folders_analysis();
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("Error: Error analyzing orphaned media folders: ")));
    EXPECT_EQ(s.status(), QStringLiteral("No orphaned media folders found."));
}

TEST(ZeroedOutTakesPage, ASecondRunOfOneKindSupersedesTheFirst)
{
    PageSetup s;
    ZeroedOutTakesPage& page = *s.page;
    page.run_zeroed_out_analysis();
    // Watches the first worker without owning it, so its self-deletion can be seen below.
    QPointer<AnalysisWorker> first = page.worker();
    page.run_zeroed_out_analysis();
    EXPECT_NE(page.worker(), first.data());
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(first.isNull());
    // Superseding changes which worker the page points to; it doesn't stop the first run. Both
    // reach their end and log it, hence 2.
    EXPECT_EQ(s.project.count_logged(QStringLiteral("Zeroed-out takes analysis complete:")), 2);
    EXPECT_EQ(s.status(),
              QStringLiteral("No zeroed-out takes or orphaned video thumbnails found that can be safely removed."));
}

TEST(ZeroedOutTakesPage, ClearingTheConfirmationAreaDeletesItsWidgetsLaterAndKeepsTheDialog)
{
    PageSetup s;
    s.add_removable_take_and_orphaned_thumbnail();
    ZeroedOutTakesPage& page = *s.page;
    // Clearing an area that is already empty has to be harmless.
    page.clear_removal_confirmation();
    EXPECT_EQ(page.removal_layout()->count(), 0);

    page.run_zeroed_out_analysis();
    ASSERT_TRUE(s.wait_idle());
    QPointer<QDialog> dialog = page.confirmation_dialog();
    QPointer<QLabel> placed = new QLabel(QStringLiteral("x"));
    page.removal_layout()->addWidget(placed);
    page.clear_removal_confirmation();
    EXPECT_FALSE(placed.isNull());
    // Deferred deletions wait for control to return to the event loop, so the test sends them
    // explicitly. Until then the label is still alive, as checked just above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(placed.isNull());
    // The dialog is a separate window and not in the layout, so clearing the area doesn't reach
    // it.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
}

TEST(ZeroedOutTakesPage, ClosingItsWindowDeliversNothingAfterwardsAndStartsNothing)
{
    // Forty shots give the analysis 121 takes to go through, which makes it likely to be still
    // running when the window closes.
    PageSetup s(40);
    s.add_removable_take_and_orphaned_thumbnail();
    PageInWindow shown(s);
    ZeroedOutTakesPage* page = shown.page;
    page->run_zeroed_out_analysis();
    // The log shows that the analysis has really begun. Waiting with an event loop could deliver
    // its result before the close and spoil the test.
    wait_for_log(s, QStringLiteral("Starting zeroed-out takes analysis..."));
    shown.window.close();
    EXPECT_FALSE(page->is_busy());
    // The analysis ends on its own (complete, or cancelled at its next take); nothing of it arrives.
    ASSERT_TRUE(cleanup_page_testing::cleanup_work_ended());
    // The pool wait above handles no events, so a result posted by the analysis would arrive here.
    // The second pass catches what the first one queues.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->confirmation_dialog(), nullptr);
    EXPECT_FALSE(page->status_label()->text().startsWith(QStringLiteral("Found")));
    EXPECT_TRUE(page->analysis_report()->results_text()->toPlainText().isEmpty());
    // Nothing starts any more.
    page->run_orphaned_folders_analysis();
    EXPECT_EQ(page->worker(), nullptr);
}

// Closing while the four analyses are each held inside a step, as work below the window's priority
// is on a busy machine: the close returns at once, waiting for none of them. Once they go on they
// stop at their next check, and nothing of them is shown, or written to the project, after the
// close. They ran below the window's priority.
TEST(ZeroedOutTakesPage, ClosingDuringLongAnalysesStopsThemAtOnce)
{
    PageSetup s(2);
    s.add_removable_take_and_orphaned_thumbnail();
    s.project.write(QStringLiteral("media/999/left.png"), 10);
    PageInWindow shown(s);
    ZeroedOutTakesPage* page = shown.page;
    // Installed before the analyses start, so each is caught at its first step. Declared last, it
    // is destroyed first, letting the work finish while page and project still exist.
    cleanup_page_testing::HeldCleanupSteps held;
    page->run_zeroed_out_analysis();
    page->run_orphaned_folders_analysis();
    page->run_thumbnail_analysis();
    page->run_orphaned_video_png_analysis();
    ASSERT_TRUE(testing_support::wait_until([&] { return held.hold().inside() == 4; }, 60000));
    // All four threads are parked, so the log can't grow between this copy and the close.
    const QStringList logged = s.project.log_lines();

    shown.window.close();
    // A close that waited would block until the holds give way after 30000 ms, and the count would
    // then have dropped below 4.
    EXPECT_EQ(held.hold().inside(), 4) << "the close waited for the analyses";
    EXPECT_FALSE(page->is_busy());

    held.hold().release();
    ASSERT_TRUE(cleanup_page_testing::cleanup_work_ended());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.project.log_lines(), logged);
    EXPECT_EQ(page->confirmation_dialog(), nullptr);
    EXPECT_TRUE(page->analysis_report()->results_text()->toPlainText().isEmpty());
    EXPECT_FALSE(page->status_label()->text().startsWith(QStringLiteral("Found")));
    // Only entries made before the release are recorded, so these are the values of the held
    // analyses.
    for (const std::optional<int>& nice : held.hold().nices()) {
        EXPECT_EQ(nice, core::background_nice());
    }
}

// A confirmed removal runs at the window's priority. Closing while it is held before its first
// file or transaction waits for none of it: once it goes on it starts nothing more, so every file
// and row stays, and nothing is written to the project after the close.
TEST(ZeroedOutTakesPage, ClosingDuringAConfirmedRemovalStartsNoFurtherFileAndTheRemovalRanAtTheWindowsPriority)
{
    struct Case
    {
        const char* name;
        std::function<QStringList(PageSetup&)> prepare; // the files the removal would delete
        void (ZeroedOutTakesPage::*analyse)();
        int removals; // workers the confirmation starts
    };
    const Case cases[] = {
        {"zeroed-out takes and their thumbnails",
         [](PageSetup& s) {
             s.add_removable_take_and_orphaned_thumbnail();
             return QStringList{s.media(QStringLiteral("base_02.png")), s.media(QStringLiteral("video_01.png"))};
         },
         &ZeroedOutTakesPage::run_zeroed_out_analysis, 2},
        {"orphaned media folders",
         [](PageSetup& s) {
             s.project.write(QStringLiteral("media/999/a.png"), 10);
             s.project.write(QStringLiteral("media/999/b.png"), 10);
             return QStringList{QStringLiteral("media/999/a.png"), QStringLiteral("media/999/b.png")};
         },
         &ZeroedOutTakesPage::run_orphaned_folders_analysis, 1},
        {"orphaned video PNGs",
         [](PageSetup& s) {
             s.project.write_png(s.media(QStringLiteral("video_07.png")));
             return QStringList{s.media(QStringLiteral("video_07.png"))};
         },
         &ZeroedOutTakesPage::run_orphaned_video_png_analysis, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSetup s;
        const QStringList files = c.prepare(s);
        PageInWindow shown(s);
        ZeroedOutTakesPage* page = shown.page;
        (page->*c.analyse)();
        // The setup's wait_idle() can't be used, as the page now belongs to the window.
        ASSERT_TRUE(testing_support::wait_until([&] { return !page->is_busy(); }, 60000));
        ASSERT_NE(page->confirmation_dialog(), nullptr);

        // Installed only once the analysis is over, so that the removal alone is held.
        cleanup_page_testing::HeldCleanupSteps held;
        testing_support::DialogRecorder rec;
        // Must be set before accept(), which leads to a message box asking for confirmation.
        rec.answer_button(QMessageBox::Yes);
        page->confirmation_dialog()->accept();
        ASSERT_TRUE(testing_support::wait_until([&] { return held.hold().inside() == c.removals; }, 60000));
        const QStringList logged = s.project.log_lines();

        shown.window.close();
        EXPECT_EQ(held.hold().inside(), c.removals) << "the close waited for the removal";
        held.hold().release();
        ASSERT_TRUE(cleanup_page_testing::cleanup_work_ended());
        QCoreApplication::processEvents();
        for (const QString& file : files) {
            EXPECT_TRUE(s.project.exists(file)) << file.toStdString();
        }
        // Only the first case, with 2 removals, adds take b2. The others never had it, so they
        // pass by their count of 1.
        EXPECT_TRUE(s.project.has_take(QStringLiteral("b2")) || c.removals == 1);
        EXPECT_EQ(s.project.log_lines(), logged);
        for (const std::optional<int>& nice : held.hold().nices()) {
            // On Linux the main thread's id equals the process id, so this reads the nice value of
            // the GUI thread.
            EXPECT_EQ(nice, core::thread_nice(QCoreApplication::applicationPid()));
        }
    }
}
