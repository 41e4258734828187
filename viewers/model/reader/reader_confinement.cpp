#include "viewers/model/reader/reader_confinement.h"

#include "core/base/sanitizer_build.h"
#include "viewers/model/reader/reader_filter.h"

#include <QStringList>

#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

// Debian 12's kernel headers stop at Landlock version 2. Later versions refuse truncation (3),
// TCP binds and connects (4, handled_access_net), and connects to abstract Unix sockets and
// signals outside the domain (6, scoped).
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace viewers::reader
{
namespace
{

constexpr long LANDLOCK_REFER_ABI = 2;
constexpr long LANDLOCK_TRUNCATE_ABI = 3;
constexpr long LANDLOCK_NET_ABI = 4;
constexpr long LANDLOCK_SCOPE_ABI = 6;

// The ruleset attributes of Landlock version 6; an earlier version is given the part it knows.
struct RulesetAttributes
{
    std::uint64_t handled_access_fs = 0;
    std::uint64_t handled_access_net = 0;
    std::uint64_t scoped = 0;
};

bool set_limit(int resource, rlim_t value, rlim_t hard)
{
    const rlimit limit{value, hard};
    return setrlimit(resource, &limit) == 0;
}

bool set_limit(int resource, rlim_t value)
{
    return set_limit(resource, value, value);
}

// Every access that changes the file system, as far as the Landlock version `abi` knows them.
std::uint64_t write_accesses(long abi)
{
    std::uint64_t accesses = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                             LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                             LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                             LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= LANDLOCK_REFER_ABI) {
        accesses |= LANDLOCK_ACCESS_FS_REFER;
    }
    if (abi >= LANDLOCK_TRUNCATE_ABI) {
        accesses |= LANDLOCK_ACCESS_FS_TRUNCATE;
    }
    return accesses;
}

// The kernel's Landlock version, at most `limit` when one is given; 0 without Landlock.
long landlock_abi(long limit)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        return 0;
    }
    return limit > 0 && abi > limit ? limit : abi;
}

// A Landlock ruleset that handles every write access of version `abi` and grants none: reading
// stays as it was, no file anywhere can be written, made, renamed or removed. From version 4 no
// TCP port can be bound or connected, and from version 6 no abstract Unix socket can be connected
// and no process outside the reader signalled. Inherited by nothing the reader starts (it starts
// nothing) and not revocable. Needs no_new_privs.
bool forbid_file_writes(long abi)
{
    if (abi < 1) {
        return false;
    }
    RulesetAttributes attributes;
    attributes.handled_access_fs = write_accesses(abi);
    std::size_t size = offsetof(RulesetAttributes, handled_access_net);
    if (abi >= LANDLOCK_NET_ABI) {
        attributes.handled_access_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        size = offsetof(RulesetAttributes, scoped);
    }
    if (abi >= LANDLOCK_SCOPE_ABI) {
        attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        size = sizeof attributes;
    }
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, size, 0);
    if (ruleset < 0) {
        return false;
    }
    const bool applied = syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
    close(static_cast<int>(ruleset));
    return applied;
}

void limit_time(qint64 program_limit_ms, QStringList& missing)
{
    if (program_limit_ms <= 0) {
        return;
    }
    const qint64 own_ms = program_limit_ms + OWN_TIME_LIMIT_MARGIN_MS;
    const auto seconds = static_cast<unsigned int>((own_ms + 999) / 1000);
    // Wall time: SIGALRM ends the process. Processor time: SIGXCPU, then SIGKILL a second later.
    alarm(seconds);
    if (!set_limit(RLIMIT_CPU, seconds, seconds + 1)) {
        missing << QStringLiteral("processor time");
    }
}

} // namespace

Confined confine_reader_process(const Confinement& confinement)
{
    Confined confined;
    QStringList missing;
    // A descriptor the program left open (a database, the lock file) must not reach the reader.
    if (close_range(3, ~0U, 0) != 0) {
        missing << QStringLiteral("inherited descriptors");
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
        missing << QStringLiteral("end with the program");
    }
    // A program that ended before the line above left the reader to another parent, and no death
    // signal will come.
    if (confinement.parent_pid > 0 && getppid() != confinement.parent_pid) {
        confined.parent_gone = true;
        return confined;
    }
    if (!set_limit(RLIMIT_CORE, 0)) {
        missing << QStringLiteral("core file");
    }
    if (confinement.memory_limit > 0 && !core::ADDRESS_SANITIZER_BUILD &&
        !set_limit(RLIMIT_AS, static_cast<rlim_t>(confinement.memory_limit))) {
        missing << QStringLiteral("address space");
    }
    limit_time(confinement.time_limit_ms, missing);
    const bool no_new_privileges = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    const long abi = no_new_privileges ? landlock_abi(confinement.landlock_abi_limit) : 0;
    if (!forbid_file_writes(abi)) {
        missing << QStringLiteral("file writes (no Landlock)");
        // No file can grow past 0 bytes at least.
        set_limit(RLIMIT_FSIZE, 0);
    }
    // Last: the calls the steps above made are among those it refuses.
    if (!(no_new_privileges && install_call_filter(getpid()))) {
        missing << QStringLiteral("system calls (no seccomp filter)");
    }
    confined.missing = missing.join(QStringLiteral(", "));
    return confined;
}

} // namespace viewers::reader
