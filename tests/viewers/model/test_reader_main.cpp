// zepra-model-reader-test: the program's model reader, run through the same entry and the same
// confinement, with the behaviours of model files that the tests cannot make small. Its environment
// (model_reader_setup.h) chooses them:
//
// - ZEPRA_MODEL_READER_TEST: "hang" never ends, "allocate" gives memory without end, "crash" ends
//   on a signal, "garbage" answers with counts its bytes do not hold, "flood" and "flood-declared"
//   answer without end after a mesh header that declares more than any answer holds or one of a
//   small mesh, "nan" answers a triangle with a coordinate that is not a number, "large" a mesh
//   whose answer takes 24 MB, and "probe:NAME"
//   tries one thing a model file that takes over the mesh library could try, after the
//   confinement, and answers "NAME 0" or "NAME 1" (reader_probes.h);
// - ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE=unbounded leaves the address space unbounded, as in an
//   AddressSanitizer build;
// - ZEPRA_MODEL_READER_TEST_LANDLOCK_ABI=N uses at most version N of the kernel's Landlock.

#include "tests/viewers/model/reader_probes.h"
#include "viewers/model/model_answer.h"
#include "viewers/model/reader/reader_entry.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{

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

[[noreturn]] void give_memory_without_end()
{
    std::vector<std::unique_ptr<char[]>> held;
    for (;;) {
        held.emplace_back(new char[16 * 1024 * 1024]);
        std::memset(held.back().get(), 1, 16 * 1024 * 1024);
    }
}

QByteArray flood(const QByteArray& mode)
{
    const QByteArray header = mode == "flood" ? mesh_header(1000000000000ULL, 3) : mesh_header(3, 3);
    const QByteArray block(1024 * 1024, '\0');
    viewers::reader::write_answer(header);
    while (viewers::reader::write_answer(block)) {
    }
    return QByteArray();
}

// A mesh of two million vertices (the answer takes 24 MB) and one triangle.
QByteArray large()
{
    viewers::TriangleMesh mesh;
    mesh.positions.resize(size_t(3) * 2'000'000, 0.5f);
    mesh.positions[3] = 1;
    mesh.positions[7] = 1;
    mesh.indices = {0, 1, 2};
    return viewers::encode_mesh_answer(mesh);
}

QByteArray not_a_number()
{
    viewers::TriangleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0};
    mesh.indices = {0, 1, 2};
    return viewers::encode_mesh_answer(mesh);
}

std::optional<QByteArray> test_behaviour(const QString& path)
{
    const QByteArray mode = qgetenv("ZEPRA_MODEL_READER_TEST");
    if (mode == "hang") {
        for (;;) {
            ::sleep(1000);
        }
    }
    if (mode == "allocate") {
        give_memory_without_end();
    }
    if (mode == "crash") {
        std::raise(SIGSEGV);
    }
    if (mode == "garbage") {
        return mesh_header(1000000000000ULL, 3) + QByteArray(64, '\0');
    }
    if (mode == "flood" || mode == "flood-declared") {
        return flood(mode);
    }
    if (mode == "nan") {
        return not_a_number();
    }
    if (mode == "large") {
        return large();
    }
    if (mode.startsWith("probe:")) {
        return viewers::encode_error_answer(reader_probes::run_probe(QString::fromUtf8(mode.mid(6)), path));
    }
    return std::nullopt;
}

void adjust(viewers::reader::Confinement& confinement)
{
    if (qgetenv("ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE") == "unbounded") {
        confinement.memory_limit = 0;
    }
    confinement.landlock_abi_limit = qEnvironmentVariableIntValue("ZEPRA_MODEL_READER_TEST_LANDLOCK_ABI");
}

} // namespace

int main(int argc, char** argv)
{
    viewers::reader::ReaderHooks hooks;
    hooks.adjust_confinement = adjust;
    hooks.instead_of_read = test_behaviour;
    return viewers::reader::run_model_reader(argc, argv, hooks);
}
