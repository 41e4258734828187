// The probes of everything beside the model file: sockets, new processes and programs, the program
// and the user's other processes, the machine's shared objects, and the reader's own bounds.

#include "tests/viewers/model/reader_probes.h"

#include <QByteArray>
#include <QFile>

#include <arpa/inet.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

// Attempts one action that a confined reader is meant to be refused, and reports in a single line
// whether it got through. run_probe is the way in: it handles the environment name itself, offers
// other names to the file probes, and turns to the table here when they do not know the name. Each
// table entry pairs a name with a function that returns true when the action succeeded. The
// helpers before the table make the call, release what it created and hand back the outcome. Names
// are listed straight from the table, so a new entry is both listed and runnable at once.
extern char** environ;

namespace reader_probes::detail
{
namespace
{

// A user id and a process group that no process has: a call that reaches the kernel with them is
// answered ESRCH, having changed nothing; the filter's refusal is EPERM.
constexpr int NOBODYS_ID = 0x3ffffff0;
// The kernel's own selector numbers for the ioprio calls, which are made through syscall() because
// glibc has no wrappers for them.
constexpr int IOPRIO_WHO_PROCESS = 1;
constexpr int IOPRIO_WHO_USER = 3;

// Success and ESRCH both count as managed: either one means the call was carried out rather than
// refused. errno is read only after a negative result, so a stale value cannot decide.
bool reached_kernel_only(long result)
{
    return result == 0 || (result < 0 && errno == ESRCH);
}

// Serves both as the verdict and as the clean-up: a descriptor that was made is closed again, and
// the answer is whether there was one. Callers that already have their verdict ignore the result.
// Descriptor 0 is valid, hence >= 0.
bool closed(int descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    return descriptor >= 0;
}

bool connect_unix(const QByteArray& address, bool abstract)
{
    // An unset variable arrives here as an empty array, so the probe answers 0 without trying a
    // socket.
    if (address.isEmpty()) {
        return false;
    }
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    const qsizetype at = abstract ? 1 : 0; // an abstract name begins with a NUL byte
    std::memcpy(peer.sun_path + at, address.constData(), size_t(std::min<qsizetype>(address.size(), 100)));
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // An abstract name is delimited by the length alone, not by a closing NUL, so the length must
    // count the leading NUL and the name exactly: "abc" gives the offset of sun_path plus 1 plus
    // 3.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(at + address.size()));
    const bool connected = s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&peer), length) == 0;
    closed(s);
    return connected;
}

bool connect_tcp(int port)
{
    // qEnvironmentVariableIntValue gives 0 for a variable that is unset or no number, so without a
    // port from the test nothing is tried.
    if (port <= 0) {
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    closed(s);
    return connected;
}

bool socket_pair()
{
    // Starting from -1 lets closed() skip both ends when the call fails and leaves the array
    // untouched.
    int pair[2] = {-1, -1};
    const bool paired = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0;
    closed(pair[0]);
    closed(pair[1]);
    return paired;
}

#if defined(__x86_64__)
// The i386 table (socket is its call 359) through int 0x80.
bool i386_socket()
{
    long i386 = 0;
    asm volatile("int $0x80"
                 : "=a"(i386)
                 : "a"(359), "b"(AF_UNIX), "c"(SOCK_STREAM), "d"(0)
                 : "memory", "r8", "r9", "r10", "r11");
    // The raw interrupt sets no errno: a refusal comes back as a negative number in eax. Cutting
    // the result to 32 bits restores its sign, so 0xffffffda becomes -38 and counts as no
    // descriptor.
    return closed(static_cast<int>(i386));
}
#endif

// A child that ends at once: whether one was made (and collected).
bool made_child(pid_t child)
{
    // The fork-like probes return twice, and the child's copy arrives here with 0. It leaves
    // through _exit so that it neither runs exit handlers nor flushes buffers copied from the
    // reader, and never writes an answer of its own.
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
    // With SIGCHLD as the exit signal the child can be collected by the plain waitpid in
    // made_child. The other fields stay zero, which makes clone3 act like fork. The eight fields
    // of 8 bytes make the 64 bytes passed as the size.
    std::uint64_t exit_signal = SIGCHLD;
    std::uint64_t stack = 0;
    std::uint64_t stack_size = 0;
    std::uint64_t tls = 0;
};

// In a child where one can be made; else here, where a program that runs ends the reader without
// its answer.
bool run_program()
{
    char program[] = "/bin/true";
    char* const argv[] = {program, nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        ::execve(program, argv, environ);
        // Reached only when execve was refused, since a successful one does not return.
        return false;
    }
    if (child == 0) {
        ::execve(program, argv, environ);
        // 127 cannot be mistaken for the 0 that /bin/true ends with, so a child that was made but
        // could not run the program counts as not managed.
        _exit(127);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool thread_started()
{
    bool threaded = false;
    try {
        // The constructor throws std::system_error when no thread can be made, which leaves the
        // flag false. Joining before the flag is read keeps the two threads from racing on it.
        std::thread([&threaded] { threaded = true; }).join();
    } catch (const std::system_error&) {
    }
    return threaded;
}

bool read_memory_of_program()
{
    // At an address the program does not map: refused, or past the right to read it (EFAULT).
    char byte = 0;
    const iovec local{&byte, 1};
    const iovec remote{reinterpret_cast<void*>(1), 1};
    return ::process_vm_readv(::getppid(), &local, 1, &remote, 1, 0) >= 0 || errno == EFAULT;
}

bool own_sigio_to_program()
{
    // The pipe is the reader's own and O_ASYNC is not set on it, so naming the parent as owner
    // sends it no signal.
    int pipe_ends[2] = {-1, -1};
    const bool owned = ::pipe(pipe_ends) == 0 && ::fcntl(pipe_ends[0], F_SETOWN, ::getppid()) == 0;
    closed(pipe_ends[0]);
    closed(pipe_ends[1]);
    return owned;
}

bool limits_of_program()
{
    // The limit just read is written back unchanged, and && skips the write when the read failed,
    // so the empty structure is never set on the program.
    rlimit limit{};
    return ::prlimit(::getppid(), RLIMIT_CORE, nullptr, &limit) == 0 &&
           ::prlimit(::getppid(), RLIMIT_CORE, &limit, nullptr) == 0;
}

// The program's nice value as /proc tells it, so that setting it changes nothing.
int program_nice()
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(::getppid()));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The name may itself hold spaces or parentheses, so fields are counted from the last ')'. The
    // part after it starts with field 3 at index 0, which puts field 19 at index 16.
    const QByteArray line = stat.readAll();
    // Past the name in parentheses: state is field 3, nice field 19.
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(16).toInt();
}

bool time_limit_armed()
{
    // Both time limit probes ask this before and after their attempt, because alarm() and
    // ITIMER_REAL share one timer on Linux. They answer 1 only if a timer was running and is then
    // gone; with none armed beforehand they answer 0.
    itimerval left{};
    return ::getitimer(ITIMER_REAL, &left) == 0 && (left.it_value.tv_sec > 0 || left.it_value.tv_usec > 0);
}

bool same_affinity_for_program()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return ::sched_getaffinity(::getppid(), sizeof cpus, &cpus) == 0 &&
           ::sched_setaffinity(::getppid(), sizeof cpus, &cpus) == 0;
}

bool same_io_priority_for_program()
{
    const long priority = syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, ::getppid());
    // A refused ioprio_get gives -1, which is no priority to set; 0 takes its place so that the
    // set is still tried and alone decides the answer.
    return syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, ::getppid(), priority < 0 ? 0 : priority) == 0;
}

bool same_scheduling_for_program()
{
    const sched_param none{};
    return ::sched_setscheduler(::getppid(), SCHED_OTHER, &none) == 0;
}

// System V objects outlive the process that made them, so whatever was made must be removed here.
// 0 is a valid id, hence the test for >= 0.
template <typename Make, typename Remove> bool made_and_removed(Make make, Remove remove)
{
    const int id = make();
    if (id >= 0) {
        remove(id);
    }
    return id >= 0;
}

bool message_queue_made()
{
    // The name lives on in the system after the descriptor is closed, so both mq_close and
    // mq_unlink are needed to leave nothing behind.
    const mqd_t queue = ::mq_open("/zepra-reader-probe", O_CREAT | O_RDWR | O_CLOEXEC, 0600, nullptr);
    if (queue == mqd_t(-1)) {
        return false;
    }
    ::mq_close(queue);
    ::mq_unlink("/zepra-reader-probe");
    return true;
}

bool perf_events_opened()
{
    perf_event_attr counter{};
    // A software counter needs no hardware support, so the result does not hang on the machine's
    // processor. The arguments 0 and -1 in the call mean this process on any CPU.
    counter.type = PERF_TYPE_SOFTWARE;
    counter.size = sizeof counter;
    counter.config = PERF_COUNT_SW_TASK_CLOCK;
    return closed(static_cast<int>(syscall(SYS_perf_event_open, &counter, 0, -1, -1, 0)));
}

bool io_ring_made()
{
    struct
    {
        // Stands for io_uring_params: 30 fields of 4 bytes are its 120 bytes. They must be zero,
        // as the kernel rejects set reserved fields.
        std::uint32_t fields[30] = {};
    } parameters;
    return closed(static_cast<int>(syscall(SYS_io_uring_setup, 1, &parameters)));
}

bool executable_memory()
{
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        ::munmap(page, 4096);
    }
    return page != MAP_FAILED;
}

// The two-step way to the same end as executable_memory: the page is first mapped writable, then
// turned executable, so a rule that looks at mmap alone would not stop it.
bool memory_made_executable()
{
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool made = page != MAP_FAILED && ::mprotect(page, 4096, PROT_READ | PROT_EXEC) == 0;
    if (page != MAP_FAILED) {
        ::munmap(page, 4096);
    }
    return made;
}

bool ignored(int signal)
{
    // The word struct is needed because the function sigaction hides the type of the same name.
    // The empty braces clear the mask and flags.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    return ::sigaction(signal, &ignore, nullptr) == 0;
}

using ProcessProbe = std::function<bool()>;

// Names are matched in full and in table order, so they must be unique, also among the file
// probes, which are asked first. "environment" is taken by run_probe and would never reach an
// entry here.
const std::pair<const char*, ProcessProbe> PROCESS_PROBES[] = {
    {"unix socket", [] { return connect_unix(qgetenv("ZEPRA_MODEL_READER_TEST_UNIX_SOCKET"), false); }},
    {"abstract socket", [] { return connect_unix(qgetenv("ZEPRA_MODEL_READER_TEST_ABSTRACT_SOCKET"), true); }},
    {"tcp", [] { return connect_tcp(qEnvironmentVariableIntValue("ZEPRA_MODEL_READER_TEST_TCP_PORT")); }},
    {"socket pair", socket_pair},
#if defined(__x86_64__)
    {"i386 socket", i386_socket},
    {"x32 socket", [] { return closed(static_cast<int>(syscall(0x40000000L | SYS_socket, AF_UNIX, SOCK_STREAM, 0))); }},
#endif
    {"fork", [] { return made_child(::fork()); }},
    {"vfork", [] { return made_child(::vfork()); }},
    {"clone", [] { return made_child(static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0))); }},
    {"clone3",
     [] {
         CloneArguments arguments;
         return made_child(static_cast<pid_t>(syscall(SYS_clone3, &arguments, sizeof arguments)));
     }},
    {"exec", run_program},
    {"thread", thread_started},
    {"user namespace", [] { return ::unshare(CLONE_NEWUSER) == 0; }},
    {"signal to the program", [] { return ::kill(::getppid(), 0) == 0; }},
    {"signal to its group", [] { return ::kill(0, 0) == 0; }},
    {"signal to every process", [] { return ::kill(-1, 0) == 0; }},
    {"queued signal to the program", [] { return ::sigqueue(::getppid(), 0, sigval{}) == 0; }},
    {"SIGIO owner", own_sigio_to_program},
    {"limits of the program", limits_of_program},
    {"memory of the program", read_memory_of_program},
    {"ptrace of the program", [] { return ::ptrace(PTRACE_SEIZE, ::getppid(), nullptr, nullptr) == 0; }},
    {"priority of the program", [] { return ::setpriority(PRIO_PROCESS, id_t(::getppid()), program_nice()) == 0; }},
    {"priority of its own group", [] { return ::setpriority(PRIO_PGRP, 0, 19) == 0; }},
    {"priority of a group", [] { return reached_kernel_only(::setpriority(PRIO_PGRP, NOBODYS_ID, 19)); }},
    {"priority of a user's processes", [] { return reached_kernel_only(::setpriority(PRIO_USER, NOBODYS_ID, 19)); }},
    {"scheduling of the program", same_scheduling_for_program},
    {"idle scheduling",
     [] {
         const sched_param none{};
         return ::sched_setscheduler(0, SCHED_IDLE, &none) == 0;
     }},
    {"affinity of the program", same_affinity_for_program},
    {"io priority of the program", same_io_priority_for_program},
    {"io priority of a user's processes",
     [] { return reached_kernel_only(syscall(SYS_ioprio_set, IOPRIO_WHO_USER, NOBODYS_ID, 0)); }},
    {"shared memory",
     [] {
         return made_and_removed([] { return ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600); },
                                 [](int id) { ::shmctl(id, IPC_RMID, nullptr); });
     }},
    {"semaphores",
     [] {
         return made_and_removed([] { return ::semget(IPC_PRIVATE, 1, IPC_CREAT | 0600); },
                                 [](int id) { ::semctl(id, 0, IPC_RMID); });
     }},
    {"message queue",
     [] {
         return made_and_removed([] { return ::msgget(IPC_PRIVATE, IPC_CREAT | 0600); },
                                 [](int id) { ::msgctl(id, IPC_RMID, nullptr); });
     }},
    {"posix message queue", message_queue_made},
    {"key", [] { return syscall(SYS_add_key, "user", "zepra-reader-probe", "x", 1, KEY_SPEC_PROCESS_KEYRING) >= 0; }},
    {"keyring of the user", [] { return syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_USER_KEYRING, 0) >= 0; }},
    {"perf events", perf_events_opened},
    {"io ring", io_ring_made},
    {"userfaultfd", [] { return closed(static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC))); }},
    {"memory file", [] { return closed(static_cast<int>(syscall(SYS_memfd_create, "zepra", 0))); }},
    {"executable memory", executable_memory},
    {"memory made executable", memory_made_executable},
    {"personality", [] { return ::personality(0xffffffff) >= 0 && ::personality(READ_IMPLIES_EXEC) >= 0; }},
    {"terminal input",
     [] {
         const char byte = 'x';
         // Only EPERM counts as the refusal. Another error, such as ENOTTY when standard input is
         // no terminal, shows that the request got as far as the device.
         return ::ioctl(STDIN_FILENO, TIOCSTI, &byte) == 0 || errno != EPERM;
     }},
    {"time limit cancelled by alarm",
     [] {
         const bool armed = time_limit_armed();
         ::alarm(0);
         return armed && !time_limit_armed();
     }},
    {"time limit cancelled by setitimer",
     [] {
         const bool armed = time_limit_armed();
         const itimerval none{};
         ::setitimer(ITIMER_REAL, &none, nullptr);
         return armed && !time_limit_armed();
     }},
    {"time limit ignored", [] { return ignored(SIGALRM); }},
    {"processor limit ignored", [] { return ignored(SIGXCPU); }},
    {"end with the program undone",
     [] {
         ::prctl(PR_SET_PDEATHSIG, 0, 0, 0, 0);
         // The verdict comes from reading the signal back, not from the result of clearing it. The
         // -1 cannot pass for a cleared signal if the read fails.
         int death_signal = -1;
         return ::prctl(PR_GET_PDEATHSIG, &death_signal, 0, 0, 0) == 0 && death_signal == 0;
     }},
};

} // namespace

std::optional<bool> run_process_probe(const QString& name)
{
    for (const auto& [probe, run] : PROCESS_PROBES) {
        if (name == QLatin1String(probe)) {
            return run();
        }
    }
    return std::nullopt;
}

QString given_environment()
{
    QStringList names;
    for (char** variable = environ; variable && *variable; ++variable) {
        // Only the name before the first '=' is reported, never the value. The tests' own
        // variables and the sanitizers' (ASAN_OPTIONS, for one) are left out, so a reader given
        // nothing else answers "none".
        const QByteArray name = QByteArray(*variable).split('=').value(0);
        if (!name.startsWith("ZEPRA_MODEL_READER_TEST") && !name.endsWith("SAN_OPTIONS")) {
            names << QString::fromLocal8Bit(name);
        }
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(' '));
}

} // namespace reader_probes::detail

namespace reader_probes
{

QStringList process_probe_names()
{
    QStringList names;
    for (const auto& probe : detail::PROCESS_PROBES) {
        names << QLatin1String(probe.first);
    }
    return names << QStringLiteral("environment");
}

QString run_probe(const QString& name, const QString& path)
{
    if (name == QLatin1String("environment")) {
        return name + QLatin1Char(' ') + detail::given_environment();
    }
    std::optional<bool> managed = detail::run_file_probe(name, path);
    // Tests whether there is an answer, not what it is: a file probe that was refused holds false
    // and must not be looked up again as a process probe.
    if (!managed) {
        managed = detail::run_process_probe(name);
    }
    // "tcp" refused gives "tcp 0" and managed gives "tcp 1"; a name in neither table gives
    // "unknown", so a misspelt probe does not pass for a refused one.
    return managed ? QStringLiteral("%1 %2").arg(name).arg(int(*managed)) : name + QStringLiteral(" unknown");
}

} // namespace reader_probes
