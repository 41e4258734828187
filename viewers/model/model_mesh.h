#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// 3D models as the viewers show them: one triangle mesh, written as binary glTF (GLB) for the web
// page. Reading a file with the mesh library happens in the model reader process only
// (model_reading.h); this part is our own code and safe in the program itself. Logic only, no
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

// The chunk types of a GLB file ("JSON" and "BIN\0" as little-endian words).
inline constexpr quint32 GLB_JSON_CHUNK = 0x4E4F534A;
inline constexpr quint32 GLB_BIN_CHUNK = 0x004E4942;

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

// The share of faces to remove from a mesh of `face_count` faces:
// max(0.1, min(0.9, 1 - 15000 / face_count)).
double reduction_fraction(qint64 face_count);

// The mesh as a GLB file (binary glTF 2.0) with one material: its base colour is the mesh's
// `base_color`, white under per-vertex colours (COLOR_0), MODEL_GREY for a mesh without colour.
// Every NORMAL written is of unit length (unit_normals). Empty bytes with `error` when the mesh
// holds no triangle or a face names a vertex the mesh does not have.
QByteArray export_glb(const TriangleMesh& mesh, QString* error = nullptr);

// Smooth vertex normals, each the area-weighted mean of its faces' normals.
void compute_normals(TriangleMesh& mesh);

// The mesh's normals, each of unit length: a normal that is zero, not finite or missing is
// computed afresh from the faces (compute_normals), any other is scaled to unit length. Many
// exporters write "facet normal 0 0 0" and leave the normals to the reader.
std::vector<float> unit_normals(const TriangleMesh& mesh);
void make_normals_unit(TriangleMesh& mesh);

// Why the mesh cannot be shown: a vertex coordinate or a colour that is not a finite number (NaN,
// infinite), which neither the viewer's page nor the mesh view can place; empty when every one is
// finite. Normals are not judged: one that is not finite is made afresh (unit_normals).
QString non_finite_refusal(const TriangleMesh& mesh);

} // namespace viewers
