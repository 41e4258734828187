#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string>
#include <string_view>

// How the mesh library (assimp 5.2) reads the lines of a PLY file's header and parses them, for
// the header check (ply_header.h): its stream of lines over the file's first block
// (IOStreamBuffer::getNextLine), its line buffers and the parsing steps of its PLY reader
// (PLY::DOM's SkipSpaces, SkipLine, TokenMatch, ...), byte for byte as the library does them,
// odd as that is. Logic only; safe on any thread.
namespace viewers::ply_library
{

// The library reads the file through a buffer of one block of 1 MiB (the whole file when it is
// smaller), which it fills with line feeds before it reads into it.
inline constexpr qint64 LIBRARY_BLOCK = 1024 * 1024;

// The library's line ends: a NUL byte or a form feed ends a line too.
inline bool library_line_end(char c)
{
    return c == '\r' || c == '\n' || c == '\0' || c == '\f';
}

inline bool library_space(char c)
{
    return c == ' ' || c == '\t';
}

// Where the library's first line begins in a file that begins with `head`: past the first line
// feed when the file begins with a line end (the library skips that line, whatever it holds), the
// file's start otherwise; -1 when the skip finds no line feed in `head`.
qint64 first_line_start(const QByteArray& head);

// One of the library's line buffers (a std::vector<char> of the block's size): a line is written
// at its front and ended by a line feed; the bytes behind it are what earlier lines left there,
// and the zeros the vector grew by. Parsing erases from the front. Kept as the bytes that are not
// zero, from a front offset.
class LibraryBuffer
{
public:
    char at(qint64 j) const
    {
        const qint64 at = m_front + j;
        return j >= 0 && j < m_size && at < qint64(m_bytes.size()) ? m_bytes[size_t(at)] : '\0';
    }
    void set(qint64 j, char c);
    qint64 size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // What it drops comes back as zeros when it grows.
    void resize(qint64 size);
    void erase_front(qint64 count);
    // The word at the front (an element's name).
    QByteArray word() const;

private:
    std::string m_bytes;
    qint64 m_front = 0;
    qint64 m_size = 0;
};

// The library's stream of lines over the first block: a line ends at CR, LF, NUL or FF; a line
// that begins with one of them is first skipped up to and past the next line feed, whatever lies
// before it. A read that needs the next block fails; one that runs past the file's bytes reads the
// block's line feeds, which no header ends with.
class LibraryStream
{
public:
    LibraryStream(const QByteArray& head, qint64 file_size);

    bool next_line(LibraryBuffer& buffer);
    bool past() const { return m_past; }
    int lines() const { return m_lines; }
    qint64 block() const { return m_block; }
    // Where the body begins: the ascii reader's next line, the binary reader's rest of the block
    // less a line feed at its start.
    qint64 body_start(bool ascii) const;

private:
    char peek(qint64 i) const { return i < m_head.size() ? m_head.at(i) : '\n'; }
    char at(qint64 i);

    const QByteArray& m_head;
    qint64 m_block;
    qint64 m_pos = 0;
    bool m_started = false;
    bool m_past = false;
    int m_lines = 0;
};

// The parsing steps on a buffer, each from offset `at` without changing it.
qint64 after_spaces(const LibraryBuffer& b, qint64 at);
qint64 after_line(const LibraryBuffer& b, qint64 at);
// The bytes `token` takes at `at` with the one space or line end after it, or -1.
qint64 token_length(const LibraryBuffer& b, qint64 at, std::string_view token);

// The same steps on the buffer itself.
bool skip_spaces(LibraryBuffer& b);
bool skip_line(LibraryBuffer& b);
void skip_spaces_and_line_ends(LibraryBuffer& b);
bool token_match(LibraryBuffer& b, std::string_view token);
// A "comment" line (but one of a texture file) is skipped: what the buffer then holds are the
// bytes behind the comment's line end.
void skip_comments(LibraryBuffer& b);

} // namespace viewers::ply_library
