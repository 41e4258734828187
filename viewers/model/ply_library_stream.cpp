/*
 * Replays on a copy of the file's first bytes how the library cuts a header into lines and
 * consumes them. next_line writes a line over the front of a buffer without clearing what lies
 * behind it, and the parsing steps then erase from that front, so bytes of earlier lines can come
 * up next. Reads outside the file's bytes give a line feed and reads outside the buffer give a
 * zero, which stops the scans. body_start counts from where the last next_line stopped.
 */
#include "viewers/model/ply_library_stream.h"

#include <algorithm>

namespace viewers::ply_library
{

qint64 first_line_start(const QByteArray& head)
{
    if (head.isEmpty() || !library_line_end(head.at(0))) {
        return 0;
    }
    // A file that begins "\r\nply" gives 2, but "\rply\n" gives 5: the skipped line takes "ply"
    // with it.
    const qsizetype feed = head.indexOf('\n');
    return feed < 0 ? -1 : feed + 1;
}

void LibraryBuffer::set(qint64 j, char c)
{
    const auto at = size_t(m_front + j);
    if (m_bytes.size() <= at) {
        m_bytes.resize(at + 1, '\0');
    }
    m_bytes[at] = c;
}

void LibraryBuffer::resize(qint64 size)
{
    // Cutting to the smaller of the old and new size keeps dropped bytes from coming back: 10
    // bytes resized to 4 and then to 10 read as zeros from offset 4.
    m_bytes.resize(size_t(std::min(qint64(m_bytes.size()), m_front + std::min(size, m_size))));
    m_size = size;
}

void LibraryBuffer::erase_front(qint64 count)
{
    count = std::min(count, m_size);
    m_front += count;
    m_size -= count;
    // Small erases only move the offset; the bytes are shifted once the dropped front exceeds
    // 65536.
    if (m_front > 65536) {
        m_bytes.erase(0, size_t(m_front));
        m_front = 0;
    }
}

QByteArray LibraryBuffer::word() const
{
    QByteArray text;
    for (qint64 j = 0; j < m_size && !library_line_end(at(j)) && !library_space(at(j)); ++j) {
        text += at(j);
    }
    return text;
}

LibraryStream::LibraryStream(const QByteArray& head, qint64 file_size)
    : m_head(head), m_block(std::min(file_size, LIBRARY_BLOCK))
{
}

bool LibraryStream::next_line(LibraryBuffer& buffer)
{
    ++m_lines;
    // Gives back the size that parsing erased; bytes it left unparsed stay at the front until
    // overwritten.
    buffer.resize(m_block);
    if (m_pos == m_block || !m_started) {
        if (m_started) {
            return false;
        }
        m_started = true;
    }
    // After "ply\r\n" the last call stopped behind the CR, so the LF found here is stepped over
    // and the next line follows.
    if (library_line_end(at(m_pos))) {
        while (at(m_pos) != '\n') {
            ++m_pos;
        }
        if (++m_pos == m_block) {
            return false;
        }
    }
    qint64 i = 0;
    while (!library_line_end(at(m_pos))) {
        buffer.set(i, at(m_pos));
        ++m_pos;
        if (++i == buffer.size()) {
            buffer.resize(2 * buffer.size());
        }
        if (m_pos >= m_block) {
            return false;
        }
    }
    buffer.set(i, '\n');
    ++m_pos;
    // m_past is never reset, so after one read past the bytes every later call fails too.
    return !m_past;
}

qint64 LibraryStream::body_start(bool ascii) const
{
    qint64 at = m_pos;
    if (ascii && at < m_block && library_line_end(peek(at))) {
        while (at < m_block && peek(at) != '\n') {
            ++at;
        }
        // Can step one past the block when no line feed is found; the min below brings it back.
        ++at;
    } else if (!ascii && at < m_block && peek(at) == '\n') {
        ++at;
    }
    return std::min(at, m_block);
}

char LibraryStream::at(qint64 i)
{
    if (i >= m_block || i >= m_head.size()) {
        m_past = true;
        return '\n';
    }
    return m_head.at(i);
}

qint64 after_spaces(const LibraryBuffer& b, qint64 at)
{
    while (library_space(b.at(at))) {
        ++at;
    }
    return at;
}

qint64 after_line(const LibraryBuffer& b, qint64 at)
{
    while (b.at(at) != '\r' && b.at(at) != '\n' && b.at(at) != '\0') {
        ++at;
    }
    // Takes a whole run of CR and LF, but stays on a NUL.
    while (b.at(at) == '\r' || b.at(at) == '\n') {
        ++at;
    }
    return at;
}

// The bytes `token` takes at `at` with the one space or line end after it, or -1.
qint64 token_length(const LibraryBuffer& b, qint64 at, std::string_view token)
{
    const auto length = qint64(token.size());
    for (qint64 k = 0; k < length; ++k) {
        if (b.at(at + k) != token[size_t(k)]) {
            return -1;
        }
    }
    const char after = b.at(at + length);
    if (!library_space(after) && !library_line_end(after)) {
        return -1;
    }
    // "ply" before a line feed takes 4 bytes; before a NUL it takes 3, leaving the NUL in place.
    return after != '\0' ? length + 1 : length;
}

bool skip_spaces(LibraryBuffer& b)
{
    if (b.empty()) {
        return false;
    }
    b.erase_front(after_spaces(b, 0));
    return !library_line_end(b.at(0));
}

bool skip_line(LibraryBuffer& b)
{
    if (b.empty()) {
        return false;
    }
    b.erase_front(after_line(b, 0));
    return b.at(0) != '\0';
}

void skip_spaces_and_line_ends(LibraryBuffer& b)
{
    qint64 at = 0;
    while (library_space(b.at(at)) || b.at(at) == '\r' || b.at(at) == '\n') {
        ++at;
    }
    b.erase_front(at);
}

bool token_match(LibraryBuffer& b, std::string_view token)
{
    const qint64 length = b.empty() ? -1 : token_length(b, 0, token);
    if (length < 0) {
        return false;
    }
    b.erase_front(length);
    return true;
}

void skip_comments(LibraryBuffer& b)
{
    if (b.empty()) {
        return;
    }
    qint64 at = after_spaces(b, 0);
    if (library_line_end(b.at(at))) {
        return;
    }
    const qint64 comment = token_length(b, at, "comment");
    if (comment < 0) {
        return;
    }
    // For a bare "comment\n" the 8 bytes already include the line feed, so this offset lies in the
    // bytes left behind it.
    at = after_spaces(b, at + comment);
    if (library_line_end(b.at(at))) {
        at = after_line(b, at);
    }
    // For a texture file nothing is erased, not even leading spaces, so the caller still finds the
    // word "comment".
    if (token_length(b, at, "TextureFile") < 0) {
        b.erase_front(after_line(b, at));
    }
}

} // namespace viewers::ply_library
