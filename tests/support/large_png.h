#pragma once

#include "tests/support/png_files.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <algorithm>
#include <vector>

// Large PNG pictures written row by row, so that a test can make a picture of hundreds of
// megapixels without holding it: a diagonal gradient in every channel, deflated as it is written
// (a few MiB on disk for 16384 x 16384). A test binary that includes this links ZLIB::ZLIB.
namespace png_testing
{

struct LargePng
{
    int width = 0;
    int height = 0;
    int bit_depth = 8;   // 8 or 16
    int colour_type = 2; // 0 grey, 2 RGB, 6 RGBA
};

inline int channels_of(int colour_type)
{
    return colour_type == 6 ? 4 : colour_type == 2 ? 3 : 1;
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
    header += QByteArray(3, '\0');
    file.write(png_signature() + png_chunk("IHDR", header));

    const int pixel_bytes = channels_of(png.colour_type) * png.bit_depth / 8;
    const qsizetype row_bytes = qsizetype(png.width) * pixel_bytes;
    std::vector<unsigned char> row(size_t(row_bytes) + 1, 0);
    std::vector<int> column(size_t(png.width));
    for (int x = 0; x < png.width; ++x) {
        column[size_t(x)] = int(qint64(x) * 255 / png.width);
    }
    std::vector<unsigned char> out(1 << 20);
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_RLE); // fast, and small enough for gradients
    QByteArray idat;
    const auto flush = [&](bool last) {
        idat.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        if (idat.size() >= (1 << 20) || (last && !idat.isEmpty())) {
            file.write(png_chunk("IDAT", idat));
            idat.clear();
        }
    };
    for (int y = 0; y < png.height; ++y) {
        const int down = int(qint64(y) * 255 / png.height);
        unsigned char* at = row.data() + 1;
        for (int x = 0; x < png.width; ++x) {
            std::fill(at, at + pixel_bytes, static_cast<unsigned char>((column[size_t(x)] + down) / 2));
            at += pixel_bytes;
        }
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        while (stream.avail_in > 0) {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, Z_NO_FLUSH);
            flush(false);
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

} // namespace png_testing
