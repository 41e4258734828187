#include "viewers/model/reader/reader_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>
#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Calls of later kernels than Debian 12's headers know. Their numbers are the same on every
// architecture since Linux 5.1 gave new calls one table.
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_removexattrat
#define SYS_removexattrat 466
#endif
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

// The newest call the filter was written with (file_setattr, Linux 6.17): every later one is
// refused as unknown.
constexpr std::uint32_t NEWEST_KNOWN_CALL = SYS_file_setattr;

// A seccomp filter: checks of the call number, and of one argument of a call. Every argument
// checked here is an int or an unsigned int (a process id, a command, flags whose bit lies in the
// low word), of which the kernel reads only the low 32 bits: those are the bits compared.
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

    void refuse(long call, int error)
    {
        jump(BPF_JEQ, std::uint32_t(call), 0, 1);
        give(error);
    }

    // `call` is refused when its argument `argument` is one of `values` (`refused`), or when it is
    // none of them.
    void refuse_by_value(long call, int argument, std::initializer_list<std::uint32_t> values, bool refused, int error)
    {
        const auto n = static_cast<std::uint8_t>(values.size());
        jump(BPF_JEQ, std::uint32_t(call), 0, std::uint8_t(n + 3));
        load_argument(argument);
        std::uint8_t left = n;
        for (const std::uint32_t value : values) {
            jump(BPF_JEQ, value, left, 0); // to the second return
            --left;
        }
        // None of the values: the first return; one of them: the second.
        if (refused) {
            allow();
            give(error);
        } else {
            give(error);
            allow();
        }
    }

    // `call` is refused when its argument `argument` has `bits` set (`when_set`), or has none of
    // them.
    void refuse_by_bits(long call, int argument, std::uint32_t bits, bool when_set, int error)
    {
        jump(BPF_JEQ, std::uint32_t(call), 0, 4);
        load_argument(argument);
        jump(BPF_JSET, bits, when_set ? 0 : 1, when_set ? 1 : 0);
        give(error);
        allow();
    }

    bool install()
    {
        allow();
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
    void allow()
    {
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }

    std::vector<sock_filter> m_code;
};

void refuse_all(CallFilter& filter, std::initializer_list<long> calls, int error)
{
    for (const long call : calls) {
        filter.refuse(call, error);
    }
}

void refuse_reaching_out(CallFilter& filter)
{
    refuse_all(filter,
               {SYS_socket, SYS_socketpair, SYS_connect, SYS_bind, SYS_listen, SYS_accept, SYS_accept4, SYS_execve,
                SYS_execveat,
#ifdef SYS_fork
                SYS_fork,
#endif
#ifdef SYS_vfork
                SYS_vfork,
#endif
                SYS_ptrace, SYS_process_vm_readv, SYS_process_vm_writev, SYS_pidfd_open, SYS_pidfd_getfd,
                SYS_pidfd_send_signal},
               EPERM);
    // Its flags lie in memory, where a filter cannot read them: the C library falls back to clone.
    filter.refuse(SYS_clone3, ENOSYS);
    // A thread shares this process and its filter; any other clone is a new process.
    filter.refuse_by_bits(SYS_clone, 0, CLONE_THREAD, false, EPERM);
}

void refuse_other_processes(CallFilter& filter, std::uint32_t self)
{
    // Only this process: abort() and raise() signal it through tgkill.
    for (const long call : {SYS_kill, SYS_tkill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo}) {
        filter.refuse_by_value(call, 0, {self}, false, EPERM);
    }
    // 0 is this process as well.
    filter.refuse_by_value(SYS_prlimit64, 0, {0, self}, false, EPERM);
    // A file's SIGIO owner is signalled by the file; and an inode's flags (no dump, no atime, ...)
    // change through a descriptor opened only for reading.
    filter.refuse_by_value(SYS_fcntl, 1, {F_SETOWN, F_SETOWN_EX}, true, EPERM);
    filter.refuse_by_value(SYS_ioctl, 1,
                           {std::uint32_t(FIOSETOWN), std::uint32_t(SIOCSPGRP), std::uint32_t(FS_IOC_SETFLAGS),
                            std::uint32_t(FS_IOC32_SETFLAGS), std::uint32_t(FS_IOC_FSSETXATTR)},
                           true, EPERM);
}

// The bounds the reader set itself before the filter stay: its time limit, and its end with the
// program.
void refuse_bound_changes(CallFilter& filter)
{
    refuse_all(filter,
               {
#ifdef SYS_alarm
                   SYS_alarm,
#endif
                   SYS_setitimer},
               EPERM);
    filter.refuse_by_value(SYS_prctl, 0, {PR_SET_PDEATHSIG}, true, EPERM);
}

void refuse_metadata_changes(CallFilter& filter)
{
    refuse_all(filter,
               {
#ifdef SYS_chmod
                   SYS_chmod,
#endif
                   SYS_fchmod,       SYS_fchmodat,     SYS_fchmodat2,
#ifdef SYS_chown
                   SYS_chown,
#endif
#ifdef SYS_lchown
                   SYS_lchown,
#endif
                   SYS_fchown,       SYS_fchownat,
#ifdef SYS_utime
                   SYS_utime,
#endif
#ifdef SYS_utimes
                   SYS_utimes,
#endif
#ifdef SYS_futimesat
                   SYS_futimesat,
#endif
                   SYS_utimensat,    SYS_setxattr,     SYS_lsetxattr,  SYS_fsetxattr,     SYS_removexattr,
                   SYS_lremovexattr, SYS_fremovexattr, SYS_setxattrat, SYS_removexattrat, SYS_file_setattr},
               EPERM);
}

// An open with O_TRUNC needs the right to write only in the access check, not in the file's mode:
// open(path, O_RDONLY | O_TRUNC) truncates a file that Landlock's write right alone does not
// protect (before its version 3).
void refuse_truncation(CallFilter& filter)
{
    refuse_all(filter,
               {SYS_truncate, SYS_ftruncate,
#ifdef SYS_creat
                SYS_creat
#endif
               },
               EPERM);
    // Their flags, and the requests of a ring (opens, sockets, connects), lie where a filter cannot
    // read them: the caller falls back to openat.
    refuse_all(filter, {SYS_openat2, SYS_io_uring_setup}, ENOSYS);
#ifdef SYS_open
    filter.refuse_by_bits(SYS_open, 1, O_TRUNC, true, EPERM);
#endif
    filter.refuse_by_bits(SYS_openat, 2, O_TRUNC, true, EPERM);
}

} // namespace

bool install_call_filter(pid_t self)
{
    if (NATIVE_ARCH == 0 || self <= 0) {
        return false;
    }
    CallFilter filter;
    refuse_reaching_out(filter);
    refuse_other_processes(filter, std::uint32_t(self));
    refuse_metadata_changes(filter);
    refuse_bound_changes(filter);
    refuse_truncation(filter);
    return filter.install();
}

} // namespace viewers::reader
