#pragma once

#include "viewers/model/reader/reader_confinement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The whole of zepra-model-reader but its main(): reads its arguments, confines the process, reads
// the model and writes the answer. Its main() passes no hooks; the tests' reader passes its own
// behaviours through the same entry, so that both run the same confinement in the same order.
namespace viewers::reader
{

// Where the reader's run may be changed, all of them empty in the program's own reader.
struct ReaderHooks
{
    // Before the confinement: a change of what is confined (a lower Landlock version, no bound of
    // the address space).
    std::function<void(Confinement&)> adjust_confinement;
    // After the confinement, in place of the read of the model file at the path: the answer to
    // write, or nothing to read the model as the program's reader does.
    std::function<std::optional<QByteArray>(const QString&)> instead_of_read;
};

// The exit code when the program that started the reader was gone before it was confined.
inline constexpr int PARENT_GONE_EXIT = 3;

//     zepra-model-reader [--memory-limit BYTES] [--time-limit MS] [--parent PID] MODEL_FILE
int run_model_reader(int argc, char** argv, const ReaderHooks& hooks);

// Writes all of `bytes` on the standard output; false when it could not.
bool write_answer(const QByteArray& bytes);

} // namespace viewers::reader
