#include "viewers/model/reader/reader_filter.h"

#include "core/base/sanitizer_build.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <asm/ioctls.h>
#include <fcntl.h>
#include <sched.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Calls of later kernels than Debian 12's headers know. Their numbers are the same on every
// architecture since Linux 5.1 gave new calls one table.
#ifndef SYS_file_setattr
#define SYS_file_setattr 469
#endif

namespace viewers::reader
{
namespace
{

#if defined(__x86_64__)
constexpr std::uint32_t NATIVE_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t NATIVE_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t NATIVE_ARCH = 0; // no filter is written for this architecture
#endif

// The newest call the filter was written with (file_setattr, Linux 6.17): every later one fails
// as unknown.
constexpr std::uint32_t NEWEST_KNOWN_CALL = SYS_file_setattr;

// The flags with which the C library starts a thread (pthread_create): the only clone allowed. A
// thread shares this process, its filter and its bounds; any other set of flags is a new process
// or a new namespace.
constexpr std::uint32_t THREAD_FLAGS = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                                       CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// What an open may not ask for: to write, to create, to truncate or to make an unnamed file
// (O_TMPFILE's own bit).
constexpr std::uint32_t WRITING_OPEN_FLAGS = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | 020000000U;

// A seccomp filter built as a list of rules over the call number, each of which ends in a return
// (allowed, or an error) when it matches and passes on to the next rule otherwise; what no rule
// allows is refused with EPERM. Every argument checked is an int or an unsigned int (a process
// id, a command, flags whose bits lie in the low word), of which the kernel reads only the low 32
// bits: those are the bits compared, but for the one pointer, which is compared whole.
class CallFilter
{
public:
    CallFilter()
    {
        // Another calling convention (int 0x80 on x86_64) numbers its calls otherwise.
        load(offsetof(seccomp_data, arch));
        jump(BPF_JEQ, NATIVE_ARCH, 1, 0);
        give(EPERM);
        load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
        // The x32 calls share numbers with these but carry this bit.
        jump(BPF_JGE, 0x40000000U, 0, 1);
        give(EPERM);
#endif
        jump(BPF_JGT, NEWEST_KNOWN_CALL, 0, 1);
        give(ENOSYS);
    }

    void allow(std::initializer_list<long> calls)
    {
        for (const long call : calls) {
            jump(BPF_JEQ, std::uint32_t(call), 0, 1);
            allow_here();
        }
    }

    void refuse(std::initializer_list<long> calls, int error)
    {
        for (const long call : calls) {
            jump(BPF_JEQ, std::uint32_t(call), 0, 1);
            give(error);
        }
    }

    // `call` is allowed when its argument `argument` is one of `values`, refused with EPERM
    // otherwise.
    void allow_when_one_of(long call, int argument, std::initializer_list<std::uint32_t> values)
    {
        const auto n = std::uint8_t(values.size());
        jump(BPF_JEQ, std::uint32_t(call), 0, std::uint8_t(n + 3));
        load_argument(argument);
        std::uint8_t left = n;
        for (const std::uint32_t value : values) {
            jump(BPF_JEQ, value, left, 0); // to the allowing return
            --left;
        }
        give(EPERM);
        allow_here();
    }

    // `call` is refused with EPERM when its argument `argument` is one of `values`, allowed
    // otherwise.
    void allow_unless_one_of(long call, int argument, std::initializer_list<std::uint32_t> values)
    {
        const auto n = std::uint8_t(values.size());
        jump(BPF_JEQ, std::uint32_t(call), 0, std::uint8_t(n + 3));
        load_argument(argument);
        std::uint8_t left = n;
        for (const std::uint32_t value : values) {
            jump(BPF_JEQ, value, left, 0); // to the refusing return
            --left;
        }
        allow_here();
        give(EPERM);
    }

    // `call` is refused with EPERM when its argument `argument` has any of `bits` set.
    void allow_without_bits(long call, int argument, std::uint32_t bits)
    {
        jump(BPF_JEQ, std::uint32_t(call), 0, 4);
        load_argument(argument);
        jump(BPF_JSET, bits, 0, 1);
        give(EPERM);
        allow_here();
    }

    // prlimit64 of this process (0 or `self`) that reads a limit and sets none: the new limit's
    // pointer (argument 2) is null in both words.
    void allow_reading_own_limits(long call, std::uint32_t self)
    {
        jump(BPF_JEQ, std::uint32_t(call), 0, 9);
        load_argument(0);
        jump(BPF_JEQ, 0, 1, 0);
        jump(BPF_JEQ, self, 0, 5);
        load_argument(2);
        jump(BPF_JEQ, 0, 0, 3);
        load(offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t) + sizeof(std::uint32_t));
        jump(BPF_JEQ, 0, 0, 1);
        allow_here();
        give(EPERM);
    }

    bool install()
    {
        give(EPERM);
        const sock_fprog program{static_cast<unsigned short>(m_code.size()), m_code.data()};
        // All threads of the process, should a library have started one.
        return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
    }

private:
    void load(std::size_t offset)
    {
        m_code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, std::uint32_t(offset)));
    }
    // The low word of the 64-bit argument (little-endian).
    void load_argument(int argument)
    {
        load(offsetof(seccomp_data, args) + std::size_t(argument) * sizeof(std::uint64_t));
    }
    void jump(std::uint16_t test, std::uint32_t value, std::uint8_t if_true, std::uint8_t if_false)
    {
        m_code.push_back(BPF_JUMP(std::uint16_t(BPF_JMP | test | BPF_K), value, if_true, if_false));
    }
    void give(int error)
    {
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA)));
    }
    void allow_here()
    {
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }

    std::vector<sock_filter> m_code;
};

// Reading the model file and what the library opens beside it (an OBJ's materials), by path or
// through a descriptor, and the facts of a file.
void allow_reading(CallFilter& filter)
{
    filter.allow({SYS_read, SYS_readv, SYS_pread64, SYS_lseek, SYS_close, SYS_fstat, SYS_newfstatat, SYS_statx,
                  SYS_faccessat, SYS_readlinkat, SYS_getcwd,
#ifdef SYS_stat
                  SYS_stat,
#endif
#ifdef SYS_lstat
                  SYS_lstat,
#endif
#ifdef SYS_access
                  SYS_access,
#endif
#ifdef SYS_readlink
                  SYS_readlink
#endif
    });
    filter.allow_without_bits(SYS_openat, 2, WRITING_OPEN_FLAGS);
#ifdef SYS_open
    filter.allow_without_bits(SYS_open, 1, WRITING_OPEN_FLAGS);
#endif
    // Descriptor flags only: no locks, leases, owners, signals or notifications.
    filter.allow_when_one_of(SYS_fcntl, 1, {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC});
    // The C library asks whether a stream is a terminal; no other request.
    filter.allow_when_one_of(SYS_ioctl, 1, {TCGETS});
    // The answer and the library's messages: the standard output and error only.
    filter.allow_when_one_of(SYS_write, 0, {STDOUT_FILENO, STDERR_FILENO});
    filter.allow_when_one_of(SYS_writev, 0, {STDOUT_FILENO, STDERR_FILENO});
}

// Memory: given, freed and advised, never executable (no code is loaded or made after the filter).
void allow_memory(CallFilter& filter)
{
    filter.allow({SYS_brk, SYS_munmap, SYS_mremap});
    filter.allow_without_bits(SYS_mmap, 2, PROT_EXEC);
    filter.allow_without_bits(SYS_mprotect, 2, PROT_EXEC);
    filter.allow_when_one_of(SYS_madvise, 2,
                             {MADV_NORMAL, MADV_RANDOM, MADV_SEQUENTIAL, MADV_WILLNEED, MADV_DONTNEED, MADV_FREE,
                              MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_DONTDUMP, MADV_DODUMP});
}

// Its own threads, signals and exit: a signal only to itself, no new handler of the signals of
// its own limits (SIGALRM, SIGXCPU), its bounds only read.
void allow_own_process(CallFilter& filter, std::uint32_t self)
{
    filter.allow({SYS_futex,
                  SYS_set_robust_list,
                  SYS_rseq,
                  SYS_exit,
                  SYS_exit_group,
                  SYS_rt_sigreturn,
                  SYS_restart_syscall,
                  SYS_rt_sigprocmask,
                  SYS_sigaltstack,
                  SYS_getpid,
                  SYS_gettid,
                  SYS_getppid,
                  SYS_getuid,
                  SYS_geteuid,
                  SYS_getgid,
                  SYS_getegid,
                  SYS_getitimer,
                  SYS_getrusage,
                  SYS_sched_getaffinity,
#ifdef SYS_getrlimit
                  SYS_getrlimit
#endif
    });
    filter.allow_when_one_of(SYS_clone, 0, {THREAD_FLAGS});
    for (const long call : {SYS_kill, SYS_tkill, SYS_tgkill}) {
        filter.allow_when_one_of(call, 0, {self});
    }
    filter.allow_unless_one_of(SYS_rt_sigaction, 0, {SIGALRM, SIGXCPU});
    filter.allow_reading_own_limits(SYS_prlimit64, self);
    filter.allow_when_one_of(SYS_prctl, 0, {PR_GET_PDEATHSIG, PR_GET_DUMPABLE, PR_GET_NAME, PR_GET_NO_NEW_PRIVS});
}

// Time and the machine's facts, read only.
void allow_time(CallFilter& filter)
{
    filter.allow({SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_nanosleep, SYS_clock_nanosleep,
                  SYS_sched_yield, SYS_getrandom, SYS_uname, SYS_sysinfo,
#ifdef SYS_time
                  SYS_time
#endif
    });
}

// The sanitizers' runtime tells whether memory may be read by writing it into a pipe of its own
// (UndefinedBehaviorSanitizer's check of an object's dynamic type does so): in such a build the
// reader may make pipes and write to any descriptor it holds. Nothing it can open is writable, so
// no file changes; a build without the sanitizers keeps the standard output and error alone.
void allow_sanitizer_runtime(CallFilter& filter)
{
    if (!core::ADDRESS_SANITIZER_BUILD) {
        return;
    }
    filter.allow({SYS_pipe2, SYS_write, SYS_writev,
#ifdef SYS_pipe
                  SYS_pipe
#endif
    });
}

} // namespace

bool install_call_filter(pid_t self)
{
    if (NATIVE_ARCH == 0 || self <= 0) {
        return false;
    }
    CallFilter filter;
    allow_sanitizer_runtime(filter); // before the rules that refuse other writes
    allow_reading(filter);
    allow_memory(filter);
    allow_own_process(filter, std::uint32_t(self));
    allow_time(filter);
    // Their flags lie in memory, or their requests do, where a filter cannot read them: the C
    // library falls back to clone, openat and faccessat, which it can.
    filter.refuse({SYS_clone3, SYS_openat2, SYS_faccessat2, SYS_io_uring_setup}, ENOSYS);
    return filter.install();
}

} // namespace viewers::reader
