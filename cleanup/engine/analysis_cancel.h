#pragma once

#include "cleanup/engine/cleanup_log.h"

#include "core/base/cancel_check.h"

#include <QString>
#include <QStringList>

// How a clean-up analysis stops early: its caller's cancel check answers true (the page is
// closing), the walk or loop throws AnalysisCancelled, and the analysis ends with its cancelled
// record. AnalysisCancelled is no std::exception, so the handlers that turn the failure of one file
// or folder into a message let it pass.
namespace cleanup
{

struct AnalysisCancelled final
{
};

inline void stop_if_cancelled(const core::CancelCheck& cancelled)
{
    if (core::is_cancelled(cancelled)) {
        throw AnalysisCancelled();
    }
}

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
