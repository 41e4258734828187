#include "viewers/model/ply_header.h"

#include "viewers/model/ply_library_stream.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace viewers
{
namespace
{

using namespace ply_library;

static_assert(MAX_PLY_HEADER == LIBRARY_BLOCK, "the header checked is the library's first block");

// PLY's scalar types and their bytes; the integer ones may count a list.
struct PlyType
{
    std::string_view name;
    quint64 size;
    bool integer;
};
constexpr std::array<PlyType, 16> PLY_TYPES{{{"char", 1, true},
                                             {"uchar", 1, true},
                                             {"short", 2, true},
                                             {"ushort", 2, true},
                                             {"int", 4, true},
                                             {"uint", 4, true},
                                             {"float", 4, false},
                                             {"double", 8, false},
                                             {"int8", 1, true},
                                             {"uint8", 1, true},
                                             {"int16", 2, true},
                                             {"uint16", 2, true},
                                             {"int32", 4, true},
                                             {"uint32", 4, true},
                                             {"float32", 4, false},
                                             {"float64", 8, false}}};

const PlyType* ply_type(const QByteArray& name)
{
    const auto found = std::find_if(PLY_TYPES.begin(), PLY_TYPES.end(),
                                    [&name](const PlyType& type) { return type.name == name.toStdString(); });
    return found == PLY_TYPES.end() ? nullptr : &*found;
}

QString header_refusal(const QString& reason)
{
    return QStringLiteral("The PLY header ") + reason;
}

// The header's lines as the format has them (LF, CRLF or CR), from its "ply" line up to the first
// "end_header".
struct PlainLines
{
    QList<QByteArray> lines; // each simplified
    qint64 start = 0;        // of the "ply" line
    qint64 end = -1;         // of the "end_header" line (its line end excluded); -1: none
};

PlainLines plain_lines(const QByteArray& head, qint64 start)
{
    PlainLines out;
    out.start = start;
    qint64 at = start;
    while (at < head.size()) {
        qint64 end = at;
        while (end < head.size() && head.at(end) != '\n' && head.at(end) != '\r') {
            ++end;
        }
        if (end == head.size()) {
            break; // a last line without its end: not a header line yet
        }
        out.lines.append(head.mid(at, end - at).simplified());
        if (out.lines.last().split(' ').value(0) == "end_header") {
            out.end = end;
            break;
        }
        at = head.at(end) == '\r' && end + 1 < head.size() && head.at(end + 1) == '\n' ? end + 2 : end + 1;
    }
    return out;
}

// What no writer of PLY files puts in a header, and what makes the library read it otherwise than
// its lines say: a control character (a NUL byte or a form feed ends the library's line and hides
// what follows), a second "ply" line, a format or a type the format does not define, a list
// counted by a number that is not an integer.
std::optional<QString> plain_refusal(const QByteArray& head, const PlainLines& plain)
{
    if (plain.lines.size() > MAX_PLY_HEADER_LINES) {
        return header_refusal(QStringLiteral("has more than %1 lines").arg(MAX_PLY_HEADER_LINES));
    }
    for (qint64 at = plain.start; at < plain.end; ++at) {
        const auto byte = static_cast<uchar>(head.at(at));
        if (byte == 0) {
            return header_refusal(QStringLiteral("holds a NUL byte (at byte %1)").arg(at));
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return header_refusal(QStringLiteral("holds the control character 0x%1 (at byte %2)")
                                      .arg(byte, 2, 16, QLatin1Char('0'))
                                      .arg(at));
        }
    }
    for (qsizetype i = 0; i < plain.lines.size(); ++i) {
        const QList<QByteArray> words = plain.lines.at(i).split(' ');
        const QByteArray keyword = words.value(0);
        if (i > 0 && keyword.toLower() == "ply") {
            return header_refusal(QStringLiteral("has a second \"ply\" line (line %1)").arg(i + 1));
        }
        if (i == 1 && keyword == "format" && words.value(1) != "ascii" && words.value(1) != "binary_little_endian" &&
            words.value(1) != "binary_big_endian") {
            return QStringLiteral("The PLY format \"%1\" is not ascii, binary_little_endian or binary_big_endian")
                .arg(QString::fromLatin1(words.value(1)));
        }
        if (keyword != "property") {
            continue;
        }
        const bool list = words.value(1) == "list";
        for (qsizetype w = list ? 2 : 1; w <= (list ? 3 : 1); ++w) {
            const PlyType* type = ply_type(words.value(w));
            if (!type) {
                return header_refusal(
                    QStringLiteral("declares a property of type \"%1\", which is not one of PLY's types")
                        .arg(QString::fromLatin1(words.value(w))));
            }
            if (list && w == 2 && !type->integer) {
                return header_refusal(QStringLiteral("declares a list whose length is of type \"%1\", which is not "
                                                     "an integer type")
                                          .arg(QString::fromLatin1(words.value(w))));
            }
        }
    }
    return std::nullopt;
}

// The bytes of the type named at the buffer's front (consumed), in the library's order of
// trial; 0 for a type it does not know.
quint64 parse_data_type(LibraryBuffer& b)
{
    static constexpr std::pair<std::string_view, quint64> types[] = {
        {"char", 1},   {"int8", 1},    {"uchar", 1},    {"uint8", 1},  {"short", 2},  {"int16", 2},
        {"ushort", 2}, {"uint16", 2},  {"int32", 4},    {"int", 4},    {"uint32", 4}, {"uint", 4},
        {"float", 4},  {"float32", 4}, {"double64", 8}, {"double", 8}, {"float64", 8}};
    for (const auto& [name, size] : types) {
        if (token_match(b, name)) {
            return size;
        }
    }
    return 0;
}

// A property's name: a known one is consumed, the line of any other is skipped.
void parse_property_semantic(LibraryBuffer& b)
{
    static constexpr std::string_view names[] = {"red",
                                                 "green",
                                                 "blue",
                                                 "alpha",
                                                 "vertex_index",
                                                 "vertex_indices",
                                                 "texcoord",
                                                 "material_index",
                                                 "ambient_red",
                                                 "ambient_green",
                                                 "ambient_blue",
                                                 "ambient_alpha",
                                                 "diffuse_red",
                                                 "diffuse_green",
                                                 "diffuse_blue",
                                                 "diffuse_alpha",
                                                 "specular_red",
                                                 "specular_green",
                                                 "specular_blue",
                                                 "specular_alpha",
                                                 "opacity",
                                                 "specular_power",
                                                 "r",
                                                 "g",
                                                 "b",
                                                 "u",
                                                 "s",
                                                 "tx",
                                                 "texture_u",
                                                 "v",
                                                 "t",
                                                 "ty",
                                                 "texture_v",
                                                 "x",
                                                 "y",
                                                 "z",
                                                 "nx",
                                                 "ny",
                                                 "nz"};
    for (const std::string_view name : names) {
        if (token_match(b, name)) {
            return;
        }
    }
    skip_line(b);
}

// A type and the spaces after it; the line of a type the library does not know is skipped.
bool parse_type(LibraryBuffer& b, quint64& size)
{
    size = parse_data_type(b);
    if (size == 0) {
        skip_line(b);
        return false;
    }
    return skip_spaces(b);
}

bool parse_property(LibraryBuffer& b, PlyProperty& property)
{
    if (!skip_spaces(b) || !token_match(b, "property") || !skip_spaces(b)) {
        return false;
    }
    property.list = token_match(b, "list");
    if ((property.list && !parse_type(b, property.count_size)) || !parse_type(b, property.item_size)) {
        return false;
    }
    parse_property_semantic(b);
    skip_spaces_and_line_ends(b);
    return true;
}

enum class ElementKind {
    Mesh,    // vertex, face, tristrips: read by the loader
    Known,   // edge, material
    Texture, // TextureFile: no count, no properties
    Unknown,
};

ElementKind parse_element_semantic(LibraryBuffer& b, QByteArray& name)
{
    for (const std::string_view known : {"vertex", "face", "tristrips", "edge", "material", "TextureFile"}) {
        if (token_match(b, known)) {
            name = QByteArray(known.data(), qsizetype(known.size()));
            return known == "TextureFile"                   ? ElementKind::Texture
                   : known == "edge" || known == "material" ? ElementKind::Known
                                                            : ElementKind::Mesh;
        }
    }
    name = b.word();
    return ElementKind::Unknown;
}

// The digits at `at`, as the library reads a count, but saturated rather than wrapped at 32 bits:
// a count the library wraps is refused rather than passed.
quint64 leading_number(const LibraryBuffer& b, qint64 at = 0)
{
    quint64 value = 0;
    for (; b.at(at) >= '0' && b.at(at) <= '9'; ++at) {
        const auto digit = quint64(b.at(at) - '0');
        value = value > (~quint64(0) - digit) / 10 ? ~quint64(0) : value * 10 + digit;
    }
    return value;
}

enum class Parsed {
    NotAnElement,
    Element,
    Failed, // the library's read of a line failed: it loops without end
};

Parsed parse_element(LibraryStream& stream, LibraryBuffer& b, PlyElement& element, bool ascii)
{
    if (!skip_spaces(b) || (!token_match(b, "element") && !token_match(b, "comment")) || !skip_spaces(b)) {
        return Parsed::NotAnElement;
    }
    const ElementKind kind = parse_element_semantic(b, element.name);
    if (!skip_spaces(b)) {
        return Parsed::NotAnElement;
    }
    if (kind == ElementKind::Texture) {
        skip_spaces_and_line_ends(b);
        return Parsed::Element;
    }
    element.count = leading_number(b);
    if (kind == ElementKind::Unknown) {
        // The library reads the count of an element it does not know from the start of its name
        // ("element 100000000 1" has a hundred million instances); the count written after the
        // name is taken as well, whichever is larger.
        qint64 at = 0;
        while (!library_line_end(b.at(at)) && !library_space(b.at(at))) {
            ++at;
        }
        element.count = std::max(element.count, leading_number(b, after_spaces(b, at)));
    }
    skip_spaces_and_line_ends(b);
    for (;;) {
        if (!stream.next_line(b) || stream.lines() > MAX_PLY_HEADER_LINES) {
            return Parsed::Failed;
        }
        skip_comments(b);
        PlyProperty property;
        if (!parse_property(b, property)) {
            break;
        }
        element.properties.append(property);
    }
    element.skipped = ascii && (kind == ElementKind::Unknown || element.properties.isEmpty());
    return Parsed::Element;
}

// The loader's first two lines: the magic (a separate buffer), and the format line. Nothing when
// the library stops at them by itself.
std::optional<PlyFormat> library_format(LibraryStream& stream)
{
    LibraryBuffer magic;
    stream.next_line(magic);
    if ((QByteArray(1, magic.at(0)) + magic.at(1) + magic.at(2)).toLower() != "ply") {
        return std::nullopt;
    }
    LibraryBuffer line;
    stream.next_line(line);
    qint64 at = 0;
    while (library_space(line.at(at)) || line.at(at) == '\r' || line.at(at) == '\n') {
        ++at;
    }
    const qint64 format = token_length(line, at, "format");
    if (format < 0) {
        return std::nullopt;
    }
    at += format;
    if (token_length(line, at, "ascii") >= 0) {
        return PlyFormat::Ascii;
    }
    for (int k = 0; k < 7; ++k) {
        if (line.at(at + k) != "binary_"[k]) {
            return std::nullopt;
        }
    }
    return line.at(at + 7) == 'b' || line.at(at + 7) == 'B' ? PlyFormat::BigEndian : PlyFormat::LittleEndian;
}

// The header as the library parses it (PLY::DOM::ParseHeader): every line that is neither an
// element nor the end of the header is passed over, and the loop ends only there.
bool read_library_header(LibraryStream& stream, PlyHeader& header)
{
    const bool ascii = header.format == PlyFormat::Ascii;
    LibraryBuffer b;
    if (!stream.next_line(b)) {
        return false;
    }
    while (!b.empty()) {
        skip_comments(b);
        PlyElement element;
        const Parsed parsed = parse_element(stream, b, element, ascii);
        if (parsed == Parsed::Failed) {
            return false;
        }
        if (parsed == Parsed::Element) {
            header.elements.append(element);
        } else if (token_match(b, "end_header")) {
            break;
        } else if (!stream.next_line(b) || stream.lines() > MAX_PLY_HEADER_LINES) {
            return false;
        }
    }
    return !stream.past();
}

} // namespace

quint64 PlyElement::least_bytes(bool ascii) const
{
    quint64 bytes = 0;
    for (const PlyProperty& property : properties) {
        bytes += ascii ? 2 : (property.list ? property.count_size : property.item_size);
    }
    return std::max<quint64>(1, bytes);
}

bool reads_as_ply(const QByteArray& head)
{
    const qint64 start = first_line_start(head);
    return start >= 0 && head.mid(start, 3).toLower() == "ply";
}

PlyHeader read_ply_header(const QByteArray& head, qint64 file_size)
{
    PlyHeader header;
    const qint64 start = first_line_start(head);
    if (start < 0) {
        return header;
    }
    const PlainLines plain = plain_lines(head, start);
    if (plain.end < 0) {
        return header;
    }
    if ((header.refusal = plain_refusal(head, plain))) {
        return header;
    }
    LibraryStream stream(head, file_size);
    header.block = stream.block();
    const std::optional<PlyFormat> format = library_format(stream);
    if (!format) {
        header.body_start = plain.end; // the library refuses the file by itself
        return header;
    }
    header.format = *format;
    if (!read_library_header(stream, header)) {
        header.elements.clear();
        header.refusal = QStringLiteral("The mesh library does not find the end of this PLY header");
        return header;
    }
    header.body_start = stream.body_start(header.format == PlyFormat::Ascii);
    return header;
}

} // namespace viewers
