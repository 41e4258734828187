/*
 * Exercises the model reader and the GLB exporter on small files written into temporary
 * directories, most of them spelled out byte by byte in the tests. Files go through load_3d_model
 * or read_triangle_mesh, and what comes back is a MeshResult holding either a mesh or an error
 * text. Export tests pass the loaded mesh to export_glb, then inspect the bytes as JSON and binary
 * data or read them in again. Files that could stall the reader or make it allocate heavily are
 * loaded through watched_read, which bounds the waiting time and samples memory, so a stuck read
 * fails its test instead of hanging the run.
 */
#include "tests/viewers/model/mesh_files.h"
#include "viewers/model/model_reading.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <thread>

using viewers::load_3d_model;
using viewers::MeshResult;

// Only the part after the last dot counts, so "a.glb.txt" is refused, and a bare "glb" without a
// dot has no suffix. Acceptance says nothing about readability: "a.usd" passes here, yet loading
// such a file reports an error in a later test.
TEST(ModelFiles, SuffixesAreJudgedByNameInAnyLetterCase)
{
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {{"HERO.GLB", true}, {"a.ply", true}, {"a.Obj", true},     {"a.stl", true},
                 {"a.fbx", true},    {"a.usd", true}, {"a.gltf", false},   {"a.usdz", false},
                 {"a.dae", false},   {"glb", false},  {"a.glb.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(viewers::has_model_suffix(QString::fromUtf8(c.name)), c.accepted);
    }
}

// The fraction is the share of faces to remove, 1 - 15000 / faces, capped at 0.9. For 40000 faces
// that is 1 - 0.375 = 0.625. At 150000 the formula itself reaches 0.9; at 600000 it would give
// 0.975, so the cap takes over and a tenth of the faces stays.
TEST(ModelSimplification, TheReductionFractionIsBoundedToATenthAndNineTenths)
{
    EXPECT_DOUBLE_EQ(viewers::reduction_fraction(30001), 1.0 - 15000.0 / 30001.0);
    EXPECT_DOUBLE_EQ(viewers::reduction_fraction(40000), 0.625);
    EXPECT_DOUBLE_EQ(viewers::reduction_fraction(150000), 0.9);
    EXPECT_DOUBLE_EQ(viewers::reduction_fraction(600000), 0.9);
}

TEST(ModelLoading, ReadsAModelAsOneTriangleMeshAndReducesOnlyLargeOnes)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const MeshResult small = load_3d_model(cube);
    ASSERT_TRUE(small.mesh) << small.error.toStdString();
    // Eight vertices mean the corners are shared between the sides of the cube; its six squares
    // make 12 triangles at two each.
    EXPECT_EQ(small.mesh->vertex_count(), 8);
    EXPECT_EQ(small.mesh->face_count(), 12);
    // Normals must match the positions in length, so that one index serves both arrays.
    EXPECT_EQ(small.mesh->normals.size(), small.mesh->positions.size());

    // Exactly the threshold stays; one more face is reduced towards the budget; ten times the
    // budget and more keep a tenth.
    const struct
    {
        qint64 faces;
        // Follows from the reduction fraction: 30002 and 150000 faces both come down to the budget
        // of 15000, while 200000 loses at most nine tenths and keeps 20000.
        qint64 expected;
    } cases[] = {{30000, 30000}, {30002, 15000}, {150000, 15000}, {200000, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faces);
        const QString path = dir.filePath(QStringLiteral("grid_%1.ply").arg(c.faces));
        ASSERT_TRUE(mesh_files::write_grid_ply(path, c.faces));
        const MeshResult loaded = load_3d_model(path);
        ASSERT_TRUE(loaded.mesh) << loaded.error.toStdString();
        // Equal counts mean the mesh must come through untouched, so the comparison is exact. A
        // reduced mesh may miss its target by 5 percent, for example 750 faces either way of
        // 15000.
        if (c.faces == c.expected) {
            EXPECT_EQ(loaded.mesh->face_count(), c.expected);
        } else {
            EXPECT_NEAR(double(loaded.mesh->face_count()), double(c.expected), 0.05 * double(c.expected));
            // Unused vertices go with their faces.
            EXPECT_LT(loaded.mesh->vertex_count(), loaded.mesh->face_count());
        }
    }
}

// Three different failures: a file that parses but holds no triangles, one that cannot be parsed,
// and a format that is turned down. The first and last have fixed messages; for the unparsable
// file only the absence of a mesh and the presence of some reason are checked.
TEST(ModelLoading, FilesWithoutTrianglesOrUnreadableOnesFailWithTheirReason)
{
    QTemporaryDir dir;
    const QString lines = dir.filePath("lines.obj");
    ASSERT_TRUE(mesh_files::write_points_and_lines_obj(lines));
    EXPECT_EQ(load_3d_model(lines).error, "No valid mesh found in scene");

    const QString garbage = dir.filePath("garbage.fbx");
    ASSERT_TRUE(mesh_files::write_bytes(garbage, "this is not a model at all, only some text"));
    const MeshResult unreadable = load_3d_model(garbage);
    EXPECT_FALSE(unreadable.mesh);
    EXPECT_FALSE(unreadable.error.isEmpty());

    const QString usd = dir.filePath("scene.usd");
    ASSERT_TRUE(mesh_files::write_bytes(usd, "#usda 1.0\n"));
    EXPECT_EQ(load_3d_model(usd).error, "USD models are not supported in this build");
}

// Round trip from OBJ through export_glb and back. The vertex count must stay at 8 as well as the
// faces at 12, so an exporter that gave each triangle its own three corners would fail with 36
// vertices.
TEST(ModelExport, AGlbFileReadsBackAsTheSameMesh)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const MeshResult loaded = load_3d_model(cube);
    ASSERT_TRUE(loaded.mesh);
    QString error;
    const QByteArray glb = viewers::export_glb(*loaded.mesh, &error);
    ASSERT_FALSE(glb.isEmpty()) << error.toStdString();
    EXPECT_TRUE(glb.startsWith("glTF"));

    const QString exported = dir.filePath("cube.glb");
    ASSERT_TRUE(mesh_files::write_bytes(exported, glb));
    const MeshResult again = viewers::read_triangle_mesh(exported);
    ASSERT_TRUE(again.mesh) << again.error.toStdString();
    EXPECT_EQ(again.mesh->face_count(), 12);
    EXPECT_EQ(again.mesh->vertex_count(), 8);
}

namespace
{

// Runs the read on a thread of its own and samples the process's resident memory meanwhile: the
// result, how long it took, and the most the resident size grew. A read still running after
// `limit` is given up (its thread is left behind) and reported as not finished.
struct WatchedRead
{
    // When false, result is still default-constructed and only the time and memory figures mean
    // something, so callers assert this first.
    bool finished = false;
    MeshResult result;
    qint64 elapsed_ms = 0;
    // Bytes above the size measured before the read started. It begins at 0 and only rises, so a
    // shrinking process never yields a negative figure.
    qint64 peak_growth = 0;
};

// The second field of statm counts resident pages, hence the multiplication by the page size: 2500
// pages of 4096 bytes are 10,240,000 bytes. If the file cannot be opened the result is 0, and a
// missing field also counts as 0.
qint64 resident_bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

WatchedRead watched_read(const QString& path, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // The promise is shared with the detached thread because that thread may outlive this call
    // after a timeout; it then still has a valid place to put its result. The path is captured by
    // value for the same reason. A future taken from a promise, unlike one from std::async, does
    // not block in its destructor.
    auto done = std::make_shared<std::promise<MeshResult>>();
    std::future<MeshResult> future = done->get_future();
    const qint64 before = resident_bytes();
    QElapsedTimer clock;
    clock.start();
    std::thread([path, done] { done->set_value(load_3d_model(path)); }).detach();
    WatchedRead out;
    while (clock.elapsed() < limit.count()) {
        out.peak_growth = std::max(out.peak_growth, resident_bytes() - before);
        // The wait of up to 5 ms also paces the memory sampling, and it returns early once the
        // result is there, so quick reads are not rounded up to the full interval.
        if (future.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) {
            out.finished = true;
            out.result = future.get();
            break;
        }
    }
    out.elapsed_ms = clock.elapsed();
    return out;
}

// Builds a binary STL of 80 header bytes, a 32-bit count and 50 zero bytes per triangle. The
// declared count is independent of the number really written, so the two can be made to disagree.
QByteArray stl_binary(quint32 declared, int written)
{
    QByteArray bytes(80, ' ');
    bytes += QByteArray(4, '\0');
    qToLittleEndian<quint32>(declared, bytes.data() + 80);
    bytes += QByteArray(50 * written, '\0');
    return bytes;
}

// Builds a GLB with a single JSON chunk: 12 bytes of file header, 8 of chunk header, then the JSON
// from byte 20. A declared_total of 0 stands for the true size, so "{}" gives 22 bytes. Either
// length can be falsified while the other stays right.
QByteArray glb(const QByteArray& json, quint32 declared_json, quint32 declared_total = 0)
{
    QByteArray bytes("glTF");
    bytes += QByteArray(8, '\0');
    bytes += QByteArray(8, '\0');
    bytes += json;
    // The fields are filled in after the JSON has been appended, because the true total is only
    // known then.
    qToLittleEndian<quint32>(2, bytes.data() + 4);
    qToLittleEndian<quint32>(declared_total ? declared_total : quint32(bytes.size()), bytes.data() + 8);
    qToLittleEndian<quint32>(declared_json, bytes.data() + 12);
    qToLittleEndian<quint32>(0x4E4F534A, bytes.data() + 16);
    return bytes;
}

} // namespace

TEST(ModelFiles, AHostilePlyIsRefusedQuicklyWithBoundedMemory)
{
    // 150 bytes that declare 400,000,000 vertices.
    QTemporaryDir dir;
    const QString path = dir.filePath("hostile.ply");
    QByteArray bytes = "ply\nformat ascii 1.0\nelement vertex 400000000\nproperty float x\nproperty float y\n"
                       "property float z\nend_header\n";
    // The header takes 108 bytes, so seven rows of 6 bytes bring the file to exactly 150, the size
    // quoted in the expected message.
    while (bytes.size() < 150) {
        bytes += "0 0 0\n";
    }
    bytes.truncate(150);
    ASSERT_TRUE(mesh_files::write_bytes(path, bytes));
    const WatchedRead read = watched_read(path);
    ASSERT_TRUE(read.finished) << "still reading after " << read.elapsed_ms << " ms, resident memory grown by "
                               << read.peak_growth / (1024 * 1024) << " MiB";
    // The limit of 5 seconds in watched_read only ends a stuck read; the refusal itself has to
    // come within one second and with less than 64 MiB of growth, far below what 400,000,000
    // vertices would take.
    EXPECT_LT(read.elapsed_ms, 1000);
    EXPECT_LT(read.peak_growth, 64 * 1024 * 1024);
    EXPECT_FALSE(read.result.mesh);
    EXPECT_EQ(read.result.error.toStdString(),
              "The model file declares 400000000 vertices, more than its 150 bytes can hold");
}

TEST(ModelFiles, DeclaredCountsMustFitTheFile)
{
    QTemporaryDir dir;
    const QByteArray vertex = "property float x\nproperty float y\nproperty float z\n";
    const QByteArray face = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // Each refused file overstates one number, so the message shows which check caught it. In
    // wrapped.stl, 2147483649 triangles of 50 bytes come to 50 modulo 2^32, and with the 84
    // leading bytes to 134, just the size of the file; only wider arithmetic notices. The "marker"
    // elements have no properties and so take no bytes in a binary file, and the accessor in
    // zeros.glb names no buffer view. exact.ply and triangle.fbx guard the other side: counts that
    // fit precisely must still load.
    const struct
    {
        const char* name;
        QByteArray bytes;
        // Only the start of the message, since the rest may depend on the file, such as its size.
        const char* refusal; // empty: read by the library
    } cases[] = {
        {"binary.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 400000000\n" + vertex + face + QByteArray(60, '\0'),
         "The model file declares 400000000 vertices"},
        {"faces.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vertex +
             "element face 90000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 "
             "2\n",
         "The model file declares 90000000 faces"},
        {"bare.ply",
         "ply\nformat binary_little_endian 1.0\nelement marker 500000000\nelement vertex 0\n" + vertex + face,
         "The model file declares 500000000 \"marker\" elements"},
        {"exact.ply", "ply\nformat ascii 1.0\nelement vertex 3\n" + vertex + face + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2", ""},
        // A face whose list declares more indices than the rest of the file holds.
        {"list.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vertex + face + "0 0 0\n1 0 0\n0 1 0\n134217728 0 1 2\n",
         "The model file declares 134217728 values in a list"},
        {"list_binary.ply",
         "ply\nformat binary_big_endian 1.0\nelement vertex 0\n" + vertex +
             "element face 1\nproperty list uint int vertex_indices\nend_header\n" + QByteArray("\x08\0\0\0", 4) +
             QByteArray(12, '\0'),
         "The model file declares 134217728 values in a list"},
        // Counts whose 32-bit sum with the header wraps around to the file size.
        {"wrapped.stl", stl_binary(0x80000001u, 1), "The model file declares 2147483649 triangles"},
        {"short.stl", stl_binary(1000000, 1), "The model file declares 1000000 triangles"},
        {"chunk.glb", glb("{}", 0x7fffffff), "The model file declares 2147483647 chunk bytes"},
        {"total.glb", glb("{}", 2, 0x7fffffff), "The model file declares 2147483647 bytes"},
        {"buffer.glb", glb(R"({"buffers":[{"byteLength":3000000000}]})", 39),
         "The model file declares 3000000000 buffer bytes"},
        {"zeros.glb", glb(R"({"accessors":[{"count":2000000000,"componentType":5126,"type":"VEC3"}]})", 71),
         "The model file declares 2000000000 accessor elements"},
        // A compressed array of 30 bytes that declares 300,000,000 doubles (2.4 GB for the reader).
        {"compressed.fbx", mesh_files::fbx_binary(300000000, 1, QByteArray(30, 'x')),
         "The model file declares 2400000000 array bytes"},
        {"triangle.fbx", mesh_files::fbx_binary(9, 0, QByteArray(72, '\0')), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(mesh_files::write_bytes(path, c.bytes));
        const WatchedRead read = watched_read(path);
        ASSERT_TRUE(read.finished);
        // An empty string starts with its terminating zero, which selects the branch for files
        // that must load.
        if (*c.refusal) {
            EXPECT_FALSE(read.result.mesh);
            EXPECT_TRUE(read.result.error.startsWith(QString::fromLatin1(c.refusal)))
                << read.result.error.toStdString();
        } else {
            EXPECT_TRUE(read.result.mesh) << read.result.error.toStdString();
        }
    }
}

TEST(ModelFiles, ANamedPipeIsNoFileToRead)
{
    QTemporaryDir dir;
    // A named pipe would hold its reader until someone writes into it.
    const QString pipe = dir.filePath("pipe.obj");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe for reading blocks without a writer, so the read runs under watched_read; a
    // blocked one shows up as not finished.
    const WatchedRead read = watched_read(pipe);
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.result.error, "Not a regular file");
}

namespace
{

// The distinct vertex colours of the model file, read by the mesh library, to two decimals.
std::set<std::array<float, 4>> vertex_colours_read_back(const QString& path)
{
    const MeshResult again = viewers::read_triangle_mesh(path);
    EXPECT_TRUE(again.mesh) << again.error.toStdString();
    std::set<std::array<float, 4>> seen;
    for (size_t v = 0; again.mesh && v + 3 < again.mesh->colors.size(); v += 4) {
        std::array<float, 4> colour{};
        for (size_t i = 0; i < 4; ++i) {
            // Rounding absorbs the loss of storing a colour in few bits: 0.9 kept as 230/255 is
            // 0.90196 and becomes 0.9 again. Dividing the whole number 90 by 100.0f gives the same
            // float as the literal 0.9f, which lets the sets be compared exactly.
            colour[i] = std::round(again.mesh->colors[v + i] * 100.0f) / 100.0f;
        }
        seen.insert(colour);
    }
    return seen;
}

} // namespace

// Covers where a colour ends up in the GLB. One material for the whole mesh becomes the base
// colour; colours that differ between vertices or parts go into COLOR_0, with a white base because
// glTF multiplies the two; a file with neither gets grey.
TEST(ModelExport, TheFilesVertexAndMaterialColoursReachTheGlbAndGreyOnlyWhereItHasNone)
{
    QTemporaryDir dir;
    const QByteArray cube_faces = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    const QByteArray cube_vertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    // The material file has to sit beside the OBJ files before they are loaded, as they refer to
    // it by its bare name.
    ASSERT_TRUE(mesh_files::write_bytes(dir.filePath("paint.mtl"), "newmtl red\nKd 0.9 0.2 0.1\n"
                                                                   "newmtl blue\nKd 0.1 0.2 0.9\n"));
    const quint8 green[3] = {0, 255, 0};
    // With 40000 faces the grid is over the threshold, so its colours have to survive the
    // reduction too.
    ASSERT_TRUE(mesh_files::write_grid_ply(dir.filePath("green_grid.ply"), 40000, green));
    using Colour = std::array<float, 4>;
    const Colour red{0.9f, 0.2f, 0.1f, 1.0f}, blue{0.1f, 0.2f, 0.9f, 1.0f};
    const Colour grey{0.8f, 0.8f, 0.8f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    const struct
    {
        const char* name;
        QByteArray bytes; // empty: made above
        Colour base;
        // Compared as a set, so repeats do not matter: the first case has two red vertices and one
        // blue, and lists two colours. The two squares of two_parts.obj share no vertex, so none
        // has to be both red and blue.
        std::vector<Colour> vertex_colours; // the distinct colours of COLOR_0; none: no attribute
    } cases[] = {
        {"vertex_colours.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
         "property list uchar int vertex_indices\nend_header\n0 0 0 255 0 0\n1 0 0 255 0 0\n0 1 0 0 0 255\n3 0 1 2\n",
         white,
         {{1, 0, 0, 1}, {0, 0, 1, 1}}},
        {"red.obj", "mtllib paint.mtl\nusemtl red\n" + cube_vertices + cube_faces, red, {}},
        {"two_parts.obj",
         "mtllib paint.mtl\n" + cube_vertices + "usemtl red\nf 1 4 3 2\nusemtl blue\nf 5 6 7 8\n",
         white,
         {red, blue}},
        {"plain.obj", cube_vertices + cube_faces, grey, {}},
        {"green_grid.ply", "", white, {{0, 1, 0, 1}}}, // reduced: the colours stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(mesh_files::write_bytes(path, c.bytes));
        }
        const MeshResult loaded = load_3d_model(path);
        ASSERT_TRUE(loaded.mesh) << loaded.error.toStdString();
        const QByteArray glb = viewers::export_glb(*loaded.mesh);
        const QJsonObject json = mesh_files::glb_json(glb);
        // glTF's default base colour, white, may be left out.
        const QJsonArray factor =
            json["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"].toArray(QJsonArray({1, 1, 1, 1}));
        ASSERT_EQ(factor.size(), 4) << QJsonDocument(json).toJson().toStdString();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(factor[i].toDouble(), c.base[size_t(i)], 1e-3) << i;
        }
        const QJsonObject attributes = json["meshes"][0]["primitives"][0]["attributes"].toObject();
        // The attribute must be absent, not merely filled with white, when the base colour already
        // says everything.
        EXPECT_EQ(attributes.contains("COLOR_0"), !c.vertex_colours.empty());

        // Read back, the GLB's vertices carry exactly the expected colours.
        const QString exported = dir.filePath(QString::fromLatin1(c.name) + ".glb");
        // Appending ".glb" to the full name keeps the source file intact and gives the reader the
        // right suffix.
        ASSERT_TRUE(mesh_files::write_bytes(exported, glb));
        EXPECT_EQ(vertex_colours_read_back(exported),
                  std::set<Colour>(c.vertex_colours.begin(), c.vertex_colours.end()));
    }
}

namespace
{

// The NORMAL vectors of the GLB's first primitive, read from its binary chunk.
std::vector<std::array<float, 3>> glb_normals(const QByteArray& glb)
{
    const QJsonObject json = mesh_files::glb_json(glb);
    const int accessor_index = json["meshes"][0]["primitives"][0]["attributes"]["NORMAL"].toInt(-1);
    const QJsonObject accessor = json["accessors"][accessor_index].toObject();
    const QJsonObject view = json["bufferViews"][accessor["bufferView"].toInt()].toObject();
    const qsizetype json_length = qFromLittleEndian<quint32>(glb.constData() + 12);
    // Skips the file header, the JSON chunk's header and content, and the header of the binary
    // chunk. With 600 bytes of JSON the data starts at 12 + 8 + 600 + 8 = 628.
    const qsizetype binary = 12 + 8 + json_length + 8;
    const qsizetype at = binary + view["byteOffset"].toInteger() + accessor["byteOffset"].toInteger();
    std::vector<std::array<float, 3>> out(size_t(accessor["count"].toInteger()));
    if (accessor_index < 0 || at + qsizetype(out.size() * 12) > glb.size()) {
        return {};
    }
    std::memcpy(out.data(), glb.constData() + at, out.size() * 12);
    return out;
}

// Two triangles forming the unit square in the xy plane, 84 + 2 * 50 = 184 bytes. Each record is
// 12 bytes of normal, 36 of corners and 2 of attributes.
QByteArray binary_stl_with_zero_normals()
{
    QByteArray bytes(80, ' ');
    bytes += QByteArray(4, '\0');
    qToLittleEndian<quint32>(2, bytes.data() + 80);
    const float triangles[2][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}};
    for (const auto& corners : triangles) {
        bytes += QByteArray(12, '\0'); // facet normal 0 0 0
        bytes += QByteArray(reinterpret_cast<const char*>(corners), sizeof corners);
        bytes += QByteArray(2, '\0');
    }
    return bytes;
}

} // namespace

TEST(ModelExport, EveryNormalOfTheGlbIsOfUnitLengthWhateverTheFileGave)
{
    QTemporaryDir dir;
    const QByteArray square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    // Covers normals that only need scaling, (0, 0, 5) to (0, 0, 1), and ones that no scaling can
    // mend: zero or NaN vectors have no direction, so it must come from the triangles. All five
    // files describe the same flat square.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"zero_normals.stl", "solid s\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                             "endloop\nendfacet\nfacet normal 0 0 0\nouter loop\nvertex 1 0 0\nvertex 1 1 0\n"
                             "vertex 0 1 0\nendloop\nendfacet\nendsolid s\n"},
        {"zero_normals_binary.stl", binary_stl_with_zero_normals()},
        {"long_normals.obj", square + "vn 0 0 5\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"},
        {"zero_normals.obj", square + "vn 0 0 0\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"},
        {"nan_normals.obj", square + "vn nan nan nan\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(mesh_files::write_bytes(path, c.bytes));
        const MeshResult loaded = load_3d_model(path);
        ASSERT_TRUE(loaded.mesh) << loaded.error.toStdString();
        const std::vector<std::array<float, 3>> normals = glb_normals(viewers::export_glb(*loaded.mesh));
        // Also catches an empty result from glb_normals, which would otherwise let the loop below
        // pass without checking anything.
        ASSERT_EQ(qint64(normals.size()), loaded.mesh->vertex_count());
        for (const auto& n : normals) {
            // A NaN component fails this as well, since no comparison with NaN holds. The check on
            // z takes the absolute value, so either side of the square may be the front.
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f)
                << n[0] << " " << n[1] << " " << n[2];
            // The square lies in the xy plane: a fresh normal points along z.
            EXPECT_NEAR(std::abs(n[2]), 1.0f, 1e-5f);
        }
    }
}
