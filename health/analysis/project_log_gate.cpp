#include "health/analysis/project_log_gate.h"

#include "core/logging/logging_manager.h"

namespace health
{

void ProjectLogGate::warning(const QString& project_path, const QString& module, const QString& message)
{
    m_gate.write([&] { core::get_project_logger(project_path).warning(module, message); });
}

} // namespace health
