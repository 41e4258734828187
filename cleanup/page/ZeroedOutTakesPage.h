#pragma once

#include "cleanup/engine/ZeroedOutTakesManager.h"
#include "cleanup/page/cleanup_workers.h"
#include "cleanup/page/removal_texts.h"

#include "core/base/background_task.h"
#include "ui/pages/ProjectPage.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The "Unused" page: runs the four analyses of the media cleanup engine (zeroed-out takes,
// orphaned media folders, thumbnail files, orphaned video PNGs) on workers (cleanup_workers.h),
// shows each result in its report panel, offers what can be removed in a modeless confirmation
// dialog, asks once more, removes in the background and analyses again. No control is disabled
// while work runs: an analysis superseded by a newer one of its kind is dropped, a removal's
// result never. The page does no file or database work itself; it takes no section changes.
// When its window closes (or the page goes) it stops at once, waiting for no analysis: every
// worker is cancelled and dropped, and the engine's write gate is closed, so that nothing of the
// work still running writes to the project afterwards (a removal may end the file it is on; it
// runs at the window's priority). GUI thread only.
namespace cleanup
{

class AnalysisReportWidget;

class ZeroedOutTakesPage final : public ui::ProjectPage
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the engine cannot be prepared (its log, for example when the
    // project folder does not exist); no page is made then.
    explicit ZeroedOutTakesPage(const QString& project_path, QWidget* parent = nullptr);
    ~ZeroedOutTakesPage() override;
    Q_DISABLE_COPY_MOVE(ZeroedOutTakesPage)

    const ZeroedOutTakesManager& manager() const { return *m_manager; }
    QPushButton* analyze_button() const { return m_analyze_button; }
    QPushButton* orphaned_button() const { return m_orphaned_button; }
    QPushButton* thumbnail_button() const { return m_thumbnail_button; }
    QPushButton* orphaned_video_png_button() const { return m_orphaned_video_png_button; }
    QProgressBar* progress_bar() const { return m_progress_bar; }
    QLabel* status_label() const { return m_status_label; }
    AnalysisReportWidget* analysis_report() const { return m_analysis_report; }
    QVBoxLayout* removal_layout() const { return m_removal_layout; }
    QWidget* removal_widget() const { return m_removal_widget; }
    // The latest worker of each kind while it exists (a finished worker deletes itself).
    AnalysisWorker* worker() const { return m_worker; }
    RemovalWorker* removal_worker() const { return m_removal_worker; }
    OrphanedPNGRemovalWorker* png_removal_worker() const { return m_png_removal_worker; }
    OrphanedFolderRemovalWorker* folder_removal_worker() const { return m_folder_removal_worker; }
    // The confirmation dialog made last, a window of its own.
    QDialog* confirmation_dialog() const { return m_confirmation_dialog; }
    // Whether a worker of the page is still running or waiting to deliver; never once it stopped.
    bool is_busy() const;

    // The window is closing: the page stops as it does at the window's close (stop_workers).
    void stop_before_unlock() override;

public slots:
    void run_zeroed_out_analysis();
    void run_orphaned_folders_analysis();
    void run_thumbnail_analysis();
    void run_orphaned_video_png_analysis();

    void update_status(const QString& message);
    void on_error(const QString& error_msg);
    void clear_removal_confirmation();

    void on_zeroed_out_analysis_complete(const cleanup::ZeroedOutAnalysis& results);
    void on_orphaned_analysis_complete(const cleanup::OrphanedFolderAnalysis& results);
    void on_orphaned_video_png_analysis_complete(const cleanup::OrphanedPngAnalysis& results);
    void on_thumbnail_analysis_complete(const cleanup::ThumbnailAnalysis& results);

    void create_zeroed_out_removal_confirmation(const cleanup::ZeroedOutAnalysis& analysis_results);
    void perform_zeroed_out_removal();
    // The summary of a take removal that ran alone.
    void on_zeroed_out_removal_complete(const cleanup::TakeRemoval& result);

    void create_orphaned_folder_removal_confirmation(const cleanup::OrphanedFolderAnalysis& analysis_results);
    void perform_orphaned_folder_removal();
    void on_folder_removal_complete(const cleanup::FolderRemoval& result);

    void create_orphaned_video_png_removal_confirmation(const cleanup::OrphanedPngAnalysis& analysis_results);
    void perform_orphaned_video_png_removal();
    void on_png_removal_complete(const cleanup::PngRemoval& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One zeroed-out take removal: its plan and the results of its one or two workers.
    struct ZeroedOutRemovalRun;

    void setup_ui();
    QPushButton* add_analysis_button(QLayout* row, const QString& text, const char* name,
                                     void (ZeroedOutTakesPage::*run)());
    // The status line; the summary of the last removal stays above it while the analysis that the
    // removal started runs and reports, until the user starts something else.
    void set_status(const QString& text);
    void show_removal_summary(const QString& summary);

    // Starts an analysis worker: the bar shown, the status text, a new generation of its kind.
    void start_analysis(const QString& status_text, core::Generation& runs,
                        AnalysisWorker::CancellableAnalysis analysis,
                        std::function<void(const AnalysisResult&)> complete);
    // Wires the three signals of a worker to the page (its result to `complete`, an error to
    // on_error and then `after_error`) and starts it; once the page closes, none starts.
    template <typename Worker, typename Signal, typename Complete>
    void start_worker(Worker* worker, Signal result_signal, Complete complete, const core::Generation* runs = nullptr,
                      std::function<void(const QString&)> after_error = {});
    bool confirm_removal(const QString& title, const QString& question, const QString& start_text);
    // The dialog replaces the one before it, which is hidden and deleted later.
    void show_confirmation_dialog(QDialog* dialog);

    void zeroed_out_part_done(const std::shared_ptr<ZeroedOutRemovalRun>& run);
    void report_zeroed_out_removal(const ZeroedOutRemovalRun& run);

    // The window closes or the page goes: every stop flag is set first (each worker's cancel, then
    // the engine's write gate, which waits only for a write under way), the workers are dropped,
    // and no result is delivered afterwards. Work that has not begun never does; running work ends
    // at its next check on its own, owning what it uses.
    void stop_workers();
    void watch_window();

    std::shared_ptr<const ZeroedOutTakesManager> m_manager;
    core::Generation m_zeroed_out_runs;
    core::Generation m_folder_runs;
    core::Generation m_thumbnail_runs;
    core::Generation m_png_runs;

    QPushButton* m_analyze_button = nullptr;
    QPushButton* m_orphaned_button = nullptr;
    QPushButton* m_thumbnail_button = nullptr;
    QPushButton* m_orphaned_video_png_button = nullptr;
    QProgressBar* m_progress_bar = nullptr;
    QLabel* m_status_label = nullptr;
    AnalysisReportWidget* m_analysis_report = nullptr;
    QVBoxLayout* m_removal_layout = nullptr;
    QWidget* m_removal_widget = nullptr;

    QPointer<AnalysisWorker> m_worker;
    QPointer<RemovalWorker> m_removal_worker;
    QPointer<OrphanedPNGRemovalWorker> m_png_removal_worker;
    QPointer<OrphanedFolderRemovalWorker> m_folder_removal_worker;
    QPointer<QDialog> m_confirmation_dialog;

    QString m_removal_summary;
    QPointer<QWidget> m_watched_window;
    bool m_closing = false;
};

template <typename Worker, typename Signal, typename Complete>
void ZeroedOutTakesPage::start_worker(Worker* worker, Signal result_signal, Complete complete,
                                      const core::Generation* runs, std::function<void(const QString&)> after_error)
{
    if (m_closing) {
        delete worker;
        return;
    }
    watch_window();
    // The worker drops the start text of a run superseded by a later one of its kind.
    connect(worker, &CleanupWorker::progress_updated, this, &ZeroedOutTakesPage::update_status);
    connect(worker, result_signal, this, complete);
    connect(worker, &CleanupWorker::error_occurred, this, [this, after_error](const QString& error) {
        on_error(error);
        if (after_error) {
            after_error(error);
        }
    });
    worker->start(nullptr, runs);
}

// The page for the "Unused" tab, without parent; throws what the page's constructor throws.
ZeroedOutTakesPage* create_zeroed_out_takes_page(const QString& project_path);
// The name the main window calls.
ZeroedOutTakesPage* create_unused_takes_page(const QString& project_path);

} // namespace cleanup
