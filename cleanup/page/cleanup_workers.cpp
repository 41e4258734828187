#include "cleanup/page/cleanup_workers.h"

#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace cleanup
{

CleanupWorker::CleanupWorker(QString start_text, QObject* parent) : QObject(parent), m_start_text(std::move(start_text))
{
}

CleanupWorker::~CleanupWorker() = default;

void CleanupWorker::start(QThreadPool* pool, const core::Generation* generation)
{
    if (m_started) {
        return;
    }
    m_started = true;
    const quint64 started_in = generation ? generation->current() : 0;
    // Reached on the GUI thread once the work has ended, whatever became of its result.
    auto current = [generation, started_in] { return !generation || generation->current() == started_in; };
    auto end = [this] {
        emit finished();
        deleteLater();
    };
    core::TaskOptions options;
    options.pool = pool;
    options.on_failure = [this, current, end](const QString& error) {
        if (current()) {
            emit error_occurred(error);
        }
        end();
    };
    m_task = core::run_in_background(
        this,
        [this, current](const core::CancelCheck& cancelled) {
            // The start text goes to the GUI thread ahead of the result (both leave this thread in
            // order) and is dropped there like the result when the run was superseded or cancelled
            // meanwhile: the late text of an older run never overwrites the status of a newer one.
            // This object is not deleted before the work has ended.
            QMetaObject::invokeMethod(
                this,
                [this, current] {
                    if (current() && !m_task.is_cancelled()) {
                        emit progress_updated(m_start_text);
                    }
                },
                Qt::QueuedConnection);
            return run(cancelled);
        },
        [current, end](const std::function<void()>& emit_result) {
            if (current()) {
                emit_result();
            }
            end();
        },
        options);
}

AnalysisWorker::AnalysisWorker(CancellableAnalysis analysis_func, QObject* parent)
    : CleanupWorker(QStringLiteral("Starting analysis..."), parent), m_analysis_func(std::move(analysis_func))
{
}

AnalysisWorker::AnalysisWorker(std::function<AnalysisResult()> analysis_func, QObject* parent)
    : AnalysisWorker(CancellableAnalysis([analysis_func = std::move(analysis_func)](const core::CancelCheck&) {
                         return analysis_func();
                     }),
                     parent)
{
}

std::function<void()> AnalysisWorker::run(const core::CancelCheck& cancelled)
{
    auto results = std::make_shared<AnalysisResult>(m_analysis_func(cancelled));
    return [this, results] { emit analysis_complete(*results); };
}

RemovalWorker::RemovalWorker(EngineRef manager, QStringList take_ids, bool remove_files, bool remove_rows,
                             QObject* parent)
    : CleanupWorker(QStringLiteral("Removing zeroed-out takes..."), parent), m_manager(std::move(manager)),
      m_take_ids(std::move(take_ids)), m_remove_files(remove_files), m_remove_rows(remove_rows)
{
}

std::function<void()> RemovalWorker::run(const core::CancelCheck&)
{
    auto result =
        std::make_shared<TakeRemoval>(m_manager->remove_zeroed_out_takes(m_take_ids, m_remove_files, m_remove_rows));
    return [this, result] { emit removal_complete(*result); };
}

OrphanedPNGRemovalWorker::OrphanedPNGRemovalWorker(EngineRef manager, QStringList png_paths, QObject* parent)
    : CleanupWorker(QStringLiteral("Removing orphaned video thumbnails..."), parent), m_manager(std::move(manager)),
      m_png_paths(std::move(png_paths))
{
}

std::function<void()> OrphanedPNGRemovalWorker::run(const core::CancelCheck&)
{
    auto result = std::make_shared<PngRemoval>(m_manager->remove_orphaned_video_pngs(m_png_paths));
    return [this, result] { emit removal_complete(*result); };
}

OrphanedFolderRemovalWorker::OrphanedFolderRemovalWorker(EngineRef manager, QStringList folder_paths, QObject* parent)
    : CleanupWorker(QStringLiteral("Removing orphaned media folders..."), parent), m_manager(std::move(manager)),
      m_folder_paths(std::move(folder_paths))
{
}

std::function<void()> OrphanedFolderRemovalWorker::run(const core::CancelCheck&)
{
    auto result = std::make_shared<FolderRemoval>(m_manager->remove_orphaned_media_folders(m_folder_paths));
    return [this, result] { emit removal_complete(*result); };
}

} // namespace cleanup
