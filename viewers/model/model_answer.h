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

// The largest answer the reader hands back, and the most of one the program reads. The reader's
// memory limit lets through a model of about ten million faces, which it reduces to a tenth: a
// million faces, each of three indices (12 bytes) and at most three vertices of position, normal
// and colour (40 bytes each), about 130 MB. A larger mesh is refused by the reader with a reason.
inline constexpr qint64 MAX_ANSWER_BYTES = qint64(256) * 1024 * 1024;

QByteArray encode_mesh_answer(const TriangleMesh& mesh);
QByteArray encode_error_answer(const QString& error);

// The answer in `bytes`: a mesh, or the reader's error. No value when the bytes are not exactly
// one whole answer: every count is checked against the bytes received before anything is
// allocated for it, and every index must name a vertex. A mesh's normals are made unit length; a
// mesh with a coordinate or a colour that is not a finite number comes back as the error of
// non_finite_refusal.
std::optional<MeshResult> decode_model_answer(const QByteArray& bytes);

// The size of the whole answer that `start` begins, as its header declares it: no value while the
// header is not complete, 0 when `start` begins no answer (another mark or kind, flags or an error
// length no answer has), and the largest number when the counts overflow. Lets the program stop
// reading at once where more comes than an answer may hold.
std::optional<quint64> declared_answer_size(const QByteArray& start);

// The reason a read gives when it needed more memory than `limit_bytes`.
QString memory_limit_text(qint64 limit_bytes);

} // namespace viewers
