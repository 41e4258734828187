#pragma once

#include "cleanup/engine/ZeroedOutTakesManager.h"
#include "cleanup/engine/cleanup_records.h"
#include "cleanup/engine/thumbnail_records.h"

#include "core/base/background_task.h"

#include "core/base/thread_priority.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>

class QThreadPool;

// The background workers of the clean-up page: one analysis or one removal of the engine each,
// run once through the shared background-work helper. A worker lives on the GUI thread and emits
// everything there: its start text, then its result or error, and then `finished`, after which it
// deletes itself. Its work, on a pool thread, owns copies of all it uses (the engine by shared
// pointer, the lists), never the worker: the worker may be deleted while its work runs (the page
// stops without waiting), and the work's result is then dropped.
//
// The analyses fill the page: they run below the window's priority on a process-wide lane of
// their own (ANALYSIS_LANE), which no page's end waits for. A removal is what the user confirmed
// and waits for: it runs at the window's priority (core::window_pool()).
namespace cleanup
{

// The lane of the clean-up analyses (core::background_lane()) and its threads: the four analyses
// and a superseded run of each may run side by side.
inline constexpr const char* ANALYSIS_LANE = "clean-up analyses";
inline constexpr int ANALYSIS_LANE_THREADS = 8;

// The record of one of the four analyses.
using AnalysisResult = std::variant<ZeroedOutAnalysis, OrphanedFolderAnalysis, ThumbnailAnalysis, OrphanedPngAnalysis>;

using EngineRef = std::shared_ptr<const ZeroedOutTakesManager>;

class CleanupWorker : public QObject
{
    Q_OBJECT

public:
    // What emits a run's result on the worker, on the GUI thread.
    using Emit = std::function<void(CleanupWorker& worker)>;
    // The work of a run, on the pool thread: calls the engine and returns what emits the result.
    // `cancelled` answers true once the run is cancelled.
    using Job = std::function<Emit(const core::CancelCheck& cancelled)>;

    ~CleanupWorker() override;
    Q_DISABLE_COPY_MOVE(CleanupWorker)

    // Runs the work once, on `pool` when one is given, else on the pool of its kind (above). With
    // a `generation` (of the owner, outliving the worker) the start text, the result and any error
    // are dropped when it has advanced meanwhile: a newer run superseded this one.
    void start(QThreadPool* pool = nullptr, const core::Generation* generation = nullptr);
    bool started() const { return m_started; }
    core::WorkPriority priority() const { return m_priority; }
    // Cancels a run that has not begun; a running analysis stops at its next cancel check (at the
    // next file or folder), a running removal before its next file or transaction; nothing of it
    // (its start text included) is emitted afterwards.
    void cancel() const { m_task.cancel(); }

signals:
    void progress_updated(const QString& message);
    void error_occurred(const QString& error_msg);
    // After the completion or error signal, or when the result was dropped.
    void finished();

protected:
    CleanupWorker(QString start_text, core::WorkPriority priority, QObject* parent);
    // Made on the GUI thread at the start: holds copies of what the work uses, never this worker.
    virtual Job job() const = 0;

private:
    // `current` answers whether the run is still the latest of its kind.
    void post_start_text(const std::function<bool()>& current);

    QString m_start_text;
    core::WorkPriority m_priority;
    core::BackgroundTask m_task;
    bool m_started = false;
};

// Any analysis of the engine, given bound to its engine, with or without the run's cancel check.
class AnalysisWorker final : public CleanupWorker
{
    Q_OBJECT

public:
    using CancellableAnalysis = std::function<AnalysisResult(const core::CancelCheck&)>;

    explicit AnalysisWorker(CancellableAnalysis analysis_func, QObject* parent = nullptr);
    explicit AnalysisWorker(std::function<AnalysisResult()> analysis_func, QObject* parent = nullptr);

signals:
    void analysis_complete(const cleanup::AnalysisResult& results);

protected:
    Job job() const override;

private:
    CancellableAnalysis m_analysis_func;
};

class RemovalWorker final : public CleanupWorker
{
    Q_OBJECT

public:
    RemovalWorker(EngineRef manager, QStringList take_ids, bool remove_files = true, bool remove_rows = true,
                  QObject* parent = nullptr);

    const QStringList& take_ids() const { return m_take_ids; }
    bool remove_files() const { return m_remove_files; }
    bool remove_rows() const { return m_remove_rows; }

signals:
    void removal_complete(const cleanup::TakeRemoval& result);

protected:
    Job job() const override;

private:
    EngineRef m_manager;
    QStringList m_take_ids;
    bool m_remove_files;
    bool m_remove_rows;
};

class OrphanedPNGRemovalWorker final : public CleanupWorker
{
    Q_OBJECT

public:
    OrphanedPNGRemovalWorker(EngineRef manager, QStringList png_paths, QObject* parent = nullptr);

    const QStringList& png_paths() const { return m_png_paths; }

signals:
    void removal_complete(const cleanup::PngRemoval& result);

protected:
    Job job() const override;

private:
    EngineRef m_manager;
    QStringList m_png_paths;
};

class OrphanedFolderRemovalWorker final : public CleanupWorker
{
    Q_OBJECT

public:
    OrphanedFolderRemovalWorker(EngineRef manager, QStringList folder_paths, QObject* parent = nullptr);

    const QStringList& folder_paths() const { return m_folder_paths; }

signals:
    void removal_complete(const cleanup::FolderRemoval& result);

protected:
    Job job() const override;

private:
    EngineRef m_manager;
    QStringList m_folder_paths;
};

} // namespace cleanup

Q_DECLARE_METATYPE(cleanup::AnalysisResult)
Q_DECLARE_METATYPE(cleanup::TakeRemoval)
Q_DECLARE_METATYPE(cleanup::PngRemoval)
Q_DECLARE_METATYPE(cleanup::FolderRemoval)
