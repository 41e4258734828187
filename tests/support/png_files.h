#pragma once

#include <QByteArray>
#include <QtEndian>

// PNG files built chunk by chunk for tests, small hostile ones among them; the tests bound what
// reading such a file costs with the process's peak memory (tests/support/process_memory.h).
namespace png_testing
{

inline quint32 crc32_of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

inline QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32_of(type + data));
}

inline QByteArray png_signature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// An IHDR chunk: 8-bit RGB unless told otherwise.
inline QByteArray ihdr_chunk(quint32 width, quint32 height, quint8 bit_depth = 8, quint8 colour_type = 2)
{
    return png_chunk("IHDR", be32(width) + be32(height) + char(bit_depth) + char(colour_type) + QByteArray(3, '\0'));
}

// A whole 2 x 2 RGB picture: signature, IHDR, IDAT and IEND.
inline QByteArray tiny_png()
{
    const QByteArray rows = QByteArray(1, '\0') + QByteArray(6, '\x7f') + QByteArray(1, '\0') + QByteArray(6, '\x10');
    return png_signature() + ihdr_chunk(2, 2) + png_chunk("IDAT", qCompress(rows).mid(4)) + png_chunk("IEND", {});
}

// The 97-byte file that made the image library reserve 2 GiB: signature, IHDR, a tEXt, then the
// header of a text chunk that declares 2^31 - 1 bytes, followed by 29 bytes.
inline QByteArray png_declaring_a_huge_chunk()
{
    return png_signature() + ihdr_chunk(64, 48) + png_chunk("tEXt", QByteArray("Comment\0corrupt", 15)) +
           be32(0x7FFFFFFF) + "tEXt" + QByteArray(29, 'x');
}

// A PNG whose header declares `width` x `height` (8-bit RGB) and whose picture data is a few bytes:
// enough for the program's checks and a size read, never decoded.
inline QByteArray png_declaring_size(quint32 width, quint32 height)
{
    return png_signature() + ihdr_chunk(width, height) + png_chunk("IDAT", qCompress(QByteArray(16, '\0')).mid(4)) +
           png_chunk("IEND", {});
}

// The bytes of `png` cut off inside the chunk whose type and first data bytes are `marker`, with
// `kept` bytes of its data left: a file whose copy or download stopped part-way.
inline QByteArray cut_inside(const QByteArray& png, const QByteArray& marker, int kept)
{
    const qsizetype at = png.indexOf(marker) - 4;
    return at < 0 ? QByteArray() : png.left(at + 8 + kept);
}

} // namespace png_testing
