#pragma once

#include "tests/support/png_files.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <zlib.h>

#include <algorithm>
#include <vector>

// Large PNG pictures written row by row, so that a test can make a picture of hundreds of
// megapixels without holding it: gradients (red across, green down, blue and grey along the
// diagonal, alpha fading downwards, a palette of 256 colours with 256 alphas), each row filtered
// by its left neighbour and deflated as it is written (a few MiB on disk for 16384 x 16384), in
// any colour type and bit depth, with or without Adam7 interlacing. A test binary that includes
// this links ZLIB::ZLIB.
namespace png_testing
{

struct LargePng
{
    int width = 0;
    int height = 0;
    int bit_depth = 8;   // 8 or 16 (8 for a palette)
    int colour_type = 2; // 0 grey, 2 RGB, 3 palette (with transparency), 4 grey with alpha, 6 RGBA
    bool interlaced = false;
};

inline int channels_of(int colour_type)
{
    switch (colour_type) {
    case 6:
        return 4;
    case 2:
        return 3;
    case 4:
        return 2;
    default:
        return 1;
    }
}

// The 8-bit channels of the pixel at (x, y): the colour of a grey or palette picture is its first.
inline void large_png_pixel(const LargePng& png, qint64 x, qint64 y, unsigned char* out)
{
    const int across = int(x * 255 / std::max(1, png.width - 1));
    const int down = int(y * 255 / std::max(1, png.height - 1));
    const auto diagonal = static_cast<unsigned char>((across + down) / 2);
    const auto fading = static_cast<unsigned char>(255 - down / 2);
    switch (png.colour_type) {
    case 2:
    case 6:
        out[0] = static_cast<unsigned char>(across);
        out[1] = static_cast<unsigned char>(down);
        out[2] = diagonal;
        out[3] = fading;
        break;
    case 4:
        out[0] = diagonal;
        out[1] = fading;
        break;
    default:
        out[0] = diagonal;
    }
}

// The palette of a colour type 3 picture and its transparency chunk: entry i is (i, 255 - i, i / 2)
// with alpha i.
inline QByteArray large_png_palette_chunks()
{
    QByteArray colours;
    QByteArray alphas;
    for (int i = 0; i < 256; ++i) {
        colours += char(i);
        colours += char(255 - i);
        colours += char(i / 2);
        alphas += char(i);
    }
    return png_chunk("PLTE", colours) + png_chunk("tRNS", alphas);
}

// False when the file cannot be written.
inline bool write_large_png(const QString& path, const LargePng& png)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray header = be32(quint32(png.width)) + be32(quint32(png.height));
    header += char(png.bit_depth);
    header += char(png.colour_type);
    header += QByteArray(2, '\0');
    header += char(png.interlaced ? 1 : 0);
    file.write(png_signature() + png_chunk("IHDR", header));
    if (png.colour_type == 3) {
        file.write(large_png_palette_chunks());
    }

    const int channels = channels_of(png.colour_type);
    const int sample_bytes = png.bit_depth / 8;
    const int pixel_bytes = channels * sample_bytes;
    std::vector<unsigned char> row(size_t(png.width) * size_t(pixel_bytes) + 1, 0);
    std::vector<unsigned char> out(1 << 20);
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_RLE); // fast, and small enough for filtered gradients
    QByteArray idat;
    const auto flush = [&](bool last) {
        idat.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        if (idat.size() >= (1 << 20) || (last && !idat.isEmpty())) {
            file.write(png_chunk("IDAT", idat));
            idat.clear();
        }
    };
    // One row of `count` pixels from (x0, y) every `dx` columns, filtered by its left neighbour.
    const auto write_row = [&](qint64 y, qint64 x0, qint64 dx, qint64 count) {
        row[0] = 1; // Sub
        unsigned char channel[4];
        unsigned char* at = row.data() + 1;
        for (qint64 i = 0; i < count; ++i) {
            large_png_pixel(png, x0 + i * dx, y, channel);
            for (int c = 0; c < channels; ++c) {
                for (int b = 0; b < sample_bytes; ++b) {
                    *at++ = channel[c];
                }
            }
        }
        const qsizetype bytes = qsizetype(count) * pixel_bytes;
        for (qsizetype k = bytes; k > pixel_bytes; --k) {
            row[size_t(k)] = static_cast<unsigned char>(row[size_t(k)] - row[size_t(k - pixel_bytes)]);
        }
        stream.next_in = row.data();
        stream.avail_in = uInt(bytes + 1);
        while (stream.avail_in > 0) {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, Z_NO_FLUSH);
            flush(false);
        }
    };
    if (png.interlaced) {
        // Adam7: (first row, first column, row step, column step) of each pass.
        const int passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                  {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
        for (const auto& pass : passes) {
            const qint64 columns = (qint64(png.width) - pass[1] + pass[3] - 1) / pass[3];
            for (qint64 y = pass[0]; y < png.height && columns > 0; y += pass[2]) {
                write_row(y, pass[1], pass[3], columns);
            }
        }
    } else {
        for (qint64 y = 0; y < png.height; ++y) {
            write_row(y, 0, 1, png.width);
        }
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        status = deflate(&stream, Z_FINISH);
        flush(status == Z_STREAM_END);
    }
    deflateEnd(&stream);
    file.write(png_chunk("IEND", {}));
    return file.error() == QFileDevice::NoError;
}

// A picture of gradients and grain, for the formats other than PNG: no format compresses it to
// nothing, so its file is as large as a photograph's.
inline QImage grainy_picture(QSize size, bool alpha = false)
{
    QImage picture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int(noise >> 28);
            line[x] = qRgba((x * 255 / size.width() + grain) & 0xFF, (y * 255 / size.height()) & 0xFF,
                            ((x + y) / 16 + grain) & 0xFF, alpha ? 128 + grain : 255);
        }
    }
    return picture;
}

} // namespace png_testing
