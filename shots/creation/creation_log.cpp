/*
 * Stamps an error message with the UTC time and appends it to the project log, falling back to a
 * console line when a step fails.
 */
#include "shots/creation/creation_log.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/logging/log_file_writer.h"

#include <QDir>

namespace shots
{

bool log_creation_error(const QString& project_path, const QString& message)
{
    const QString line = QString(QStringLiteral("[") + core::clock::utc_iso_micros() +
                                 QStringLiteral("] [ShotsManagement] ERROR: ") + message);
    QString error;
    // Checked first because mkpath also creates missing parents, so logging would otherwise bring
    // back a project folder that was removed.
    if (!QDir(project_path).exists()) {
        error = QStringLiteral("project folder does not exist: %1").arg(project_path);
    } else if (!QDir(project_path).mkpath(QStringLiteral("logs"))) {
        error = QStringLiteral("cannot create the logs folder in %1").arg(project_path);
    } else if (core::append_log_line(core::project_log_path(project_path), line, &error)) {
        return true;
    }
    core::console(QString(QStringLiteral("Failed to log error: ") + error));
    return false;
}

} // namespace shots
