#pragma once

// The peak resident memory (VmHWM) of a process, read from /proc: with it the tests bound what
// reading a hostile file costs, and the benchmarks report a child's own peak (getrusage's maximum
// carries the parent's peak over into a child across fork and exec).

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testing_support
{

// In KiB, of this process or of the process `pid`; -1 when it cannot be read.
inline qint64 peak_memory_kib(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

} // namespace testing_support
