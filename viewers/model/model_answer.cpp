/*
 * Packs a mesh or an error text into one block of bytes and unpacks it again, so that a result can
 * cross a pipe between processes. After a mark and a kind byte comes either a length with UTF-8
 * text, or flags and two counts followed by the arrays. declared_answer_size works out the full
 * length from the first bytes, and decode_model_answer demands exactly that length before it
 * allocates for any count. Numbers go out in the machine's own byte order, so both ends must share
 * it, and the two sides must keep the same field order.
 */
#include "viewers/model/model_answer.h"

#include <algorithm>
#include <cstring>

namespace viewers
{
namespace
{

constexpr char MAGIC[] = "ZMR1";
// Without the literal's closing zero, which is not sent.
constexpr qsizetype MAGIC_SIZE = 4;
constexpr char MESH = 'M';
constexpr char ERROR = 'E';
// These are bits of one number. A further one needs its size in MeshHead and a wider mask than the
// 7 in declared_answer_size, which refuses unknown bits.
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
    // Keeps a reference, so the bytes must outlive the reader.
    explicit AnswerReader(const QByteArray& bytes) : m_bytes(bytes) {}

    quint64 left() const { return quint64(m_bytes.size() - m_at); }

    template <typename T> bool get(T& value)
    {
        if (left() < sizeof(T)) {
            return false;
        }
        // Copied instead of cast, because values lie unaligned: the flags of a mesh start at byte
        // 5.
        std::memcpy(&value, m_bytes.constData() + m_at, sizeof(T));
        m_at += qsizetype(sizeof(T));
        return true;
    }

    // `count` values of T, or false when the answer does not hold that many.
    template <typename T> bool get_all(std::vector<T>& values, quint64 count)
    {
        // Divides instead of multiplying, as the product can wrap: 2^62 values of 4 bytes would
        // come to 0 and pass. Tested before the resize, so a false count allocates nothing.
        if (count > left() / sizeof(T)) {
            return false;
        }
        values.resize(size_t(count));
        std::memcpy(values.data(), m_bytes.constData() + m_at, size_t(count) * sizeof(T));
        m_at += qsizetype(count * sizeof(T));
        return true;
    }

    // Neither this nor take() checks what is left; the caller must know that the bytes are there.
    void skip(qsizetype count) { m_at += count; }
    qsizetype position() const { return m_at; }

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

constexpr qsizetype HEAD_SIZE = MAGIC_SIZE + 1;

struct MeshHead
{
    quint32 flags = 0;
    quint64 vertices = 0;
    quint64 indices = 0;

    // Three floats of position, three of normal and four of colour: 12 bytes at least and 40 at
    // most. It is never zero, so mesh_answer_size can divide by it.
    quint64 vertex_bytes() const { return 12 + ((flags & WITH_NORMALS) ? 12 : 0) + ((flags & WITH_COLORS) ? 16 : 0); }
    quint64 base_bytes() const { return (flags & WITH_BASE_COLOR) ? 16 : 0; }
};

// Past the mark and the kind; false while the counts are not all there.
bool read_mesh_head(AnswerReader& in, MeshHead& head)
{
    return in.get(head.flags) && in.get(head.vertices) && in.get(head.indices);
}

// The answer's size from its mesh head, with the overflow of absurd counts as the largest number.
quint64 mesh_answer_size(const MeshHead& head, quint64 head_bytes)
{
    constexpr quint64 most = ~quint64(0);
    const quint64 fixed = head_bytes + head.base_bytes();
    // Each limit is tested by division before its product is formed. For 3 vertices with normals
    // and 3 indices, the head of 25 bytes plus 3 * 24 plus 3 * 4 makes 109.
    if (head.vertices > (most - fixed) / head.vertex_bytes()) {
        return most;
    }
    const quint64 with_vertices = fixed + head.vertices * head.vertex_bytes();
    return head.indices > (most - with_vertices) / 4 ? most : with_vertices + head.indices * 4;
}

// The counts already fit the bytes (declared_answer_size).
std::optional<MeshResult> decode_mesh(AnswerReader& in)
{
    MeshHead head;
    // The result can be ignored: declared_answer_size has read this same head from these bytes.
    read_mesh_head(in, head);
    // A mesh needs vertices and whole triangles; 7 indices, for example, are refused.
    if (head.vertices == 0 || head.indices == 0 || head.indices % 3 != 0) {
        return std::nullopt;
    }
    TriangleMesh mesh;
    if (head.flags & WITH_BASE_COLOR) {
        std::array<float, 4> colour{};
        for (float& channel : colour) {
            in.get(channel);
        }
        mesh.base_color = colour;
    }
    // Base colour, positions, normals, colours, indices: the order in which encode_mesh_answer
    // writes them. No count is stored per array, so a different order would go unnoticed and mix
    // up the values.
    in.get_all(mesh.positions, head.vertices * 3);
    if (head.flags & WITH_NORMALS) {
        in.get_all(mesh.normals, head.vertices * 3);
    }
    if (head.flags & WITH_COLORS) {
        in.get_all(mesh.colors, head.vertices * 4);
    }
    in.get_all(mesh.indices, head.indices);
    const quint64 vertices = head.vertices;
    // With 3 vertices the indices 0 to 2 are valid; a 3 would point past the positions and voids
    // the answer.
    if (std::any_of(mesh.indices.begin(), mesh.indices.end(), [vertices](std::uint32_t i) { return i >= vertices; })) {
        return std::nullopt;
    }
    MeshResult result;
    // A reader that was taken over may send what the viewer cannot place.
    if (const QString refusal = non_finite_refusal(mesh); !refusal.isEmpty()) {
        // An error result, not an empty optional: the bytes were a proper answer, and the reason
        // can be shown.
        result.error = refusal;
        return result;
    }
    make_normals_unit(mesh);
    result.mesh = std::move(mesh);
    return result;
}

} // namespace

QByteArray encode_mesh_answer(const TriangleMesh& mesh)
{
    const size_t vertices = mesh.positions.size() / 3;
    // Normals or colours that do not match the vertex count are left out, since the decoder
    // derives their length from that count alone.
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
    // Written by vertex count, not by array size: of 10 floats the 9 that form 3 vertices go out,
    // in step with the declared size.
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
    // Cut to the limit that declared_answer_size enforces; a longer text would be refused as no
    // answer.
    const QByteArray text = error.toUtf8().left(qsizetype(MAX_ERROR_BYTES));
    QByteArray out(MAGIC, MAGIC_SIZE);
    out.append(ERROR);
    put(out, quint32(text.size()));
    return out + text;
}

// No value means that more bytes are needed. Zero means that these can never become an answer; as
// any bytes received exceed it, AnswerPipe::too_long then ends the read at once.
std::optional<quint64> declared_answer_size(const QByteArray& start)
{
    // Compares only as much of the mark as has come: "ZM" may still become an answer, while "ZX"
    // is refused after two bytes.
    if (!QByteArray(MAGIC, MAGIC_SIZE).startsWith(start.left(MAGIC_SIZE))) {
        return 0;
    }
    if (start.size() < HEAD_SIZE) {
        return std::nullopt;
    }
    AnswerReader in(start);
    in.skip(HEAD_SIZE);
    const char kind = start.at(MAGIC_SIZE);
    if (kind == ERROR) {
        quint32 length = 0;
        if (!in.get(length)) {
            return std::nullopt;
        }
        // A text of 10 bytes gives 5 + 4 + 10 = 19.
        return length > MAX_ERROR_BYTES ? 0 : quint64(HEAD_SIZE) + sizeof length + length;
    }
    MeshHead head;
    if (kind != MESH) {
        return 0;
    }
    if (!read_mesh_head(in, head)) {
        return std::nullopt;
    }
    return (head.flags & ~7u) != 0 ? 0 : mesh_answer_size(head, quint64(in.position()));
}

std::optional<MeshResult> decode_model_answer(const QByteArray& bytes)
{
    // Every count is measured against the bytes received before anything is given for it.
    const std::optional<quint64> size = declared_answer_size(bytes);
    // Both a cut-off answer and one with bytes after its end are refused. The unchecked reads
    // below and in decode_mesh rely on this.
    if (!size || *size != quint64(bytes.size())) {
        return std::nullopt;
    }
    AnswerReader in(bytes);
    in.skip(HEAD_SIZE);
    if (bytes.at(MAGIC_SIZE) == MESH) {
        return decode_mesh(in);
    }
    quint32 length = 0;
    in.get(length);
    MeshResult result;
    result.error = QString::fromUtf8(in.take(length));
    // An empty text would leave a result with neither a mesh nor a reason.
    if (result.error.isEmpty()) {
        result.error = QStringLiteral("The file could not be read");
    }
    return result;
}

QString memory_limit_text(qint64 limit_bytes)
{
    // Whole MiB, rounded down: 1,610,612,736 bytes read as 1536.
    return QStringLiteral("Reading the model needed more than %1 MiB of memory").arg(limit_bytes / (1024 * 1024));
}

} // namespace viewers
