#pragma once

#include "viewers/model/model_mesh.h"

#include <QString>

// Reading a model file with the mesh library (assimp) and reducing it with meshoptimizer. A file
// can crash the library or make it give memory without end, so only the model reader process
// (zepra-model-reader, reader/) calls these; the program asks it through ModelRead
// (model_reader.h). Logic only; safe on any thread.
namespace viewers
{

// Reads the file as one triangle mesh: every triangle mesh of the file, in its stored order, with
// the transforms of the scene applied; polygons are split into triangles and identical vertices
// shared. Vertex colours and material colours of the file are kept (a part without either is
// MODEL_GREY where the colours vary). A file that is not a regular one, or whose header declares
// more than the file holds, is refused before it is read (model_file_refusal's reason).
// Errors: the library's message for a file it cannot read, "No valid mesh found in scene"
// when the file holds only points or lines, "Invalid mesh data" when it holds no vertex, and
// "USD models are not supported in this build" for a ".usd" file.
MeshResult read_triangle_mesh(const QString& file_path);

// A reduced copy of `mesh` with about `target_faces` faces (quadric edge collapse; where the
// surface's shape holds it back, a coarser clustering that reaches the target). Vertices that no
// face uses are dropped; colours are kept; normals are computed afresh.
TriangleMesh simplify_mesh(const TriangleMesh& mesh, qint64 target_faces);

// read_triangle_mesh, then for more than SIMPLIFICATION_THRESHOLD faces simplify_mesh to
// face_count * (1 - reduction_fraction(face_count)) faces. The mesh always has normals, each of
// unit length (make_normals_unit). A mesh with a coordinate or a colour that is not a finite
// number is refused with non_finite_refusal's reason before it is reduced.
MeshResult load_3d_model(const QString& file_path);

} // namespace viewers
