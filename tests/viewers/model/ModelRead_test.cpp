#include "core/base/console.h"
#include "core/base/sanitizer_build.h"
#include "core/base/thread_priority.h"
#include "tests/support/thread_nice.h"
#include "tests/support/thread_time.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/model/mesh_files.h"
#include "tests/viewers/model/model_reader_setup.h"
#include "viewers/model/model_answer.h"
#include "viewers/model/model_reader.h"
#include "viewers/model/model_reading.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

using model_reader_setup::process_exists;
using model_reader_setup::ScopedReaderBehaviour;
using model_reader_setup::ScopedReaderMemoryLimit;
using testing_support::wait_until;
using viewers::MeshResult;
using viewers::ModelRead;

namespace
{

// Reads `path` through the reader and waits for the result (at most `limit_ms`).
std::optional<MeshResult> read_through_reader(ModelRead& read, const QString& path, int limit_ms = 30000)
{
    std::optional<MeshResult> out;
    read.start(path, [&out](MeshResult result) { out = std::move(result); });
    wait_until([&out] { return out.has_value(); }, limit_ms);
    return out;
}

// A binary PLY triangle whose second vertex has `y` for its second coordinate.
QByteArray binary_triangle_with(float y)
{
    QByteArray bytes = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                       "property float y\nproperty float z\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n";
    const float coordinates[9] = {0, 0, 0, 1, y, 0, 0, 1, 0};
    const qint32 corners[3] = {0, 1, 2};
    bytes.append(reinterpret_cast<const char*>(coordinates), sizeof coordinates);
    bytes.append(char(3));
    bytes.append(reinterpret_cast<const char*>(corners), sizeof corners);
    return bytes;
}

// AddressSanitizer's own handler takes the reader's segmentation fault, reports it and ends the
// process with exit code 1; its report follows in the reason.
constexpr const char* CRASH_ERROR = core::ADDRESS_SANITIZER_BUILD ? "The model reader ended with exit code 1: "
                                                                  : "The model reader crashed (Segmentation fault)";
constexpr bool CRASH_WHOLE = !core::ADDRESS_SANITIZER_BUILD;

} // namespace

TEST(ModelRead, AModelReadInTheReaderArrivesWholeWithUnitNormals)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    ModelRead read;
    const std::optional<MeshResult> result = read_through_reader(read, cube);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->mesh) << result->error.toStdString();
    const MeshResult in_process = viewers::load_3d_model(cube);
    EXPECT_EQ(result->mesh->positions, in_process.mesh->positions);
    EXPECT_EQ(result->mesh->indices, in_process.mesh->indices);
    EXPECT_EQ(result->mesh->normals.size(), result->mesh->positions.size());

    // The reader's own errors come back as they were given.
    const QString lines = dir.filePath("lines.obj");
    ASSERT_TRUE(mesh_files::write_points_and_lines_obj(lines));
    const std::optional<MeshResult> failed = read_through_reader(read, lines);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "No valid mesh found in scene");
}

TEST(ModelRead, AReaderThatCrashesRunsTooLongTakesTooMuchMemoryOrAnswersGarbageIsReportedAndGone)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    // A face of no corner: the mesh library's triangulation asserts and aborts the reader.
    const QString aborts = dir.filePath("hero_01.glb");
    ASSERT_TRUE(mesh_files::write_cornerless_face_ply(aborts));
    const ScopedReaderMemoryLimit memory_limit(256 * 1024 * 1024);
    // Only the row of the time limit runs under a short one: every other row ends by its own cause
    // long before the default limit, however busy the machine.
    constexpr int SHORT_LIMIT_MS = 500;
    const int default_limit_ms = viewers::MODEL_READ_TIME_LIMIT.default_ms();
    const char* const unreadable = "The model reader gave an answer that cannot be read";
    const struct
    {
        const char* name;
        const char* behaviour; // of the test reader; empty: none
        const char* address_space;
        QString model;
        int time_limit_ms;
        const char* error;
        bool whole; // the reason is `error` itself, not only its start
    } cases[] = {
        // The library's assertion is in the reason, not on standard error (ModelReadMessages).
        {"the mesh library aborts", "", "", aborts, default_limit_ms,
         "The model reader crashed (Aborted): ai_assert failure in ", false},
        {"a crash", "crash", "", cube, default_limit_ms, CRASH_ERROR, CRASH_WHOLE},
        {"no end", "hang", "", cube, SHORT_LIMIT_MS, "Reading the model took longer than 500 ms", true},
        {"memory, address space bounded", "allocate", "", cube, default_limit_ms,
         "Reading the model needed more than 256 MiB of memory", true},
        {"memory, resident size watched", "allocate", "unbounded", cube, default_limit_ms,
         "Reading the model needed more than 256 MiB of memory", true},
        {"counts the bytes do not hold", "garbage", "", cube, default_limit_ms, unreadable, true},
        // Read no further than the header allows, instead of up to the memory limit.
        {"an endless answer past the largest one", "flood", "", cube, default_limit_ms, unreadable, true},
        {"an endless answer past its own header", "flood-declared", "", cube, default_limit_ms, unreadable, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedReaderBehaviour behaviour(c.behaviour);
        const model_reader_setup::ScopedReaderAddressSpace address_space(c.address_space);
        const core::ScopedDelay time_limit(viewers::MODEL_READ_TIME_LIMIT, std::chrono::milliseconds(c.time_limit_ms));
        ModelRead read;
        std::optional<MeshResult> out;
        read.start(c.model, [&out](MeshResult result) { out = std::move(result); });
        const qint64 pid = read.process_id();
        ASSERT_TRUE(wait_until([&out] { return out.has_value(); }, 50000));
        EXPECT_FALSE(out->mesh);
        if (c.whole) {
            EXPECT_EQ(out->error.toStdString(), c.error);
        } else {
            EXPECT_TRUE(out->error.startsWith(c.error)) << out->error.toStdString();
            EXPECT_GT(out->error.size(), qsizetype(std::strlen(c.error)));
        }
        EXPECT_FALSE(read.is_running());
        EXPECT_FALSE(process_exists(pid));
    }
}

TEST(ModelRead, AReaderThatCannotBeStartedIsAReadError)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    viewers::set_model_reader_override(dir.filePath("nowhere/zepra-model-reader"));
    ModelRead read;
    const std::optional<MeshResult> missing = read_through_reader(read, cube);
    viewers::set_model_reader_override(QStringLiteral(ZEPRA_MODEL_READER_PATH));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->error.startsWith("The model reader could not be started")) << missing->error.toStdString();
}

TEST(ModelRead, TheReaderRunsAtTheGuiThreadsPriorityEvenWhenStartedBesideBackgroundWork)
{
    const int gui = testing_support::main_thread_nice();
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const ScopedReaderBehaviour hang("hang");
    // Background work of the program runs meanwhile, lowered; the read the user waits on is not.
    QThreadPool::globalInstance()->start([] {});
    core::background_pool()->start(core::at_background_priority([] {}));
    ModelRead read;
    read.start(cube, [](MeshResult) {});
    std::optional<int> nice;
    ASSERT_TRUE(wait_until([&] {
        if (!model_reader_setup::runs_reader(read.process_id())) {
            return false;
        }
        nice = testing_support::process_nice_in_proc(read.process_id());
        return nice.has_value();
    }));
    EXPECT_EQ(*nice, gui);
    read.cancel();
    EXPECT_EQ(testing_support::main_thread_nice(), gui);
    core::background_pool()->waitForDone();
}

TEST(ModelRead, ALargeAnswerIsReadAndDecodedOffTheGuiThread)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    // The processor time the GUI thread spends on a read, until its result is delivered. It waits
    // in its event loop, which costs it nothing however long the read takes on a busy machine: the
    // wait and the read's own limit leave room for a machine busy in the program's own group.
    constexpr int LONGEST_WAIT_MS = 300000;
    const core::ScopedDelay time_limit(viewers::MODEL_READ_TIME_LIMIT, std::chrono::milliseconds(LONGEST_WAIT_MS));
    const auto gui_time_of_read = [&cube](const char* behaviour) {
        const ScopedReaderBehaviour answer(behaviour);
        ModelRead read;
        std::optional<MeshResult> out;
        QEventLoop loop;
        QTimer::singleShot(LONGEST_WAIT_MS, &loop, &QEventLoop::quit);
        const double before = testing_support::thread_cpu_ms();
        read.start(cube, [&out, &loop](MeshResult result) {
            out = std::move(result);
            loop.quit();
        });
        loop.exec();
        const double spent = testing_support::thread_cpu_ms() - before;
        EXPECT_TRUE(out && out->mesh) << (out ? out->error.toStdString() : "no answer");
        return spent;
    };
    // The floor: a cube's answer of a few hundred bytes. Then one of 24 MB, which the GUI thread
    // would copy several times over and then decode, at tens of milliseconds of its own time.
    const double floor_ms = gui_time_of_read("");
    const double large_ms = gui_time_of_read("large");
    EXPECT_LT(large_ms, floor_ms + 20) << large_ms << " ms of the GUI thread, against " << floor_ms << " ms for a cube";
}

TEST(ModelRead, CoordinatesOrColoursThatAreNotFiniteNumbersAreRefusedWithTheirReason)
{
    QTemporaryDir dir;
    // In the file: a binary coordinate's bits, and ascii ones the mesh library reads as infinite.
    const QByteArray header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                              "end_header\n";
    const QString coordinates = "The model holds vertex coordinates that are not finite numbers (NaN or infinite)";
    const struct
    {
        const char* name;
        const char* behaviour;
        QByteArray file;
        QString error;
    } cases[] = {
        {"infinite_binary.ply", "", binary_triangle_with(std::numeric_limits<float>::infinity()), coordinates},
        {"inf.ply", "", header + "0 0 0\n1 0 0\n0 1 -inf\n3 0 1 2\n", coordinates},
        {"past_float.ply", "", header + "0 0 0\n1e60 0 0\n0 1 0\n3 0 1 2\n", coordinates},
        // From a reader that was taken over: the program's own check.
        {"answered.obj", "nan", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", coordinates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(mesh_files::write_bytes(path, c.file));
        const ScopedReaderBehaviour behaviour(c.behaviour);
        ModelRead read;
        const std::optional<MeshResult> result = read_through_reader(read, path);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->mesh);
        EXPECT_EQ(result->error.toStdString(), c.error.toStdString());
    }
}

TEST(ModelRead, TheReaderEndsAtOnceWhenTheProgramIsGoneAtItsStartAndByItselfPastItsOwnTimeLimit)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const ScopedReaderBehaviour hang("hang");
    // A program that ended before the reader could tie its end to it: the reader's parent is
    // another process than the one named.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), QStringList());
    ASSERT_TRUE(gone.waitForFinished(30000));
    const QString gone_pid = QString::number(gone.processId() > 0 ? gone.processId() : 1);
    const qint64 own = QCoreApplication::applicationPid();
    const struct
    {
        const char* name;
        QStringList arguments;
        QProcess::ExitStatus status;
        int code; // the exit code, or the signal that ended it
    } cases[] = {
        {"its program is gone", {"--parent", gone_pid, cube}, QProcess::NormalExit, 3},
        // Ends by SIGALRM 5 s past the program's limit, as when the program is stopped.
        {"past its own time limit",
         {"--time-limit", "100", "--parent", QString::number(own), cube},
         QProcess::CrashExit,
         SIGALRM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess reader;
        reader.start(QStringLiteral(ZEPRA_MODEL_READER_PATH), c.arguments);
        ASSERT_TRUE(reader.waitForStarted(30000));
        const bool ended = reader.waitForFinished(60000);
        if (!ended) {
            reader.kill();
            reader.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the reader went on";
        if (!ended) {
            continue;
        }
        EXPECT_EQ(reader.exitStatus(), c.status);
        EXPECT_EQ(reader.exitCode(), c.code);
        EXPECT_TRUE(reader.readAllStandardOutput().isEmpty());
    }
}

TEST(ModelRead, CancellingOrDeletingKillsTheReaderAtOnceAndNothingIsLeftToWaitFor)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const qint64 floor_ms = model_reader_setup::kill_floor_ms();
    const ScopedReaderBehaviour hang("hang");
    for (const bool by_delete : {false, true}) {
        SCOPED_TRACE(by_delete ? "deleted" : "cancelled");
        auto* read = new ModelRead;
        bool delivered = false;
        read->start(cube, [&delivered](MeshResult) { delivered = true; });
        ASSERT_TRUE(wait_until([read] { return model_reader_setup::runs_reader(read->process_id()); }));
        const qint64 pid = read->process_id();
        QElapsedTimer clock;
        clock.start();
        if (by_delete) {
            delete read;
            read = nullptr;
        } else {
            read->cancel();
        }
        const qint64 elapsed = clock.elapsed();
        EXPECT_TRUE(model_reader_setup::at_once(elapsed, floor_ms))
            << elapsed << " ms, against " << floor_ms << " ms to kill the reader";
        EXPECT_FALSE(process_exists(pid));
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(delivered);
        delete read;
    }
}

TEST(ModelRead, AtItsTimeLimitTheReadEndsAndTheReadersProcessGroupIsKilled)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const qint64 floor_ms = model_reader_setup::kill_floor_ms();
    constexpr int LIMIT_MS = 2000;
    const core::ScopedDelay time_limit(viewers::MODEL_READ_TIME_LIMIT, std::chrono::milliseconds(LIMIT_MS));
    // Readers that start a program that outlives them and holds their answer open: in the
    // reader's process group, and in a session of its own. The descendant writes its process id
    // first.
    const struct
    {
        const char* name;
        QByteArray start;
        bool killed;
    } cases[] = {
        {"a descendant in the reader's group", "/bin/sh", true},
        {"a descendant in a session of its own", "/usr/bin/setsid /bin/sh", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pid_file = dir.filePath(QStringLiteral("descendant_%1.pid").arg(c.killed));
        const QString reader = dir.filePath(QStringLiteral("reader_%1.sh").arg(c.killed));
        ASSERT_TRUE(mesh_files::write_bytes(reader, "#!/bin/sh\n" + c.start +
                                                        " -c 'echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"; "
                                                        "exec /bin/sleep 30' '" +
                                                        QFile::encodeName(pid_file) + "' &\nexec /bin/sleep 30\n"));
        ASSERT_TRUE(QFile::setPermissions(reader, QFile::ReadOwner | QFile::ExeOwner));
        // The floor of the limit itself: a timer of the same length on this thread, its end handed
        // on through the event loop and waited for as the read is, on the machine as busy as now.
        QElapsedTimer clock;
        clock.start();
        bool fired = false;
        QTimer::singleShot(LIMIT_MS, [&fired] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&fired] { fired = true; }, Qt::QueuedConnection);
        });
        wait_until([&fired] { return fired; }, LIMIT_MS + 20000);
        const qint64 limit_ms = clock.elapsed();
        viewers::set_model_reader_override(reader);
        ModelRead read;
        std::optional<MeshResult> result;
        // The limit runs from the reader's start on, which itself may take a while on a busy machine.
        read.start(cube, [&result](MeshResult r) { result = std::move(r); });
        clock.restart();
        wait_until([&result] { return result.has_value(); }, LIMIT_MS + 20000);
        const qint64 elapsed = clock.elapsed();
        viewers::set_model_reader_override(QStringLiteral(ZEPRA_MODEL_READER_PATH));
        QFile pid(pid_file);
        const qint64 descendant = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
        ASSERT_GT(descendant, 0) << "the descendant never started";
        const bool gone = c.killed ? wait_until([descendant] { return !process_exists(descendant); }, 5000)
                                   : !process_exists(descendant);
        if (!gone) {
            ::kill(pid_t(descendant), SIGKILL);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error.toStdString(), "Reading the model took longer than 2 seconds");
        EXPECT_TRUE(model_reader_setup::at_once(elapsed - limit_ms, floor_ms))
            << elapsed << " ms for a limit of " << LIMIT_MS << " ms that took " << limit_ms << " ms, against "
            << floor_ms << " ms to kill a reader";
        EXPECT_EQ(gone, c.killed);
    }
}

TEST(ModelAnswer, ABrokenAnswerIsRefusedBeforeItsCountsAreTrusted)
{
    viewers::TriangleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.normals = {0, 0, 0, 0, 0, 2, 0, 0, 1};
    mesh.indices = {0, 1, 2};
    const QByteArray whole = viewers::encode_mesh_answer(mesh);
    const std::optional<MeshResult> decoded = viewers::decode_model_answer(whole);
    ASSERT_TRUE(decoded && decoded->mesh);
    EXPECT_EQ(decoded->mesh->positions, mesh.positions);
    EXPECT_EQ(decoded->mesh->indices, mesh.indices);
    EXPECT_EQ(decoded->mesh->normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));

    const auto with_count = [&whole](int at, quint64 value) {
        QByteArray bytes = whole;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    QByteArray bad_index = whole;
    bad_index[bad_index.size() - 4] = 7;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", whole.chopped(1)},
        {"one byte more", whole + '\0'},
        {"vertices past the bytes", with_count(9, 1ULL << 62)},
        {"indices past the bytes", with_count(17, 300)},
        {"index past the vertices", bad_index},
        {"error longer than sent", viewers::encode_error_answer("no mesh").chopped(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(viewers::decode_model_answer(c.bytes));
    }
}

TEST(ModelAnswer, AWholeAnswerOfWhatTheViewerCannotPlaceIsRefusedWithItsReason)
{
    viewers::TriangleMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2};
    const struct
    {
        const char* name;
        float position;
        float colour;
        const char* error;
    } unplaceable[] = {
        {"a coordinate that is not a number", std::numeric_limits<float>::quiet_NaN(), 1,
         "The model holds vertex coordinates that are not finite numbers (NaN or infinite)"},
        {"an infinite coordinate", -std::numeric_limits<float>::infinity(), 1,
         "The model holds vertex coordinates that are not finite numbers (NaN or infinite)"},
        {"an infinite colour", 0, std::numeric_limits<float>::infinity(),
         "The model holds colours that are not finite numbers (NaN or infinite)"},
    };
    for (const auto& c : unplaceable) {
        SCOPED_TRACE(c.name);
        viewers::TriangleMesh odd = mesh;
        odd.positions[4] = c.position;
        odd.colors = std::vector<float>(12, 1.0f);
        odd.colors[5] = c.colour;
        const std::optional<MeshResult> decoded_odd = viewers::decode_model_answer(viewers::encode_mesh_answer(odd));
        ASSERT_TRUE(decoded_odd);
        EXPECT_FALSE(decoded_odd->mesh);
        EXPECT_EQ(decoded_odd->error.toStdString(), c.error);
    }
}
