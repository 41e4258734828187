#pragma once

// 3D model files made by the tests: a cube as OBJ, a flat grid of any face count as binary PLY
// (in one colour when asked), an OBJ that holds only points and lines, a PLY that aborts the mesh
// library, and the JSON of a GLB.

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
