// The clean-up page's result handlers: each analysis report in the panel, the status line and,
// when something can go, the offer of its removal.

#include "cleanup/page/ZeroedOutTakesPage.h"

#include "cleanup/page/AnalysisReportWidget.h"
#include "cleanup/page/cleanup_reports.h"

#include <QLabel>
#include <QProgressBar>

namespace cleanup
{

// Puts the results in the panel first, then decides from the two lists whether to open a dialog.
// The dialog gets the whole result, since it shows the total found beside the removable takes.
void ZeroedOutTakesPage::on_zeroed_out_analysis_complete(const ZeroedOutAnalysis& results)
{
    m_progress_bar->setVisible(false);
    if (results.error) {
        m_analysis_report->show_error(*results.error);
    } else {
        m_analysis_report->show_report(zeroed_out_report(results));
    }
    clear_removal_confirmation();
    // Either list is enough. With 0 removable takes and 3 thumbnails the dialog still opens, and
    // the status line reads 0 takes and 3 thumbnails.
    if (!results.removable_zeroed_takes.empty() || !results.orphaned_video_pngs.empty()) {
        create_zeroed_out_removal_confirmation(results);
        set_status(QStringLiteral("Found %1 zeroed-out takes and %2 orphaned video thumbnails ready for removal.")
                       .arg(results.removable_zeroed_takes.size())
                       .arg(results.orphaned_video_pngs.size()));
    } else {
        set_status(
            QStringLiteral("No zeroed-out takes or orphaned video thumbnails found that can be safely removed."));
    }
}

void ZeroedOutTakesPage::on_orphaned_analysis_complete(const OrphanedFolderAnalysis& results)
{
    m_progress_bar->setVisible(false);
    if (results.error) {
        m_analysis_report->show_error(*results.error);
    } else {
        m_analysis_report->show_report(orphaned_folders_report(results));
    }
    // Called ahead of the branch because the create function clears on its own but the path with
    // nothing to offer does not.
    clear_removal_confirmation();
    if (!results.orphaned_folders.empty()) {
        create_orphaned_folder_removal_confirmation(results);
        set_status(
            QStringLiteral("Found %1 orphaned media folders ready for removal.").arg(results.orphaned_folders.size()));
    } else {
        set_status(QStringLiteral("No orphaned media folders found."));
    }
}

// Differs from the other handlers in that it shows the report directly, without a branch for an
// error.
void ZeroedOutTakesPage::on_orphaned_video_png_analysis_complete(const OrphanedPngAnalysis& results)
{
    m_progress_bar->setVisible(false);
    m_analysis_report->show_report(orphaned_video_png_report(results));
    clear_removal_confirmation();
    if (!results.orphaned_video_pngs.empty()) {
        create_orphaned_video_png_removal_confirmation(results);
        set_status(
            QStringLiteral("Found %1 orphaned video PNGs ready for removal.").arg(results.orphaned_video_pngs.size()));
    } else {
        set_status(QStringLiteral("No orphaned video PNGs found."));
    }
}

// This analysis offers no removal, so it clears the confirmation and creates none. Its report goes
// through update_thumbnail_report, not show_report.
void ZeroedOutTakesPage::on_thumbnail_analysis_complete(const ThumbnailAnalysis& results)
{
    m_progress_bar->setVisible(false);
    if (results.error) {
        m_analysis_report->show_error(*results.error);
    } else {
        m_analysis_report->update_thumbnail_report(results);
    }
    clear_removal_confirmation();
    // The number is the total of thumbnails in the results, not a count of removable ones as in
    // the other status lines.
    set_status(QStringLiteral("Thumbnail analysis complete: %1 thumbnails found.").arg(results.total_thumbnails));
}

} // namespace cleanup
