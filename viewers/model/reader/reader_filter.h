#pragma once

#include <sys/types.h>

// The system calls the model reader process may no longer make once it has confined itself: a
// seccomp filter on every thread of the process, now and later, which nothing can lift. Needs
// no_new_privs. Linux only; on an architecture the filter is not written for, nothing is
// installed.
namespace viewers::reader
{

// Installs the filter of the process `self` (its own process id, which stays its own: the filter
// refuses new processes). Refused from then on, whatever the kernel's Landlock can do:
// - reaching anything outside: a new socket of any family, a connect, bind, listen or accept;
// - running anything: exec, and a new process (fork, vfork, a clone without CLONE_THREAD; clone3
//   fails with ENOSYS, whose flags a filter cannot read, so that threads fall back to clone);
// - other processes: a signal to any process but this one (kill, tkill, tgkill, the queued forms,
//   pidfds, a file's SIGIO owner), ptrace, another process's memory or descriptors, and another
//   process's resource limits;
// - a file's metadata: its mode, owner, times, extended attributes and inode flags;
// - truncation: truncate, ftruncate, creat and an open with O_TRUNC (EPERM), and openat2 and
//   io_uring, whose open flags and requests a filter cannot see (ENOSYS);
// - the process's own bounds: alarm and setitimer (the reader's time limit is armed before) and a
//   change of the signal that ends the process with its parent;
// - calls of another architecture or the x32 ABI, and every call newer than the filter (ENOSYS,
//   as a kernel without them answers), so that a later kernel's new way to change a file's
//   metadata is refused as well.
// Returns whether the filter is in force.
bool install_call_filter(pid_t self);

} // namespace viewers::reader
