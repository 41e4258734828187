#pragma once

#include <QString>

// The limits the model reader process puts on itself before it opens a model file: a file that
// crashes the mesh library or makes it give memory or time without end ends this process, not the
// program, and the process can change no file. The program watches the same limits from outside
// (ModelRead: its time limit, and the resident memory where the address space cannot be bounded);
// the reader's own time limit ends it where the program cannot (stopped, or gone without the
// death signal reaching the reader).
namespace viewers::reader
{

// How far past the program's time limit the reader's own limit lies: the program's limit ends a
// read first whenever the program runs.
inline constexpr qint64 OWN_TIME_LIMIT_MARGIN_MS = 5000;

struct Confinement
{
    qint64 memory_limit = 0;     // bytes of address space; 0: none
    qint64 time_limit_ms = 0;    // the program's limit on the read; 0: none of the reader's own either
    qint64 parent_pid = 0;       // the program that started the reader; 0: not checked
    long landlock_abi_limit = 0; // the highest Landlock version to use (tests); 0: the kernel's own
};

struct Confined
{
    // The program was gone before the reader could tie its end to the program's: nobody reads
    // the answer, and the reader ends at once.
    bool parent_gone = false;
    // What could not be applied, as text; empty when all of it was.
    QString missing;
};

// Closes every inherited descriptor but the standard three, ends the process with its parent
// (and reports a parent already gone), writes no core file, bounds the address space (not under
// AddressSanitizer, which reserves terabytes of it: there the program's watch of the resident
// memory is the bound) and the process's wall and processor time (OWN_TIME_LIMIT_MARGIN_MS past the
// program's limit: SIGALRM, SIGXCPU), takes away every right to write, create, truncate, rename or
// remove a file, and, where the kernel's Landlock has them, to use TCP, to connect to an abstract
// Unix socket and to signal another process (Landlock), and last installs the seccomp filter of
// reader_filter.h on every kernel, which allows only the calls the reader needs: no socket, no new
// process or program, nothing done to another process, no lock, key or shared memory, no change of
// a file or its metadata, and no change of the bounds above. Where
// the kernel has no Landlock, no file can grow past 0 bytes at least.
Confined confine_reader_process(const Confinement& confinement);

} // namespace viewers::reader
