#pragma once

#include "core/base/error_text.h"

#include <QString>

#include <memory>

// The project-log output of one clean-up class: lines of the form
//   "<YYYY-MM-DD HH:MM:SS,mmm local time> - <logger name> - <LEVEL> - <message>"
// appended to <project>/logs/project_log.log through the one shared project-log writer (which owns
// its rotation and writes each line whole), at INFO and above. With its engine's write gate, a
// line comes only while the gate is open: once the page has stopped, lines are dropped.
// Immutable after construction, so any thread may log through it.
namespace cleanup
{

class WriteGate;

// The clean-up's error texts carry a caught failure's message through the shared helper.
using core::error_text;

class CleanupLog final
{
public:
    // Creates <project>/logs (one level; the project folder must exist) and the log file when
    // missing; throws std::runtime_error when either cannot be made or opened.
    CleanupLog(const QString& project_path, const QString& logger_name, std::shared_ptr<WriteGate> gate = nullptr);

    const QString& name() const { return m_name; }
    const QString& log_file() const { return m_log_file; }

    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;

private:
    void write(const char* level, const QString& message) const;

    QString m_name;
    QString m_log_file;
    std::shared_ptr<WriteGate> m_gate;
};

} // namespace cleanup
