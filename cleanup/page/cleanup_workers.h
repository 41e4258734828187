#pragma once

#include "cleanup/engine/ZeroedOutTakesManager.h"
#include "cleanup/engine/cleanup_records.h"
#include "cleanup/engine/thumbnail_records.h"

#include "core/base/background_task.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>

class QThreadPool;

// The background workers of the clean-up page: one analysis or one removal of the engine each,
// run once on the page's thread pool through the shared background-work helper. A worker lives on
// the GUI thread and emits everything there: its start text once the work has begun, then its
// result or error, and then `finished`, after which it deletes itself. It is never deleted
// while its work runs: its owner (the page, its Qt parent) stops and waits for the pool first.
namespace cleanup
{

// The record of one of the four analyses.
using AnalysisResult = std::variant<ZeroedOutAnalysis, OrphanedFolderAnalysis, ThumbnailAnalysis, OrphanedPngAnalysis>;

using EngineRef = std::shared_ptr<const ZeroedOutTakesManager>;

class CleanupWorker : public QObject
{
    Q_OBJECT

public:
    ~CleanupWorker() override;
    Q_DISABLE_COPY_MOVE(CleanupWorker)

    // Runs the work once on `pool`. With a `generation` (of the owner, outliving the worker) the
    // start text, the result and any error are dropped when it has advanced meanwhile: a newer run
    // superseded this one.
    void start(QThreadPool* pool, const core::Generation* generation = nullptr);
    bool started() const { return m_started; }
    // Cancels a run that has not begun; a running analysis stops at its next cancel check (between
    // two files), a running removal completes; nothing of it (its start text included) is emitted
    // afterwards.
    void cancel() const { m_task.cancel(); }

signals:
    void progress_updated(const QString& message);
    void error_occurred(const QString& error_msg);
    // After the completion or error signal, or when the result was dropped.
    void finished();

protected:
    CleanupWorker(QString start_text, QObject* parent);
    // The work, on the pool thread: calls the engine and returns a function that emits the result
    // on the GUI thread. `cancelled` answers true once the run is cancelled.
    virtual std::function<void()> run(const core::CancelCheck& cancelled) = 0;

private:
    QString m_start_text;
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
    std::function<void()> run(const core::CancelCheck& cancelled) override;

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
    std::function<void()> run(const core::CancelCheck& cancelled) override;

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
    std::function<void()> run(const core::CancelCheck& cancelled) override;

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
    std::function<void()> run(const core::CancelCheck& cancelled) override;

private:
    EngineRef m_manager;
    QStringList m_folder_paths;
};

} // namespace cleanup

Q_DECLARE_METATYPE(cleanup::AnalysisResult)
Q_DECLARE_METATYPE(cleanup::TakeRemoval)
Q_DECLARE_METATYPE(cleanup::PngRemoval)
Q_DECLARE_METATYPE(cleanup::FolderRemoval)
