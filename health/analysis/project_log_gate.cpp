/*
 * Writes project log warnings under one mutex until close() is called, so a line already begun is
 * finished before close() returns and later ones are dropped.
 */
#include "health/analysis/project_log_gate.h"

#include "core/logging/logging_manager.h"

namespace health
{

void ProjectLogGate::warning(const QString& project_path, const QString& module, const QString& message)
{
    QMutexLocker lock(&m_mutex);
    if (!m_closed) {
        core::get_project_logger(project_path).warning(module, message);
    }
}

void ProjectLogGate::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
}

bool ProjectLogGate::is_closed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

} // namespace health
