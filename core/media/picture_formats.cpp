#include "core/media/picture_formats.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>

namespace core
{
namespace
{

// The most strips or tiles whose sizes are read (4 MiB of them); a file that declares more is
// counted as if one strip held the whole picture.
constexpr quint32 TIFF_MOST_PIECES = 1 << 20;
// libtiff reads a single uncompressed strip in pieces of about this many bytes.
constexpr qint64 TIFF_CHOPPED_STRIP = 8192;
// The bytes of a GIF walked to find its first frame.
constexpr qint64 GIF_WALK_BYTES = 1 << 20;
// The chunks of a WebP walked to find its picture.
constexpr int WEBP_CHUNKS = 16;

QByteArray read_at(QIODevice& device, qint64 at, qint64 bytes)
{
    if (at < 0 || !device.seek(at)) {
        return QByteArray();
    }
    return device.read(bytes);
}

// One entry of a TIFF directory: its tag, its values' type and count, and where they lie.
struct TiffEntry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    qint64 values_at = 0; // the entry's own value field when they fit in it
};

class TiffReader
{
public:
    explicit TiffReader(QIODevice& device) : m_device(device) {}

    bool start()
    {
        const QByteArray head = read_at(m_device, 0, 8);
        if (head.size() < 8 || !(head.startsWith("II") || head.startsWith("MM"))) {
            return false;
        }
        m_little = head.startsWith("II");
        return number(head.constData() + 2, 2) == 42; // a BigTIFF (43) is not read here
    }

    qint64 first_directory() { return qint64(value_at(4, 4).value_or(0)); }

    std::vector<TiffEntry> entries(qint64 at)
    {
        std::vector<TiffEntry> found;
        const std::optional<quint64> count = value_at(at, 2);
        const QByteArray bytes = count ? read_at(m_device, at + 2, qint64(*count) * 12) : QByteArray();
        for (qsizetype i = 0; i + 12 <= bytes.size(); i += 12) {
            const char* e = bytes.constData() + i;
            found.push_back(
                {quint16(number(e, 2)), quint16(number(e + 2, 2)), quint32(number(e + 4, 4)), at + 2 + i + 8});
        }
        return found;
    }

    // The entry's values as numbers (SHORT or LONG); none for another type or too many.
    std::optional<std::vector<quint64>> values(const TiffEntry& entry)
    {
        const int size = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 0;
        if (size == 0 || entry.count == 0 || entry.count > TIFF_MOST_PIECES) {
            return std::nullopt;
        }
        qint64 at = entry.values_at;
        if (qint64(entry.count) * size > 4) {
            at = qint64(value_at(entry.values_at, 4).value_or(0));
        }
        const QByteArray bytes = read_at(m_device, at, qint64(entry.count) * size);
        if (bytes.size() != qsizetype(entry.count) * size) {
            return std::nullopt;
        }
        std::vector<quint64> out(entry.count);
        for (quint32 i = 0; i < entry.count; ++i) {
            out[i] = number(bytes.constData() + qsizetype(i) * size, size);
        }
        return out;
    }

private:
    quint64 number(const char* at, int size) const
    {
        const auto* u = reinterpret_cast<const uchar*>(at);
        if (size == 2) {
            return m_little ? qFromLittleEndian<quint16>(u) : qFromBigEndian<quint16>(u);
        }
        return m_little ? qFromLittleEndian<quint32>(u) : qFromBigEndian<quint32>(u);
    }

    std::optional<quint64> value_at(qint64 at, int size)
    {
        const QByteArray bytes = read_at(m_device, at, size);
        if (bytes.size() != size) {
            return std::nullopt;
        }
        return number(bytes.constData(), size);
    }

    QIODevice& m_device;
    bool m_little = true;
};

// The tags of a TIFF directory that its strips or tiles follow.
struct TiffTags
{
    quint64 width = 0;
    quint64 height = 0;
    quint64 samples = 1;
    quint64 bits = 1;
    quint64 compression = 1;
    quint64 rows_per_strip = 0; // 0: the whole picture in one strip
    quint64 tile_width = 0;
    quint64 tile_length = 0;
    std::vector<quint64> piece_bytes; // the strips' or tiles' stored sizes
};

bool read_tiff_tags(TiffReader& tiff, TiffTags& tags)
{
    for (const TiffEntry& entry : tiff.entries(tiff.first_directory())) {
        const std::optional<std::vector<quint64>> values = tiff.values(entry);
        if (!values) {
            if (entry.tag == 279 || entry.tag == 325) {
                return false; // the sizes of the pieces are not in reach
            }
            continue;
        }
        const quint64 first = values->front();
        switch (entry.tag) {
        case 256:
            tags.width = first;
            break;
        case 257:
            tags.height = first;
            break;
        case 258:
            tags.bits = *std::max_element(values->begin(), values->end());
            break;
        case 259:
            tags.compression = first;
            break;
        case 277:
            tags.samples = first;
            break;
        case 278:
            tags.rows_per_strip = first;
            break;
        case 279:
        case 325:
            tags.piece_bytes = *values;
            break;
        case 322:
            tags.tile_width = first;
            break;
        case 323:
            tags.tile_length = first;
            break;
        default:
            break;
        }
    }
    return tags.width > 0 && tags.height > 0 && !tags.piece_bytes.empty();
}

// The file's own bytes of one row of `width` pixels.
qint64 row_bytes(const TiffTags& tags, quint64 width)
{
    return qint64((width * std::min<quint64>(tags.samples, 64) * std::min<quint64>(tags.bits, 64) + 7) / 8);
}

} // namespace

PictureFormat sniff_picture_format(QIODevice& device)
{
    const QByteArray head = read_at(device, 0, 16);
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        return PictureFormat::Png;
    }
    if (head.startsWith("\xFF\xD8")) { // as the image library tells a JPEG; libjpeg says what else is wrong
        return PictureFormat::Jpeg;
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        return PictureFormat::Gif;
    }
    if (head.startsWith("BM")) {
        return PictureFormat::Bmp;
    }
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
        return PictureFormat::Tiff;
    }
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        return PictureFormat::Webp;
    }
    return PictureFormat::Unknown;
}

QByteArray library_reader_name(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Webp:
        return "webp";
    case PictureFormat::Unknown:
        break;
    }
    return QByteArray();
}

TiffLayout read_tiff_layout(QIODevice& device)
{
    TiffLayout layout;
    TiffReader tiff(device);
    TiffTags tags;
    if (!tiff.start() || !read_tiff_tags(tiff, tags)) {
        return layout;
    }
    const bool tiled = tags.tile_width > 0 && tags.tile_length > 0;
    quint64 rows =
        tiled ? tags.tile_length : std::min(tags.height, tags.rows_per_strip ? tags.rows_per_strip : tags.height);
    const qint64 row = row_bytes(tags, tiled ? tags.tile_width : tags.width);
    layout.largest_stored = qint64(*std::max_element(tags.piece_bytes.begin(), tags.piece_bytes.end()));
    if (!tiled && tags.compression == 1 && tags.piece_bytes.size() == 1) {
        // libtiff reads one uncompressed strip as many small ones.
        rows = quint64(std::max<qint64>(1, TIFF_CHOPPED_STRIP / std::max<qint64>(1, row)));
        layout.largest_stored = qint64(rows) * row;
    }
    layout.largest_decoded = qint64(std::min<quint64>(rows, 1 << 20)) * row;
    layout.known = true;
    return layout;
}

GifFacts read_gif_facts(QIODevice& device)
{
    GifFacts facts;
    const QByteArray gif = read_at(device, 0, GIF_WALK_BYTES);
    const auto byte = [&gif](qsizetype at) { return at < gif.size() ? int(quint8(gif.at(at))) : -1; };
    if (byte(10) < 0) {
        return facts;
    }
    qsizetype at = 13 + ((byte(10) & 0x80) ? 3 * (2 << (byte(10) & 7)) : 0);
    while (byte(at) == 0x21) {
        if (byte(at + 1) == 0xF9 && byte(at + 2) >= 4) {
            facts.transparent = (byte(at + 3) & 1) != 0;
            facts.restores = ((byte(at + 3) >> 2) & 7) == 3;
        }
        at += 2;
        while (byte(at) > 0) { // the extension's blocks, each after its size
            at += 1 + byte(at);
        }
        at += 1;
    }
    return facts;
}

WebpFacts read_webp_facts(QIODevice& device)
{
    WebpFacts facts;
    qint64 at = 12;
    for (int chunk = 0; chunk < WEBP_CHUNKS; ++chunk) {
        const QByteArray head = read_at(device, at, 13);
        if (head.size() < 8) {
            break;
        }
        const QByteArray type = head.left(4);
        const qint64 size = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(head.constData() + 4));
        if (type == "VP8X" && head.size() > 8) {
            facts.alpha = (head.at(8) & 0x10) != 0;
            facts.animated = (head.at(8) & 0x02) != 0;
        } else if (type == "ALPH") {
            facts.alpha = true;
        } else if (type == "VP8L") {
            facts.lossless = true;
            const QByteArray bits = read_at(device, at + 9, 4);
            facts.alpha =
                facts.alpha || (bits.size() == 4 && (qFromLittleEndian<quint32>(bits.constData()) & (1u << 28)) != 0);
            break;
        } else if (type == "VP8 ") {
            break;
        } else if (type == "ANMF") {
            at += 8 + 16; // into the first frame's own chunks
            continue;
        }
        at += 8 + size + (size & 1);
    }
    return facts;
}

} // namespace core
