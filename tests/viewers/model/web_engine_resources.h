#pragma once

// What the web engine holds of this process, for the tests that open and close web views many
// times on a real display: the process's open descriptors, the web engine's own processes, and the
// check that a count has stopped growing once the first rounds have made what the engine keeps for
// the whole process.

#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace web_engine_resources
{

// The descriptors this process holds open, of every kind.
inline int open_descriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// The web engine's processes (its zygote, renderers, GPU and utility processes) that descend from
// this process.
inline int web_engine_processes()
{
    QHash<qint64, qint64> parent_of;
    QList<qint64> engine;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, the last ")" ends it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) {
            parent_of.insert(pid, fields[1].toLongLong());
        }
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains("QtWebEngineProcess")) {
            engine.append(pid);
        }
    }
    const qint64 self = ::getpid();
    int count = 0;
    for (qint64 pid : engine) {
        for (int depth = 0; depth < 64 && pid > 1; ++depth) {
            pid = parent_of.value(pid, 0);
            if (pid == self) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// The counts taken after each round, and what they show: the least of the last rounds of the
// warm-up against the least of the last rounds of all (the engine's own work makes and frees a few
// descriptors at any time, so that one count alone says little).
struct Rounds
{
    static constexpr int WINDOW = 3;
    int warm_up = 0;
    QList<int> descriptors;
    QList<int> processes;

    static int least(QList<int>::const_iterator from, QList<int>::const_iterator to)
    {
        return *std::min_element(from, to);
    }
    int descriptors_before() const
    {
        return least(descriptors.begin() + warm_up - WINDOW, descriptors.begin() + warm_up);
    }
    int descriptors_after() const { return least(descriptors.end() - WINDOW, descriptors.end()); }
    int processes_before() const { return least(processes.begin() + warm_up - WINDOW, processes.begin() + warm_up); }
    int processes_after() const { return least(processes.end() - WINDOW, processes.end()); }
    QString shown() const
    {
        QStringList texts;
        for (const int count : descriptors) {
            texts << QString::number(count);
        }
        return texts.join(QLatin1Char(' '));
    }
};

// How long a count may take after a round to come back down to the least one seen before it: the
// web engine lets go of what a closed page held once it has been idle a while.
inline constexpr int SETTLE_MS = 3000;

// Runs `warm_up` and then `rounds` rounds, counting after each (after the warm-up, once the count
// is back at the least one seen, or SETTLE_MS later); false as soon as a round returns false (or
// fails the test).
inline bool run_rounds(int warm_up, int rounds, const std::function<bool()>& round, Rounds* out)
{
    out->warm_up = std::max(warm_up, Rounds::WINDOW);
    out->descriptors.clear();
    out->processes.clear();
    for (int i = 0; i < out->warm_up + std::max(rounds, Rounds::WINDOW); ++i) {
        if (!round()) {
            return false;
        }
        if (i >= out->warm_up) {
            const int least = *std::min_element(out->descriptors.begin(), out->descriptors.end());
            testing_support::wait_until([least] { return open_descriptors() <= least; }, SETTLE_MS);
        }
        out->descriptors.append(open_descriptors());
        out->processes.append(web_engine_processes());
    }
    return true;
}

} // namespace web_engine_resources
