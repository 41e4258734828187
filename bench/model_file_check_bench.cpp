// The checks a model file passes before it is read, on large binary and ascii PLY files, beside
// the read itself: what the refusal of hostile headers costs a file that is fine.

#include "tests/viewers/model/mesh_files.h"
#include "viewers/model/model_file_check.h"
#include "viewers/model/model_mesh.h"

#include <QCoreApplication>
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

void BM_ReadBinaryPly(benchmark::State& state)
{
    const QString path = binary_grid(folder(), state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewers::read_triangle_mesh(path));
    }
}

void BM_ReadAsciiPly(benchmark::State& state)
{
    const QString path = ascii_triangles(folder(), state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewers::read_triangle_mesh(path));
    }
}

} // namespace

BENCHMARK(BM_CheckBinaryPly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAsciiPly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryPly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsciiPly)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
