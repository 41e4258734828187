#pragma once

#include <QString>

namespace core
{

// One process-wide, thread-safe writer per log file (keyed by its canonical path). It owns the
// file's rotation, so every part of the program that appends lines to a log goes through it.

// "<project>/logs/project_log.log"
QString project_log_path(const QString& project_path);

// Appends one line (a line break is added) to the log file, rotating it first when the rotation
// registered for that file asks for it. Returns false (and fills `error`) when the write failed.
bool append_log_line(const QString& log_file_path, const QString& line, QString* error = nullptr);

} // namespace core
