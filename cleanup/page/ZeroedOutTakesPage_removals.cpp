// The clean-up page's removal flows: the confirmation dialog, the second question, the workers and
// the summary, after which the analysis runs again.

#include "cleanup/page/ZeroedOutTakesPage.h"

#include "cleanup/page/cleanup_dialogs.h"

#include "core/base/dialogs.h"

#include <QLabel>
#include <QProgressBar>

#include <optional>

namespace cleanup
{

// State of one zeroed-out removal, which may run on two workers at once. The worker callbacks hold
// it through a shared_ptr captured by value, so it outlives perform_zeroed_out_removal and goes
// when the last holder lets go.
struct ZeroedOutTakesPage::ZeroedOutRemovalRun
{
    ZeroedOutRemovalPlan plan;
    int pending = 0; // workers that have not ended
    // The two results stay empty both when their worker was never started and when it failed; in
    // the second case failures holds the error text.
    std::optional<TakeRemoval> takes;
    std::optional<PngRemoval> pngs;
    QStringList failures; // errors of workers that returned nothing
};

// Takes over the dialog as the page's current one. It is opened with show(), which returns at
// once, so the answer arrives later through the accepted signal that the create functions connect
// before they call this.
void ZeroedOutTakesPage::show_confirmation_dialog(QDialog* dialog)
{
    if (QDialog* previous = m_confirmation_dialog) {
        // deleteLater leaves the old dialog alive until control is back in the event loop, so
        // hide() is what takes it off the screen now.
        previous->hide();
        previous->deleteLater();
    }
    m_confirmation_dialog = dialog;
    dialog->show();
}

// The second question; on Yes the removal starts afresh: the bar shown, its start text.
bool ZeroedOutTakesPage::confirm_removal(const QString& title, const QString& question, const QString& start_text)
{
    // Closing the box without an answer does not give Yes either, so it counts as a refusal. The
    // old summary is cleared only after this test, and a refusal therefore leaves summary, bar and
    // status as they were.
    if (core::dialogs::question(this, title, question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    m_removal_summary.clear();
    m_progress_bar->setVisible(true);
    set_status(start_text);
    return true;
}

// ---- zeroed-out takes, with the orphaned video thumbnails listed beside them ----

void ZeroedOutTakesPage::create_zeroed_out_removal_confirmation(const ZeroedOutAnalysis& analysis_results)
{
    clear_removal_confirmation();
    auto* dialog = new ConfirmationDialog(analysis_results);
    // QDialog::accept hides the dialog and then emits accepted without destroying it, so the
    // handler can still read the check boxes and the stored results from it.
    connect(dialog, &QDialog::accepted, this, &ZeroedOutTakesPage::perform_zeroed_out_removal);
    show_confirmation_dialog(dialog);
}

// Turns the accepted dialog into running workers. Each check comes before the step that depends on
// it: a dialog of the right kind, at least one option, something listed, a plan that is not empty,
// and a Yes to the second question. Leaving at any of them starts no worker.
void ZeroedOutTakesPage::perform_zeroed_out_removal()
{
    // The cast gives null when there is no dialog and also when the current one belongs to another
    // flow, so one test covers both.
    auto* dialog = qobject_cast<ConfirmationDialog*>(m_confirmation_dialog.data());
    if (!dialog) {
        return;
    }
    const RemovalOptions options = dialog->get_removal_options();
    if (!options.remove_files && !options.remove_database) {
        core::dialogs::warning(this, QStringLiteral("No Options Selected"),
                               QStringLiteral("Please select at least one removal option."));
        return;
    }
    // A reference into the dialog, read only up to the making of the plan. The steps after the
    // second question use run->plan alone and do not depend on the dialog still being there.
    const ZeroedOutAnalysis& analysis = dialog->analysis_results();
    if (analysis.removable_zeroed_takes.empty() && analysis.orphaned_video_pngs.empty()) {
        return;
    }
    auto run = std::make_shared<ZeroedOutRemovalRun>();
    run->plan = plan_zeroed_out_removal(analysis, options.remove_files, options.remove_database);
    if (run->plan.empty()) {
        // Only thumbnails were listed, and they are files.
        core::dialogs::warning(this, QStringLiteral("Nothing to Remove"),
                               QStringLiteral("Orphaned video thumbnails are files: they are removed only with "
                                              "\"Remove zeroed-out files from filesystem\"."));
        return;
    }
    if (!confirm_removal(QStringLiteral("Confirm Removal"), zeroed_out_removal_question(run->plan),
                         QStringLiteral("Starting removal..."))) {
        return;
    }
    // Serves both workers. A failed part is recorded and still counted as done; otherwise pending
    // would never reach zero and the result of the other worker would not be reported.
    const auto part_failed = [this, run](const QString& error) {
        run->failures << error;
        zeroed_out_part_done(run);
    };
    // Both workers start now; the summary waits for the two.
    run->pending = (run->plan.png_paths.isEmpty() ? 0 : 1) + (run->plan.take_ids.isEmpty() ? 0 : 1);
    // pending is complete before the first worker starts: 2 with both thumbnails and takes in the
    // plan, 1 with one kind. Counting up at each start instead would let an early finish reach
    // zero while the second worker is still to come.
    if (!run->plan.png_paths.isEmpty()) {
        m_png_removal_worker = new OrphanedPNGRemovalWorker(m_manager, run->plan.png_paths, this);
        start_worker(
            m_png_removal_worker.data(), &OrphanedPNGRemovalWorker::removal_complete,
            [this, run](const PngRemoval& result) {
                run->pngs = result;
                zeroed_out_part_done(run);
            },
            nullptr, part_failed);
    }
    if (!run->plan.take_ids.isEmpty()) {
        // Takes ids, not paths, along with the two choices from the dialog, so this worker runs
        // even when only one of files or rows is to go.
        m_removal_worker =
            new RemovalWorker(m_manager, run->plan.take_ids, run->plan.remove_files, run->plan.remove_rows, this);
        start_worker(
            m_removal_worker.data(), &RemovalWorker::removal_complete,
            [this, run](const TakeRemoval& result) {
                run->takes = result;
                zeroed_out_part_done(run);
            },
            nullptr, part_failed);
    }
}

// Called once for each worker that ends, with a result or with an error. With two workers the
// first call brings pending from 2 to 1 and returns, and the second brings it to 0 and reports.
// The counter is a plain int without a lock, so the calls must not overlap.
void ZeroedOutTakesPage::zeroed_out_part_done(const std::shared_ptr<ZeroedOutRemovalRun>& run)
{
    if (--run->pending > 0) {
        return;
    }
    // A removal none of whose workers returned has shown its error already.
    if (run->takes || run->pngs) {
        report_zeroed_out_removal(*run);
    }
}

// Reports a take result that came without a shared run: the local run has a default plan, no
// thumbnail result and no failures, and passes through the same summary code.
void ZeroedOutTakesPage::on_zeroed_out_removal_complete(const TakeRemoval& result)
{
    ZeroedOutRemovalRun run;
    run.takes = result;
    report_zeroed_out_removal(run);
}

// Closes the removal. The analysis is started last, so it looks at the state the removal has left
// behind, and the summary is already up when it begins.
void ZeroedOutTakesPage::report_zeroed_out_removal(const ZeroedOutRemovalRun& run)
{
    m_progress_bar->hide();
    show_removal_summary(zeroed_out_removal_summary(run.takes, run.pngs, run.plan, run.failures));
    run_zeroed_out_analysis();
}

// ---- orphaned media folders ----

void ZeroedOutTakesPage::create_orphaned_folder_removal_confirmation(const OrphanedFolderAnalysis& analysis_results)
{
    clear_removal_confirmation();
    auto* dialog = new OrphanedFolderConfirmationDialog(analysis_results);
    connect(dialog, &QDialog::accepted, this, &ZeroedOutTakesPage::perform_orphaned_folder_removal);
    show_confirmation_dialog(dialog);
}

// There are no options to read here: every folder the dialog listed is removed. The paths are
// copied into a list before the question, so the worker needs nothing from the dialog.
void ZeroedOutTakesPage::perform_orphaned_folder_removal()
{
    auto* dialog = qobject_cast<OrphanedFolderConfirmationDialog*>(m_confirmation_dialog.data());
    if (!dialog) {
        return;
    }
    QStringList orphaned_folder_paths;
    for (const OrphanedFolder& folder : dialog->analysis_results().orphaned_folders) {
        orphaned_folder_paths << folder.path;
    }
    if (orphaned_folder_paths.isEmpty()) {
        return;
    }
    if (!confirm_removal(QStringLiteral("Confirm Orphaned Media Folder Removal"),
                         QStringLiteral("Are you sure you want to remove %1 orphaned media folders?\nThis will delete "
                                        "the selected folders and all their contents permanently.")
                             .arg(orphaned_folder_paths.size()),
                         QStringLiteral("Starting orphaned media folder removal..."))) {
        return;
    }
    m_folder_removal_worker = new OrphanedFolderRemovalWorker(m_manager, orphaned_folder_paths, this);
    // One worker means no counting, so the result goes straight to a member function instead of a
    // lambda sharing a run.
    start_worker(m_folder_removal_worker.data(), &OrphanedFolderRemovalWorker::removal_complete,
                 &ZeroedOutTakesPage::on_folder_removal_complete);
}

void ZeroedOutTakesPage::on_folder_removal_complete(const FolderRemoval& result)
{
    m_progress_bar->hide();
    show_removal_summary(
        orphan_removal_summary(result.removed_count, result.removal_errors, QStringLiteral("orphaned media folders")));
    run_orphaned_folders_analysis();
}

// ---- orphaned video thumbnails ----

void ZeroedOutTakesPage::create_orphaned_video_png_removal_confirmation(const OrphanedPngAnalysis& analysis_results)
{
    clear_removal_confirmation();
    auto* dialog = new OrphanedVideoPNGConfirmationDialog(analysis_results);
    connect(dialog, &QDialog::accepted, this, &ZeroedOutTakesPage::perform_orphaned_video_png_removal);
    show_confirmation_dialog(dialog);
}

// Same steps as the folder flow, with files in place of folders. The worker class and the member
// that holds it are those of the zeroed-out removal, but the result goes to
// on_png_removal_complete and not to a shared run.
void ZeroedOutTakesPage::perform_orphaned_video_png_removal()
{
    auto* dialog = qobject_cast<OrphanedVideoPNGConfirmationDialog*>(m_confirmation_dialog.data());
    if (!dialog) {
        return;
    }
    QStringList orphaned_png_paths;
    for (const OrphanedVideoPng& png : dialog->analysis_results().orphaned_video_pngs) {
        orphaned_png_paths << png.file_path;
    }
    if (orphaned_png_paths.isEmpty()) {
        return;
    }
    if (!confirm_removal(QStringLiteral("Confirm Orphaned Video PNG Removal"),
                         QStringLiteral("Are you sure you want to remove %1 orphaned video PNGs?\nThis will delete the "
                                        "selected thumbnail files only.")
                             .arg(orphaned_png_paths.size()),
                         QStringLiteral("Starting orphaned video PNG removal..."))) {
        return;
    }
    m_png_removal_worker = new OrphanedPNGRemovalWorker(m_manager, orphaned_png_paths, this);
    start_worker(m_png_removal_worker.data(), &OrphanedPNGRemovalWorker::removal_complete,
                 &ZeroedOutTakesPage::on_png_removal_complete);
}

void ZeroedOutTakesPage::on_png_removal_complete(const PngRemoval& result)
{
    m_progress_bar->hide();
    show_removal_summary(
        orphan_removal_summary(result.removed_count, result.removal_errors, QStringLiteral("orphaned video PNGs")));
    // The zeroed-out analysis is the one repeated here. Its results carry orphaned video
    // thumbnails as well as takes, so thumbnails that are left can be offered again.
    run_zeroed_out_analysis();
}

} // namespace cleanup
