#include "viewers/model/model_answer.h"

#include <algorithm>
#include <cstring>

namespace viewers
{
namespace
{

constexpr char MAGIC[] = "ZMR1";
constexpr qsizetype MAGIC_SIZE = 4;
constexpr char MESH = 'M';
constexpr char ERROR = 'E';
constexpr quint32 WITH_NORMALS = 1;
constexpr quint32 WITH_COLORS = 2;
constexpr quint32 WITH_BASE_COLOR = 4;
constexpr quint64 MAX_ERROR_BYTES = 64 * 1024;

template <typename T> void put(QByteArray& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T> void put_all(QByteArray& out, const std::vector<T>& values)
{
    out.append(reinterpret_cast<const char*>(values.data()), static_cast<qsizetype>(values.size() * sizeof(T)));
}

// Reads the answer front to back; every read first checks that the bytes are there.
class AnswerReader
{
public:
    explicit AnswerReader(const QByteArray& bytes) : m_bytes(bytes) {}

    quint64 left() const { return quint64(m_bytes.size() - m_at); }

    template <typename T> bool get(T& value)
    {
        if (left() < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, m_bytes.constData() + m_at, sizeof(T));
        m_at += qsizetype(sizeof(T));
        return true;
    }

    // `count` values of T, or false when the answer does not hold that many.
    template <typename T> bool get_all(std::vector<T>& values, quint64 count)
    {
        if (count > left() / sizeof(T)) {
            return false;
        }
        values.resize(size_t(count));
        std::memcpy(values.data(), m_bytes.constData() + m_at, size_t(count) * sizeof(T));
        m_at += qsizetype(count * sizeof(T));
        return true;
    }

    QByteArray take(quint64 count)
    {
        const QByteArray out = m_bytes.mid(m_at, qsizetype(count));
        m_at += qsizetype(count);
        return out;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

std::optional<MeshResult> decode_mesh(AnswerReader& in)
{
    quint32 flags = 0;
    quint64 vertices = 0;
    quint64 indices = 0;
    if (!in.get(flags) || !in.get(vertices) || !in.get(indices) || (flags & ~7u) != 0) {
        return std::nullopt;
    }
    // The counts must fit what was received before any memory is given for them.
    const quint64 per_vertex = 12 + ((flags & WITH_NORMALS) ? 12 : 0) + ((flags & WITH_COLORS) ? 16 : 0);
    const quint64 base = (flags & WITH_BASE_COLOR) ? 16 : 0;
    if (vertices == 0 || indices == 0 || indices % 3 != 0 || in.left() < base) {
        return std::nullopt;
    }
    const quint64 room = in.left() - base;
    if (vertices > room / per_vertex || indices > (room - vertices * per_vertex) / 4 ||
        room != vertices * per_vertex + indices * 4) {
        return std::nullopt;
    }
    TriangleMesh mesh;
    if (flags & WITH_BASE_COLOR) {
        std::array<float, 4> colour{};
        for (float& channel : colour) {
            in.get(channel);
        }
        mesh.base_color = colour;
    }
    in.get_all(mesh.positions, vertices * 3);
    if (flags & WITH_NORMALS) {
        in.get_all(mesh.normals, vertices * 3);
    }
    if (flags & WITH_COLORS) {
        in.get_all(mesh.colors, vertices * 4);
    }
    in.get_all(mesh.indices, indices);
    if (std::any_of(mesh.indices.begin(), mesh.indices.end(), [vertices](std::uint32_t i) { return i >= vertices; })) {
        return std::nullopt;
    }
    make_normals_unit(mesh);
    MeshResult result;
    result.mesh = std::move(mesh);
    return result;
}

} // namespace

QByteArray encode_mesh_answer(const TriangleMesh& mesh)
{
    const size_t vertices = mesh.positions.size() / 3;
    const bool with_normals = mesh.normals.size() == vertices * 3;
    const bool with_colors = mesh.colors.size() == vertices * 4;
    const quint32 flags =
        (with_normals ? WITH_NORMALS : 0) | (with_colors ? WITH_COLORS : 0) | (mesh.base_color ? WITH_BASE_COLOR : 0);
    QByteArray out(MAGIC, MAGIC_SIZE);
    out.append(MESH);
    put(out, flags);
    put(out, quint64(vertices));
    put(out, quint64(mesh.indices.size()));
    if (mesh.base_color) {
        for (const float channel : *mesh.base_color) {
            put(out, channel);
        }
    }
    out.append(reinterpret_cast<const char*>(mesh.positions.data()), qsizetype(vertices * 3 * sizeof(float)));
    if (with_normals) {
        put_all(out, mesh.normals);
    }
    if (with_colors) {
        put_all(out, mesh.colors);
    }
    put_all(out, mesh.indices);
    return out;
}

QByteArray encode_error_answer(const QString& error)
{
    const QByteArray text = error.toUtf8().left(qsizetype(MAX_ERROR_BYTES));
    QByteArray out(MAGIC, MAGIC_SIZE);
    out.append(ERROR);
    put(out, quint32(text.size()));
    return out + text;
}

std::optional<MeshResult> decode_model_answer(const QByteArray& bytes)
{
    if (!bytes.startsWith(QByteArray(MAGIC, MAGIC_SIZE)) || bytes.size() < MAGIC_SIZE + 1) {
        return std::nullopt;
    }
    AnswerReader in(bytes);
    char magic[MAGIC_SIZE];
    char kind = 0;
    for (char& c : magic) {
        in.get(c);
    }
    in.get(kind);
    if (kind == MESH) {
        return decode_mesh(in);
    }
    quint32 length = 0;
    if (kind != ERROR || !in.get(length) || length > MAX_ERROR_BYTES || in.left() != length) {
        return std::nullopt;
    }
    MeshResult result;
    result.error = QString::fromUtf8(in.take(length));
    if (result.error.isEmpty()) {
        result.error = QStringLiteral("The file could not be read");
    }
    return result;
}

QString memory_limit_text(qint64 limit_bytes)
{
    return QStringLiteral("Reading the model needed more than %1 MiB of memory").arg(limit_bytes / (1024 * 1024));
}

} // namespace viewers
