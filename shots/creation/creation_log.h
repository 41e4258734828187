#pragma once

#include <QString>

// The error lines that shot and take creation append to the project log.
namespace shots
{

// Appends "[<UTC time with microseconds>Z] [ShotsManagement] ERROR: <message>" to
// <project>/logs/project_log.log through the shared log writer (logs/ created when missing).
// A failed write is printed as "Failed to log error: <error>" and returns false.
bool log_creation_error(const QString& project_path, const QString& message);

} // namespace shots
