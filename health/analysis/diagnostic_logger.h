#pragma once

#include <QString>

#include <functional>

// The diagnostic logger "routing_matrix_qt_new" of the health analysis and the Routing page, one for
// the whole program: warning and error messages go to the standard error stream (the loggers'
// console, core::log_console), each as the bare message and a line break; debug and info messages
// are dropped. It writes to neither the boot log nor the project log. Safe to call from any thread:
// every message is written as one whole line.
namespace health
{

class DiagnosticLogger final
{
public:
    static constexpr const char* NAME = "routing_matrix_qt_new";

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;
};

const DiagnosticLogger& logger();

// Where the logger's lines go (standard error by default); returns the previous sink. Tests read
// the lines back through it.
using DiagnosticSink = std::function<void(const QString& line)>;
DiagnosticSink set_diagnostic_sink(DiagnosticSink sink);

} // namespace health
