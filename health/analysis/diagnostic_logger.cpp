/*
 * Passes warnings and errors to one sink shared by the whole program, or to the console log while
 * none is set. Writing a line and swapping the sink take the same mutex, so once
 * set_diagnostic_sink returns, no line is still running in the old sink.
 */
#include "health/analysis/diagnostic_logger.h"

#include "core/logging/logging_manager.h"

#include <QMutex>
#include <QMutexLocker>

namespace health
{
namespace
{

QMutex& sink_mutex()
{
    static QMutex mutex;
    return mutex;
}

DiagnosticSink& current_sink()
{
    static DiagnosticSink sink;
    return sink;
}

void write_line(const QString& message)
{
    // The lock is held while the sink runs and is not recursive, so a sink must not log here or
    // replace itself.
    QMutexLocker locker(&sink_mutex());
    if (current_sink()) {
        current_sink()(message);
        return;
    }
    core::log_console(message);
}

} // namespace

void DiagnosticLogger::debug(const QString&) const {}

void DiagnosticLogger::info(const QString&) const {}

void DiagnosticLogger::warning(const QString& message) const
{
    write_line(message);
}

void DiagnosticLogger::error(const QString& message) const
{
    write_line(message);
}

const DiagnosticLogger& logger()
{
    static const DiagnosticLogger instance;
    return instance;
}

DiagnosticSink set_diagnostic_sink(DiagnosticSink sink)
{
    QMutexLocker locker(&sink_mutex());
    DiagnosticSink previous = std::move(current_sink());
    current_sink() = std::move(sink);
    return previous;
}

} // namespace health
