/*
 * Starts cleanup workers on a thread pool and checks which signals arrive, in what order, and what
 * the removals leave on disk and in the database. A worker is created with new, tracked by
 * WorkerRun, connected to local recorders and only then started, so no signal can be missed. The
 * recorders are read after the worker has deleted itself. The analysis tests inject a callable in
 * place of real work where they need a failure or a stale run; the removal tests share one engine
 * and one project.
 */
#include "cleanup/page/cleanup_workers.h"

#include "tests/cleanup/cleanup_fixture.h"
#include "tests/support/wait_until.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cleanup;
using testing_support::wait_until;

namespace
{

// Runs a worker on its own pool and waits until it has deleted itself.
struct WorkerRun
{
    QThreadPool pool;
    // The worker owns itself, so the run only watches it. QPointer turns null when the object is
    // destroyed, whereas the raw pointer in the tests must not be used after the wait.
    QPointer<CleanupWorker> worker;

    // Tests ASSERT on this, so the recorders are read only once the worker is gone and can emit
    // nothing more.
    bool finished()
    {
        return wait_until([this] { return worker.isNull(); }, 120000);
    }
};

} // namespace

TEST(AnalysisWorker, EmitsItsStartTextThenItsResultAndDeletesItselfWhenFinished)
{
    // The one-shot project comes with three takes, hence "complete 3" below.
    cleanup_testing::Project project(1);
    const auto engine = std::make_shared<const ZeroedOutTakesManager>(project.path());
    WorkerRun run;
    // The callable holds its own reference to the engine, so the engine stays alive for as long as
    // the callable does.
    auto* worker = new AnalysisWorker([engine] { return AnalysisResult(engine->analyze_zeroed_out_takes()); });
    run.worker = worker;
    QSignalSpy progress(worker, &CleanupWorker::progress_updated);
    // One list collects all three signals, because separate spies would give counts but not the
    // order between signals.
    QStringList order;
    QObject::connect(worker, &CleanupWorker::progress_updated, [&](const QString& text) { order << text; });
    QObject::connect(worker, &AnalysisWorker::analysis_complete, [&](const AnalysisResult& results) {
        order << QStringLiteral("complete %1").arg(std::get<ZeroedOutAnalysis>(results).total_takes);
    });
    QObject::connect(worker, &CleanupWorker::finished, [&] { order << QStringLiteral("finished"); });
    worker->start(&run.pool);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(order, (QStringList{"Starting analysis...", "complete 3", "finished"}));
}

TEST(AnalysisWorker, AThrowingAnalysisBecomesItsErrorTextUnchanged)
{
    for (const char* message : {"no database", ""}) {
        SCOPED_TRACE(message);
        WorkerRun run;
        // The return type is spelled out because a body that only throws would be deduced as void.
        auto* worker = new AnalysisWorker([message]() -> AnalysisResult { throw std::runtime_error(message); });
        run.worker = worker;
        QSignalSpy results(worker, &AnalysisWorker::analysis_complete);
        QStringList errors;
        QObject::connect(worker, &CleanupWorker::error_occurred, [&](const QString& error) { errors << error; });
        worker->start(&run.pool);
        ASSERT_TRUE(run.finished());
        // Comparing the whole list also proves that the error arrived exactly once.
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(message)});
        EXPECT_EQ(results.count(), 0);
    }
}

TEST(AnalysisWorker, TheStartTextAndResultOfASupersededRunAreDroppedAndTheWorkerStillGoes)
{
    core::Generation runs;
    WorkerRun run;
    auto* worker = new AnalysisWorker([] { return AnalysisResult(OrphanedPngAnalysis()); });
    run.worker = worker;
    QSignalSpy progress(worker, &CleanupWorker::progress_updated);
    QSignalSpy results(worker, &AnalysisWorker::analysis_complete);
    QSignalSpy finished(worker, &CleanupWorker::finished);
    // The pool may already be running the callable when the counter advances, so whether the run
    // is stale has to be decided on delivery, not at the start.
    worker->start(&run.pool, &runs);
    runs.advance(); // a newer run of the same kind started before this one delivered
    ASSERT_TRUE(run.finished());
    // Its start text too: arriving after the newer run's result, it would stand in the status line.
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(results.count(), 0);
    // finished is exempt from the drop, otherwise whoever waits for the worker's end would wait
    // for ever.
    EXPECT_EQ(finished.count(), 1);
}

TEST(RemovalWorkers, PassTheirArgumentsToTheEngineAndCarryItsResult)
{
    cleanup_testing::Project project(1, cleanup_testing::without_takes());
    const qint64 shot = project.id(0);
    const auto engine = std::make_shared<const ZeroedOutTakesManager>(project.path());
    project.write_png(QStringLiteral("media/%1/base_01.png").arg(shot));
    project.add_take(QStringLiteral("b1"), shot, QStringLiteral("base_image"),
                     QStringLiteral("media/%1/base_01.png").arg(shot));
    // b2 is the empty file beside the real picture of b1, so the shot keeps a base image once b2
    // is gone.
    const QString b2 =
        project.add_take_with_file(shot, QStringLiteral("b2"), "base_image", QStringLiteral("base_02.png"), 0);
    // No take or video is added for this picture, which makes it an orphan.
    const QString png = QStringLiteral("media/%1/video_05.png").arg(shot);
    project.write_png(png);
    project.write(QStringLiteral("media/999/left.png"), 10);

    {
        WorkerRun run;
        auto* worker = new RemovalWorker(engine, {QStringLiteral("b2")});
        run.worker = worker;
        // Both options default to true when only ids are given. They are read before the start,
        // while the worker certainly exists.
        EXPECT_TRUE(worker->remove_files() && worker->remove_rows());
        // An empty optional means the signal never came, which a default result could not show.
        std::optional<TakeRemoval> result;
        QObject::connect(worker, &RemovalWorker::removal_complete, [&](const TakeRemoval& r) { result = r; });
        worker->start(&run.pool);
        ASSERT_TRUE(run.finished());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->removed_count, 1);
        EXPECT_FALSE(project.exists(b2));
        EXPECT_FALSE(project.has_take(QStringLiteral("b2")));
    }
    {
        WorkerRun run;
        auto* worker = new OrphanedPNGRemovalWorker(engine, {project.file(png)});
        run.worker = worker;
        QStringList progress;
        QObject::connect(worker, &CleanupWorker::progress_updated, [&](const QString& text) { progress << text; });
        std::optional<PngRemoval> result;
        QObject::connect(worker, &OrphanedPNGRemovalWorker::removal_complete, [&](const PngRemoval& r) { result = r; });
        worker->start(&run.pool);
        ASSERT_TRUE(run.finished());
        EXPECT_EQ(progress, QStringList{QStringLiteral("Removing orphaned video thumbnails...")});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->removed_count, 1);
        EXPECT_FALSE(project.exists(png));
    }
    {
        WorkerRun run;
        // The folder still holds left.png, so the removal has to take the contents along with it.
        auto* worker = new OrphanedFolderRemovalWorker(engine, {project.file(QStringLiteral("media/999"))});
        run.worker = worker;
        std::optional<FolderRemoval> result;
        QObject::connect(worker, &OrphanedFolderRemovalWorker::removal_complete,
                         [&](const FolderRemoval& r) { result = r; });
        worker->start(&run.pool);
        ASSERT_TRUE(run.finished());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->removed_count, 1);
        EXPECT_FALSE(project.exists(QStringLiteral("media/999")));
    }
}
