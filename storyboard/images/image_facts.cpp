/*
 * Gathers an image's format, size, pixel mode and embedded info without asking for its decoded
 * pixels. The file reader and the in-memory reader both end in read_facts, which chooses by
 * content: a PNG goes through the chunk walk alone, while other formats are identified by
 * QImageReader, and JPEG and GIF are then walked again for their info entries. These walkers
 * append to ImageFacts::info in the order they meet the data. A failed PNG walk refuses the image,
 * whereas the JPEG and GIF walkers just stop and keep what they have.
 */
#include "storyboard/images/image_facts.h"

#include "core/base/file_stamp.h"
#include "core/media/image_files.h"
#include "core/media/picture_formats.h"
#include "core/media/png_chunks.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QtEndian>

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace storyboard
{
namespace
{

// Limit on the stored size of a PNG chunk, compressed or not; a longer one is passed over unread.
// What a compressed text may grow to is bounded separately, by the inflation budget.
constexpr qint64 MAX_TEXT_CHUNK = 64LL * 1024 * 1024;

// Makes no bounds check: the caller must know that four bytes exist from `at`, as the pHYs and
// gAMA branches do by testing the size first.
quint32 be32(const QByteArray& bytes, int at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Makes no bounds check either; the GIF reader calls it only on a block of at least four bytes.
quint16 le16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Gives "(300, 300)" for two parts, and keeps the parentheses around a single part or none.
QString tuple_text(const QStringList& parts)
{
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Does not look for an earlier entry with the same key, so a repeated keyword yields several
// entries in file order.
void add_text(std::vector<ImageInfoEntry>& info, const QString& key, const QString& text)
{
    ImageInfoEntry entry;
    entry.key = key;
    entry.text = text;
    info.push_back(entry);
}

void add_bytes(std::vector<ImageInfoEntry>& info, const QString& key, const QByteArray& bytes)
{
    ImageInfoEntry entry;
    entry.key = key;
    entry.is_bytes = true;
    entry.bytes = bytes;
    info.push_back(entry);
}

// Records that the key exists although its text was given up; the entry's text and bytes stay
// unset.
void add_too_long(std::vector<ImageInfoEntry>& info, const QString& key)
{
    ImageInfoEntry entry;
    entry.key = key;
    entry.too_long = true;
    info.push_back(entry);
}

struct Inflated
{
    QByteArray bytes; // empty when the stream does not inflate
    // Test this before `bytes`, which is empty in this case too.
    bool too_long = false;
};

// A zlib stream of a text chunk, inflated a block at a time and given up as soon as its text would
// pass `limit` bytes.
Inflated inflate(const QByteArray& compressed, qint64 limit)
{
    Inflated result;
    z_stream stream{};
    // A failed start returns empty bytes without too_long, the same result as a damaged stream.
    if (inflateInit(&stream) != Z_OK) {
        return result;
    }
    // zlib declares its input pointer non-const by default but does not write through it, hence
    // the cast.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    // The whole input is handed over at once. The narrowing is harmless because the chunks that
    // reach this point are at most MAX_TEXT_CHUNK long.
    stream.avail_in = uInt(compressed.size());
    constexpr qsizetype BLOCK = 64 * 1024;
    int status = Z_OK;
    // A finished stream ends the loop with Z_STREAM_END. A truncated one ends it with Z_BUF_ERROR,
    // once a call can make no more progress.
    while (status == Z_OK) {
        // One byte past the limit tells a text that is too long from one that just fits.
        const qsizetype used = result.bytes.size();
        // With a limit of 10 the first block is 11 bytes: a 10-byte text leaves one unused and
        // fits, a longer one fills all 11 and is too long. The loop goes on only while the size is
        // within the limit, so the block is at least one byte, even when the limit is 0.
        const qsizetype block = qsizetype(qMin<qint64>(BLOCK, limit + 1 - used));
        result.bytes.resize(used + block);
        stream.next_out = reinterpret_cast<Bytef*>(result.bytes.data() + used);
        stream.avail_out = uInt(block);
        status = ::inflate(&stream, Z_NO_FLUSH);
        // Cuts the array back to what was really written, so that the next round's `used` marks
        // the end of the text.
        result.bytes.resize(used + block - qsizetype(stream.avail_out));
        if (result.bytes.size() > limit) {
            result.too_long = true;
            break;
        }
    }
    inflateEnd(&stream);
    if (result.too_long || status != Z_STREAM_END) {
        result.bytes.clear(); // a cut-off or damaged stream gives no text
    }
    return result;
}

// ---- PNG ----

QString png_mode(int bit_depth, int colour_type)
{
    // Only greyscale (type 0) looks at the bit depth: 1 gives "1", 16 gives "I;16", and the depths
    // between give "L". A 16-bit colour image is still "RGB". An unknown type gives an empty mode,
    // not a failure.
    switch (colour_type) {
    case 0:
        return bit_depth == 1 ? QStringLiteral("1") : bit_depth == 16 ? QStringLiteral("I;16") : QStringLiteral("L");
    case 2:
        return QStringLiteral("RGB");
    case 3:
        return QStringLiteral("P");
    case 4:
        return QStringLiteral("LA");
    case 6:
        return QStringLiteral("RGBA");
    default:
        return QString();
    }
}

// `budget`: what the file's compressed text chunks may still inflate to.
void png_text_chunk(const QByteArray& type, const QByteArray& data, std::vector<ImageInfoEntry>& info, qint64& budget)
{
    // All three text chunk types start with a keyword ended by NUL; a chunk without that NUL adds
    // no entry.
    const qsizetype nul = data.indexOf('\0');
    if (nul < 0) {
        return;
    }
    const QString key = QString::fromLatin1(data.left(nul));
    const QByteArray rest = data.mid(nul + 1);
    // Shared by zTXt and compressed iTXt, which differ only in how the inflated bytes are decoded.
    const auto add_inflated = [&](const QByteArray& compressed, QString (*decode)(QByteArrayView)) {
        const qint64 limit = qMin(MAX_INFLATED_TEXT, budget);
        const Inflated text = inflate(compressed, limit);
        // A text that is too long costs its full limit, so a run of them uses up the budget. With
        // 30 allowed per text and a budget of 100, three such texts leave 10, and the fourth may
        // inflate to 10 only. The charge never exceeds the limit, so the budget does not go below
        // zero.
        budget -= text.too_long ? limit : text.bytes.size();
        if (text.too_long) {
            add_too_long(info, key);
        } else {
            // A damaged stream arrives here with empty bytes, so its keyword is still listed, with
            // an empty text.
            add_text(info, key, decode(text.bytes));
        }
    };
    if (type == "tEXt") {
        add_text(info, key, QString::fromLatin1(rest));
    } else if (type == "zTXt") {
        if (!rest.isEmpty()) {
            // The first byte names the compression method and is not part of the zlib stream.
            add_inflated(rest.mid(1), &QString::fromLatin1);
        }
    } else if (type == "iTXt" && rest.size() >= 2) {
        // The layout is a compression flag, a method byte, a language tag, NUL, a translated
        // keyword, NUL, then the text. For a tail of "en", NUL, NUL, "hi" the NULs are found at 2
        // and 3, so the text starts at 4. If either NUL is missing, the chunk adds nothing.
        const bool compressed = rest.at(0) != 0;
        QByteArray tail = rest.mid(2);
        const qsizetype language_end = tail.indexOf('\0');
        const qsizetype translated_end = language_end < 0 ? -1 : tail.indexOf('\0', language_end + 1);
        if (translated_end < 0) {
            return;
        }
        tail = tail.mid(translated_end + 1);
        if (compressed) {
            add_inflated(tail, &QString::fromUtf8);
        } else {
            add_text(info, key, QString::fromUtf8(tail));
        }
    }
}

// The fixed-offset reads are guarded by a size test, so a pHYs or gAMA chunk that is too short
// adds no entry. Only tRNS needs the colour type, because its layout depends on it.
void png_fact_chunk(const QByteArray& type, const QByteArray& data, int colour_type, std::vector<ImageInfoEntry>& info)
{
    if (type == "pHYs" && data.size() >= 9) {
        const quint32 x = be32(data, 0);
        const quint32 y = be32(data, 4);
        // Unit 1 means pixels per metre, and an inch is 0.0254 m: 11811 * 0.0254 = 299.9994,
        // rounded to 300 dpi. With any other unit the two numbers give only a ratio.
        if (data.at(8) == 1) {
            add_text(info, QStringLiteral("dpi"),
                     tuple_text({QString::number(std::lround(x * 0.0254)), QString::number(std::lround(y * 0.0254))}));
        } else {
            add_text(info, QStringLiteral("aspect"), tuple_text({QString::number(x), QString::number(y)}));
        }
    } else if (type == "gAMA" && data.size() >= 4) {
        // The chunk stores gamma times 100000, so 45455 becomes 0.45455.
        add_text(info, QStringLiteral("gamma"), QString::number(be32(data, 0) / 100000.0));
    } else if (type == "sRGB" && !data.isEmpty()) {
        add_text(info, QStringLiteral("srgb"), QString::number(quint8(data.at(0))));
    } else if (type == "tRNS") {
        QStringList values;
        // Greyscale names one transparent grey level as a 16-bit number, shown without
        // parentheses.
        if (colour_type == 0 && data.size() >= 2) {
            values << QString::number(qFromBigEndian<quint16>(data.constData()));
            add_text(info, QStringLiteral("transparency"), values.first());
            return;
        }
        // Truecolour names one transparent colour as three 16-bit samples. A palette image has one
        // alpha byte per palette entry instead, so the bytes FF 00 give "(255, 0)".
        if (colour_type == 2 && data.size() >= 6) {
            for (int i = 0; i < 3; ++i) {
                values << QString::number(qFromBigEndian<quint16>(data.constData() + 2 * i));
            }
        } else {
            for (const char alpha : data) {
                values << QString::number(quint8(alpha));
            }
        }
        add_text(info, QStringLiteral("transparency"), tuple_text(values));
    }
}

// The facts of a PNG from its own chunk walk, which refuses a chunk that declares more bytes than
// the file holds (or, ReadToTheCut, stops there); the image library never sees the file. The
// device stands right after the signature, which has_png_signature has passed.
std::optional<ImageFacts> read_png(QIODevice& device, QString* error, CutOffPng cut_off_png)
{
    ImageFacts facts;
    // One budget for the whole file: it lives outside the visitor, so the compressed chunks all
    // draw on the same amount.
    qint64 inflation_budget = MAX_INFLATED_TEXTS;
    const auto visit = [&](const core::PngHeader& header, const core::PngChunk& chunk, QIODevice& data_device) {
        const QByteArray& type = chunk.type;
        const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt";
        const bool fact = type == "pHYs" || type == "gAMA" || type == "sRGB" || type == "tRNS";
        // An unwanted or oversized chunk is left unread, so the walk itself has to move past its
        // data.
        if ((!text && !fact) || chunk.length > MAX_TEXT_CHUNK) {
            return true;
        }
        const QByteArray data = data_device.read(chunk.length);
        // A short read is not passed on, since the parsers would take the partial data for a
        // complete value.
        if (data.size() < qsizetype(chunk.length)) {
            return false;
        }
        if (text) {
            png_text_chunk(type, data, facts.info, inflation_budget);
        } else {
            png_fact_chunk(type, data, header.colour_type, facts.info);
        }
        return true;
    };
    std::optional<core::PngCutOff> cut_off;
    const std::optional<core::PngHeader> header = core::walk_png_chunks_after_signature(
        device, visit, error, cut_off_png == CutOffPng::ReadToTheCut ? &cut_off : nullptr);
    if (!header) {
        // The entries collected before the failure are dropped along with `facts`.
        return std::nullopt;
    }
    if (cut_off) {
        facts.cut_off = core::png_cut_off_text(*cut_off);
    }
    // The walk reads the header first, before any chunk the visitor sees.
    facts.format = QStringLiteral("PNG");
    facts.width = header->width;
    facts.height = header->height;
    facts.mode = png_mode(header->bit_depth, header->colour_type);
    return facts;
}

// ---- JPEG ----

void read_jpeg(QIODevice& device, ImageFacts& facts)
{
    // Skips the two-byte start marker. The seek is absolute because QImageReader has already moved
    // the device.
    if (!device.seek(2)) {
        return;
    }
    while (!device.atEnd()) {
        const QByteArray marker = device.read(2);
        if (marker.size() < 2 || quint8(marker.at(0)) != 0xFF) {
            return;
        }
        const quint8 code = quint8(marker.at(1));
        if (code == 0xDA || code == 0xD9) {
            return; // the scan data: no more header segments
        }
        const QByteArray length_bytes = device.read(2);
        if (length_bytes.size() < 2) {
            return;
        }
        // The stored length counts its own two bytes: 16 means 14 bytes of data follow. A stored 0
        // or 1 would come out negative and ends the walk.
        const int length = qFromBigEndian<quint16>(length_bytes.constData()) - 2;
        if (length < 0) {
            return;
        }
        const QByteArray data = device.read(length);
        // The explicit length of 5 makes the closing NUL part of the comparison. Twelve bytes are
        // needed because the second density value occupies bytes 10 and 11.
        if (code == 0xE0 && data.startsWith(QByteArray("JFIF\0", 5)) && data.size() >= 12) {
            const int major = quint8(data.at(5));
            const int minor = quint8(data.at(6));
            const int unit = quint8(data.at(7));
            const QString density = tuple_text({QString::number(qFromBigEndian<quint16>(data.constData() + 8)),
                                                QString::number(qFromBigEndian<quint16>(data.constData() + 10))});
            // Version 1.2 is given twice: as 1 * 256 + 2 = 258 here and as "(1, 2)" in the next
            // entry.
            add_text(facts.info, QStringLiteral("jfif"), QString::number(major * 256 + minor));
            add_text(facts.info, QStringLiteral("jfif_version"),
                     tuple_text({QString::number(major), QString::number(minor)}));
            add_text(facts.info, QStringLiteral("jfif_unit"), QString::number(unit));
            add_text(facts.info, QStringLiteral("jfif_density"), density);
            // Unit 1 is dots per inch, so the density serves as dpi unchanged; with any other unit
            // no dpi entry is made.
            if (unit == 1) {
                add_text(facts.info, QStringLiteral("dpi"), density);
            }
        } else if (code == 0xFE) {
            // Kept as raw bytes because a JPEG comment does not state its encoding.
            add_bytes(facts.info, QStringLiteral("comment"), data);
        }
    }
}

// ---- GIF ----

void read_gif(QIODevice& device, ImageFacts& facts)
{
    // Back to the start, since identifying the image has moved the device.
    if (!device.seek(0)) {
        return;
    }
    // The six bytes of signature and version, then the seven of the logical screen descriptor.
    const QByteArray header = device.read(13);
    if (header.size() < 13) {
        return;
    }
    add_text(facts.info, QStringLiteral("version"), QString::fromLatin1(header.left(6)));
    const quint8 flags = quint8(header.at(10));
    // The top bit announces a global colour table; without one the background index refers to
    // nothing and is left out.
    if (flags & 0x80) {
        add_text(facts.info, QStringLiteral("background"), QString::number(quint8(header.at(11))));
        // The low three bits n give 2^(n+1) colours of three bytes each: n = 7 skips 3 * 256 = 768
        // bytes.
        device.seek(device.pos() + 3 * (1 << ((flags & 0x07) + 1)));
    }
    // The first graphic control extension, before the first image.
    while (!device.atEnd()) {
        const QByteArray introducer = device.read(1);
        // Extensions start with '!'. Anything else, such as an image descriptor or the trailer,
        // ends the walk.
        if (introducer.isEmpty() || introducer.at(0) != '!') {
            return;
        }
        const QByteArray label = device.read(1);
        QByteArray block = device.read(1);
        // An extension's data comes in sub-blocks, each led by its length, until a length of zero.
        // Those of other extensions are read and dropped just to reach the next introducer; an
        // empty read at the end of the data stops the loop too.
        while (!block.isEmpty() && block.at(0) != 0) {
            const QByteArray data = device.read(quint8(block.at(0)));
            if (label == "\xF9" && data.size() >= 4) {
                // The delay is stored in hundredths of a second, so 10 becomes 100 milliseconds.
                add_text(facts.info, QStringLiteral("duration"), QString::number(le16(data, 1) * 10));
                // The transparent colour index in byte 3 counts only when this bit is set.
                if (data.at(0) & 0x01) {
                    add_text(facts.info, QStringLiteral("transparency"), QString::number(quint8(data.at(3))));
                }
            }
            block = device.read(1);
        }
    }
}

} // namespace

namespace
{

// `name` is used only in error texts, and `cut_off` matters only for a PNG. A PNG whose walk fails
// is refused with the walk's error and is not tried again through QImageReader.
std::optional<ImageFacts> read_facts(QIODevice& device, const QString& name, QString* error, CutOffPng cut_off)
{
    const auto fail = [&](const QString& text) -> std::optional<ImageFacts> {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    };
    if (core::has_png_signature(device)) {
        QString walk_error;
        std::optional<ImageFacts> facts = read_png(device, &walk_error, cut_off);
        if (!facts) {
            return fail(QStringLiteral("cannot read image file '%1': %2").arg(name, walk_error));
        }
        return facts;
    }
    // Only the reader of a format the program shows reads the header, never another that the image
    // library would pick by the file's content.
    const QByteArray shown = core::library_reader_name(core::sniff_picture_format(device));
    // QImageReader reads from the current position, so the device is put back at the start after
    // the sniffing.
    device.seek(0);
    QImageReader reader(&device, shown);
    // Until detection is off, the format given to the constructor is only the first one tried.
    reader.setAutoDetectImageFormat(false);
    // With no reader name the reader is not asked at all, and the empty values lead to the failure
    // below.
    const QSize size = shown.isEmpty() ? QSize() : reader.size();
    const QByteArray format = shown.isEmpty() ? QByteArray() : reader.format();
    if (format.isEmpty() || !size.isValid()) {
        return fail(QStringLiteral("cannot identify image file '%1'").arg(name));
    }
    ImageFacts facts;
    facts.format = QString::fromLatin1(format).toUpper();
    facts.width = size.width();
    facts.height = size.height();
    facts.mode = core::pixel_mode_name(reader.imageFormat());
    if (format == "jpeg" || format == "jpg") {
        // Qt may call the format "jpeg" or "jpg"; both get one name.
        facts.format = QStringLiteral("JPEG");
        read_jpeg(device, facts);
    } else if (format == "gif") {
        // Replaces the mode derived from Qt's image format, because GIF pixels are palette
        // indices.
        facts.mode = QStringLiteral("P");
        read_gif(device, facts);
    }
    return facts;
}

} // namespace

// Compares keys exactly, case included. An entry marked too_long counts as present.
bool ImageFacts::has_info(const QString& key) const
{
    for (const ImageInfoEntry& entry : info) {
        if (entry.key == key) {
            return true;
        }
    }
    return false;
}

// The mode alone does not settle it: palette, greyscale and RGB images show transparency through
// an info entry, so the answer is complete only after the info has been read.
bool ImageFacts::has_transparency() const
{
    return mode == QLatin1String("RGBA") || mode == QLatin1String("LA") || has_info(QStringLiteral("transparency"));
}

std::optional<ImageFacts> read_image_facts(const QString& path, QString* error, CutOffPng cut_off)
{
    // The path is judged before it is opened, and the refusal's own text becomes the error.
    if (std::optional<QString> refusal = core::media_file_refusal(path, core::stat_file(path))) {
        if (error) {
            *error = *refusal;
        }
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    return read_facts(file, path, error, cut_off);
}

std::optional<ImageFacts> read_image_facts_of_bytes(const QByteArray& bytes, QString* error)
{
    // QBuffer wants a non-const array and keeps a pointer to it, so the copy is declared first and
    // outlives the buffer.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // A cut-off PNG held in memory is refused; this reader offers no choice to read up to the cut.
    return read_facts(buffer, QStringLiteral("<bytes>"), error, CutOffPng::Refuse);
}

} // namespace storyboard
