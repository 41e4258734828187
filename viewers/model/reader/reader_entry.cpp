/*
 * Takes the reader process from its command line to its exit code. The arguments are parsed, the
 * process is confined, and only then is the model file read, so its content is handled under
 * whatever limits could be applied. A failed read still produces an answer, an encoded error in
 * place of the mesh, so exit code 0 means that an answer was written in full, not that the model
 * was good; 1 means that the write failed.
 */
#include "viewers/model/reader/reader_entry.h"

#include "viewers/model/model_answer.h"
#include "viewers/model/model_reading.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

namespace viewers::reader
{
namespace
{

struct Arguments
{
    Confinement confinement;
    QString path;
};

std::optional<Arguments> parse_arguments(int argc, char** argv)
{
    Arguments out;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--memory-limit" && i + 1 < argc) {
            out.confinement.memory_limit = QByteArray(argv[++i]).toLongLong();
        } else if (argument == "--time-limit" && i + 1 < argc) {
            out.confinement.time_limit_ms = QByteArray(argv[++i]).toLongLong();
        } else if (argument == "--parent" && i + 1 < argc) {
            out.confinement.parent_pid = QByteArray(argv[++i]).toLongLong();
        } else {
            // Whatever is not an option with a value after it counts as the path, the last one
            // winning; an option that ends the line lands here too.
            out.path = QFile::decodeName(argument);
        }
    }
    if (out.path.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

// The mesh of the model, or why there is none, as the answer to write.
QByteArray read_model(const QString& path, qint64 memory_limit)
{
    try {
        const MeshResult result = load_3d_model(path);
        if (!result.mesh) {
            return encode_error_answer(result.error);
        }
        QByteArray answer = encode_mesh_answer(*result.mesh);
        if (answer.size() > MAX_ANSWER_BYTES) {
            return encode_error_answer(
                QStringLiteral("The mesh of %1 vertices and %2 faces is larger than the viewer can be given")
                    .arg(result.mesh->vertex_count())
                    .arg(result.mesh->face_count()));
        }
        return answer;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler has to stand first, or the
        // answer would carry what() instead of the memory limit.
        return encode_error_answer(memory_limit_text(memory_limit));
    } catch (const std::exception& e) {
        return encode_error_answer(QString::fromUtf8(e.what()));
    }
}

} // namespace

bool write_answer(const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A pipe may take only a part: of 100000 bytes with 65536 accepted, `at` moves on by 65536
        // and the next pass offers the remaining 34464.
        const ssize_t written = ::write(STDOUT_FILENO, at, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 fails as well, since a pass without progress could repeat for ever.
        if (written <= 0) {
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

int run_model_reader(int argc, char** argv, const ReaderHooks& hooks)
{
    std::optional<Arguments> arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: zepra-model-reader [--memory-limit BYTES] [--time-limit MS] [--parent PID] "
                             "MODEL_FILE\n");
        return 2;
    }
    // The reason of a read past the memory limit names the program's limit, whatever was applied.
    const qint64 memory_limit = arguments->confinement.memory_limit;
    if (hooks.adjust_confinement) {
        hooks.adjust_confinement(arguments->confinement);
    }
    const Confined confined = confine_reader_process(arguments->confinement);
    if (confined.parent_gone) {
        return PARENT_GONE_EXIT;
    }
    // A limit that could not be applied does not stop the read; the notice goes to the standard
    // error because the standard output carries the answer.
    if (!confined.missing.isEmpty()) {
        std::fprintf(stderr, "zepra-model-reader: could not limit: %s\n", confined.missing.toLocal8Bit().constData());
    }
    if (hooks.instead_of_read) {
        try {
            if (std::optional<QByteArray> answer = hooks.instead_of_read(arguments->path)) {
                return write_answer(*answer) ? 0 : 1;
            }
        } catch (const std::bad_alloc&) {
            return write_answer(encode_error_answer(memory_limit_text(memory_limit))) ? 0 : 1;
        }
    }
    return write_answer(read_model(arguments->path, memory_limit)) ? 0 : 1;
}

} // namespace viewers::reader
