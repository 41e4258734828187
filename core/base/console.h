#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Console output: every message is one line on standard output.
// Tests install a sink to read the lines back.
namespace core
{

void console(const QString& line);

using ConsoleSink = std::function<void(const QString&)>;

// Replaces the sink (standard output by default); returns the previous one.
ConsoleSink set_console_sink(ConsoleSink sink);

// RAII capture of console lines for tests; the lines still reach the previous sink.
class ConsoleCapture final
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    Q_DISABLE_COPY_MOVE(ConsoleCapture)

    QStringList lines() const;
    bool contains(const QString& fragment) const;

private:
    ConsoleSink m_previous;
    QStringList m_lines;
};

} // namespace core
