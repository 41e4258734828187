/*
 * Tests the task that runs a function and reports its outcome through signals, first called
 * directly, then started on a thread pool, and finally ended early in three ways. A small listener
 * notes which signals arrive and in what order, so that each test can compare the whole sequence
 * and not just its end. The last test covers the logger that failures are written to, and which
 * levels it lets through.
 */
#include "health/analysis/Worker.h"

#include "tests/health/health_fixture.h"
#include "tests/support/wait_until.h"

#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using health::Record;
using health::Value;
using health::Worker;
using health::WorkerSignals;
using health_testing::DiagnosticCapture;

namespace
{

// The order in which a worker's signals arrived, with their values.
struct Heard
{
    QStringList order;
    Value value;
    QString error;

    // The connections hold this object's address, so it must not move and must outlive each
    // delivery. The handlers run in the thread of context, and they are cut when context is
    // destroyed.
    void listen(WorkerSignals* source, QObject* context)
    {
        QObject::connect(source, &WorkerSignals::finished, context, [this](const Value& v) {
            order << QStringLiteral("finished");
            value = v;
        });
        QObject::connect(source, &WorkerSignals::result, context, [this](const Value& v) {
            order << QStringLiteral("result");
            // Relies on finished having come first and stored the value; both signals must carry
            // the same one.
            EXPECT_EQ(v, value);
        });
        QObject::connect(source, &WorkerSignals::error, context, [this](const QString& e) {
            order << QStringLiteral("error");
            error = e;
        });
        // Noted only so that an unexpected progress signal would break the exact order
        // comparisons.
        QObject::connect(source, &WorkerSignals::progress, context,
                         [this](int, int) { order << QStringLiteral("progress"); });
    }
};

} // namespace

TEST(Worker, ReportsAReturnedValueOrNoValueAsFinishedThenResult)
{
    const Value map(Record{{QStringLiteral("summary"), Value(Record{})}});
    // No value is an outcome too and must be reported like any other, not taken for a failure.
    for (const Value& returned : {map, Value()}) {
        SCOPED_TRACE(health::printed_form(returned).toStdString());
        DiagnosticCapture diagnostics;
        QObject context;
        int calls = 0;
        Worker worker([&](const core::CancelCheck&) {
            ++calls;
            return returned;
        });
        Heard heard;
        heard.listen(worker.worker_signals(), &context);
        // Called directly on this thread, so the signals have arrived by the time run returns and
        // need no waiting.
        worker.run();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(heard.order, (QStringList{"finished", "result"}));
        EXPECT_EQ(heard.value, returned);
        EXPECT_TRUE(diagnostics.lines().isEmpty());
    }
}

TEST(Worker, AFailureIsOneDiagnosticLineAndErrorWithTheTextAlone)
{
    // An empty text must still lead to the error signal; the log line is then the bare prefix
    // "Worker error: ".
    for (const char* text : {"database is locked", ""}) {
        SCOPED_TRACE(text);
        DiagnosticCapture diagnostics;
        QObject context;
        Worker worker([text](const core::CancelCheck&) -> Value { throw std::runtime_error(text); });
        Heard heard;
        heard.listen(worker.worker_signals(), &context);
        worker.run();
        // An error stands alone: neither finished nor result may accompany it.
        EXPECT_EQ(heard.order, QStringList{"error"});
        EXPECT_EQ(heard.error, QString::fromUtf8(text));
        EXPECT_EQ(diagnostics.lines(), QStringList{QStringLiteral("Worker error: ") + QString::fromUtf8(text)});
    }
}

TEST(Worker, StartedOnAPoolItCallsOffTheContextThreadAndReportsOnIt)
{
    QThreadPool pool;
    QObject context;
    // Written on the pool's thread and read here only after both signals have arrived, so it needs
    // no atomic.
    QThread* called_on = nullptr;
    auto worker = std::make_unique<Worker>([&](const core::CancelCheck&) {
        called_on = QThread::currentThread();
        return Value(Record{{QStringLiteral("shots"), Value(Record{})}});
    });
    Heard heard;
    QThread* reported_on = nullptr;
    // Listening has to be set up before the start, which takes the worker away and may finish it
    // at once.
    heard.listen(worker->worker_signals(), &context);
    QObject::connect(worker->worker_signals(), &WorkerSignals::result, &context,
                     [&] { reported_on = QThread::currentThread(); });
    // A QPointer turns null when its object is deleted, which lets the test watch the signals
    // object after ownership of the worker is given up.
    const QPointer<WorkerSignals> signals_object = worker->worker_signals();
    Worker::start(std::move(worker), &pool, &context);
    ASSERT_TRUE(testing_support::wait_until([&] { return heard.order.size() == 2; }, 120000));
    EXPECT_EQ(heard.order, (QStringList{"finished", "result"}));
    EXPECT_NE(called_on, QThread::currentThread());
    EXPECT_EQ(reported_on, QThread::currentThread());
    // The signals object goes with its task once the outcome was reported.
    EXPECT_TRUE(testing_support::wait_until([&] { return signals_object.isNull(); }, 120000));
}

TEST(Worker, NothingIsReportedToAContextThatWentOrForACancelledOrSupersededRun)
{
    enum class Ending {
        ContextDeleted,
        Cancelled,
        Superseded,
    };
    for (const Ending ending : {Ending::ContextDeleted, Ending::Cancelled, Ending::Superseded}) {
        SCOPED_TRACE(int(ending));
        QThreadPool pool;
        auto context = std::make_unique<QObject>();
        // Separate from the context on purpose: deleting a receiver would cut its connections, and
        // the silence would then prove nothing about the worker.
        QObject listener;
        // These three flags are shared between this thread and the pool's, hence the atomics. Only
        // the superseded case sets release; the other two must end the loop through the cancel
        // check.
        std::atomic_bool release{false};
        std::atomic_bool saw_cancel{false};
        std::atomic_bool started{false};
        auto worker = std::make_unique<Worker>([&](const core::CancelCheck& cancelled) {
            started = true;
            while (!release.load() && !core::is_cancelled(cancelled)) {
                QThread::msleep(1);
            }
            saw_cancel = core::is_cancelled(cancelled);
            return Value(1);
        });
        Heard heard;
        heard.listen(worker->worker_signals(), &listener);
        const QPointer<WorkerSignals> signals_object = worker->worker_signals();
        core::Generation runs;
        const core::BackgroundTask task = Worker::start(std::move(worker), &pool, context.get(), &runs);
        // The function must be running before the run is ended, because one called off earlier
        // might never be called and would leave saw_cancel false.
        ASSERT_TRUE(testing_support::wait_until([&] { return started.load(); }, 120000));
        switch (ending) {
        case Ending::ContextDeleted:
            context.reset();
            break;
        case Ending::Cancelled:
            task.cancel();
            break;
        case Ending::Superseded:
            // Advancing the generation does not cancel the function, so it has to be released to
            // return. The advance comes first, so that its value is already outdated when it
            // returns.
            runs.advance();
            release = true;
            break;
        }
        // Once this returns, the function has ended and saw_cancel holds its final value.
        pool.waitForDone();
        EXPECT_EQ(saw_cancel.load(), ending != Ending::Superseded);
        // The signals object is waited for before looking at the listener; after its deletion no
        // late signal can appear.
        EXPECT_TRUE(testing_support::wait_until([&] { return signals_object.isNull(); }, 120000));
        EXPECT_TRUE(heard.order.isEmpty());
    }
}

TEST(DiagnosticLogger, OnlyWarningsAndErrorsAreWrittenAsTheBareMessage)
{
    DiagnosticCapture diagnostics;
    health::logger().debug(QStringLiteral("Cannot access folder contents: /p/media/x"));
    health::logger().info(QStringLiteral("Routing matrix analysis completed successfully"));
    health::logger().warning(QStringLiteral("Media path does not exist, cannot check for empty folders"));
    health::logger().error(QStringLiteral("Error analyzing shots routing: disk I/O error"));
    // The debug and info messages are dropped, and the others appear without a level or time in
    // front.
    EXPECT_EQ(diagnostics.lines(), (QStringList{"Media path does not exist, cannot check for empty folders",
                                                "Error analyzing shots routing: disk I/O error"}));
}
