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

#include "viewers/model/model_answer.h"
#include "viewers/model/model_reading.h"
#include "viewers/model/reader/reader_confinement.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#ifdef ZEPRA_MODEL_READER_TEST_HOOKS
#include "tests/viewers/model/reader_probes.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace
{

constexpr int PARENT_GONE_EXIT = 3;

bool write_all(const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

#ifdef ZEPRA_MODEL_READER_TEST_HOOKS
// The start of a mesh answer that declares `vertices` and `indices`.
QByteArray mesh_header(quint64 vertices, quint64 indices)
{
    QByteArray answer("ZMR1M");
    const quint32 flags = 0;
    const quint64 counts[2] = {vertices, indices};
    answer.append(reinterpret_cast<const char*>(&flags), sizeof flags);
    answer.append(reinterpret_cast<const char*>(counts), sizeof counts);
    return answer;
}

// The test build only (zepra-model-reader-test): ZEPRA_MODEL_READER_TEST makes the reader behave
// like a model file that the tests cannot make small: "hang" never ends, "allocate" gives memory
// without end, "crash" ends on a signal, "garbage" answers with counts its bytes do not hold,
// "flood" and "flood-declared" answer without end after a mesh header that declares more than any
// answer holds or one of a small mesh, "write" tries to change the model file (append, truncate,
// open it truncating, rename, remove, its metadata) and to make a file beside it, and "reach" to
// reach anything outside the reader (reader_probes.h); both say what they managed.
// ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE=unbounded leaves the address space unbounded, and
// ZEPRA_MODEL_READER_TEST_LANDLOCK_ABI=N uses at most version N of the kernel's Landlock.
std::optional<QByteArray> test_behaviour(const QString& path)
{
    const QByteArray mode = qgetenv("ZEPRA_MODEL_READER_TEST");
    if (mode == "hang") {
        for (;;) {
            pause();
        }
    }
    if (mode == "allocate") {
        std::vector<std::unique_ptr<char[]>> held;
        for (;;) {
            held.emplace_back(new char[16 * 1024 * 1024]);
            std::memset(held.back().get(), 1, 16 * 1024 * 1024);
        }
    }
    if (mode == "crash") {
        std::raise(SIGSEGV);
    }
    if (mode == "garbage") {
        return mesh_header(1000000000000ULL, 3) + QByteArray(64, '\0');
    }
    if (mode == "flood" || mode == "flood-declared") {
        const QByteArray header = mode == "flood" ? mesh_header(1000000000000ULL, 3) : mesh_header(3, 3);
        const QByteArray block(1024 * 1024, '\0');
        write_all(header);
        while (write_all(block)) {
        }
        return QByteArray();
    }
    if (mode == "write") {
        return viewers::encode_error_answer(reader_probes::file_changes(path));
    }
    if (mode == "reach") {
        return viewers::encode_error_answer(reader_probes::reach());
    }
    return std::nullopt;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    viewers::reader::Confinement confinement;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--memory-limit" && i + 1 < argc) {
            confinement.memory_limit = QByteArray(argv[++i]).toLongLong();
        } else if (argument == "--time-limit" && i + 1 < argc) {
            confinement.time_limit_ms = QByteArray(argv[++i]).toLongLong();
        } else if (argument == "--parent" && i + 1 < argc) {
            confinement.parent_pid = QByteArray(argv[++i]).toLongLong();
        } else {
            path = QFile::decodeName(argument);
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: zepra-model-reader [--memory-limit BYTES] [--time-limit MS] [--parent PID] "
                             "MODEL_FILE\n");
        return 2;
    }
    const qint64 memory_limit = confinement.memory_limit;
#ifdef ZEPRA_MODEL_READER_TEST_HOOKS
    // As in an AddressSanitizer build: only the program's watch of the resident memory bounds it.
    if (qgetenv("ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE") == "unbounded") {
        confinement.memory_limit = 0;
    }
    confinement.landlock_abi_limit = qEnvironmentVariableIntValue("ZEPRA_MODEL_READER_TEST_LANDLOCK_ABI");
#endif
    const viewers::reader::Confined confined = viewers::reader::confine_reader_process(confinement);
    if (confined.parent_gone) {
        return PARENT_GONE_EXIT;
    }
    if (!confined.missing.isEmpty()) {
        std::fprintf(stderr, "zepra-model-reader: could not limit: %s\n", confined.missing.toLocal8Bit().constData());
    }
    QByteArray answer;
    try {
#ifdef ZEPRA_MODEL_READER_TEST_HOOKS
        if (std::optional<QByteArray> hooked = test_behaviour(path)) {
            return write_all(*hooked) ? 0 : 1;
        }
#endif
        const viewers::MeshResult result = viewers::load_3d_model(path);
        answer = result.mesh ? viewers::encode_mesh_answer(*result.mesh) : viewers::encode_error_answer(result.error);
        if (answer.size() > viewers::MAX_ANSWER_BYTES) {
            answer = viewers::encode_error_answer(
                QStringLiteral("The mesh of %1 vertices and %2 faces is larger than the viewer can be given")
                    .arg(result.mesh->vertex_count())
                    .arg(result.mesh->face_count()));
        }
    } catch (const std::bad_alloc&) {
        answer = viewers::encode_error_answer(viewers::memory_limit_text(memory_limit));
    } catch (const std::exception& e) {
        answer = viewers::encode_error_answer(QString::fromUtf8(e.what()));
    }
    return write_all(answer) ? 0 : 1;
}
