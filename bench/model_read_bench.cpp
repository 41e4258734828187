// A model read is work the user waits on: the 3D viewer and the mesh view show "Loading 3D
// Model..." until the reader process has read, reduced and handed back the mesh. With other
// programs in the program's own scheduling group (busy loops started from its session, as many as
// cores), this reads the same binary PLY round by round with three readers through the program's
// own ModelRead:
//  - this build's reader, at the window's priority;
//  - the reader of ad32da7 (ZEPRA_BASE_MODEL_READER, by default the built application folder at
//    /work/base-ad32da7/build/app), before the reader was lowered: the floor of the goal, within
//    1.3 times of which this build's read must stay;
//  - this build's reader lowered by ten nice steps, as the program started it at 64608d0.
// Each reports its mean read in ms; "ratio_to_floor" is this build's mean over ad32da7's.

#include "bench/busy_loops.h"
#include "tests/viewers/model/mesh_files.h"
#include "viewers/model/model_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <array>

namespace
{

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString this_builds_reader()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/zepra-model-reader"));
}

QString base_reader()
{
    const QString chosen = qEnvironmentVariable("ZEPRA_BASE_MODEL_READER");
    return chosen.isEmpty() ? QStringLiteral("/work/base-ad32da7/build/app/zepra-model-reader") : chosen;
}

// This build's reader started ten nice steps below the program, as 64608d0 started it.
QString lowered_reader()
{
    const QString path = folder().filePath(QStringLiteral("lowered_reader.sh"));
    if (!QFileInfo::exists(path)) {
        mesh_files::write_bytes(path, "#!/bin/sh\nexec /usr/bin/nice -n 10 '" +
                                          QFile::encodeName(this_builds_reader()) + "' \"$@\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

// One read of `model` by the reader `program`: its wall time in ms, or a negative number without a
// mesh.
double read_ms(const QString& program, const QString& model)
{
    viewers::set_model_reader_override(program);
    viewers::ModelRead read;
    QEventLoop loop;
    bool read_mesh = false;
    QElapsedTimer clock;
    clock.start();
    read.start(model, [&](viewers::MeshResult result) {
        read_mesh = result.mesh.has_value();
        loop.quit();
    });
    loop.exec();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    return read_mesh ? elapsed : -1;
}

void BM_ModelReadBesideBusyLoopsInTheProgramsGroup(benchmark::State& state)
{
    const QString model = folder().filePath(QStringLiteral("grid_%1.ply").arg(state.range(0)));
    if (!QFileInfo::exists(model)) {
        mesh_files::write_grid_ply(model, state.range(0));
    }
    const std::array<QString, 3> readers{this_builds_reader(), base_reader(), lowered_reader()};
    for (const QString& reader : readers) {
        if (!QFileInfo(reader).isExecutable()) {
            state.SkipWithError(qPrintable(QStringLiteral("no reader at ") + reader));
            return;
        }
    }
    const bench_load::BusyLoops busy(QThread::idealThreadCount(), bench_load::LoopGroup::ProgramsOwnGroup);
    std::array<double, 3> total{};
    for (auto _ : state) {
        for (size_t r = 0; r < readers.size(); ++r) {
            const double ms = read_ms(readers[r], model);
            if (ms < 0) {
                state.SkipWithError("a reader gave no mesh");
                return;
            }
            total[r] += ms;
        }
    }
    const auto rounds = double(state.iterations());
    state.counters["this_build_ms"] = total[0] / rounds;
    state.counters["ad32da7_floor_ms"] = total[1] / rounds;
    state.counters["lowered_as_64608d0_ms"] = total[2] / rounds;
    state.counters["ratio_to_floor"] = total[0] / total[1];
    state.counters["goal_ratio"] = 1.3;
    state.counters["busy_loops"] = busy.count();
}

} // namespace

BENCHMARK(BM_ModelReadBesideBusyLoopsInTheProgramsGroup)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    viewers::set_model_reader_override(QString());
    return 0;
}
