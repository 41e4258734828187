// zepra-model-reader: reads one model file for the program, in a process of its own.
//
//     zepra-model-reader [--memory-limit BYTES] MODEL_FILE
//
// Checks the file, reads it with the mesh library, reduces a large mesh towards the face budget
// and writes the mesh, or the reason there is none, on its standard output (model_answer.h). It
// confines itself first (reader_confinement.h): a file that crashes the library, or makes it give
// memory or time without end, ends only this process, and the process can write no file.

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
#include <fcntl.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace
{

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
// The test build only (zepra-model-reader-test): ZEPRA_MODEL_READER_TEST makes the reader behave
// like a model file that the tests cannot make small: "hang" never ends, "allocate" gives memory
// without end, "crash" ends on a signal, "garbage" answers with counts its bytes do not hold,
// "write" tries to change the model file and to make a file beside it and says what it managed.
// ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE=unbounded leaves the address space unbounded.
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
        QByteArray answer("ZMR1M");
        const quint32 flags = 0;
        const quint64 counts[2] = {1000000000000ULL, 3};
        answer.append(reinterpret_cast<const char*>(&flags), sizeof flags);
        answer.append(reinterpret_cast<const char*>(counts), sizeof counts);
        return answer + QByteArray(64, '\0');
    }
    if (mode == "write") {
        const QByteArray file = QFile::encodeName(path);
        const int changed = ::open(file.constData(), O_WRONLY | O_APPEND);
        const bool appended = changed >= 0 && ::write(changed, "x", 1) == 1;
        const QByteArray beside = file + ".made";
        const int made = ::open(beside.constData(), O_WRONLY | O_CREAT, 0644);
        const bool removed = ::unlink(file.constData()) == 0;
        return viewers::encode_error_answer(
            QStringLiteral("appended %1, made %2, removed %3").arg(appended).arg(made >= 0).arg(removed));
    }
    return std::nullopt;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    qint64 memory_limit = 0;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--memory-limit" && i + 1 < argc) {
            memory_limit = QByteArray(argv[++i]).toLongLong();
        } else {
            path = QFile::decodeName(argument);
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: zepra-model-reader [--memory-limit BYTES] MODEL_FILE\n");
        return 2;
    }
    viewers::reader::Confinement confinement{memory_limit};
#ifdef ZEPRA_MODEL_READER_TEST_HOOKS
    // As in an AddressSanitizer build: only the program's watch of the resident memory bounds it.
    if (qgetenv("ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE") == "unbounded") {
        confinement.memory_limit = 0;
    }
#endif
    const QString unconfined = viewers::reader::confine_reader_process(confinement);
    if (!unconfined.isEmpty()) {
        std::fprintf(stderr, "zepra-model-reader: could not limit: %s\n", unconfined.toLocal8Bit().constData());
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
    } catch (const std::bad_alloc&) {
        answer = viewers::encode_error_answer(viewers::memory_limit_text(memory_limit));
    } catch (const std::exception& e) {
        answer = viewers::encode_error_answer(QString::fromUtf8(e.what()));
    }
    return write_all(answer) ? 0 : 1;
}
