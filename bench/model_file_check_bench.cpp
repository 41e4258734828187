// The checks a model file passes before it is read, on large binary and ascii PLY files, beside
// the read itself in the model reader process: what the refusal of hostile headers costs a file
// that is fine, and what a whole read costs. And the worst PLY header the checks let through, of
// as many lines as they allow and as many skipped lines as they allow in a file past the mesh
// library's 1 MiB block, beside the same triangle padded to the same size.

#include "tests/viewers/model/mesh_files.h"
#include "viewers/model/model_file_check.h"
#include "viewers/model/model_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

QString binary_grid(const QTemporaryDir& dir, qint64 faces)
{
    const QString path = dir.filePath(QStringLiteral("grid_%1.ply").arg(faces));
    if (!QFileInfo::exists(path)) {
        mesh_files::write_grid_ply(path, faces);
    }
    return path;
}

QString ascii_triangles(const QTemporaryDir& dir, qint64 faces)
{
    const QString path = dir.filePath(QStringLiteral("ascii_%1.ply").arg(faces));
    if (!QFileInfo::exists(path)) {
        QByteArray bytes =
            QStringLiteral("ply\nformat ascii 1.0\nelement vertex %1\nproperty float x\nproperty float y\n"
                           "property float z\nelement face %2\nproperty list uchar int vertex_indices\n"
                           "end_header\n")
                .arg(faces * 3)
                .arg(faces)
                .toLatin1();
        for (qint64 f = 0; f < faces; ++f) {
            bytes += QByteArray::number(f % 200) + ' ' + QByteArray::number(f / 200) + " 0\n";
            bytes += QByteArray::number(f % 200) + ".5 " + QByteArray::number(f / 200) + " 0\n";
            bytes += QByteArray::number(f % 200) + ' ' + QByteArray::number(f / 200) + ".5 0\n";
        }
        for (qint64 f = 0; f < faces; ++f) {
            bytes += "3 " + QByteArray::number(3 * f) + ' ' + QByteArray::number(3 * f + 1) + ' ' +
                     QByteArray::number(3 * f + 2) + '\n';
        }
        mesh_files::write_bytes(path, bytes);
    }
    return path;
}

// One triangle in an ascii PLY file of a little more than 1 MiB; `at_bounds`: with 4086 comment
// lines (a header of 4096 lines) and a vertex element of 4096 lines without properties, which the
// mesh library skips one by one.
QString ascii_triangle_padded(const QTemporaryDir& dir, bool at_bounds)
{
    const QString path = dir.filePath(at_bounds ? QStringLiteral("at_bounds.ply") : QStringLiteral("padded.ply"));
    if (QFileInfo::exists(path)) {
        return path;
    }
    QByteArray header = "ply\nformat ascii 1.0\n";
    for (int i = 0; at_bounds && i < 4086; ++i) {
        header += "comment a line of the header\n";
    }
    header += "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
              "property list uchar int vertex_indices\n";
    header += at_bounds ? "element vertex 4096\nend_header\n" : "end_header\n";
    QByteArray bytes = header + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    for (int i = 0; at_bounds && i < 4096; ++i) {
        bytes += "1\n";
    }
    bytes += QByteArray(1024 * 1024 + 4096 * 32 - bytes.size(), ' ');
    mesh_files::write_bytes(path, bytes);
    return path;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_CheckBinaryPly(benchmark::State& state)
{
    const QString path = binary_grid(folder(), state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewers::model_file_refusal(path));
    }
}

void BM_CheckAsciiPly(benchmark::State& state)
{
    const QString path = ascii_triangles(folder(), state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewers::model_file_refusal(path));
    }
}

// The whole read of the 3D viewer and the mesh view: the reader process (its start, the check, the
// library's read and the reduction), its answer and the decoding.
void read_in_reader(benchmark::State& state, const QString& path)
{
    viewers::ModelRead read;
    for (auto _ : state) {
        QEventLoop loop;
        bool read_mesh = false;
        read.start(path, [&](viewers::MeshResult result) {
            read_mesh = result.mesh.has_value();
            loop.quit();
        });
        loop.exec();
        if (!read_mesh) {
            state.SkipWithError("the reader gave no mesh");
            break;
        }
    }
}

void BM_ReadBinaryPly(benchmark::State& state)
{
    read_in_reader(state, binary_grid(folder(), state.range(0)));
}

void BM_ReadAsciiPly(benchmark::State& state)
{
    read_in_reader(state, ascii_triangles(folder(), state.range(0)));
}

// Arg 0: the padded triangle (the baseline); 1: the header at the checks' bounds.
void BM_CheckPlyHeaderBounds(benchmark::State& state)
{
    const QString path = ascii_triangle_padded(folder(), state.range(0) == 1);
    for (auto _ : state) {
        if (viewers::model_file_refusal(path)) {
            state.SkipWithError("the check refused the file");
            break;
        }
    }
}

void BM_ReadPlyHeaderBounds(benchmark::State& state)
{
    read_in_reader(state, ascii_triangle_padded(folder(), state.range(0) == 1));
}

} // namespace

BENCHMARK(BM_CheckBinaryPly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAsciiPly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryPly)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsciiPly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckPlyHeaderBounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlyHeaderBounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The reader the build puts beside the program, from build/bench.
    viewers::set_model_reader_override(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/zepra-model-reader")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
