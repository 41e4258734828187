#include "core/base/external_program.h"

#include "core/base/app_paths.h"
#include "core/base/process_end.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <map>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace core
{
namespace
{

constexpr int POLL_MS = 100;
constexpr int KILL_WAIT_MS = 2000;

QMutex g_cache_mutex;
QHash<QString, QString> g_found; // look-up key -> absolute path, empty when not found

// The children that run_program() runs now, each by a descriptor of its own process (pidfd), so
// that a signal can never reach another process that took a reaped child's id.
struct RunningChildren
{
    QMutex mutex;
    std::map<quint64, int> pidfds;
    quint64 next = 0;
};

// Never destroyed: a worker may still run a child while the process ends.
RunningChildren& running_children()
{
    static auto* children = new RunningChildren;
    return *children;
}

// Registers the started child while the object lives.
class ChildRecord final
{
public:
    explicit ChildRecord(qint64 pid)
    {
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (pidfd < 0) {
            return;
        }
        RunningChildren& children = running_children();
        QMutexLocker lock(&children.mutex);
        m_key = ++children.next;
        children.pidfds.emplace(m_key, pidfd);
    }
    ~ChildRecord()
    {
        if (m_key == 0) {
            return;
        }
        RunningChildren& children = running_children();
        QMutexLocker lock(&children.mutex);
        const auto found = children.pidfds.find(m_key);
        ::close(found->second);
        children.pidfds.erase(found);
    }
    ChildRecord(const ChildRecord&) = delete;
    ChildRecord& operator=(const ChildRecord&) = delete;

private:
    quint64 m_key = 0;
};

// In the child, between fork and exec: the child is killed when the thread that started it ends,
// and so when the process ends without waiting for that thread (core/base/process_end.h).
void end_with_starting_thread(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127); // the process ended before the setting took
        }
    });
}

bool is_absolute_dir(const QString& dir)
{
    return !dir.isEmpty() && QDir::isAbsolutePath(dir) && dir != QLatin1String(".");
}

QString executable_in(const QString& dir, const QString& name)
{
    const QFileInfo candidate(QDir(dir).filePath(name));
    return candidate.isFile() && candidate.isExecutable() ? candidate.absoluteFilePath() : QString();
}

QString search(const QString& name, const QStringList& extra_dirs)
{
    const QString path_env = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    const QString cwd = QDir::cleanPath(QDir::currentPath());
    QStringList dirs;
    for (const QString& entry : path_env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries (".", "bin") would search the working folder.
        if (is_absolute_dir(entry) && QDir::cleanPath(entry) != cwd) {
            dirs << entry;
        }
    }
    dirs << application_dir();
    for (const QString& extra : extra_dirs) {
        if (is_absolute_dir(extra)) {
            dirs << extra;
        }
    }
    for (const QString& dir : dirs) {
        const QString found = executable_in(dir, name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return QString();
}

} // namespace

QStringList system_program_dirs()
{
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")};
}

QString find_program(const QString& name, const QStringList& extra_dirs)
{
    // Only a bare name is looked up: "bin/ffmpeg" or "../x" would name a place, not a program.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        return QString();
    }
    const QString key = name + QLatin1Char('\n') + extra_dirs.join(QLatin1Char('\n'));
    QMutexLocker lock(&g_cache_mutex);
    const auto cached = g_found.constFind(key);
    if (cached != g_found.constEnd()) {
        return *cached;
    }
    const QString found = search(name, extra_dirs);
    g_found.insert(key, found);
    return found;
}

void end_child_programs()
{
    RunningChildren& children = running_children();
    QMutexLocker lock(&children.mutex);
    for (const auto& [key, pidfd] : children.pidfds) {
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
}

void reset_program_cache()
{
    QMutexLocker lock(&g_cache_mutex);
    g_found.clear();
}

ProgramRun run_program(const QString& program, const QStringList& arguments, const ProgramOptions& options)
{
    ProgramRun run;
    if (!QDir::isAbsolutePath(program)) {
        run.error = QStringLiteral("not an absolute program path: ") + program;
        return run;
    }
    // Nobody waits for a program that would start once the end of the process has begun.
    const auto stopped = [&options] { return is_cancelled(options.cancelled) || process_ending(); };
    if (stopped()) {
        run.outcome = ProgramRun::Outcome::Cancelled;
        run.error = QStringLiteral("cancelled");
        return run;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    end_with_starting_thread(process);
    process.start();
    if (!process.waitForStarted(options.timeout_ms)) {
        run.error = process.errorString();
        return run;
    }
    const ChildRecord record(process.processId());
    // Waits in short steps so that a cancelled caller stops the child at once.
    QElapsedTimer running;
    running.start();
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(POLL_MS)) {
            break;
        }
        const bool stop = stopped();
        if (stop || running.elapsed() >= options.timeout_ms) {
            process.kill();
            process.waitForFinished(KILL_WAIT_MS);
            run.outcome = stop ? ProgramRun::Outcome::Cancelled : ProgramRun::Outcome::TimedOut;
            run.error = stop ? QStringLiteral("cancelled") : QStringLiteral("timed out");
            run.standard_output = process.readAllStandardOutput();
            run.standard_error = process.readAllStandardError();
            return run;
        }
    }
    run.standard_output = process.readAllStandardOutput();
    run.standard_error = process.readAllStandardError();
    run.exit_code = process.exitCode();
    if (process.exitStatus() == QProcess::NormalExit) {
        run.outcome = ProgramRun::Outcome::Finished;
    } else if (stopped()) {
        // Killed by the end of the process (end_child_programs()), which also cancels its caller.
        run.outcome = ProgramRun::Outcome::Cancelled;
        run.error = QStringLiteral("cancelled");
    } else {
        run.outcome = ProgramRun::Outcome::Crashed;
        run.error = QStringLiteral("crashed");
    }
    return run;
}

} // namespace core
