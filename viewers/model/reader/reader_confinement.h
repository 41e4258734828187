#pragma once

#include <QString>

// The limits the model reader process puts on itself before it opens a model file: a file that
// crashes the mesh library or makes it give memory without end ends this process, not the
// program, and the process can change no file. The program watches the same limits from outside
// (ModelRead: its time limit, and the resident memory where the address space cannot be bounded).
namespace viewers::reader
{

struct Confinement
{
    qint64 memory_limit = 0; // bytes of address space; 0: none
};

// Closes every inherited descriptor but the standard three, ends the process with its parent,
// writes no core file, bounds the address space (not under AddressSanitizer, which reserves
// terabytes of it: there the program's watch of the resident memory is the bound), and takes
// away every right to write, create, rename or remove a file (Landlock; where the kernel has no
// Landlock, no file can grow past 0 bytes at least). What could not be applied is returned as
// text, empty when all of it was.
QString confine_reader_process(const Confinement& confinement);

} // namespace viewers::reader
