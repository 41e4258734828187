#pragma once

#include <sys/types.h>

// The system calls the model reader process may make once it has confined itself: a seccomp
// filter on every thread of the process, now and later, which nothing can lift. Needs
// no_new_privs. Linux only; on an architecture the filter is not written for, nothing is
// installed.
namespace viewers::reader
{

// Installs the filter of the process `self` (its own process id, which stays its own: the filter
// refuses new processes). It allows only what reading a file, giving and freeing memory, its own
// threads and signals, the time and writing the answer take (reader_filter.cpp lists each call
// with the arguments it checks), and refuses every other call with EPERM: another process's
// priority, scheduling, signals, memory or limits, sockets, new processes and programs, locks and
// leases, keys, shared memory and other IPC, watches of files, writes, truncation and changes of a
// file's metadata, code made at run time, and changes of the reader's own time limit and end with
// the program. Calls whose arguments a filter cannot read, and where the C library falls back to
// an older call, fail with ENOSYS instead (clone3 to clone, openat2 to openat), and so does every
// call newer than the filter, as a kernel without it answers. Calls of another architecture or
// of the x32 ABI are refused with EPERM. Returns whether the filter is in force.
bool install_call_filter(pid_t self);

} // namespace viewers::reader
