#include "viewers/model/model_file_check.h"

#include "viewers/model/model_mesh.h"
#include "viewers/model/ply_header.h"
#include "viewers/model/ply_library_stream.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace viewers
{
namespace
{

// The mesh library's copies of its block to skip an ascii element's lines, at most: about a
// second's work on a busy machine.
constexpr quint64 MAX_SKIP_COPY_BYTES = quint64(4) * 1024 * 1024 * 1024;
constexpr qint64 STL_HEADER = 84;
constexpr qint64 STL_FACET = 50;

// A declared count past the file's size.
QString too_small(quint64 declared, const QString& what, qint64 file_size)
{
    return QStringLiteral("The model file declares %1 %2, more than its %3 bytes can hold")
        .arg(declared)
        .arg(what)
        .arg(file_size);
}

// A declared count past a part of the file: `limit` names it with its size ("the 64 bytes of
// buffer view 0").
QString too_small_for(const QString& declared, const QString& what, const QString& limit)
{
    return QStringLiteral("The model file declares %1 %2, more than %3 can hold").arg(declared, what, limit);
}

quint32 le32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QString element_text(const PlyElement& element)
{
    if (element.name == "vertex") {
        return QStringLiteral("vertices");
    }
    if (element.name == "face") {
        return QStringLiteral("faces");
    }
    return QStringLiteral("\"%1\" elements").arg(QString::fromLatin1(element.name));
}

// The lengths of the lists in the body, one per instance, are counts the reader gives memory for
// as well: each must fit in the rest of the file. A binary length is read at its place, an ascii
// one as the first token of its list. The walk stops where the body ends early or does not read
// as numbers: the library reports that itself.
class PlyBodyWalk
{
public:
    PlyBodyWalk(const uchar* at, const uchar* end, PlyFormat format) : m_at(at), m_end(end), m_format(format) {}

    // The declared list length that does not fit, if any.
    std::optional<quint64> oversized_list(const QList<PlyElement>& elements)
    {
        for (const PlyElement& element : elements) {
            for (quint64 i = 0; i < element.count; ++i) {
                for (const PlyProperty& property : element.properties) {
                    const std::optional<quint64> length = property.list ? read_length(property.count_size) : 1;
                    if (!length) {
                        return std::nullopt;
                    }
                    const quint64 item = m_format == PlyFormat::Ascii ? 2 : property.item_size;
                    if (*length > left() / item + 1) {
                        return length;
                    }
                    if (!skip(*length, property.item_size)) {
                        return std::nullopt;
                    }
                }
            }
        }
        return std::nullopt;
    }

private:
    quint64 left() const { return static_cast<quint64>(m_end - m_at); }

    std::optional<quint64> read_length(quint64 size)
    {
        if (m_format == PlyFormat::Ascii) {
            const std::string_view token = next_token();
            quint64 length = 0;
            const auto [end, failure] = std::from_chars(token.data(), token.data() + token.size(), length);
            return failure == std::errc() && end == token.data() + token.size() && !token.empty()
                       ? std::optional<quint64>(length)
                       : std::nullopt;
        }
        if (size > 8 || left() < size) {
            return std::nullopt;
        }
        quint64 length = 0;
        for (quint64 b = 0; b < size; ++b) {
            const quint64 byte = m_at[m_format == PlyFormat::BigEndian ? b : size - 1 - b];
            length = (length << 8) | byte;
        }
        m_at += size;
        return length;
    }

    bool skip(quint64 values, quint64 size)
    {
        if (m_format != PlyFormat::Ascii) {
            if (values * size > left()) {
                return false;
            }
            m_at += values * size;
            return true;
        }
        for (quint64 v = 0; v < values; ++v) {
            if (next_token().empty()) {
                return false;
            }
        }
        return true;
    }

    static bool is_space(uchar c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }

    std::string_view next_token()
    {
        while (m_at < m_end && is_space(*m_at)) {
            ++m_at;
        }
        const uchar* start = m_at;
        while (m_at < m_end && !is_space(*m_at)) {
            ++m_at;
        }
        return {reinterpret_cast<const char*>(start), static_cast<size_t>(m_at - start)};
    }

    const uchar* m_at;
    const uchar* m_end;
    PlyFormat m_format;
};

// Every element's declared count times the least room one instance takes must fit in the body
// after the header, and so must every list length in the body. The header is read as the mesh
// library reads it (ply_header.h).
std::optional<QString> check_ply(QFile& file, qint64 file_size)
{
    const PlyHeader header = read_ply_header(file.read(std::min(file_size, MAX_PLY_HEADER)), file_size);
    if (header.refusal) {
        return header.refusal;
    }
    // Without its end the library reads the body's bytes as header lines, or the header's as body.
    if (header.body_start < 0) {
        return file_size > MAX_PLY_HEADER
                   ? QStringLiteral("The PLY header does not end within its first %1 bytes").arg(MAX_PLY_HEADER)
                   : QStringLiteral("The PLY header does not end within the file");
    }
    const bool ascii = header.format == PlyFormat::Ascii;
    // An ascii body may end without a last line break.
    quint64 room = static_cast<quint64>(file_size - header.body_start) + (ascii ? 1 : 0);
    quint64 skip_copies = 0;
    for (const PlyElement& element : header.elements) {
        const quint64 least = element.least_bytes(ascii);
        if (element.count > room / least) {
            return too_small(element.count, element_text(element), file_size);
        }
        room -= element.count * least;
        // Each line it skips costs the library a copy of its block.
        skip_copies += element.skipped ? element.count : 0;
        if (skip_copies > MAX_SKIP_COPY_BYTES / quint64(std::max<qint64>(1, header.block))) {
            return QStringLiteral("The mesh library would copy %1 MiB to skip the %2 %3 of this PLY file")
                .arg(skip_copies * quint64(header.block) / (1024 * 1024))
                .arg(element.count)
                .arg(element_text(element));
        }
    }
    uchar* body = file.map(header.body_start, file_size - header.body_start);
    if (!body) {
        return std::nullopt;
    }
    PlyBodyWalk walk(body, body + (file_size - header.body_start), header.format);
    const std::optional<quint64> oversized = walk.oversized_list(header.elements);
    file.unmap(body);
    if (oversized) {
        return too_small(*oversized, QStringLiteral("values in a list"), file_size);
    }
    return std::nullopt;
}

// A binary STL is an 84-byte header and 50 bytes per triangle. The library takes a file for
// binary when that sum, in 32 bits, equals the file size: a count that wraps around would be
// taken at its word, whatever the file is named. A file named .stl that is not ascii must hold
// its count as well.
std::optional<QString> check_stl(QFile& file, qint64 file_size, bool named_stl)
{
    if (file_size < STL_HEADER) {
        return std::nullopt;
    }
    const QByteArray head = file.read(STL_HEADER);
    if (head.size() < STL_HEADER) {
        return std::nullopt; // the file got shorter since its size was taken
    }
    const quint64 triangles = le32(head, 80);
    const quint64 needed = STL_HEADER + triangles * STL_FACET;
    const bool read_as_binary = static_cast<quint32>(needed) == static_cast<quint64>(file_size);
    const bool ascii = head.trimmed().startsWith("solid");
    if ((read_as_binary || (named_stl && !ascii)) && needed > static_cast<quint64>(file_size)) {
        return too_small(triangles, QStringLiteral("triangles"), file_size);
    }
    return std::nullopt;
}

// A size member of the GLB's JSON (a byte length, an element count): absent counts as 0; a
// number that is no size is refused as it is written, before it is turned into an integer.
struct JsonSize
{
    double value = 0;
    std::optional<QString> refusal;

    QString text() const
    {
        return value < 9007199254740992.0 ? QString::number(static_cast<qint64>(value)) : QString::number(value);
    }
    // Within 2^53 once compared with a limit of the file, so that the cast is exact.
    quint64 bytes() const { return static_cast<quint64>(value); }
};

JsonSize json_size(const QJsonObject& object, const char* key, const QString& what)
{
    JsonSize size;
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        return size;
    }
    size.value = value.toDouble(-1);
    if (!value.isDouble() || !std::isfinite(size.value) || size.value < 0 || std::floor(size.value) != size.value) {
        const QString written =
            value.isDouble()
                ? QString::number(value.toDouble())
                : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        size.refusal = QStringLiteral("The model file declares %1 %2, which is not a size").arg(written, what);
    }
    return size;
}

QString bytes_of(quint64 length, const QString& part)
{
    return QStringLiteral("the %1 bytes of %2").arg(length).arg(part);
}

// The bytes behind each buffer of a GLB's JSON (the largest number for an outside one), or the
// refusal of one that declares more than its binary chunk or its data URI holds.
std::optional<QString> check_gltf_buffers(const QJsonObject& root, quint64 bin_length, QList<quint64>& buffers)
{
    for (const QJsonValue& value : root.value(QStringLiteral("buffers")).toArray()) {
        const QJsonObject buffer = value.toObject();
        const QString what = QStringLiteral("buffer bytes");
        const JsonSize length = json_size(buffer, "byteLength", what);
        if (length.refusal) {
            return length.refusal;
        }
        const QString uri = buffer.value(QStringLiteral("uri")).toString();
        const bool embedded = !buffer.contains(QStringLiteral("uri"));
        const bool data = uri.startsWith(QLatin1String("data:"));
        if (embedded && length.value > double(bin_length)) {
            return too_small_for(length.text(), what, bytes_of(bin_length, QStringLiteral("its binary chunk")));
        }
        if (data && length.value > double(uri.size())) {
            return too_small_for(length.text(), what, bytes_of(quint64(uri.size()), QStringLiteral("its data URI")));
        }
        buffers.append(embedded || data ? length.bytes() : ~quint64(0));
    }
    return std::nullopt;
}

// The bytes of each buffer view, within those of its buffer.
std::optional<QString> check_gltf_views(const QJsonObject& root, const QList<quint64>& buffers, QList<quint64>& views)
{
    for (const QJsonValue& value : root.value(QStringLiteral("bufferViews")).toArray()) {
        const QJsonObject view = value.toObject();
        const QString what = QStringLiteral("buffer view bytes");
        const JsonSize length = json_size(view, "byteLength", what);
        if (length.refusal) {
            return length.refusal;
        }
        const qsizetype buffer = view.value(QStringLiteral("buffer")).toInt(-1);
        const bool known = buffer >= 0 && buffer < buffers.size();
        if (known && length.value > double(buffers.at(buffer))) {
            return too_small_for(length.text(), what,
                                 bytes_of(buffers.at(buffer), QStringLiteral("buffer %1").arg(buffer)));
        }
        // A view of an outside buffer is bounded by nothing the check can see.
        views.append(known ? length.bytes() : ~quint64(0));
    }
    return std::nullopt;
}

// Every accessor's element takes one byte at the least of its view; one without a view (all
// zeros, which the reader still writes out) no more than the file's size either.
std::optional<QString> check_gltf_accessors(const QJsonObject& root, const QList<quint64>& views, qint64 file_size)
{
    for (const QJsonValue& value : root.value(QStringLiteral("accessors")).toArray()) {
        const QJsonObject accessor = value.toObject();
        const QString what = QStringLiteral("accessor elements");
        const JsonSize count = json_size(accessor, "count", what);
        if (count.refusal) {
            return count.refusal;
        }
        const qsizetype view = accessor.value(QStringLiteral("bufferView")).toInt(-1);
        if (view >= 0 && view < views.size()) {
            if (count.value > double(views.at(view))) {
                return too_small_for(count.text(), what,
                                     bytes_of(views.at(view), QStringLiteral("buffer view %1").arg(view)));
            }
        } else if (count.value > double(file_size)) {
            return too_small_for(count.text(), what, QStringLiteral("its %1 bytes").arg(file_size));
        }
    }
    return std::nullopt;
}

// The buffers, views and accessors of a GLB's JSON must lie within the bytes that back them.
std::optional<QString> check_gltf_json(const QByteArray& json, quint64 bin_length, qint64 file_size)
{
    if (json.isEmpty()) {
        return std::nullopt; // no JSON chunk: the library says what is wrong
    }
    QJsonParseError parsed;
    const QJsonObject root = QJsonDocument::fromJson(json, &parsed).object();
    if (parsed.error != QJsonParseError::NoError) {
        return QStringLiteral("The model file's JSON cannot be checked: ") + parsed.errorString();
    }
    QList<quint64> buffers;
    QList<quint64> views;
    if (std::optional<QString> refusal = check_gltf_buffers(root, bin_length, buffers)) {
        return refusal;
    }
    if (std::optional<QString> refusal = check_gltf_views(root, buffers, views)) {
        return refusal;
    }
    return check_gltf_accessors(root, views, file_size);
}

// A GLB is a 12-byte header (magic, version, total length) and chunks of a length and a type.
std::optional<QString> check_glb(QFile& file, qint64 file_size)
{
    const QByteArray head = file.read(12);
    if (head.size() < 12) {
        return std::nullopt;
    }
    const quint64 size = static_cast<quint64>(file_size);
    if (le32(head, 8) > size) {
        return too_small(le32(head, 8), QStringLiteral("bytes"), file_size);
    }
    QByteArray json;
    quint64 bin_length = 0;
    for (quint64 at = 12; at + 8 <= size;) {
        file.seek(static_cast<qint64>(at));
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) {
            // The file got shorter since its size was taken: what is left, the library reads.
            return std::nullopt;
        }
        const quint64 length = le32(chunk, 0);
        if (at + 8 + length > size) {
            return too_small(length, QStringLiteral("chunk bytes"), file_size);
        }
        if (le32(chunk, 4) == GLB_JSON_CHUNK && json.isEmpty()) {
            json = file.read(static_cast<qint64>(length));
        } else if (le32(chunk, 4) == GLB_BIN_CHUNK && bin_length == 0) {
            bin_length = length;
        }
        at += 8 + length;
    }
    return check_gltf_json(json, bin_length, file_size);
}

// Binary FBX: a node tree whose array properties carry their element count, their encoding and
// the length of their stored bytes. The library gives memory for count x element size before it
// inflates a compressed array, so an array of a few bytes that declares a billion doubles costs
// gigabytes. Deflate cannot expand data by more than about 1032 to 1.
// The library knows a binary FBX by these 18 bytes.
constexpr char FBX_MAGIC[] = "Kaydara FBX Binary";
constexpr qint64 FBX_FIRST_NODE = 27;
constexpr quint64 MAX_INFLATE_RATIO = 1032;
constexpr quint64 INFLATE_SLACK = 1024;
constexpr int MAX_FBX_DEPTH = 64;

struct FbxWalk
{
    const uchar* data = nullptr;
    quint64 size = 0;
    bool wide = false; // version 7500 and later: 64-bit node header fields

    quint64 field(quint64 at) const
    {
        return wide ? qFromLittleEndian<quint64>(data + at) : qFromLittleEndian<quint32>(data + at);
    }
    quint64 node_header() const { return wide ? 25 : 13; }
};

quint64 fbx_array_element_size(char type)
{
    switch (type) {
    case 'd':
    case 'l':
        return 8;
    case 'f':
    case 'i':
        return 4;
    case 'b':
        return 1;
    default:
        return 0;
    }
}

quint64 fbx_scalar_size(char type)
{
    switch (type) {
    case 'C':
        return 1;
    case 'Y':
        return 2;
    case 'I':
    case 'F':
        return 4;
    case 'D':
    case 'L':
        return 8;
    default:
        return 0;
    }
}

// The properties in [at, end): a compressed array whose declared size its stored bytes cannot
// inflate to is refused. Anything malformed ends the check; the library says what is wrong.
std::optional<QString> check_fbx_properties(const FbxWalk& walk, quint64 at, quint64 end, bool& malformed)
{
    while (at < end) {
        const char type = char(walk.data[at++]);
        if (const quint64 scalar = fbx_scalar_size(type)) {
            at += scalar;
        } else if (type == 'S' || type == 'R') {
            if (at + 4 > end) {
                break;
            }
            at += 4 + qFromLittleEndian<quint32>(walk.data + at);
        } else if (const quint64 element = fbx_array_element_size(type)) {
            if (at + 12 > end) {
                break;
            }
            const quint64 count = qFromLittleEndian<quint32>(walk.data + at);
            const quint32 encoding = qFromLittleEndian<quint32>(walk.data + at + 4);
            const quint64 stored = qFromLittleEndian<quint32>(walk.data + at + 8);
            if (encoding == 1 && count * element > stored * MAX_INFLATE_RATIO + INFLATE_SLACK) {
                return QStringLiteral("The model file declares %1 array bytes, more than its %2 stored bytes can "
                                      "inflate to")
                    .arg(count * element)
                    .arg(stored);
            }
            at += 12 + stored;
        } else {
            break;
        }
    }
    malformed = at != end;
    return std::nullopt;
}

// The nodes of the list in [at, end), and their nested lists, down to MAX_FBX_DEPTH.
std::optional<QString> check_fbx_nodes(const FbxWalk& walk, quint64 at, quint64 end, int depth, bool& malformed)
{
    const quint64 header = walk.node_header();
    while (!malformed && at + header <= end) {
        const quint64 node_end = walk.field(at);
        if (node_end == 0) {
            return std::nullopt; // the list's closing empty record
        }
        const quint64 properties = at + header + walk.data[at + header - 1];
        const quint64 properties_end = properties + walk.field(at + (walk.wide ? 16 : 8));
        if (node_end <= at || node_end > end || properties_end > node_end || depth > MAX_FBX_DEPTH) {
            malformed = true;
            return std::nullopt;
        }
        if (auto refusal = check_fbx_properties(walk, properties, properties_end, malformed)) {
            return refusal;
        }
        if (!malformed && properties_end < node_end) {
            if (auto refusal = check_fbx_nodes(walk, properties_end, node_end, depth + 1, malformed)) {
                return refusal;
            }
        }
        at = node_end;
    }
    return std::nullopt;
}

std::optional<QString> check_fbx(QFile& file, qint64 file_size)
{
    if (file_size < FBX_FIRST_NODE) {
        return std::nullopt;
    }
    const uchar* data = file.map(0, file_size);
    if (!data) {
        return std::nullopt; // unmappable: the library reads it as it would
    }
    FbxWalk walk{data, quint64(file_size), qFromLittleEndian<quint32>(data + 23) >= 7500};
    bool malformed = false;
    std::optional<QString> refusal = check_fbx_nodes(walk, FBX_FIRST_NODE, walk.size, 0, malformed);
    file.unmap(const_cast<uchar*>(data));
    return refusal;
}

// The check of the reader that takes the file by its content, if any: the PLY reader wherever it
// finds its header, the GLB and FBX readers by their marks, compared in any letter case as the
// library's readers accept them. The library picks its reader by content when the name does not
// settle it, so a PLY file named .glb is read as PLY.
std::optional<std::optional<QString>> content_refusal(QFile& file, qint64 size)
{
    const QByteArray mark = file.peek(qint64(sizeof(FBX_MAGIC) - 1)).toLower();
    if (!mark.isEmpty() && (mark.startsWith("ply") || ply_library::library_line_end(mark.at(0))) &&
        reads_as_ply(file.peek(MAX_PLY_HEADER))) {
        return check_ply(file, size);
    }
    if (mark.startsWith("gltf")) {
        return check_glb(file, size);
    }
    if (mark == QByteArray(FBX_MAGIC).toLower()) {
        return check_fbx(file, size);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> model_file_refusal(const QString& file_path)
{
    const QFileInfo info(file_path);
    if (!info.isFile()) {
        return QStringLiteral("Not a regular file");
    }
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    const qint64 size = file.size();
    const bool named_stl = info.suffix().toLower() == QLatin1String("stl");
    const std::optional<std::optional<QString>> by_content = content_refusal(file, size);
    // A file named .stl goes to the STL reader whatever it holds.
    if (by_content && (*by_content || !named_stl)) {
        return *by_content;
    }
    file.seek(0);
    return check_stl(file, size, named_stl);
}

} // namespace viewers
