#pragma once

#include "core/base/database.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_pictures.h"
#include "tests/support/png_files.h"
#include "tests/support/project_fixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <utility>
#include <vector>

// Projects, images and EXIF blocks for the image storyboard's tests.
namespace images_testing
{

using testing_support::exec_sql;

// The first cell of a query on the project's database, as text or as a number.
inline QString text_of(const testing_support::TempProject& project, const QString& sql)
{
    return testing_support::scalar(core::project_db_path(project.path()), sql.toUtf8().constData());
}

inline qint64 count_rows(const testing_support::TempProject& project, const QString& sql)
{
    return text_of(project, sql).toLongLong();
}

// Adds a base-image row for a file of the shot's folder (written as a real image unless `empty`).
inline QString add_base_image(const testing_support::TempProject& project, qint64 shot_id, const QString& take_id,
                              const QString& file_name, int starred, bool write_file = true, int width = 40)
{
    const QString relative = QStringLiteral("media/%1/%2").arg(shot_id).arg(file_name);
    if (write_file) {
        storyboard_testing::write_image(project.file(relative), width, 30);
    }
    exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                                     "('%1', %2, 'base_image', '%3', %4)")
                          .arg(take_id)
                          .arg(shot_id)
                          .arg(relative)
                          .arg(starred));
    return project.file(relative);
}

// One TIFF directory entry: its tag, type (2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED) and raw value.
struct TiffEntry
{
    quint16 tag;
    quint16 type;
    QByteArray value;
};

using picture_testing::le16;
using picture_testing::le32;

// A directory at `offset` and its out-of-line values after it.
inline QByteArray tiff_directory(const std::vector<TiffEntry>& entries, quint32 offset)
{
    QByteArray directory = le16(quint16(entries.size()));
    QByteArray data;
    const quint32 data_start = offset + 2 + 12 * quint32(entries.size()) + 4;
    for (const TiffEntry& entry : entries) {
        const int unit = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 1;
        directory += le16(entry.tag) + le16(entry.type) + le32(quint32(entry.value.size() / unit));
        if (entry.value.size() <= 4) {
            directory += entry.value + QByteArray(4 - entry.value.size(), '\0');
        } else {
            directory += le32(data_start + quint32(data.size()));
            data += entry.value;
            if (data.size() % 2) {
                data += '\0';
            }
        }
    }
    return directory + le32(0) + data;
}

// A little-endian TIFF block with the main directory and, when given, an Exif sub-directory
// (its pointer entry 34665 is added to the main one).
inline QByteArray tiff_block(std::vector<TiffEntry> main, const std::vector<TiffEntry>& exif = {})
{
    if (!exif.empty()) {
        main.push_back({34665, 4, le32(0)});
    }
    std::sort(main.begin(), main.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    QByteArray first = tiff_directory(main, 8);
    if (exif.empty()) {
        return QByteArray("II\x2A\0\x08\0\0\0", 8) + first;
    }
    const quint32 exif_offset = 8 + quint32(first.size());
    for (TiffEntry& entry : main) {
        if (entry.tag == 34665) {
            entry.value = le32(exif_offset);
        }
    }
    first = tiff_directory(main, 8);
    return QByteArray("II\x2A\0\x08\0\0\0", 8) + first + tiff_directory(exif, exif_offset);
}

// A JPEG picture with the TIFF block as its APP1 EXIF segment.
inline void write_jpeg_with_exif(const QString& path, const QByteArray& tiff, int width = 64, int height = 48)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    QByteArray length(2, '\0');
    qToBigEndian<quint16>(quint16(payload.size() + 2), length.data());
    segment += length + payload;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg.left(2) + segment + jpeg.mid(2));
}

using png_testing::png_chunk;

// A PNG picture whose raw chunks follow its header; it has no other chunk that would enter its
// info map.
inline void write_png_with_chunks(const QString& path, const QByteArray& chunks,
                                  QImage::Format format = QImage::Format_RGB32, QSize size = QSize(32, 24))
{
    QImage picture(size, format);
    picture.fill(qRgb(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The image library's resolution chunk goes: it would add "dpi" to the info map.
    const qsizetype phys = png.indexOf("pHYs");
    if (phys >= 4) {
        png.remove(phys - 4, 21);
    }
    file.write(png.left(33) + chunks + png.mid(33)); // signature and IHDR, then the chunks
}

// A PNG picture whose tEXt chunks (keyword, text) follow its header in the given order.
inline void write_png_with_text(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& chunks,
                                QImage::Format format = QImage::Format_RGB32, QSize size = QSize(32, 24))
{
    QByteArray text;
    for (const auto& [key, value] : chunks) {
        text += png_chunk("tEXt", key + '\0' + value);
    }
    write_png_with_chunks(path, text, format, size);
}

// The zlib stream of `size` bytes `byte`, made a block at a time (never held whole).
inline QByteArray deflated_run(qint64 size, char byte = '\0')
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray block(1 << 20, byte);
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = size; left >= 0; left -= block.size()) {
        const bool last = left <= block.size();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        stream.avail_in = uInt(last ? left : block.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// A grey picture with alpha (PNG colour type 4, 8 bits): every pixel `grey` with `alpha`. The image
// library decodes it into colour, so it is written by hand.
inline void write_grey_alpha_png(const QString& path, int width, int height, quint8 grey, quint8 alpha)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            rows += char(grey);
            rows += char(alpha);
        }
    }
    const QByteArray zlib = qCompress(rows).mid(4); // qCompress puts the length first
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png_testing::png_signature() + png_testing::ihdr_chunk(quint32(width), quint32(height), 8, 4) +
               png_chunk("IDAT", zlib) + png_chunk("IEND", QByteArray()));
}

inline QByteArray ascii(const char* text)
{
    return QByteArray(text) + '\0';
}

} // namespace images_testing
