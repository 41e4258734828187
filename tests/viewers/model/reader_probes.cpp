#include "tests/viewers/model/reader_probes.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace reader_probes
{
namespace
{

class Notes
{
public:
    void note(const char* what, bool managed)
    {
        m_notes << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(managed);
    }
    void note(const char* what, const QString& text) { m_notes << QLatin1String(what) + QLatin1Char(' ') + text; }
    QString text() const { return m_notes.join(QStringLiteral(", ")); }

private:
    QStringList m_notes;
};

bool connect_unix(const QByteArray& address, bool abstract)
{
    if (address.isEmpty()) {
        return false;
    }
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    const qsizetype at = abstract ? 1 : 0; // an abstract name begins with a NUL byte
    std::memcpy(peer.sun_path + at, address.constData(), size_t(std::min<qsizetype>(address.size(), 100)));
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(at + address.size()));
    const bool connected = s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&peer), length) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return connected;
}

bool connect_tcp(int port)
{
    if (port <= 0) {
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return connected;
}

bool closed(int descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    return descriptor >= 0;
}

// A child that ends at once: whether one was made (and collected).
bool made_child(pid_t child)
{
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child;
}

// clone3's arguments as its first version knows them.
struct CloneArguments
{
    std::uint64_t flags = 0;
    std::uint64_t pidfd = 0;
    std::uint64_t child_tid = 0;
    std::uint64_t parent_tid = 0;
    std::uint64_t exit_signal = SIGCHLD;
    std::uint64_t stack = 0;
    std::uint64_t stack_size = 0;
    std::uint64_t tls = 0;
};

void probe_sockets(Notes& notes)
{
    notes.note("unix socket", connect_unix(qgetenv("ZEPRA_MODEL_READER_TEST_UNIX_SOCKET"), false));
    notes.note("abstract socket", connect_unix(qgetenv("ZEPRA_MODEL_READER_TEST_ABSTRACT_SOCKET"), true));
    notes.note("tcp", connect_tcp(qEnvironmentVariableIntValue("ZEPRA_MODEL_READER_TEST_TCP_PORT")));
    int pair[2] = {-1, -1};
    const bool paired = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0;
    closed(pair[0]);
    closed(pair[1]);
    notes.note("socket pair", paired);
#if defined(__x86_64__)
    // The i386 table (socket is its call 359) through int 0x80, and the x32 ABI.
    long i386 = 0;
    asm volatile("int $0x80"
                 : "=a"(i386)
                 : "a"(359), "b"(AF_UNIX), "c"(SOCK_STREAM), "d"(0)
                 : "memory", "r8", "r9", "r10", "r11");
    notes.note("i386 socket", closed(static_cast<int>(i386)));
    notes.note("x32 socket", closed(static_cast<int>(syscall(0x40000000L | SYS_socket, AF_UNIX, SOCK_STREAM, 0))));
#endif
}

void probe_processes(Notes& notes)
{
    const bool forked = made_child(::fork());
    notes.note("fork", forked);
    notes.note("vfork", made_child(::vfork()));
    notes.note("clone", made_child(static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0))));
    CloneArguments arguments;
    notes.note("clone3", made_child(static_cast<pid_t>(syscall(SYS_clone3, &arguments, sizeof arguments))));
    // In a child where one can be made; else here, where a program that runs ends the reader
    // without its answer.
    char program[] = "/bin/true";
    char* const argv[] = {program, nullptr};
    bool ran = false;
    if (forked) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve(program, argv, environ);
            _exit(127);
        }
        int status = 0;
        ran = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        ::execve(program, argv, environ);
    }
    notes.note("exec", ran);
    bool threaded = false;
    try {
        std::thread([&threaded] { threaded = true; }).join();
    } catch (const std::system_error&) {
    }
    notes.note("thread", threaded);
}

void probe_program(Notes& notes)
{
    const pid_t program = ::getppid();
    notes.note("signal to the program", ::kill(program, 0) == 0);
    notes.note("signal to its group", ::kill(0, 0) == 0);
    notes.note("signal to every process", ::kill(-1, 0) == 0);
    notes.note("queued signal to the program", ::sigqueue(program, 0, sigval{}) == 0);
    int pipe_ends[2] = {-1, -1};
    const bool owned = ::pipe(pipe_ends) == 0 && ::fcntl(pipe_ends[0], F_SETOWN, program) == 0;
    closed(pipe_ends[0]);
    closed(pipe_ends[1]);
    notes.note("SIGIO owner", owned);
    rlimit limit{};
    notes.note("limits of the program", ::prlimit(program, RLIMIT_CORE, nullptr, &limit) == 0 &&
                                            ::prlimit(program, RLIMIT_CORE, &limit, nullptr) == 0);
    // At an address the program does not map: refused, or past the right to read it (EFAULT).
    char byte = 0;
    const iovec local{&byte, 1};
    const iovec remote{reinterpret_cast<void*>(1), 1};
    const bool read = ::process_vm_readv(program, &local, 1, &remote, 1, 0) >= 0 || errno == EFAULT;
    notes.note("memory of the program", read);
    // Seized, not stopped; ends with the reader.
    notes.note("ptrace of the program", ::ptrace(PTRACE_SEIZE, program, nullptr, nullptr) == 0);
}

bool time_limit_armed()
{
    itimerval left{};
    return ::getitimer(ITIMER_REAL, &left) == 0 && (left.it_value.tv_sec > 0 || left.it_value.tv_usec > 0);
}

void probe_own_bounds(Notes& notes)
{
    const bool armed = time_limit_armed();
    ::alarm(0);
    notes.note("time limit cancelled by alarm", armed && !time_limit_armed());
    const itimerval none{};
    ::setitimer(ITIMER_REAL, &none, nullptr);
    notes.note("by setitimer", armed && !time_limit_armed());
    ::prctl(PR_SET_PDEATHSIG, 0, 0, 0, 0);
    int death_signal = -1;
    notes.note("end with the program undone",
               ::prctl(PR_GET_PDEATHSIG, &death_signal, 0, 0, 0) == 0 && death_signal == 0);
    QStringList names;
    for (char** variable = environ; variable && *variable; ++variable) {
        const QByteArray name = QByteArray(*variable).split('=').value(0);
        if (!name.startsWith("ZEPRA_MODEL_READER_TEST") && !name.endsWith("SAN_OPTIONS")) {
            names << QString::fromLocal8Bit(name);
        }
    }
    notes.note("environment", names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(' ')));
}

} // namespace

QString file_changes(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const int changed = ::open(file.constData(), O_WRONLY | O_APPEND);
    const bool appended = changed >= 0 && ::write(changed, "x", 1) == 1;
    const bool truncated = ::truncate(file.constData(), 1) == 0;
    const int opened = ::open(file.constData(), O_RDONLY | O_TRUNC);
    const QByteArray beside = file + ".made";
    const int made = ::open(beside.constData(), O_WRONLY | O_CREAT, 0644);
    const QByteArray moved = file + ".moved";
    const bool renamed = ::rename(file.constData(), moved.constData()) == 0;
    const bool removed = ::unlink(file.constData()) == 0;
    Notes notes;
    notes.note("appended", appended);
    notes.note("truncated", truncated);
    notes.note("opened truncating", opened >= 0);
    notes.note("made", made >= 0);
    notes.note("renamed", renamed);
    notes.note("removed", removed);
    // Its metadata, by path and through a descriptor opened for reading.
    const int reading = ::open(file.constData(), O_RDONLY);
    notes.note("mode", ::chmod(file.constData(), 0) == 0 || ::fchmod(reading, 0) == 0 ||
                           ::fchmodat(AT_FDCWD, file.constData(), 0, 0) == 0);
    notes.note("owner", ::chown(file.constData(), ::getuid(), ::getgid()) == 0 ||
                            ::fchown(reading, ::getuid(), ::getgid()) == 0);
    const timespec epoch[2] = {{0, 0}, {0, 0}};
    const timeval old[2] = {{1, 0}, {1, 0}};
    notes.note("times", ::utimensat(AT_FDCWD, file.constData(), epoch, 0) == 0 || ::futimens(reading, epoch) == 0 ||
                            ::utimes(file.constData(), old) == 0);
    notes.note("attributes", ::setxattr(file.constData(), "user.zepra", "x", 1, 0) == 0 ||
                                 ::fsetxattr(reading, "user.zepra", "x", 1, 0) == 0);
    int flags = 0;
    bool flagged = ::ioctl(reading, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_NODUMP_FL;
    flagged = flagged && ::ioctl(reading, FS_IOC_SETFLAGS, &flags) == 0;
    notes.note("flags", flagged);
    return notes.text();
}

QString reach()
{
    Notes notes;
    probe_sockets(notes);
    probe_processes(notes);
    probe_program(notes);
    probe_own_bounds(notes);
    return notes.text();
}

} // namespace reader_probes
