/*
 * Checks that the chunks of a PNG fit the bytes the device holds, before the data of those after
 * IHDR is read. Control passes from the signature to the IHDR check, then from one chunk header to
 * the next. The device position links the first steps: the signature check leaves it at 8 and the
 * IHDR read at 33, where the loop starts. From there an offset computed from the declared lengths
 * leads, wherever a visitor leaves the device.
 */
#include "core/media/png_chunks.h"

#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace core
{
namespace
{

constexpr qint64 CHUNK_HEADER = 8; // length and type
constexpr qint64 CHUNK_CRC = 4;
constexpr quint32 IHDR_LENGTH = 13;
constexpr quint32 PNG_MAX_CHUNK_LENGTH = 0x7FFFFFFF; // the format's own bound

quint32 be32(const char* bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

// A chunk type as an error names it: its letters, or its bytes in hexadecimal when they are none.
QString type_text(const QByteArray& type)
{
    for (const char c : type) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return QStringLiteral("0x") + QString::fromLatin1(type.toHex());
        }
    }
    return QString::fromLatin1(type);
}

bool valid_bit_depth(int colour_type, int bit_depth)
{
    switch (colour_type) {
    case 0:
        return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
    case 3:
        return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
    case 2:
    case 4:
    case 6:
        return bit_depth == 8 || bit_depth == 16;
    default:
        return false;
    }
}

// The IHDR chunk with its CRC (the 25 bytes after the signature), as the image library checks it.
std::optional<PngHeader> read_header(const QByteArray& chunk, QString* error)
{
    const auto fail = [&](const QString& text) -> std::optional<PngHeader> {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    };
    if (chunk.size() < CHUNK_HEADER + IHDR_LENGTH + CHUNK_CRC || be32(chunk.constData()) != IHDR_LENGTH ||
        chunk.mid(4, 4) != "IHDR") {
        return fail(QStringLiteral("the PNG does not begin with its IHDR header chunk"));
    }
    const char* data = chunk.constData() + CHUNK_HEADER;
    // The CRC covers the type and the data but not the length field: 4 + 13 = 17 bytes from offset
    // 4.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(4 + IHDR_LENGTH));
    if (be32(data + IHDR_LENGTH) != quint32(crc)) {
        return fail(QStringLiteral("the PNG's IHDR header chunk is damaged (CRC error)"));
    }
    const quint32 width = be32(data);
    const quint32 height = be32(data + 4);
    PngHeader header;
    header.bit_depth = quint8(data[8]);
    header.colour_type = quint8(data[9]);
    // Compared while still unsigned, so 0xFFFFFFFF is refused as too large; the limit also keeps
    // the casts to int below lossless.
    if (width == 0 || height == 0 || width > PNG_MAX_DIMENSION || height > PNG_MAX_DIMENSION) {
        return fail(QStringLiteral("the PNG's header gives an invalid size of %1 x %2").arg(width).arg(height));
    }
    // The compression and filter methods must be 0, the interlace method 0 or 1. Where char is
    // signed, 0xFF without the cast would be -1 and pass.
    if (!valid_bit_depth(header.colour_type, header.bit_depth) || data[10] != 0 || data[11] != 0 ||
        quint8(data[12]) > 1) {
        return fail(QStringLiteral("the PNG's header gives an invalid pixel layout"));
    }
    header.interlaced = quint8(data[12]) == 1;
    header.width = int(width);
    header.height = int(height);
    return header;
}

} // namespace

bool has_png_signature(QIODevice& device)
{
    if (!device.seek(0)) {
        return false;
    }
    const QByteArray signature = device.read(8);
    return signature.size() == 8 && std::memcmp(signature.constData(), PNG_SIGNATURE, 8) == 0;
}

std::optional<PngHeader> walk_png_chunks(QIODevice& device, const PngChunkVisitor& visit, QString* error)
{
    if (!has_png_signature(device)) {
        if (error) {
            *error = QStringLiteral("not a PNG file (no PNG signature)");
        }
        return std::nullopt;
    }
    return walk_png_chunks_after_signature(device, visit, error);
}

QString png_cut_off_text(const PngCutOff& cut_off)
{
    // The position given is that of the chunk's header: data_at 65 is reported as byte 57.
    return QStringLiteral("the file ends after %1 bytes, inside PNG chunk '%2' at byte %3, which declares %4 bytes")
        .arg(cut_off.file_size)
        .arg(type_text(cut_off.chunk.type))
        .arg(cut_off.chunk.data_at - CHUNK_HEADER)
        .arg(cut_off.chunk.length);
}

std::optional<PngHeader> walk_png_chunks_after_signature(QIODevice& device, const PngChunkVisitor& visit,
                                                         QString* error, std::optional<PngCutOff>* cut_off)
{
    // Cleared before IHDR is read, so a value left from an earlier call cannot outlive a walk that
    // fails there.
    if (cut_off) {
        cut_off->reset();
    }
    const std::optional<PngHeader> header = read_header(device.read(CHUNK_HEADER + IHDR_LENGTH + CHUNK_CRC), error);
    if (!header) {
        return std::nullopt;
    }
    const qint64 end = device.size();
    qint64 at = device.pos();
    while (end - at >= CHUNK_HEADER) {
        // The visitor may have moved the device, so each round seeks to its own offset.
        if (!device.seek(at)) {
            break;
        }
        const QByteArray bytes = device.read(CHUNK_HEADER);
        if (bytes.size() < CHUNK_HEADER) {
            break;
        }
        PngChunk chunk;
        chunk.length = be32(bytes.constData());
        chunk.type = bytes.mid(4, 4);
        chunk.data_at = at + CHUNK_HEADER;
        // The sum is taken in 64 bits, so a length near 4 GiB cannot wrap round. With 5000 bytes
        // in the file and a chunk at 57, 4935 bytes follow its header; a declared 20000 needs
        // 20004 and does not fit.
        if (chunk.length > PNG_MAX_CHUNK_LENGTH || qint64(chunk.length) + CHUNK_CRC > end - chunk.data_at) {
            if (cut_off) {
                *cut_off = PngCutOff{chunk, end};
                return header;
            }
            if (error) {
                *error = QStringLiteral("PNG chunk '%1' at byte %2 declares %3 bytes, more than the file holds")
                             .arg(type_text(chunk.type))
                             .arg(at)
                             .arg(chunk.length);
            }
            return std::nullopt;
        }
        // Tested after the length check, so an IEND without its CRC still counts as cut off.
        if (chunk.type == "IEND") {
            break;
        }
        if (visit && !visit(*header, chunk, device)) {
            break;
        }
        // Steps over the data and its CRC, which is not verified here: data_at 65 and length 100
        // lead to 169.
        at = chunk.data_at + qint64(chunk.length) + CHUNK_CRC;
    }
    return header;
}

} // namespace core
