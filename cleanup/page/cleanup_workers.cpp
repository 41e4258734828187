#include "cleanup/page/cleanup_workers.h"

#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace cleanup
{

CleanupWorker::CleanupWorker(QString start_text, core::WorkPriority priority, QObject* parent)
    : QObject(parent), m_start_text(std::move(start_text)), m_priority(priority)
{
}

CleanupWorker::~CleanupWorker() = default;

namespace
{

// Where a run goes that names no pool: an analysis to the clean-up's lane, a removal to the pool of
// the work the window waits on (the task's own choice for that priority).
QThreadPool* pool_of(core::WorkPriority priority)
{
    return priority == core::WorkPriority::Background ? core::background_lane(ANALYSIS_LANE, ANALYSIS_LANE_THREADS)
                                                      : nullptr;
}

// The job of a removal: `remove` (the engine's removal bound to its copies of the lists) on the
// pool thread, then its record through the worker's removal_complete.
template <typename Worker, typename Removal> CleanupWorker::Job removal_job(Removal remove)
{
    return [remove = std::move(remove)](const core::CancelCheck& cancelled) -> CleanupWorker::Emit {
        using Record = std::invoke_result_t<Removal&, const core::CancelCheck&>;
        auto result = std::make_shared<Record>(remove(cancelled));
        return [result](CleanupWorker& worker) { emit static_cast<Worker&>(worker).removal_complete(*result); };
    };
}

} // namespace

void CleanupWorker::start(QThreadPool* pool, const core::Generation* generation)
{
    if (m_started) {
        return;
    }
    m_started = true;
    const quint64 started_in = generation ? generation->current() : 0;
    // Reached on the GUI thread, whatever became of the run: a superseded run delivers nothing.
    auto current = [generation, started_in] { return !generation || generation->current() == started_in; };
    auto end = [this] {
        emit finished();
        deleteLater();
    };
    post_start_text(current);
    core::TaskOptions options;
    options.priority = m_priority;
    options.pool = pool ? pool : pool_of(m_priority);
    options.on_failure = [this, current, end](const QString& error) {
        if (current()) {
            emit error_occurred(error);
        }
        end();
    };
    m_task = core::run_in_background(
        this, [job = job()](const core::CancelCheck& cancelled) { return job(cancelled); },
        [this, current, end](const Emit& emit_result) {
            if (current()) {
                emit_result(*this);
            }
            end();
        },
        options);
}

// The start text is posted before the work starts, so that it comes ahead of the result and the
// work never touches this worker. It is dropped like the result when the run was superseded or
// cancelled meanwhile: the late text of an older run never overwrites the status of a newer one.
void CleanupWorker::post_start_text(const std::function<bool()>& current)
{
    QMetaObject::invokeMethod(
        this,
        [this, current] {
            if (current() && !m_task.is_cancelled()) {
                emit progress_updated(m_start_text);
            }
        },
        Qt::QueuedConnection);
}

AnalysisWorker::AnalysisWorker(CancellableAnalysis analysis_func, QObject* parent)
    : CleanupWorker(QStringLiteral("Starting analysis..."), core::WorkPriority::Background, parent),
      m_analysis_func(std::move(analysis_func))
{
}

AnalysisWorker::AnalysisWorker(std::function<AnalysisResult()> analysis_func, QObject* parent)
    : AnalysisWorker(CancellableAnalysis([analysis_func = std::move(analysis_func)](const core::CancelCheck&) {
                         return analysis_func();
                     }),
                     parent)
{
}

CleanupWorker::Job AnalysisWorker::job() const
{
    return [analysis = m_analysis_func](const core::CancelCheck& cancelled) -> Emit {
        auto results = std::make_shared<AnalysisResult>(analysis(cancelled));
        return
            [results](CleanupWorker& worker) { emit static_cast<AnalysisWorker&>(worker).analysis_complete(*results); };
    };
}

RemovalWorker::RemovalWorker(EngineRef manager, QStringList take_ids, bool remove_files, bool remove_rows,
                             QObject* parent)
    : CleanupWorker(QStringLiteral("Removing zeroed-out takes..."), core::WorkPriority::Window, parent),
      m_manager(std::move(manager)), m_take_ids(std::move(take_ids)), m_remove_files(remove_files),
      m_remove_rows(remove_rows)
{
}

CleanupWorker::Job RemovalWorker::job() const
{
    return removal_job<RemovalWorker>([manager = m_manager, take_ids = m_take_ids, files = m_remove_files,
                                       rows = m_remove_rows](const core::CancelCheck& cancelled) {
        return manager->remove_zeroed_out_takes(take_ids, files, rows, cancelled);
    });
}

OrphanedPNGRemovalWorker::OrphanedPNGRemovalWorker(EngineRef manager, QStringList png_paths, QObject* parent)
    : CleanupWorker(QStringLiteral("Removing orphaned video thumbnails..."), core::WorkPriority::Window, parent),
      m_manager(std::move(manager)), m_png_paths(std::move(png_paths))
{
}

CleanupWorker::Job OrphanedPNGRemovalWorker::job() const
{
    return removal_job<OrphanedPNGRemovalWorker>(
        [manager = m_manager, paths = m_png_paths](const core::CancelCheck& cancelled) {
            return manager->remove_orphaned_video_pngs(paths, cancelled);
        });
}

OrphanedFolderRemovalWorker::OrphanedFolderRemovalWorker(EngineRef manager, QStringList folder_paths, QObject* parent)
    : CleanupWorker(QStringLiteral("Removing orphaned media folders..."), core::WorkPriority::Window, parent),
      m_manager(std::move(manager)), m_folder_paths(std::move(folder_paths))
{
}

CleanupWorker::Job OrphanedFolderRemovalWorker::job() const
{
    return removal_job<OrphanedFolderRemovalWorker>(
        [manager = m_manager, paths = m_folder_paths](const core::CancelCheck& cancelled) {
            return manager->remove_orphaned_media_folders(paths, cancelled);
        });
}

} // namespace cleanup
