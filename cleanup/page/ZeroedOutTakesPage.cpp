// The clean-up page: its layout, the status line, the four analysis runs and the page's end.

#include "cleanup/page/ZeroedOutTakesPage.h"

#include "cleanup/page/AnalysisReportWidget.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace cleanup
{
namespace
{

// Adapts a page slot for one record type to the common result signature. Record is deduced from
// the slot; a result holding another alternative is ignored, since std::get_if then gives null.
template <typename Record>
std::function<void(const AnalysisResult&)> handler(ZeroedOutTakesPage* page,
                                                   void (ZeroedOutTakesPage::*complete)(const Record&))
{
    return [page, complete](const AnalysisResult& results) {
        if (const Record* record = std::get_if<Record>(&results)) {
            (page->*complete)(*record);
        }
    };
}

} // namespace

// The engine is made before any widget, so a throw from it leaves nothing to undo. It is shared
// because the analysis functions hold it too and may outlast the page.
ZeroedOutTakesPage::ZeroedOutTakesPage(const QString& project_path, QWidget* parent)
    : ui::ProjectPage(ui::PageAbilities(), parent),
      m_manager(std::make_shared<const ZeroedOutTakesManager>(project_path))
{
    setup_ui();
}

ZeroedOutTakesPage::~ZeroedOutTakesPage()
{
    stop_workers();
    // The dialog may already be gone; the QPointer is then null and the delete does nothing.
    delete m_confirmation_dialog.data();
}

void ZeroedOutTakesPage::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Media Management and Cleanup"), this);
    title->setObjectName(QStringLiteral("page_title"));
    title->setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    layout->addWidget(title);

    auto* description =
        new QLabel(QStringLiteral("This tool helps manage your project's media files by identifying unused content and "
                                  "thumbnail files. Use it to optimize storage and maintain project organization."),
                   this);
    description->setObjectName(QStringLiteral("page_description"));
    description->setWordWrap(true);
    layout->addWidget(description);

    auto* buttons = new QHBoxLayout();
    m_analyze_button = add_analysis_button(buttons, QStringLiteral("Analyze Zeroed-Out Takes"), "analyze_button",
                                           &ZeroedOutTakesPage::run_zeroed_out_analysis);
    m_orphaned_button = add_analysis_button(buttons, QStringLiteral("Check For Orphaned Media Folders"),
                                            "orphaned_button", &ZeroedOutTakesPage::run_orphaned_folders_analysis);
    m_thumbnail_button = add_analysis_button(buttons, QStringLiteral("Analyze Thumbnail Files"), "thumbnail_button",
                                             &ZeroedOutTakesPage::run_thumbnail_analysis);
    m_orphaned_video_png_button =
        add_analysis_button(buttons, QStringLiteral("Clean Up Orphaned Video PNGs"), "orphaned_video_png_button",
                            &ZeroedOutTakesPage::run_orphaned_video_png_analysis);
    layout->addLayout(buttons);

    m_progress_bar = new QProgressBar(this);
    m_progress_bar->setObjectName(QStringLiteral("progress_bar"));
    m_progress_bar->setVisible(false);
    layout->addWidget(m_progress_bar);

    m_status_label = new QLabel(QStringLiteral("Ready to analyze zeroed-out takes..."), this);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    m_status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status_label);

    // Made without a parent: adding it to the page's layout gives it one, and with that an owner.
    m_analysis_report = new AnalysisReportWidget();
    m_analysis_report->setObjectName(QStringLiteral("analysis_report"));
    layout->addWidget(m_analysis_report);

    m_removal_widget = new QWidget(this);
    m_removal_widget->setObjectName(QStringLiteral("removal_widget"));
    m_removal_layout = new QVBoxLayout(m_removal_widget);
    layout->addWidget(m_removal_widget);
}

// A button the user presses starts afresh: the summary of an earlier removal leaves the status line.
QPushButton* ZeroedOutTakesPage::add_analysis_button(QLayout* row, const QString& text, const char* name,
                                                     void (ZeroedOutTakesPage::*run)())
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    // The summary is cleared before the run, because the run sets the status at once and
    // set_status() would put the old summary above it.
    connect(button, &QPushButton::clicked, this, [this, run] {
        m_removal_summary.clear();
        (this->*run)();
    });
    row->addWidget(button);
    return button;
}

// Workers are made as direct children of the page, so the child list serves as the list of work in
// hand. After a stop the dropped workers remain children until they are deleted, hence the test of
// m_closing.
bool ZeroedOutTakesPage::is_busy() const
{
    return !m_closing && !findChildren<CleanupWorker*>(Qt::FindDirectChildrenOnly).isEmpty();
}

void ZeroedOutTakesPage::set_status(const QString& text)
{
    // With a summary kept, the text goes on a line below it; without one, it stands alone.
    m_status_label->setText(m_removal_summary.isEmpty() ? text : m_removal_summary + QLatin1Char('\n') + text);
}

void ZeroedOutTakesPage::show_removal_summary(const QString& summary)
{
    m_removal_summary = summary;
    // Written directly: set_status() would now show the summary twice.
    m_status_label->setText(summary);
}

void ZeroedOutTakesPage::update_status(const QString& message)
{
    set_status(message);
    // The middle of the progress bar's default range of 0 to 100: a sign that work is under way,
    // not a measure of it.
    m_progress_bar->setValue(50);
}

void ZeroedOutTakesPage::on_error(const QString& error_msg)
{
    m_progress_bar->hide();
    set_status(QStringLiteral("Error: ") + error_msg);
    m_manager->logger().error(error_msg);
}

void ZeroedOutTakesPage::clear_removal_confirmation()
{
    // deleteLater() leaves the items in the layout until the event loop runs, so the count and the
    // indexes hold throughout the loop. Items without a widget, such as nested layouts, are left
    // alone.
    const int count = m_removal_layout->count();
    for (int i = 0; i < count; ++i) {
        if (QWidget* widget = m_removal_layout->itemAt(i)->widget()) {
            widget->deleteLater();
        }
    }
}

// ---- analyses ----

void ZeroedOutTakesPage::start_analysis(const QString& status_text, core::Generation& runs,
                                        AnalysisWorker::CancellableAnalysis analysis,
                                        std::function<void(const AnalysisResult&)> complete)
{
    m_progress_bar->setVisible(true);
    set_status(status_text);
    // The generation advances before the worker is started with it, so the new run counts as the
    // current one and earlier runs of the same kind as superseded.
    runs.advance();
    // Shared by all four kinds of analysis: it follows the latest worker only, and an earlier one
    // still running stays reachable just as a child of the page. Being a QPointer, it turns null
    // if start_worker() deletes the worker because the page is closing.
    m_worker = new AnalysisWorker(std::move(analysis), this);
    start_worker(m_worker.data(), &AnalysisWorker::analysis_complete, std::move(complete), &runs);
}

void ZeroedOutTakesPage::run_zeroed_out_analysis()
{
    // The function captures a copy of the shared engine pointer and not the page, so an analysis
    // still running after the page is gone has a live engine. The handler does capture the page,
    // but it is connected with the page as receiver, and Qt drops that connection when the page is
    // destroyed.
    start_analysis(
        QStringLiteral("Analyzing zeroed-out takes..."), m_zeroed_out_runs,
        [manager = m_manager](const core::CancelCheck& cancelled) {
            return AnalysisResult(manager->analyze_zeroed_out_takes(cancelled));
        },
        handler(this, &ZeroedOutTakesPage::on_zeroed_out_analysis_complete));
}

void ZeroedOutTakesPage::run_orphaned_folders_analysis()
{
    // Each kind has a generation of its own, so starting this analysis does not supersede a
    // thumbnail or take analysis still running.
    start_analysis(
        QStringLiteral("Analyzing orphaned media folders..."), m_folder_runs,
        [manager = m_manager](const core::CancelCheck& cancelled) {
            return AnalysisResult(manager->analyze_orphaned_media_folders(cancelled));
        },
        handler(this, &ZeroedOutTakesPage::on_orphaned_analysis_complete));
}

void ZeroedOutTakesPage::run_thumbnail_analysis()
{
    start_analysis(
        QStringLiteral("Analyzing thumbnail files..."), m_thumbnail_runs,
        [manager = m_manager](const core::CancelCheck& cancelled) {
            return AnalysisResult(manager->analyze_thumbnail_files(cancelled));
        },
        handler(this, &ZeroedOutTakesPage::on_thumbnail_analysis_complete));
}

void ZeroedOutTakesPage::run_orphaned_video_png_analysis()
{
    start_analysis(
        QStringLiteral("Analyzing orphaned video PNGs..."), m_png_runs,
        [manager = m_manager](const core::CancelCheck& cancelled) {
            return AnalysisResult(manager->analyze_orphaned_video_pngs(cancelled));
        },
        handler(this, &ZeroedOutTakesPage::on_orphaned_video_png_analysis_complete));
}

// ---- the page's end ----

void ZeroedOutTakesPage::watch_window()
{
    // Called at each worker start and not in the constructor, since a page made without a parent
    // has no window but itself until it is placed in one. A page moved to another window is
    // followed there at the next start.
    QWidget* top = window();
    if (top == this || top == m_watched_window) {
        return;
    }
    // Null when no window was watched yet or when the watched one has been destroyed.
    if (m_watched_window) {
        m_watched_window->removeEventFilter(this);
    }
    m_watched_window = top;
    top->installEventFilter(this);
}

// The window's close is seen before the window handles it, so the page has stopped writing while
// this process still holds the project.
bool ZeroedOutTakesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched_window && event->type() == QEvent::Close) {
        stop_workers();
    }
    // The event is passed on in every case: the page only takes note of the close and does not
    // hold it up.
    return ui::ProjectPage::eventFilter(watched, event);
}

// May come before or after the window's close event; whichever is first does the work.
void ZeroedOutTakesPage::stop_before_unlock()
{
    stop_workers();
}

void ZeroedOutTakesPage::stop_workers()
{
    // The close event, stop_before_unlock() and the destructor all lead here, so a repeated call
    // has to be harmless.
    if (m_closing) {
        return;
    }
    // Set before anything else: from here on start_worker() deletes new workers instead of
    // starting them, and is_busy() answers false.
    m_closing = true;
    const QList<CleanupWorker*> workers = findChildren<CleanupWorker*>(Qt::FindDirectChildrenOnly);
    // All workers are told to cancel before the gate is closed, because closing may wait for a
    // write under way and the others can use that time to wind down.
    for (CleanupWorker* worker : workers) {
        worker->cancel();
    }
    // Analyses still inside a step (below the window's priority on a busy machine) are not waited
    // for: their log lines, like any removal's next file, no longer pass the gate.
    m_manager->stop_writes();
    // Deletion is left to the event loop. When the page itself is being destroyed, the workers go
    // with it as its children.
    for (CleanupWorker* worker : workers) {
        worker->deleteLater();
    }
}

// The page has no parent here, so the caller has to give it one or delete it.
ZeroedOutTakesPage* create_zeroed_out_takes_page(const QString& project_path)
{
    return new ZeroedOutTakesPage(project_path);
}

ZeroedOutTakesPage* create_unused_takes_page(const QString& project_path)
{
    return create_zeroed_out_takes_page(project_path);
}

} // namespace cleanup
