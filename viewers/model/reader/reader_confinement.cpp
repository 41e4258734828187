#include "viewers/model/reader/reader_confinement.h"

#include <QStringList>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

// Debian 12's kernel headers stop at Landlock version 2; later kernels refuse truncation with this
// right (version 3).
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace viewers::reader
{
namespace
{

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

constexpr long LANDLOCK_REFER_ABI = 2;
constexpr long LANDLOCK_TRUNCATE_ABI = 3;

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
// stays as it was, no file anywhere can be written, made, renamed or removed. Inherited by
// nothing the reader starts (it starts nothing) and not revocable. Needs no_new_privs.
bool forbid_file_writes(long abi)
{
    if (abi < 1) {
        return false;
    }
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = write_accesses(abi);
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0) {
        return false;
    }
    const bool applied = syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
    close(static_cast<int>(ruleset));
    return applied;
}

#if defined(__x86_64__)
constexpr std::uint32_t NATIVE_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t NATIVE_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t NATIVE_ARCH = 0; // no filter is written for this architecture
#endif

// A seccomp filter, built from a few checks of the call number and of one call's open flags.
class TruncationFilter
{
public:
    TruncationFilter()
    {
        // Another calling convention (int 0x80 on x86_64) numbers its calls otherwise.
        load(offsetof(seccomp_data, arch));
        m_code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0));
        refuse_here(EPERM);
        load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
        // The x32 calls share numbers with these but carry this bit.
        m_code.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
        refuse_here(EPERM);
#endif
    }

    void refuse(long call, int error)
    {
        m_code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
        refuse_here(error);
    }

    // `call` is refused with EPERM when its argument `flags_argument` holds O_TRUNC. Comes after
    // every refuse(): it leaves the flags, not the call number, in the accumulator.
    void refuse_truncating_open(long call, int flags_argument)
    {
        m_code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 4));
        // The low word of the 64-bit argument (little-endian): the flags are an int.
        load(offsetof(seccomp_data, args) + std::size_t(flags_argument) * sizeof(std::uint64_t));
        m_code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, std::uint32_t(O_TRUNC), 0, 1));
        refuse_here(EPERM);
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        // Not this call: the accumulator still holds the call number.
    }

    bool install()
    {
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        const sock_fprog program{static_cast<unsigned short>(m_code.size()), m_code.data()};
        // All threads of the process, should a library have started one.
        return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
    }

private:
    void load(std::size_t offset)
    {
        m_code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, std::uint32_t(offset)));
    }
    void refuse_here(int error)
    {
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA)));
    }

    std::vector<sock_filter> m_code;
};

// Where Landlock cannot refuse truncation. An open with O_TRUNC needs the right to write only in
// the access check, not in the file's mode: open(path, O_RDONLY | O_TRUNC) truncates a file that
// Landlock's write right alone does not protect, so it is refused here as well. Needs
// no_new_privs.
bool forbid_truncation()
{
    if (NATIVE_ARCH == 0) {
        return false;
    }
    TruncationFilter filter;
    filter.refuse(SYS_truncate, EPERM);
    filter.refuse(SYS_ftruncate, EPERM);
#ifdef SYS_creat
    filter.refuse(SYS_creat, EPERM);
#endif
    // Their flags lie where a filter cannot read them: the caller falls back to openat.
#ifdef SYS_openat2
    filter.refuse(SYS_openat2, ENOSYS);
#endif
#ifdef SYS_io_uring_setup
    filter.refuse(SYS_io_uring_setup, ENOSYS);
#endif
#ifdef SYS_open
    filter.refuse_truncating_open(SYS_open, 1);
#endif
    filter.refuse_truncating_open(SYS_openat, 2);
    return filter.install();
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
    if (confinement.memory_limit > 0 && !ADDRESS_SANITIZER &&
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
    if (abi < LANDLOCK_TRUNCATE_ABI && !(no_new_privileges && forbid_truncation())) {
        missing << QStringLiteral("truncation (no seccomp filter)");
    }
    confined.missing = missing.join(QStringLiteral(", "));
    return confined;
}

} // namespace viewers::reader
