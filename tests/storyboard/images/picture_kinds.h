#pragma once

// Pictures of every kind the cards accept, small, written by the tests themselves: PNGs of each
// colour type and depth the image library and the program's own reader meet (grey, grey with alpha,
// colour, palette with transparency, colour with alpha, 8 and 16 bits, interlaced, one bit), JPEG
// baseline, progressive and grey, TIFF of 8 and 16 bits a channel, WebP, GIF and BMP. Shared by the
// view tests of the storyboard, the shot editor and the floating viewer. A test binary that
// includes this links ZLIB::ZLIB (tests/support/large_png.h).

#include "tests/support/large_png.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>

#include <vector>

namespace picture_kinds
{

struct PictureKind
{
    const char* name;      // what the case is called
    const char* extension; // the file's extension, with its dot
};

// The kinds, each written by write_picture.
inline const std::vector<PictureKind>& every_kind()
{
    static const std::vector<PictureKind> kinds = {
        {"png grey 8", ".png"},
        {"png grey 16", ".png"},
        {"png grey alpha 8", ".png"},
        {"png grey alpha 16", ".png"},
        {"png rgb 8", ".png"},
        {"png rgb 16", ".png"},
        {"png palette", ".png"},
        {"png rgba 8", ".png"},
        {"png rgba 16", ".png"},
        {"png rgba 16 interlaced", ".png"},
        {"png one bit", ".png"},
        {"jpeg baseline", ".jpg"},
        {"jpeg progressive", ".jpg"},
        {"jpeg grey progressive", ".jpeg"},
        {"tiff 8", ".tiff"},
        {"tiff 16", ".tiff"},
        {"webp", ".webp"},
        {"gif", ".gif"},
        {"bmp", ".bmp"},
    };
    return kinds;
}

// A GIF89a of one frame, its 256 colours a ramp, each pixel a 9-bit code of its own (a clear code
// every 250 pixels keeps the codes at 9 bits), which every GIF reader decodes.
inline QByteArray gif_bytes(QSize size)
{
    const auto le16 = [](int value) {
        QByteArray bytes;
        bytes += char(value & 0xFF);
        bytes += char((value >> 8) & 0xFF);
        return bytes;
    };
    QByteArray gif = QByteArray("GIF89a") + le16(size.width()) + le16(size.height());
    gif += char(0xF7); // a global table of 256 colours
    gif += char(0);
    gif += char(0);
    for (int i = 0; i < 256; ++i) {
        gif += char(i);
        gif += char(255 - i);
        gif += char(i / 2);
    }
    gif += char(0x2C);
    gif += le16(0) + le16(0) + le16(size.width()) + le16(size.height());
    gif += char(0);
    gif += char(8); // the smallest code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const qint64 pixels = qint64(size.width()) * size.height();
    for (qint64 i = 0; i < pixels; ++i) {
        if (i % 250 == 0) {
            put(256);
        }
        put(int((i % size.width() + i / size.width()) % 256));
    }
    put(257);
    if (count > 0) {
        data += char(bits & 0xFF);
    }
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += char(0x3B);
    return gif;
}

inline bool written_by_library(const QString& path, const QImage& picture, const char* format, bool progressive = false)
{
    QImageWriter writer(path, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(picture);
}

// Writes the kind named `name` of every_kind() at `size` to `path`; false when it could not.
inline bool write_picture(const QString& path, const char* name, QSize size)
{
    const QString kind = QString::fromLatin1(name);
    const int w = size.width();
    const int h = size.height();
    const auto png = [&](int bit_depth, int colour_type, bool interlaced = false) {
        return png_testing::write_large_png(path, {w, h, bit_depth, colour_type, interlaced});
    };
    const QImage colour = png_testing::grainy_picture(size);
    if (kind == QLatin1String("png grey 8"))
        return png(8, 0);
    if (kind == QLatin1String("png grey 16"))
        return png(16, 0);
    if (kind == QLatin1String("png grey alpha 8"))
        return png(8, 4);
    if (kind == QLatin1String("png grey alpha 16"))
        return png(16, 4);
    if (kind == QLatin1String("png rgb 8"))
        return png(8, 2);
    if (kind == QLatin1String("png rgb 16"))
        return png(16, 2);
    if (kind == QLatin1String("png palette"))
        return png(8, 3);
    if (kind == QLatin1String("png rgba 8"))
        return png(8, 6);
    if (kind == QLatin1String("png rgba 16"))
        return png(16, 6);
    if (kind == QLatin1String("png rgba 16 interlaced"))
        return png(16, 6, true);
    if (kind == QLatin1String("png one bit")) {
        return written_by_library(path, colour.convertToFormat(QImage::Format_Mono), "PNG");
    }
    if (kind == QLatin1String("jpeg baseline"))
        return written_by_library(path, colour, "JPEG");
    if (kind == QLatin1String("jpeg progressive"))
        return written_by_library(path, colour, "JPEG", true);
    if (kind == QLatin1String("jpeg grey progressive")) {
        return written_by_library(path, colour.convertToFormat(QImage::Format_Grayscale8), "JPEG", true);
    }
    if (kind == QLatin1String("tiff 8"))
        return written_by_library(path, colour, "TIFF");
    if (kind == QLatin1String("tiff 16")) {
        return written_by_library(path, colour.convertToFormat(QImage::Format_RGBA64), "TIFF");
    }
    if (kind == QLatin1String("webp"))
        return written_by_library(path, colour, "WEBP");
    if (kind == QLatin1String("bmp"))
        return written_by_library(path, colour, "BMP");
    if (kind == QLatin1String("gif")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(gif_bytes(size)) > 0;
    }
    return false;
}

} // namespace picture_kinds
