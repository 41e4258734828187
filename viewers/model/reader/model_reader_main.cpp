// zepra-model-reader: reads one model file for the program, in a process of its own.
//
//     zepra-model-reader [--memory-limit BYTES] [--time-limit MS] [--parent PID] MODEL_FILE
//
// Checks the file, reads it with the mesh library, reduces a large mesh towards the face budget
// and writes the mesh, or the reason there is none, on its standard output (model_answer.h). It
// confines itself first (reader_confinement.h): a file that crashes the library, or makes it give
// memory or time without end, ends only this process, and the process can write no file. The
// time limit is the program's; the reader's own lies a little past it. PID is the program that
// started the reader: when it is gone already, the reader ends at once with PARENT_GONE_EXIT and
// no answer. What the library or the reader writes on standard error is the program's to read.

#include "viewers/model/reader/reader_entry.h"

int main(int argc, char** argv)
{
    return viewers::reader::run_model_reader(argc, argv, {});
}
