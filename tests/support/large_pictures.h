#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <vector>

// Large TIFF, GIF and BMP pictures written row by row, so that a test or a benchmark can make a
// picture of hundreds of megapixels without holding it: gradients (red across, green down, blue
// along the diagonal, alpha fading downwards). The TIFFs are classic little-endian files in strips,
// deflated or stored as they are, of 8 or 16 bits a sample; the GIFs hold one frame of 256 colours
// whose codes are never combined (about 9 bits a pixel); the BMPs are 24-bit. A binary that includes
// this links ZLIB::ZLIB.
namespace picture_testing
{

inline QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(value, bytes.data());
    return bytes;
}

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

struct LargeTiff
{
    int width = 0;
    int height = 0;
    int bits = 8;     // 8 or 16 a sample
    int channels = 3; // 1 grey, 2 grey with alpha, 3 RGB, 4 RGBA
    bool deflated = true;
    int rows_per_strip = 16; // the picture's height or more: one strip
};

// The 16-bit samples of the pixel at (x, y).
inline void large_tiff_pixel(const LargeTiff& tiff, qint64 x, qint64 y, quint16* out)
{
    const auto across = quint16(x * 65535 / std::max(1, tiff.width - 1));
    const auto down = quint16(y * 65535 / std::max(1, tiff.height - 1));
    const quint16 rgba[4] = {across, down, quint16((across + down) / 2), quint16(65535 - down / 2)};
    if (tiff.channels <= 2) {
        out[0] = rgba[2];
        out[1] = rgba[3];
    } else {
        std::copy(rgba, rgba + 4, out);
    }
}

// The strips of a TIFF after its header, deflated or as they are: where each lies and how long it is.
inline void write_tiff_strips(QFile& file, const LargeTiff& tiff, std::vector<quint32>& offsets,
                              std::vector<quint32>& counts)
{
    const int sample_bytes = tiff.bits / 8;
    const qint64 row_bytes = qint64(tiff.width) * tiff.channels * sample_bytes;
    const int rows_per_strip = std::min(tiff.rows_per_strip, tiff.height);
    std::vector<unsigned char> strip;
    std::vector<unsigned char> packed;
    for (int y0 = 0; y0 < tiff.height; y0 += rows_per_strip) {
        const int rows = std::min(rows_per_strip, tiff.height - y0);
        strip.resize(size_t(row_bytes) * size_t(rows));
        unsigned char* at = strip.data();
        quint16 sample[4];
        for (qint64 y = y0; y < y0 + rows; ++y) {
            for (qint64 x = 0; x < tiff.width; ++x) {
                large_tiff_pixel(tiff, x, y, sample);
                for (int c = 0; c < tiff.channels; ++c) {
                    if (sample_bytes == 2) {
                        *at++ = static_cast<unsigned char>(sample[c] & 0xFF);
                    }
                    *at++ = static_cast<unsigned char>(sample[c] >> 8);
                }
            }
        }
        const unsigned char* data = strip.data();
        uLongf size = uLongf(strip.size());
        if (tiff.deflated) {
            packed.resize(compressBound(uLong(strip.size())));
            size = uLongf(packed.size());
            compress2(packed.data(), &size, strip.data(), uLong(strip.size()), 1);
            data = packed.data();
        }
        offsets.push_back(quint32(file.pos()));
        counts.push_back(quint32(size));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
}

// A TIFF's directory and the arrays it points to, at the end of the file; returns where it lies.
inline quint32 write_tiff_directory(QFile& file, const LargeTiff& tiff, const std::vector<quint32>& offsets,
                                    const std::vector<quint32>& counts)
{
    if (file.pos() & 1) {
        file.putChar('\0');
    }
    const auto strips = quint32(offsets.size());
    const auto bits_at = quint32(file.pos());
    for (int c = 0; c < tiff.channels; ++c) {
        file.write(le16(quint16(tiff.bits)));
    }
    const auto offsets_at = quint32(file.pos());
    for (const quint32 offset : offsets) {
        file.write(le32(offset));
    }
    const auto counts_at = quint32(file.pos());
    for (const quint32 count : counts) {
        file.write(le32(count));
    }
    struct Entry
    {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 count;
        quint32 value;
    };
    const auto bits = quint32(tiff.bits);
    std::vector<Entry> entries = {
        {256, 4, 1, quint32(tiff.width)},
        {257, 4, 1, quint32(tiff.height)},
        {258, 3, quint32(tiff.channels),
         tiff.channels == 1   ? bits
         : tiff.channels == 2 ? bits | bits << 16
                              : bits_at},
        {259, 3, 1, tiff.deflated ? 8u : 1u},
        {262, 3, 1, tiff.channels >= 3 ? 2u : 1u},
        {273, 4, strips, strips == 1 ? offsets.front() : offsets_at},
        {277, 3, 1, quint32(tiff.channels)},
        {278, 4, 1, quint32(std::min(tiff.rows_per_strip, tiff.height))},
        {279, 4, strips, strips == 1 ? counts.front() : counts_at},
        {284, 3, 1, 1},
    };
    if (tiff.channels == 2 || tiff.channels == 4) {
        entries.push_back({338, 3, 1, 2}); // alpha, not premultiplied
    }
    const auto directory_at = quint32(file.pos());
    file.write(le16(quint16(entries.size())));
    for (const Entry& e : entries) {
        file.write(le16(e.tag) + le16(e.type) + le32(e.count) + le32(e.value));
    }
    file.write(le32(0));
    return directory_at;
}

// False when the file cannot be written.
inline bool write_large_tiff(const QString& path, const LargeTiff& tiff)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    file.write(QByteArray("II*\0", 4) + le32(0)); // the directory's place is patched at the end
    std::vector<quint32> offsets;
    std::vector<quint32> counts;
    write_tiff_strips(file, tiff, offsets, counts);
    const quint32 directory_at = write_tiff_directory(file, tiff, offsets, counts);
    file.seek(4);
    file.write(le32(directory_at));
    return file.error() == QFileDevice::NoError;
}

struct LargeGif
{
    int width = 0;
    int height = 0;
    bool transparent = false;    // colour 0 is transparent
    bool restores_under = false; // the frame's disposal restores what lay under it
};

// False when the file cannot be written. Colour i of the palette is (i, 255 - i, i / 2); the pixel
// at (x, y) has the colour of its diagonal.
inline bool write_large_gif(const QString& path, const LargeGif& gif)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray head = QByteArray("GIF89a") + le16(quint16(gif.width)) + le16(quint16(gif.height));
    head += char(0xF7); // a global palette of 256 colours
    head += QByteArray(2, '\0');
    for (int i = 0; i < 256; ++i) {
        head += char(i);
        head += char(255 - i);
        head += char(i / 2);
    }
    if (gif.transparent || gif.restores_under) {
        const char packed = char((gif.restores_under ? 3 << 2 : 0) | (gif.transparent ? 1 : 0));
        head += QByteArray("\x21\xF9\x04", 3) + packed + QByteArray(4, '\0');
    }
    head += char(0x2C) + le16(0) + le16(0) + le16(quint16(gif.width)) + le16(quint16(gif.height)) + char(0);
    head += char(8); // the codes start at 9 bits
    file.write(head);
    // Each pixel its own 9-bit code, with a clear code before the table would widen them.
    QByteArray block;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) {
            block += char(bits & 0xFF);
            if (block.size() == 255) {
                file.write(char(255) + block);
                block.clear();
            }
        }
    };
    put(256);
    int since_clear = 0;
    for (qint64 y = 0; y < gif.height; ++y) {
        for (qint64 x = 0; x < gif.width; ++x) {
            put(int((x * 255 / std::max(1, gif.width - 1) + y * 255 / std::max(1, gif.height - 1)) / 2));
            if (++since_clear == 254) {
                put(256);
                since_clear = 0;
            }
        }
    }
    put(257);
    if (count > 0) {
        block += char(bits & 0xFF);
    }
    if (!block.isEmpty()) {
        file.write(char(block.size()) + block);
    }
    file.write(QByteArray("\0;", 2));
    return file.error() == QFileDevice::NoError;
}

// A 24-bit BMP of `width` x `height`, rows from the bottom up; false when it cannot be written.
inline bool write_large_bmp(const QString& path, int width, int height)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const qint64 stride = (qint64(width) * 3 + 3) / 4 * 4;
    const qint64 data = stride * height;
    file.write(QByteArray("BM") + le32(quint32(54 + data)) + le32(0) + le32(54) + le32(40) + le32(quint32(width)) +
               le32(quint32(height)) + le16(1) + le16(24) + le32(0) + le32(quint32(data)) + le32(2835) + le32(2835) +
               le32(0) + le32(0));
    std::vector<unsigned char> row(size_t(stride), 0);
    for (qint64 y = height - 1; y >= 0; --y) {
        for (qint64 x = 0; x < width; ++x) {
            row[size_t(x * 3)] = static_cast<unsigned char>((x + y) * 255 / std::max(1, width + height - 2));
            row[size_t(x * 3 + 1)] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
            row[size_t(x * 3 + 2)] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
        }
        file.write(reinterpret_cast<const char*>(row.data()), stride);
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace picture_testing
