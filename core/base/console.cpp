/*
 * Passes each console line to one replaceable sink shared by the whole process. A ConsoleCapture
 * puts itself in front of the current sink and restores that one when destroyed, so nested
 * captures must end in reverse order.
 */
#include "core/base/console.h"

#include <QMutex>

#include <cstdio>

namespace core
{
namespace
{

QMutex g_mutex;

void write_stdout(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ConsoleSink& sink()
{
    static ConsoleSink s = write_stdout;
    return s;
}

} // namespace

void console(const QString& line)
{
    // The sink is copied under the lock but called after its release: a capture's sink takes the
    // same non-recursive mutex and would deadlock otherwise.
    ConsoleSink current;
    {
        QMutexLocker lock(&g_mutex);
        current = sink();
    }
    if (current) {
        current(line);
    }
}

ConsoleSink set_console_sink(ConsoleSink next)
{
    QMutexLocker lock(&g_mutex);
    ConsoleSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

ConsoleCapture::ConsoleCapture()
{
    m_previous = set_console_sink([this](const QString& line) {
        {
            QMutexLocker lock(&g_mutex);
            m_lines.append(line);
        }
        // Forwarded outside the lock, because the previous sink may be another capture.
        if (m_previous) {
            m_previous(line);
        }
    });
}

ConsoleCapture::~ConsoleCapture()
{
    set_console_sink(m_previous);
}

QStringList ConsoleCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return m_lines;
}

bool ConsoleCapture::contains(const QString& fragment) const
{
    const QStringList all = lines();
    for (const QString& l : all) {
        if (l.contains(fragment)) {
            return true;
        }
    }
    return false;
}

} // namespace core
