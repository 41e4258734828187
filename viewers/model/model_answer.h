#pragma once

#include "viewers/model/model_mesh.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the model reader process writes on its standard output, and how the program reads it back:
// "ZMR1", a kind byte, then for a mesh ('M') its flags (normals 1, colours 2, base colour 4) and
// its vertex and index counts as 64-bit numbers, the base colour (4 floats) when flagged, and the
// positions, normals, colours (floats) and indices (32-bit); for an error ('E') its length and its
// UTF-8 text. Numbers are in the machine's byte order: both ends run on the same machine. Logic
// only; any thread.
namespace viewers
{

QByteArray encode_mesh_answer(const TriangleMesh& mesh);
QByteArray encode_error_answer(const QString& error);

// The answer in `bytes`: a mesh, or the reader's error. No value when the bytes are not exactly
// one whole answer: every count is checked against the bytes received before anything is
// allocated for it, and every index must name a vertex. A mesh's normals are made unit length.
std::optional<MeshResult> decode_model_answer(const QByteArray& bytes);

// The reason a read gives when it needed more memory than `limit_bytes`.
QString memory_limit_text(qint64 limit_bytes);

} // namespace viewers
