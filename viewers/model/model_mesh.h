#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// 3D models as the viewers show them: a file read as one triangle mesh, reduced towards a face
// budget when it is large, and written as binary glTF (GLB) for the web page. Logic only, no
// widgets; every function is safe on a worker thread and reports failures as values.
namespace viewers
{

// The file suffixes the 3D viewer accepts, compared in lower case.
inline constexpr const char* MODEL_SUFFIXES[] = {".ply", ".obj", ".usd", ".stl", ".fbx", ".glb"};
inline constexpr qint64 FACE_BUDGET = 15000;
// Meshes of more faces than this are reduced (exactly this many stay as they are).
inline constexpr qint64 SIMPLIFICATION_THRESHOLD = 30000;
inline constexpr double MIN_REDUCTION = 0.1;
inline constexpr double MAX_REDUCTION = 0.9;

// The colour of a model whose file gives it none.
inline constexpr std::array<float, 4> MODEL_GREY{0.8f, 0.8f, 0.8f, 1.0f};

// One indexed triangle mesh: three floats per vertex position and per vertex normal, four (red,
// green, blue, alpha) per vertex colour, three indices per face. A mesh of one colour keeps it in
// `base_color`; colours that vary over the mesh are per vertex.
struct TriangleMesh
{
    std::vector<float> positions;
    std::vector<float> normals;                     // empty, or one per vertex
    std::vector<float> colors;                      // empty, or one per vertex
    std::optional<std::array<float, 4>> base_color; // the file's one colour, when it has exactly one
    std::vector<std::uint32_t> indices;

    qint64 vertex_count() const { return static_cast<qint64>(positions.size() / 3); }
    qint64 face_count() const { return static_cast<qint64>(indices.size() / 3); }
};

struct MeshResult
{
    std::optional<TriangleMesh> mesh;
    QString error; // set when there is no mesh
};

// True when the file name ends in one of MODEL_SUFFIXES, in any letter case.
bool has_model_suffix(const QString& file_path);

// Reads the file as one triangle mesh: every triangle mesh of the file, in its stored order, with
// the transforms of the scene applied; polygons are split into triangles and identical vertices
// shared. Vertex colours and material colours of the file are kept (a part without either is
// MODEL_GREY where the colours vary). A file that is not a regular one, or whose header declares
// more than the file holds, is refused before it is read (model_file_refusal's reason).
// Errors: the library's message for a file it cannot read, "No valid mesh found in scene"
// when the file holds only points or lines, "Invalid mesh data" when it holds no vertex, and
// "USD models are not supported in this build" for a ".usd" file.
MeshResult read_triangle_mesh(const QString& file_path);

// The share of faces to remove from a mesh of `face_count` faces:
// max(0.1, min(0.9, 1 - 15000 / face_count)).
double reduction_fraction(qint64 face_count);

// A reduced copy of `mesh` with about `target_faces` faces (quadric edge collapse; where the
// surface's shape holds it back, a coarser clustering that reaches the target). Vertices that no
// face uses are dropped; colours are kept; normals are computed afresh.
TriangleMesh simplify_mesh(const TriangleMesh& mesh, qint64 target_faces);

// read_triangle_mesh, then for more than SIMPLIFICATION_THRESHOLD faces simplify_mesh to
// face_count * (1 - reduction_fraction(face_count)) faces. The mesh always has normals.
MeshResult load_3d_model(const QString& file_path);

// The mesh as a GLB file (binary glTF 2.0) with one material: its base colour is the mesh's
// `base_color`, white under per-vertex colours (COLOR_0), MODEL_GREY for a mesh without colour.
// Empty bytes with `error` when the export fails.
QByteArray export_glb(const TriangleMesh& mesh, QString* error = nullptr);

// Smooth vertex normals, each the area-weighted mean of its faces' normals.
void compute_normals(TriangleMesh& mesh);

} // namespace viewers
