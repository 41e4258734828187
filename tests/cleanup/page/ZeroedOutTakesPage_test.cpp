#include "tests/cleanup/page/page_fixture.h"

#include "cleanup/page/cleanup_dialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cleanup;
using cleanup_page_testing::PageSetup;

namespace
{

// The page inside a shown window of its own, which owns it from now on.
struct PageInWindow
{
    QWidget window;
    ZeroedOutTakesPage* page;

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
    while (!s.project.logged(fragment) && waited.elapsed() < 10000) {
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
    EXPECT_EQ(s.project.take_count(), 3);
}

TEST(ZeroedOutTakesPage, BothFactoriesBuildThePageAndAMissingProjectFolderBuildsNone)
{
    cleanup_testing::Project project(0);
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
    EXPECT_EQ(page.progress_bar()->value(), 50);
    EXPECT_TRUE(page.progress_bar()->isHidden());

    page.analysis_report()->show_report_text(QStringLiteral("## earlier"));
    page.progress_bar()->show();
    page.on_error(QStringLiteral("disk gone"));
    EXPECT_TRUE(page.progress_bar()->isHidden());
    EXPECT_EQ(s.status(), QStringLiteral("Error: disk gone"));
    EXPECT_EQ(s.report(), QStringLiteral("## earlier"));
    EXPECT_EQ(s.project.count_logged(QStringLiteral(" - ZeroedOutTakesManager - ERROR - disk gone")), 1);
    page.on_error(QString());
    EXPECT_EQ(s.status(), QStringLiteral("Error: "));
}

TEST(ZeroedOutTakesPage, TheZeroedOutAnalysisRunsInTheBackgroundAndOffersWhatCanGo)
{
    PageSetup s;
    s.add_removable_take_and_orphaned_thumbnail();
    ZeroedOutTakesPage& page = *s.page;
    page.analyze_button()->click();
    EXPECT_FALSE(page.progress_bar()->isHidden());
    EXPECT_EQ(s.status(), QStringLiteral("Analyzing zeroed-out takes..."));
    ASSERT_NE(page.worker(), nullptr);
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(page.worker(), nullptr); // finished workers delete themselves
    EXPECT_TRUE(page.progress_bar()->isHidden());
    EXPECT_EQ(page.progress_bar()->value(), 50);
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("## Zeroed-Out Takes Analysis Report\n")));
    EXPECT_TRUE(s.summary().startsWith(QStringLiteral("Total Takes Analyzed: 4\n")));
    EXPECT_EQ(s.status(),
              QStringLiteral("Found 1 zeroed-out takes and 1 orphaned video thumbnails ready for removal."));
    auto* dialog = qobject_cast<ConfirmationDialog*>(page.confirmation_dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(dialog->analysis_results().removable_zeroed_takes.size(), 1u);
}

TEST(ZeroedOutTakesPage, EachAnalysisEndsInItsOwnReportStatusAndOffer)
{
    PageSetup s;
    s.add_removable_take_and_orphaned_thumbnail();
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
    QFile::remove(s.project.file(QStringLiteral("data/shots.db")));
    ZeroedOutTakesPage& page = *s.page;
    page.run_zeroed_out_analysis();
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(
        s.summary().startsWith(QStringLiteral("<span style='color: red;'>Error: Error analyzing zeroed-out takes: ")));
    EXPECT_TRUE(s.report().startsWith(QStringLiteral("Error: Error analyzing zeroed-out takes: ")));
    EXPECT_EQ(s.status(),
              QStringLiteral("No zeroed-out takes or orphaned video thumbnails found that can be safely removed."));
    EXPECT_EQ(page.confirmation_dialog(), nullptr);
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
    QPointer<AnalysisWorker> first = page.worker();
    page.run_zeroed_out_analysis();
    EXPECT_NE(page.worker(), first.data());
    ASSERT_TRUE(s.wait_idle());
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(s.project.count_logged(QStringLiteral("Zeroed-out takes analysis complete:")), 2);
    EXPECT_EQ(s.status(),
              QStringLiteral("No zeroed-out takes or orphaned video thumbnails found that can be safely removed."));
}

TEST(ZeroedOutTakesPage, ClearingTheConfirmationAreaDeletesItsWidgetsLaterAndKeepsTheDialog)
{
    PageSetup s;
    s.add_removable_take_and_orphaned_thumbnail();
    ZeroedOutTakesPage& page = *s.page;
    page.clear_removal_confirmation();
    EXPECT_EQ(page.removal_layout()->count(), 0);

    page.run_zeroed_out_analysis();
    ASSERT_TRUE(s.wait_idle());
    QPointer<QDialog> dialog = page.confirmation_dialog();
    QPointer<QLabel> placed = new QLabel(QStringLiteral("x"));
    page.removal_layout()->addWidget(placed);
    page.clear_removal_confirmation();
    EXPECT_FALSE(placed.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(placed.isNull());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
}

TEST(ZeroedOutTakesPage, ClosingItsWindowWaitsForTheWorkersAndDeliversNothingAfterwards)
{
    PageSetup s(40);
    s.add_removable_take_and_orphaned_thumbnail();
    PageInWindow shown(s);
    ZeroedOutTakesPage* page = shown.page;
    page->run_zeroed_out_analysis();
    wait_for_log(s, QStringLiteral("Starting zeroed-out takes analysis..."));
    shown.window.close();
    // The running analysis ended (complete, or cancelled at its next take) before the close went on.
    EXPECT_TRUE(s.project.logged(QStringLiteral("Zeroed-out takes analysis complete:")) ||
                s.project.logged(QStringLiteral("Zeroed-out takes analysis cancelled")));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->confirmation_dialog(), nullptr);
    EXPECT_FALSE(page->status_label()->text().startsWith(QStringLiteral("Found")));
    EXPECT_TRUE(page->analysis_report()->results_text()->toPlainText().isEmpty());
    // Nothing starts any more.
    page->run_orphaned_folders_analysis();
    EXPECT_EQ(page->worker(), nullptr);
}

// Closing while the analyses walk a large tree: each stops at its next file, so the close returns
// in a small part of the time the walks take to end.
TEST(ZeroedOutTakesPage, ClosingDuringLongAnalysesStopsThemAtOnce)
{
    constexpr int FILES = 15000;
    PageSetup s(1, cleanup_testing::without_takes());
    QStringList takes;
    for (int i = 0; i < FILES; ++i) {
        takes << QStringLiteral("base_%1.png").arg(i);
        s.project.write(s.media(QStringLiteral("video_%1.png").arg(i)), 1);
        s.project.write(QStringLiteral("media/999/f%1_thumbnail.png").arg(i), 1);
    }
    s.project.add_empty_takes(s.shot(), QStringLiteral("b"), "base_image", takes);
    const auto start_all = [](ZeroedOutTakesPage& page) {
        page.run_zeroed_out_analysis();
        page.run_orphaned_folders_analysis();
        page.run_thumbnail_analysis();
        page.run_orphaned_video_png_analysis();
    };
    // The floor, measured on this machine as it is now: the same analyses run to their end.
    qint64 whole_ms = 0;
    {
        ZeroedOutTakesPage whole_page(s.project.path());
        QElapsedTimer whole;
        whole.start();
        start_all(whole_page);
        ASSERT_TRUE(testing_support::wait_until([&] { return !whole_page.is_busy(); }, 300000));
        whole_ms = whole.elapsed();
    }
    const auto completed = [&s] {
        return s.project.log_lines().filter(QStringLiteral("Zeroed-out takes analysis complete:")).size();
    };
    const auto completed_before = completed();
    PageInWindow shown(s);
    ZeroedOutTakesPage* page = shown.page;
    start_all(*page);
    wait_for_log(s, QStringLiteral("Starting zeroed-out takes analysis..."));
    QElapsedTimer closing;
    closing.start();
    shown.window.close();
    const qint64 closing_ms = closing.elapsed();
    // Stopped at their next file, the walks end in a small part of the time they take to finish.
    EXPECT_LT(closing_ms * 4, whole_ms) << "the close took " << closing_ms << " ms, the analyses to their end "
                                        << whole_ms << " ms";
    EXPECT_TRUE(s.project.logged(QStringLiteral("INFO - Zeroed-out takes analysis cancelled")));
    EXPECT_EQ(completed(), completed_before);
}
