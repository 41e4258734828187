#pragma once

// 3D model files made by the tests: a cube as OBJ, a flat grid of any face count as binary PLY
// (in one colour when asked), an OBJ that holds only points and lines, a PLY that aborts the mesh
// library, binary FBX files of the tests' own nodes, and the JSON of a GLB.

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cmath>

namespace mesh_files
{

inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A unit cube: 8 vertices, 6 quads (12 triangles once split).
inline bool write_cube_obj(const QString& path)
{
    return write_bytes(path, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                             "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
}

inline bool write_points_and_lines_obj(const QString& path)
{
    return write_bytes(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2\n");
}

// A PLY file (whatever its name) of one triangle's vertices and one face of no corner: the mesh
// library's triangulation asserts on it and aborts the process that reads it.
inline bool write_cornerless_face_ply(const QString& path)
{
    return write_bytes(path, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n0\n");
}

// A gently waved grid of `faces` triangles (an even number; one more when odd), as binary PLY
// with shared vertices; with `rgb`, every vertex of that colour (red, green, blue properties).
inline bool write_grid_ply(const QString& path, qint64 faces, const quint8* rgb = nullptr)
{
    const qint64 quads = (faces + 1) / 2;
    const qint64 columns = std::max<qint64>(1, static_cast<qint64>(std::sqrt(static_cast<double>(quads))));
    const qint64 rows = (quads + columns - 1) / columns;
    const qint64 vertices = (rows + 1) * (columns + 1);
    QByteArray bytes =
        QStringLiteral("ply\nformat binary_little_endian 1.0\nelement vertex %1\n"
                       "property float x\nproperty float y\nproperty float z\n%3"
                       "element face %2\nproperty list uchar int vertex_indices\nend_header\n")
            .arg(vertices)
            .arg(faces)
            .arg(QLatin1String(rgb ? "property uchar red\nproperty uchar green\nproperty uchar blue\n" : ""))
            .toLatin1();
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (qint64 r = 0; r <= rows; ++r) {
        for (qint64 c = 0; c <= columns; ++c) {
            const float x = static_cast<float>(c) / static_cast<float>(columns);
            const float y = static_cast<float>(r) / static_cast<float>(rows);
            out << x << y << static_cast<float>(0.1 * std::sin(6.0 * x) * std::cos(5.0 * y));
            if (rgb) {
                out << rgb[0] << rgb[1] << rgb[2];
            }
        }
    }
    qint64 written = 0;
    for (qint64 r = 0; r < rows && written < faces; ++r) {
        for (qint64 c = 0; c < columns && written < faces; ++c) {
            const qint32 a = static_cast<qint32>(r * (columns + 1) + c);
            const qint32 b = a + 1;
            const qint32 d = static_cast<qint32>(a + columns + 1);
            const qint32 e = d + 1;
            out << quint8(3) << a << b << e;
            if (++written < faces) {
                out << quint8(3) << a << e << d;
                ++written;
            }
        }
    }
    return write_bytes(path, bytes);
}

// `faces` triangles that share no vertex (three of their own each), as binary PLY: a mesh whose
// page is large.
inline bool write_loose_triangles_ply(const QString& path, qint64 faces)
{
    QByteArray bytes = QStringLiteral("ply\nformat binary_little_endian 1.0\nelement vertex %1\n"
                                      "property float x\nproperty float y\nproperty float z\n"
                                      "element face %2\nproperty list uchar int vertex_indices\nend_header\n")
                           .arg(faces * 3)
                           .arg(faces)
                           .toLatin1();
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (qint64 f = 0; f < faces; ++f) {
        const float x = static_cast<float>(f % 200);
        const float y = static_cast<float>(f / 200);
        out << x << y << 0.0f << x + 0.5f << y << 0.0f << x << y + 0.5f << 0.0f;
    }
    for (qint64 f = 0; f < faces; ++f) {
        const auto a = static_cast<qint32>(3 * f);
        out << quint8(3) << a << a + 1 << a + 2;
    }
    return write_bytes(path, bytes);
}

// `value` as 4 little-endian bytes.
inline QByteArray le(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// Binary FBX (version 7400) pieces: a node is its end offset, property count, property bytes,
// name, properties and, when it has children, their records and an empty closing record.
struct FbxNode
{
    QByteArray name;
    QByteArray properties;
    quint32 property_count = 0;
    QList<FbxNode> children;
};

inline QByteArray fbx_property(char type, const QByteArray& value)
{
    return QByteArray(1, type) + value;
}

inline QByteArray fbx_array(char type, quint32 count, quint32 encoding, const QByteArray& stored)
{
    return fbx_property(type, le(count) + le(encoding) + le(quint32(stored.size())) + stored);
}

// The node's record when it begins at offset `at` of the file.
inline QByteArray fbx_record(const FbxNode& node, quint32 at)
{
    QByteArray children;
    quint32 child_at = at + 13 + quint32(node.name.size() + node.properties.size());
    for (const FbxNode& child : node.children) {
        const QByteArray record = fbx_record(child, child_at);
        children += record;
        child_at += quint32(record.size());
    }
    if (!node.children.isEmpty()) {
        children += QByteArray(13, '\0');
    }
    const quint32 end = at + 13 + quint32(node.name.size() + node.properties.size() + children.size());
    return le(end) + le(node.property_count) + le(quint32(node.properties.size())) +
           QByteArray(1, char(node.name.size())) + node.name + node.properties + children;
}

// The file's header, the records of `nodes` and the empty record that closes the top level.
inline QByteArray fbx_file(const QList<FbxNode>& nodes)
{
    QByteArray bytes = QByteArray("Kaydara FBX Binary  \0\x1a\0", 23) + le(7400);
    for (const FbxNode& node : nodes) {
        bytes += fbx_record(node, quint32(bytes.size()));
    }
    return bytes + QByteArray(13, '\0');
}

// One triangle's model whose vertex array declares `count` doubles held in `stored` bytes.
inline QByteArray fbx_binary(quint32 count, quint32 encoding, const QByteArray& stored)
{
    const auto id = [](qint64 value) {
        QByteArray bytes(8, '\0');
        qToLittleEndian<qint64>(value, bytes.data());
        return fbx_property('L', bytes);
    };
    const auto text = [](const QByteArray& value) { return fbx_property('S', le(quint32(value.size())) + value); };
    QByteArray indices = le(0) + le(1) + le(quint32(-3));
    const QList<FbxNode> nodes = {
        {"FBXHeaderExtension", {}, 0, {{"FBXVersion", fbx_property('I', le(7400)), 1, {}}}},
        {"Objects",
         {},
         0,
         {{"Geometry",
           id(1) + text(QByteArray("Geom\0\1Geometry", 14)) + text("Mesh"),
           3,
           {{"Vertices", fbx_array('d', count, encoding, stored), 1, {}},
            {"PolygonVertexIndex", fbx_array('i', 3, 0, indices), 1, {}}}},
          {"Model",
           id(2) + text(QByteArray("Mod\0\1Model", 10)) + text("Mesh"),
           3,
           {{"Version", fbx_property('I', le(232)), 1, {}}}}}},
        {"Connections", {}, 0, {{"C", text("OO") + id(1) + id(2), 3, {}}, {"C", text("OO") + id(2) + id(0), 3, {}}}},
    };
    return fbx_file(nodes) + QByteArray(160, '\0');
}

// The JSON chunk of a GLB file (the first chunk after its 12-byte header); empty when there is none.
inline QJsonObject glb_json(const QByteArray& glb)
{
    if (glb.size() < 20 || !glb.startsWith("glTF")) {
        return {};
    }
    const quint32 length = qFromLittleEndian<quint32>(glb.constData() + 12);
    return QJsonDocument::fromJson(glb.mid(20, length)).object();
}

} // namespace mesh_files
