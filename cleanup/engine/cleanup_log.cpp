/*
 * Builds complete log lines and appends them to the project's log file, through the write gate
 * when one was given. The constructor prepares the folder and file, so a failure there surfaces at
 * once and not at the first message.
 */
#include "cleanup/engine/cleanup_log.h"

#include "cleanup/engine/write_gate.h"

#include "core/base/clock.h"
#include "core/logging/log_file_writer.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace cleanup
{

CleanupLog::CleanupLog(const QString& project_path, const QString& logger_name, std::shared_ptr<WriteGate> gate)
    : m_name(logger_name), m_log_file(core::project_log_path(project_path)), m_gate(std::move(gate))
{
    // Checked before anything is created, so a wrong project path ends in an exception.
    if (!QFileInfo(project_path).isDir()) {
        throw std::runtime_error(
            QString(QStringLiteral("Project folder does not exist: ") + project_path).toStdString());
    }
    // The folder must come first, because the log file is opened inside it.
    core::ensure_one_folder(QFileInfo(m_log_file).path());
    core::ensure_log_file_open(m_log_file);
}

void CleanupLog::info(const QString& message) const
{
    write("INFO", message);
}

void CleanupLog::warning(const QString& message) const
{
    write("WARNING", message);
}

void CleanupLog::error(const QString& message) const
{
    write("ERROR", message);
}

void CleanupLog::write(const char* level, const QString& message) const
{
    const QString line = core::clock::local_seconds_millis() + QStringLiteral(" - ") + m_name + QStringLiteral(" - ") +
                         QLatin1String(level) + QStringLiteral(" - ") + message;
    // A log line that cannot be written never stops the clean-up work.
    const auto append = [this, &line] { core::append_log_line(m_log_file, line); };
    if (m_gate) {
        m_gate->write(append);
    } else {
        append();
    }
}

} // namespace cleanup
