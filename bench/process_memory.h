#pragma once

// The peak resident memory (VmHWM) of a process of the benchmarks, read from /proc: the measure of a
// child's own peak (getrusage's maximum carries the parent's peak over into a child across fork and
// exec).

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bench_memory
{

// In KiB; "self" for this process, else a process id. -1 when it cannot be read.
inline qint64 peak_kb(const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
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

} // namespace bench_memory
