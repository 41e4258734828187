#pragma once

#include "cleanup/engine/cleanup_log.h"

#include "core/base/cancel_check.h"

#include <QString>
#include <QStringList>

#include <functional>

// How clean-up work stops early: its caller's cancel check answers true (the page is closing).
// An analysis asks at every file and folder: the walk or loop throws AnalysisCancelled, and the
// analysis ends with its cancelled record. AnalysisCancelled is no std::exception, so the handlers
// that turn the failure of one file or folder into a message let it pass. A removal asks before
// each file, folder or transaction and starts none once it answers true.
namespace cleanup
{

struct AnalysisCancelled final
{
};

// A step of clean-up work begins: true when its cancel check answers that the work is to stop.
bool step_cancelled(const core::CancelCheck& cancelled);

inline void stop_if_cancelled(const core::CancelCheck& cancelled)
{
    if (step_cancelled(cancelled)) {
        throw AnalysisCancelled();
    }
}

// A removal stopped with `left` of its items not done: "<removal> stopped: <left> <items> left in
// place" goes to `errors` and, at INFO, to the log.
void note_removal_stopped(const CleanupLog& log, QStringList& errors, const QString& removal, qsizetype left,
                          const QString& items);

// Tests only: `hook` runs on the work's own thread at the start of every step of every analysis
// and removal, before the cancel check is asked, so that a test can hold work inside a step. Set
// it while no clean-up work runs; an empty hook removes it.
void set_step_hook_for_testing(std::function<void()> hook);

// The record of a cancelled analysis whose failure form has `error` and `errors`: that form with
// `message` ("<analysis> cancelled"), which is logged at INFO.
template <typename Analysis> Analysis cancelled_record(const CleanupLog& log, const QString& message)
{
    log.info(message);
    Analysis record;
    record.error = message;
    record.errors = QStringList{message};
    return record;
}

} // namespace cleanup
