#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <unistd.h>

// The nice values of this process's threads as the system shows them in /proc, read without the
// product's own functions: what the scheduler really gives each thread.
namespace testing_support
{

struct ProcessThread
{
    qint64 id = 0;
    QString name; // the thread's name (a pool's threads take the pool's object name), 15 bytes at most
    int nice = 0;
};

// The nice value in a stat file of /proc (its field 19); no value when the thread or process has
// ended or the file reads otherwise.
inline std::optional<int> nice_in_stat_file(const QString& path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold spaces: the fields are counted after its closing one, from
    // the state (field 3).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const int nice = fields.size() > 16 ? fields[16].toInt(&ok) : 0;
    return ok ? std::optional<int>(nice) : std::nullopt;
}

// The nice value of this process's thread `id`.
inline std::optional<int> thread_nice_in_proc(qint64 id)
{
    return nice_in_stat_file(QStringLiteral("/proc/self/task/%1/stat").arg(id));
}

// The nice value of the process `pid` (a child program: that of its main thread).
inline std::optional<int> process_nice_in_proc(qint64 pid)
{
    return nice_in_stat_file(QStringLiteral("/proc/%1/stat").arg(pid));
}

// The main thread's nice value (its id is the process id).
inline int main_thread_nice()
{
    return thread_nice_in_proc(::getpid()).value_or(0);
}

// Every thread of this process now.
inline std::vector<ProcessThread> process_threads()
{
    std::vector<ProcessThread> threads;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ProcessThread thread;
        thread.id = entry.toLongLong();
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(entry));
        if (comm.open(QIODevice::ReadOnly)) {
            thread.name = QString::fromUtf8(comm.readAll()).trimmed();
        }
        if (const std::optional<int> nice = thread_nice_in_proc(thread.id)) {
            thread.nice = *nice;
            threads.push_back(thread);
        }
    }
    return threads;
}

// The threads named `name` (a pool's object name, cut to the system's 15 bytes).
inline std::vector<ProcessThread> threads_named(const QString& name)
{
    std::vector<ProcessThread> named;
    for (const ProcessThread& thread : process_threads()) {
        if (thread.name == name.left(15)) {
            named.push_back(thread);
        }
    }
    return named;
}

// The nice values of `threads`, in their order.
inline std::vector<int> nices_of(const std::vector<ProcessThread>& threads)
{
    std::vector<int> nices;
    for (const ProcessThread& thread : threads) {
        nices.push_back(thread.nice);
    }
    return nices;
}

} // namespace testing_support
