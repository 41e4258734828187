#pragma once

#include "core/logging/logging_manager.h"

#include <QString>
#include <QStringList>

#include <functional>

// The log of the keyboard shortcuts module ("keyboard_shortcuts_manager"): bare message texts.
// Its DEBUG and INFO lines go nowhere; WARNING and ERROR lines reach the loggers' console output
// (standard error). Tests capture every line. GUI thread only.
namespace ui::shortcuts_log
{

void write(core::LogLevel level, const QString& message);
inline void debug(const QString& message)
{
    write(core::LogLevel::Debug, message);
}
inline void info(const QString& message)
{
    write(core::LogLevel::Info, message);
}
inline void warning(const QString& message)
{
    write(core::LogLevel::Warning, message);
}
inline void error(const QString& message)
{
    write(core::LogLevel::Error, message);
}

using Sink = std::function<void(core::LogLevel level, const QString& message)>;
// Replaces where the lines go (nullptr: the default); returns the previous sink.
Sink set_sink(Sink sink);

// Captures the lines as "<LEVEL> - <message>" for its lifetime (tests).
class Capture final
{
public:
    Capture();
    ~Capture();
    Q_DISABLE_COPY_MOVE(Capture)

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& line) const { return m_lines.contains(line); }
    void clear() { m_lines.clear(); }

private:
    Sink m_previous;
    QStringList m_lines;
};

} // namespace ui::shortcuts_log
