/*
 * Checks the model helpers from the name of a file to its triangles: which suffixes are taken, how
 * much of a large mesh is dropped, and what loading and GLB export yield. Each test writes its
 * models into its own temporary directory through mesh_files, so nothing is shared between tests.
 * Loading reports through a MeshResult, whose mesh is asserted before it is dereferenced and whose
 * error is printed or compared when there is none.
 */
#include "storyboard/viewers/model_mesh.h"
#include "tests/storyboard/viewers/mesh_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using storyboard::load_3d_model;
using storyboard::MeshResult;

TEST(ModelFiles, SuffixesAreJudgedByNameInAnyLetterCase)
{
    const struct
    {
        // Only the last suffix counts and it needs its dot: "a.glb.txt" and a bare "glb" are both
        // refused.
        const char* name;
        bool accepted;
    } cases[] = {{"HERO.GLB", true}, {"a.ply", true}, {"a.Obj", true}, {"a.stl", true}, {"a.fbx", true},
                 {"a.usd", true},    {"a.gltf", false}, {"a.usdz", false}, {"a.dae", false}, {"glb", false},
                 {"a.glb.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storyboard::has_model_suffix(QString::fromUtf8(c.name)), c.accepted);
    }
}

TEST(ModelSimplification, TheReductionFractionIsBoundedToATenthAndNineTenths)
{
    // The fraction is the part to remove, 1 - 15000 / faces: 40000 gives 1 - 0.375 = 0.625. 150000
    // reaches 0.9 exactly, and 600000 would give 0.975 but is held at 0.9.
    EXPECT_DOUBLE_EQ(storyboard::reduction_fraction(30001), 1.0 - 15000.0 / 30001.0);
    EXPECT_DOUBLE_EQ(storyboard::reduction_fraction(40000), 0.625);
    EXPECT_DOUBLE_EQ(storyboard::reduction_fraction(150000), 0.9);
    EXPECT_DOUBLE_EQ(storyboard::reduction_fraction(600000), 0.9);
}

TEST(ModelLoading, ReadsAModelAsOneTriangleMeshAndReducesOnlyLargeOnes)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const MeshResult small = load_3d_model(cube);
    ASSERT_TRUE(small.mesh) << small.error.toStdString();
    // Six sides of two triangles each share eight corners, so a loader that split the corners per
    // face would fail here.
    EXPECT_EQ(small.mesh->vertex_count(), 8);
    EXPECT_EQ(small.mesh->face_count(), 12);
    EXPECT_EQ(small.mesh->normals.size(), small.mesh->positions.size());

    // Exactly the threshold stays; one more face is reduced towards the budget; ten times the
    // budget and more keep a tenth.
    const struct
    {
        qint64 faces;
        qint64 expected;
    } cases[] = {{30000, 30000}, {30002, 15000}, {150000, 15000}, {200000, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faces);
        const QString path = dir.filePath(QStringLiteral("grid_%1.ply").arg(c.faces));
        ASSERT_TRUE(mesh_files::write_grid_ply(path, c.faces));
        const MeshResult loaded = load_3d_model(path);
        ASSERT_TRUE(loaded.mesh) << loaded.error.toStdString();
        if (c.faces == c.expected) {
            EXPECT_EQ(loaded.mesh->face_count(), c.expected);
        } else {
            // Reduction does not hit its target exactly, so 5 % either way is accepted: 14250 to
            // 15750 faces for a target of 15000.
            EXPECT_NEAR(double(loaded.mesh->face_count()), double(c.expected), 0.05 * double(c.expected));
            // Unused vertices go with their faces.
            EXPECT_LT(loaded.mesh->vertex_count(), loaded.mesh->face_count());
        }
    }
}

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
    // Only the presence of a reason is checked here, not its wording, unlike the two fixed
    // messages in this test.
    EXPECT_FALSE(unreadable.error.isEmpty());

    // The suffix passes has_model_suffix, yet loading still has to refuse the file with its own
    // message.
    const QString usd = dir.filePath("scene.usd");
    ASSERT_TRUE(mesh_files::write_bytes(usd, "#usda 1.0\n"));
    EXPECT_EQ(load_3d_model(usd).error, "USD models are not supported in this build");
}

TEST(ModelExport, AGlbFileReadsBackAsTheSameMesh)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.obj");
    ASSERT_TRUE(mesh_files::write_cube_obj(cube));
    const MeshResult loaded = load_3d_model(cube);
    ASSERT_TRUE(loaded.mesh);
    QString error;
    const QByteArray glb = storyboard::export_glb(*loaded.mesh, &error);
    ASSERT_FALSE(glb.isEmpty()) << error.toStdString();
    // Binary glTF starts with these four magic bytes.
    EXPECT_TRUE(glb.startsWith("glTF"));

    const QString exported = dir.filePath("cube.glb");
    ASSERT_TRUE(mesh_files::write_bytes(exported, glb));
    const MeshResult again = storyboard::read_triangle_mesh(exported);
    ASSERT_TRUE(again.mesh) << again.error.toStdString();
    EXPECT_EQ(again.mesh->face_count(), 12);
    EXPECT_EQ(again.mesh->vertex_count(), 8);
}
