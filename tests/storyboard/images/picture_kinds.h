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

#include <functional>
#include <vector>

namespace picture_kinds
{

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

struct PictureKind
{
    const char* name;      // what the case is called
    const char* extension; // the file's extension, with its dot
    std::function<bool(const QString& path, QSize size)> write;
};

inline std::function<bool(const QString&, QSize)> png_kind(int bit_depth, int colour_type, bool interlaced = false)
{
    return [=](const QString& path, QSize size) {
        return png_testing::write_large_png(path, {size.width(), size.height(), bit_depth, colour_type, interlaced});
    };
}

// A grainy picture in `layout`, written by the image library as `format`.
inline std::function<bool(const QString&, QSize)> library_kind(const char* format, QImage::Format layout,
                                                               bool progressive = false)
{
    return [=](const QString& path, QSize size) {
        return written_by_library(path, png_testing::grainy_picture(size).convertToFormat(layout), format, progressive);
    };
}

// The kinds.
inline const std::vector<PictureKind>& every_kind()
{
    static const std::vector<PictureKind> kinds = {
        {"png grey 8", ".png", png_kind(8, 0)},
        {"png grey 16", ".png", png_kind(16, 0)},
        {"png grey alpha 8", ".png", png_kind(8, 4)},
        {"png grey alpha 16", ".png", png_kind(16, 4)},
        {"png rgb 8", ".png", png_kind(8, 2)},
        {"png rgb 16", ".png", png_kind(16, 2)},
        {"png palette", ".png", png_kind(8, 3)},
        {"png rgba 8", ".png", png_kind(8, 6)},
        {"png rgba 16", ".png", png_kind(16, 6)},
        {"png rgba 16 interlaced", ".png", png_kind(16, 6, true)},
        {"png one bit", ".png", library_kind("PNG", QImage::Format_Mono)},
        {"jpeg baseline", ".jpg", library_kind("JPEG", QImage::Format_RGB32)},
        {"jpeg progressive", ".jpg", library_kind("JPEG", QImage::Format_RGB32, true)},
        {"jpeg grey progressive", ".jpeg", library_kind("JPEG", QImage::Format_Grayscale8, true)},
        {"tiff 8", ".tiff", library_kind("TIFF", QImage::Format_RGB32)},
        {"tiff 16", ".tiff", library_kind("TIFF", QImage::Format_RGBA64)},
        {"webp", ".webp", library_kind("WEBP", QImage::Format_RGB32)},
        {"gif", ".gif",
         [](const QString& path, QSize size) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(gif_bytes(size)) > 0;
         }},
        {"bmp", ".bmp", library_kind("BMP", QImage::Format_RGB32)},
    };
    return kinds;
}

// Writes the kind named `name` of every_kind() at `size` to `path`; false when it could not.
inline bool write_picture(const QString& path, const char* name, QSize size)
{
    for (const PictureKind& kind : every_kind()) {
        if (qstrcmp(kind.name, name) == 0) {
            return kind.write(path, size);
        }
    }
    return false;
}

} // namespace picture_kinds
