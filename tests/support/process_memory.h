#pragma once

// The peak resident memory (VmHWM) of a process, read from /proc: with it the tests bound what
// reading a hostile file costs, and the benchmarks report a child's own peak (getrusage's maximum
// carries the parent's peak over into a child across fork and exec). A test that bounds what one
// step holds restarts the peak before the step.

#include "core/base/sanitizer_build.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testing_support
{

// Whether the process's memory is what the program itself holds. Under AddressSanitizer the
// allocator pads every block and keeps freed ones in a quarantine of its own, so a peak measured
// there holds blocks the program gave back: tight bounds on a peak hold in ordinary builds only.
inline constexpr bool PEAKS_ARE_THE_PROGRAMS_OWN = !core::ADDRESS_SANITIZER_BUILD;

// A figure of /proc/<pid>/status in KiB ("VmHWM:", "VmRSS:"), of this process or of `pid`; -1
// when it cannot be read.
inline qint64 status_kib(const char* field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// In KiB, of this process or of the process `pid`; -1 when it cannot be read.
inline qint64 peak_memory_kib(qint64 pid = 0)
{
    return status_kib("VmHWM:", pid);
}

// The resident memory of this process now, in KiB.
inline qint64 resident_memory_kib()
{
    return status_kib("VmRSS:");
}

// Starts a new peak of this process: the kernel's high-water mark falls back to what is resident
// now, so that peak_memory_kib() - resident_memory_kib() taken before is what a step added. False
// where the kernel does not allow it.
inline bool restart_peak_memory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace testing_support
