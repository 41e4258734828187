#pragma once

#include "core/base/console.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

// While it lives, every file write of this process past the first few bytes fails, as on a full
// disk (the file-size limit holds for root too); console lines are only collected, never written
// out, so that the test's own output is not cut short.
class FailingWrites
{
public:
    FailingWrites() : m_previous_sink(core::set_console_sink([this](const QString& line) { lines << line; }))
    {
        m_previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous_limit);
        rlimit tiny = m_previous_limit;
        tiny.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FailingWrites()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous_limit);
        std::signal(SIGXFSZ, m_previous_handler);
        core::set_console_sink(m_previous_sink);
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    QStringList lines;

private:
    core::ConsoleSink m_previous_sink;
    void (*m_previous_handler)(int) = nullptr;
    rlimit m_previous_limit{};
};
