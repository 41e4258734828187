#pragma once

#include <QString>

// Code the tests' model reader (zepra-model-reader-test) runs in place of a read, after it has
// confined itself: what a model file that takes over the mesh library could try. Each says what
// it managed, as one line that the reader hands back as its error.
namespace reader_probes
{

// Changes to the model file at `path` and beside it: "appended 0, truncated 0, ..." (1: managed).
QString file_changes(const QString& path);

// Everything outside the reader: sockets (the Unix path socket, abstract socket and TCP port on
// 127.0.0.1 that ZEPRA_MODEL_READER_TEST_UNIX_SOCKET, ..._ABSTRACT_SOCKET and ..._TCP_PORT name),
// new processes and programs, signals and the like to the program, the reader's own time limit
// and end with the program, and the environment it was given (the names of its variables but
// the tests' own and the sanitizers' options).
QString reach();

} // namespace reader_probes
