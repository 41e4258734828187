/*
 * Passes every line through one process-wide sink; an empty sink means the console default with
 * its level filter, while a set sink receives all levels. Capture swaps its own in and restores
 * the previous, so nested captures must end in reverse order.
 */
#include "ui/shortcuts/shortcuts_log.h"

namespace ui::shortcuts_log
{
namespace
{

Sink& current_sink()
{
    static Sink sink;
    return sink;
}

} // namespace

void write(core::LogLevel level, const QString& message)
{
    if (const Sink& sink = current_sink()) {
        sink(level, message);
    } else if (level >= core::LogLevel::Warning) {
        core::log_console(message);
    }
}

Sink set_sink(Sink sink)
{
    Sink previous = std::move(current_sink());
    current_sink() = std::move(sink);
    return previous;
}

Capture::Capture()
{
    m_previous = set_sink([this](core::LogLevel level, const QString& message) {
        m_lines << core::log_level_name(level) + QStringLiteral(" - ") + message;
    });
}

Capture::~Capture()
{
    set_sink(std::move(m_previous));
}

} // namespace ui::shortcuts_log
