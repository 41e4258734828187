#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The header of a PLY file as the mesh library (assimp 5.2) reads it, for the model file check
// (model_file_check.h). The library splits the header into lines, and parses them, otherwise than
// the format says: a NUL byte or a form feed ends a line and then hides the text up to the next
// line feed, an empty line in a file of CR line ends hides the rest of the file, and a comment
// line leaves bytes of earlier lines in its buffer, which it then parses as an element, a property
// or the end of the header. A header whose end it never reaches makes it loop without end. So the
// elements, their counts and properties, and where the body begins, are read here the way the
// library reads them, and a header that the library would read past its end, or that holds what
// no writer of PLY files writes, is refused. Logic only; safe on any thread.
namespace viewers
{

struct PlyProperty
{
    bool list = false;
    quint64 count_size = 0; // of a list's length
    quint64 item_size = 0;  // of a scalar, or of one item of a list
};

struct PlyElement
{
    QByteArray name;
    quint64 count = 0;
    QList<PlyProperty> properties;
    // The library skips the instances line by line (an ascii element it has no use for).
    bool skipped = false;

    // The least room one instance takes: binary, its scalars and list lengths; ascii, a digit and
    // a separator per value. An element of no property still costs its reader an entry per
    // instance: one byte.
    quint64 least_bytes(bool ascii) const;
};

enum class PlyFormat {
    Ascii,
    LittleEndian,
    BigEndian,
};

struct PlyHeader
{
    PlyFormat format = PlyFormat::Ascii;
    QList<PlyElement> elements;
    qint64 body_start = -1; // -1: no end of the header was found
    std::optional<QString> refusal;
    // The bytes of the library's read buffer (its first block: the file, up to 1 MiB), which it
    // copies for every line it skips.
    qint64 block = 0;
};

// A PLY header longer than this is not a model anyone wrote; its end is looked for no further.
inline constexpr qint64 MAX_PLY_HEADER = 1024 * 1024;
// The library copies its block for every header line: a header of more lines is refused.
inline constexpr int MAX_PLY_HEADER_LINES = 4096;

// Whether the library's PLY reader takes a file whose first bytes are `head` for PLY: its first
// line begins with "ply" in any letter case. That line is the file's first, or the one after the
// first line feed when the file begins with a line end (CR, LF, NUL or FF): the library skips such
// a line whatever it holds. Any reader may hand the file to the PLY reader, by its name or because
// "ply" stands among its first 200 bytes, so this alone tells whether its header is read.
bool reads_as_ply(const QByteArray& head);

// Reads the header of a PLY file of `file_size` bytes whose first bytes are `head` (at most
// MAX_PLY_HEADER of them), from where the library's PLY reader finds it (reads_as_ply).
PlyHeader read_ply_header(const QByteArray& head, qint64 file_size);

} // namespace viewers
