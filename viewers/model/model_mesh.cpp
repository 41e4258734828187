/*
 * Turns a triangle mesh into the bytes of a GLB file, and supplies the normals, reduction share
 * and checks that go with showing a model. An export first refuses a mesh with broken counts or
 * indices, then appends each attribute and the indices to one binary buffer, whose JSON entries
 * refer to one another by array index. The JSON text and that buffer are finally wrapped as two
 * chunks behind a header. Normals written to the file pass through one routine, which falls back
 * on the faces where the mesh's own are unusable. The functions keep no state between calls.
 */
#include "viewers/model/model_mesh.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace viewers
{
namespace
{

constexpr std::array<float, 4> WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr quint32 GLB_MAGIC = 0x46546C67; // "glTF"
// glTF takes over OpenGL's numeric constants for component types, buffer targets and primitive
// modes, so these values go into the JSON unchanged.
constexpr int GL_FLOAT = 5126;
constexpr int GL_UNSIGNED_INT = 5125;
constexpr int GL_ARRAY_BUFFER = 34962;
constexpr int GL_ELEMENT_ARRAY_BUFFER = 34963;
constexpr int GL_TRIANGLES = 4;
// A normal shorter than this has no direction to keep.
constexpr float LEAST_NORMAL_LENGTH = 1e-20f;

// Area-weighted vertex normals of the faces, each of unit length; (0, 0, 1) where the faces give
// no direction (a vertex only of degenerate faces, or of none).
std::vector<float> face_normals(const TriangleMesh& mesh)
{
    // Sums start at zero, so a vertex that no usable face touches ends with length zero and takes
    // the default below.
    std::vector<float> normals(mesh.positions.size(), 0.0f);
    const auto corner = [&mesh](std::uint32_t index, int axis) { return mesh.positions[3 * index + axis]; };
    const size_t vertices = mesh.positions.size() / 3;
    // An incomplete last face is left out: with 7 indices the faces start at 0 and 3, and index 6
    // is ignored.
    for (size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
        const std::uint32_t a = mesh.indices[f];
        const std::uint32_t b = mesh.indices[f + 1];
        const std::uint32_t c = mesh.indices[f + 2];
        // compute_normals() reaches this without the check in exportable(), so a face with an
        // index out of range is skipped here rather than read past the positions.
        if (a >= vertices || b >= vertices || c >= vertices) {
            continue;
        }
        // Both edges start at a, so the winding sets the side the normal points to: a (0,0,0), b
        // (1,0,0), c (0,1,0) gives (0,0,1), and swapping b and c gives (0,0,-1).
        const float ux = corner(b, 0) - corner(a, 0), uy = corner(b, 1) - corner(a, 1),
                    uz = corner(b, 2) - corner(a, 2);
        const float vx = corner(c, 0) - corner(a, 0), vy = corner(c, 1) - corner(a, 1),
                    vz = corner(c, 2) - corner(a, 2);
        // The cross product's length is twice the face's area: larger faces weigh more.
        const float n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        // One NaN or infinite term would spoil the sum of every vertex this face shares with sound
        // faces.
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
            continue;
        }
        for (const std::uint32_t v : {a, b, c}) {
            for (int axis = 0; axis < 3; ++axis) {
                normals[3 * v + axis] += n[axis];
            }
        }
    }
    for (size_t v = 0; v + 2 < normals.size(); v += 3) {
        float* n = &normals[v];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The squares can overflow to infinity even when the sum is finite; dividing by that would
        // leave a zero vector instead of a unit one.
        if (std::isfinite(length) && length > LEAST_NORMAL_LENGTH) {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        } else {
            n[0] = 0.0f;
            n[1] = 0.0f;
            n[2] = 1.0f;
        }
    }
    return normals;
}

// The normal scaled to unit length; false when it has no direction (zero, or not finite). The
// length is taken in double so that very small and very large components keep their direction.
bool to_unit(float* n)
{
    const double x = n[0], y = n[1], z = n[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    // A NaN or infinite component makes the length non-finite too, so one test covers all three.
    // On false the components stay untouched, and unit_normals() overwrites them.
    if (!std::isfinite(length) || length < LEAST_NORMAL_LENGTH) {
        return false;
    }
    n[0] = static_cast<float>(x / length);
    n[1] = static_cast<float>(y / length);
    n[2] = static_cast<float>(z / length);
    return true;
}

void pad_to_four(QByteArray& bytes, char fill)
{
    while (bytes.size() % 4 != 0) {
        bytes.append(fill);
    }
}

template <typename T> void append_raw(QByteArray& bytes, const std::vector<T>& values)
{
    bytes.append(reinterpret_cast<const char*>(values.data()), static_cast<qsizetype>(values.size() * sizeof(T)));
}

QJsonArray json_floats(const float* values, int count)
{
    // QJsonValue stores numbers as double, and widening a float to double is exact.
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        out.append(static_cast<double>(values[i]));
    }
    return out;
}

// The GLB's one buffer and its description: a view and an accessor per attribute and the indices.
struct GlbBuffer
{
    // Each add() appends one view and one accessor and leaves the size a multiple of four, so the
    // next view starts aligned.
    QByteArray bytes;
    QJsonArray views;
    QJsonArray accessors;

    // Appends `values` as a view of `target` and an accessor of `count` elements; its index.
    template <typename T>
    int add(const std::vector<T>& values, int target, int component, const char* type, qint64 count)
    {
        // The offset must be read before the values go in. With 3 vertices without colours and one
        // face, positions take bytes 0 to 35, normals 36 to 71 and indices 72 to 83.
        QJsonObject view{{"buffer", 0}, {"byteOffset", bytes.size()}, {"target", target}};
        append_raw(bytes, values);
        // The length is taken after appending but before padding, so that fill bytes never count
        // as data.
        view.insert(QStringLiteral("byteLength"), bytes.size() - view.value(QStringLiteral("byteOffset")).toInteger());
        pad_to_four(bytes, '\0');
        views.append(view);
        accessors.append(QJsonObject{{"bufferView", views.size() - 1},
                                     {"componentType", component},
                                     {"count", count},
                                     {"type", QString::fromLatin1(type)}});
        return static_cast<int>(accessors.size() - 1);
    }
};

QByteArray glb_file(const QByteArray& json_text, const QByteArray& binary)
{
    QByteArray json = json_text;
    // Chunks must end on a four-byte boundary. Spaces are legal after JSON text, while zero bytes
    // are not; the binary part arrives already padded by GlbBuffer.
    pad_to_four(json, ' ');
    // Room for the file header, filled in last because it holds the total length. JSON of 701
    // bytes is padded to 704, and with 84 binary bytes the total is 12 + 8 + 704 + 8 + 84 = 816.
    QByteArray out(12, '\0');
    const auto chunk_header = [](quint32 length, quint32 type) {
        QByteArray header(8, '\0');
        qToLittleEndian<quint32>(length, header.data());
        qToLittleEndian<quint32>(type, header.data() + 4);
        return header;
    };
    out += chunk_header(quint32(json.size()), GLB_JSON_CHUNK) + json;
    out += chunk_header(quint32(binary.size()), GLB_BIN_CHUNK) + binary;
    qToLittleEndian<quint32>(GLB_MAGIC, out.data());
    qToLittleEndian<quint32>(2, out.data() + 4);
    qToLittleEndian<quint32>(quint32(out.size()), out.data() + 8);
    return out;
}

// Returns false whatever happens, so a check can report and leave in one statement; a null `error`
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

bool exportable(const TriangleMesh& mesh, QString* error)
{
    const size_t vertices = mesh.positions.size() / 3;
    if (vertices == 0 || mesh.positions.size() % 3 != 0 || mesh.indices.empty() || mesh.indices.size() % 3 != 0) {
        return fail(error, QStringLiteral("The mesh holds no triangles"));
    }
    // The file's lengths are 32-bit: four bytes per index and 40 per vertex at the most.
    const quint64 bytes = quint64(mesh.indices.size()) * 4 + quint64(vertices) * 40 + 4096;
    // The 40 bytes are 12 of position, 12 of normal and 16 of colour. The sum is made in 64 bits
    // so that it cannot wrap before this comparison, and glb_file() relies on it when it narrows
    // lengths to 32 bits.
    if (bytes > std::numeric_limits<quint32>::max()) {
        return fail(error, QStringLiteral("The mesh is too large for a GLB file"));
    }
    if (std::any_of(mesh.indices.begin(), mesh.indices.end(), [vertices](std::uint32_t i) { return i >= vertices; })) {
        return fail(error, QStringLiteral("A face of the mesh names a vertex it does not have"));
    }
    return true;
}

} // namespace

bool has_model_suffix(const QString& file_path)
{
    // Only the end of the name counts, so "scan.v2.PLY" passes; the file itself is not opened.
    const QString name = QFileInfo(file_path).fileName().toLower();
    return std::any_of(std::begin(MODEL_SUFFIXES), std::end(MODEL_SUFFIXES),
                       [&name](const char* suffix) { return name.endsWith(QLatin1String(suffix)); });
}

double reduction_fraction(qint64 face_count)
{
    // Keeps a count of zero out of the division below.
    if (face_count <= 0) {
        return MIN_REDUCTION;
    }
    // 60000 faces give 0.75, which leaves 15000. 16000 give 0.0625, raised to 0.1; a million give
    // 0.985, lowered to 0.9, which leaves 100000, more than the budget.
    const double share = 1.0 - static_cast<double>(FACE_BUDGET) / static_cast<double>(face_count);
    return std::max(MIN_REDUCTION, std::min(MAX_REDUCTION, share));
}

void compute_normals(TriangleMesh& mesh)
{
    mesh.normals = face_normals(mesh);
}

std::vector<float> unit_normals(const TriangleMesh& mesh)
{
    // Without exactly one normal per vertex the existing ones cannot be matched to vertices, so
    // all are made from the faces.
    if (mesh.normals.size() != mesh.positions.size()) {
        return face_normals(mesh);
    }
    std::vector<float> normals = mesh.normals;
    std::vector<float> fresh; // computed on the first normal that needs it
    for (size_t v = 0; v + 2 < normals.size(); v += 3) {
        if (!to_unit(&normals[v])) {
            // An empty `fresh` can mean "not computed yet" because this loop only runs when the
            // mesh has positions, and then the result is never empty. The faces are thus walked
            // once at most, and not at all when every normal is usable.
            if (fresh.empty()) {
                fresh = face_normals(mesh);
            }
            std::copy_n(fresh.begin() + static_cast<std::ptrdiff_t>(v), 3,
                        normals.begin() + static_cast<std::ptrdiff_t>(v));
        }
    }
    return normals;
}

void make_normals_unit(TriangleMesh& mesh)
{
    mesh.normals = unit_normals(mesh);
}

QString non_finite_refusal(const TriangleMesh& mesh)
{
    // Empty arrays count as finite, so a mesh without colours passes. Coordinates are judged
    // first, and only the first kind of fault found is named.
    const auto finite = [](const auto& values) {
        return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
    };
    const QString text = QStringLiteral("The model holds %1 that are not finite numbers (NaN or infinite)");
    if (!finite(mesh.positions)) {
        return text.arg(QStringLiteral("vertex coordinates"));
    }
    if (!finite(mesh.colors) || (mesh.base_color && !finite(*mesh.base_color))) {
        return text.arg(QStringLiteral("colours"));
    }
    return QString();
}

namespace
{

// The least and the largest coordinate on each axis, of the finite ones (0 on an axis without one).
std::pair<std::array<float, 3>, std::array<float, 3>> position_bounds(const TriangleMesh& mesh)
{
    std::array<float, 3> low{}, high{};
    // Opposite extremes let the first finite value replace both. lowest() is needed for the
    // maximum, since min() is the smallest positive float and would stay as the result on an axis
    // of negative values.
    low.fill(std::numeric_limits<float>::max());
    high.fill(std::numeric_limits<float>::lowest());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const float value = mesh.positions[i];
        if (std::isfinite(value)) {
            low[i % 3] = std::min(low[i % 3], value);
            high[i % 3] = std::max(high[i % 3], value);
        }
    }
    for (size_t axis = 0; axis < 3; ++axis) {
        if (low[axis] > high[axis]) {
            low[axis] = high[axis] = 0.0f; // no finite coordinate on this axis
        }
    }
    return {low, high};
}

} // namespace

QByteArray export_glb(const TriangleMesh& mesh, QString* error)
{
    // Everything below relies on this check: at least one vertex and one whole face, and every
    // index within the vertices.
    if (!exportable(mesh, error)) {
        return QByteArray();
    }
    const qint64 vertices = mesh.vertex_count();
    const auto [low, high] = position_bounds(mesh);
    GlbBuffer buffer;
    QJsonObject attributes;
    const int position = buffer.add(mesh.positions, GL_ARRAY_BUFFER, GL_FLOAT, "VEC3", vertices);
    // at() returns a copy, so the extended object has to be put back with replace(). glTF requires
    // these bounds on the POSITION accessor, and they must be finite because JSON has no NaN or
    // infinity.
    QJsonObject position_accessor = buffer.accessors.at(position).toObject();
    position_accessor.insert(QStringLiteral("min"), json_floats(low.data(), 3));
    position_accessor.insert(QStringLiteral("max"), json_floats(high.data(), 3));
    buffer.accessors.replace(position, position_accessor);
    attributes.insert(QStringLiteral("POSITION"), position);
    attributes.insert(QStringLiteral("NORMAL"),
                      buffer.add(unit_normals(mesh), GL_ARRAY_BUFFER, GL_FLOAT, "VEC3", vertices));
    // Colours that are not exactly four floats per vertex are left out, and the material then
    // falls back on grey unless the mesh has its own base colour.
    const bool with_colors = mesh.colors.size() == 4 * static_cast<size_t>(vertices);
    if (with_colors) {
        attributes.insert(QStringLiteral("COLOR_0"),
                          buffer.add(mesh.colors, GL_ARRAY_BUFFER, GL_FLOAT, "VEC4", vertices));
    }
    const int indices =
        buffer.add(mesh.indices, GL_ELEMENT_ARRAY_BUFFER, GL_UNSIGNED_INT, "SCALAR", qint64(mesh.indices.size()));

    // A viewer multiplies the base colour with the vertex colours, so white leaves them as they
    // are where grey would darken them to 0.8.
    const std::array<float, 4> base = mesh.base_color.value_or(with_colors ? WHITE : MODEL_GREY);
    const QJsonObject material{{"pbrMetallicRoughness", QJsonObject{{"baseColorFactor", json_floats(base.data(), 4)},
                                                                    {"metallicFactor", 0.0},
                                                                    {"roughnessFactor", 0.6}}}};
    const QJsonObject primitive{
        {"attributes", attributes}, {"indices", indices}, {"material", 0}, {"mode", GL_TRIANGLES}};
    // The zeros are array indices that chain the only scene to its node, mesh and material. The
    // buffer carries no "uri", which in a GLB means that its data is the binary chunk.
    const QJsonObject root{
        {"asset", QJsonObject{{"version", "2.0"}, {"generator", "ZEPRA"}}},
        {"scene", 0},
        {"scenes", QJsonArray{QJsonObject{{"nodes", QJsonArray{0}}}}},
        {"nodes", QJsonArray{QJsonObject{{"mesh", 0}}}},
        {"meshes", QJsonArray{QJsonObject{{"primitives", QJsonArray{primitive}}}}},
        {"materials", QJsonArray{material}},
        {"buffers", QJsonArray{QJsonObject{{"byteLength", buffer.bytes.size()}}}},
        {"bufferViews", buffer.views},
        {"accessors", buffer.accessors},
    };
    return glb_file(QJsonDocument(root).toJson(QJsonDocument::Compact), buffer.bytes);
}

} // namespace viewers
