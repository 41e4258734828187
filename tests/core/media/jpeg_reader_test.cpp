#include "core/media/jpeg_reader.h"

#include "core/base/console.h"
#include "core/base/sanitizer_build.h"
#include "core/media/image_files.h"
#include "tests/core/media/picture_difference.h"
#include "tests/core/media/stopped_decode.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_jpeg.h"
#include "tests/support/process_memory.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/thread_time.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <vector>

using jpeg_testing::LargeJpeg;
using picture_testing::difference;

namespace
{

// The image library's own decode of the file, orientation tags left as they are.
QImage library_decode(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

// What the image library shows in a box: the picture scaled smoothly into it, or to cover it and
// then cropped to it, centred.
QImage library_shown(const QImage& picture, QSize box, Qt::AspectRatioMode mode)
{
    const QImage scaled = picture.convertToFormat(QImage::Format_RGB32).scaled(box, mode, Qt::SmoothTransformation);
    if (mode != Qt::KeepAspectRatioByExpanding) {
        return scaled;
    }
    return scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                       box.height());
}

// An APP1 segment with an EXIF orientation tag.
QByteArray exif_orientation(int orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff += char(orientation);
    tiff += QByteArray(7, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

} // namespace

// Every kind of JPEG (grey, colour at 4:2:0, 4:2:2 and 4:4:4, CMYK; baseline, progressive, or with
// each component in a scan of its own; odd sizes) is shown as the image library decodes it: the
// whole picture within a level or two of each channel, in its own layout for the caller's work and
// in the layout the window draws, and the picture in a box, read at one of libjpeg's scales and
// averaged the rest of the way, within a few levels of the library's smooth scaling, into the box
// or covering it and cropped to it.
TEST(JpegReader, EveryKindOfJpegIsShownAsTheImageLibraryDecodesIt)
{
    testing_support::TempProject folder;
    struct Case
    {
        const char* name;
        LargeJpeg jpeg;
    };
    const Case cases[] = {
        {"baseline 4-2-0", {1200, 800}},
        {"baseline 4-4-4", {1200, 800, 3, 1, 1}},
        {"baseline 4-2-2", {1200, 800, 3, 2, 1}},
        {"progressive 4-2-0", {1200, 800, 3, 2, 2, true}},
        {"progressive 4-4-4", {1200, 800, 3, 1, 1, true}},
        {"a scan for each component", {1200, 800, 3, 2, 2, false, true}},
        {"grey", {1200, 800, 1, 1, 1}},
        {"grey progressive", {1200, 800, 1, 1, 1, true}},
        {"CMYK", {1200, 800, 4, 1, 1}},
        {"odd size, progressive, grain", {1201, 803, 3, 2, 2, true, false, true}},
        {"tiny", {7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)));
        ASSERT_TRUE(jpeg_testing::write_large_jpeg(path, c.jpeg));
        const QImage reference = library_decode(path);
        ASSERT_FALSE(reference.isNull());

        const core::DecodedImage whole = core::decode_full_image(path);
        ASSERT_EQ(whole.image.size(), reference.size()) << whole.reason.toStdString();
        EXPECT_EQ(whole.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(whole.picture_size, reference.size());
        EXPECT_FALSE(whole.reduced());
        EXPECT_LE(difference(whole.image, reference).most, 2);

        const core::DecodedImage native = core::decode_native_image(path);
        ASSERT_EQ(native.image.format(), reference.format());
        EXPECT_LE(difference(native.image, reference).most, 2);

        for (const auto& [box, mode] :
             {std::pair{QSize(64, 64), Qt::KeepAspectRatio}, std::pair{QSize(300, 90), Qt::KeepAspectRatioByExpanding},
              std::pair{QSize(30, 200), Qt::KeepAspectRatioByExpanding}}) {
            SCOPED_TRACE(testing::Message() << box.width() << " x " << box.height() << ", mode " << mode);
            const QImage expected = library_shown(reference, box, mode);
            const core::DecodedImage shown = core::decode_scaled_image(path, box, mode);
            ASSERT_EQ(shown.image.size(), expected.size());
            const picture_testing::Difference d = difference(shown.image, expected);
            EXPECT_LE(d.mean, 3.0);
            EXPECT_LE(d.most, 24);
        }
    }

    // An orientation tag is left as the image library's reader leaves it: the picture as stored.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImage(QImage(40, 20, QImage::Format_RGB32)).save(&buffer, "JPEG"));
    bytes.insert(2, exif_orientation(6));
    folder.write(QStringLiteral("turned.jpg"), bytes);
    EXPECT_EQ(core::decode_full_image(folder.file(QStringLiteral("turned.jpg"))).image.size(), QSize(40, 20));
    EXPECT_EQ(core::decode_scaled_image(folder.file(QStringLiteral("turned.jpg")), QSize(20, 20)).image.size(),
              QSize(20, 10));
}

// A cancelled JPEG decode ends before the next scanline, or the next row of a progressive file's
// scans: counted by the rows it read (core/media/reader_rows.h), one between two asks of its cancel check, wherever the
// cancel finds it (at the first ask, the second, a third of the way, on the last step), at its own size and at the size
// shown. It gives no picture and no error, and asks nothing more.
TEST(JpegReader, ACancelledDecodeEndsBeforeItsNextScanlineOrRowOfScans)
{
    testing_support::TempProject folder;
    const struct
    {
        const char* name;
        LargeJpeg jpeg;
    } kinds[] = {
        {"baseline", {1600, 1200, 3, 1, 1}},
        {"progressive", {1600, 1200, 3, 2, 2, true}},
    };
    for (const auto& kind : kinds) {
        const QString path = folder.file(QStringLiteral("%1.jpg").arg(QLatin1String(kind.name)));
        ASSERT_TRUE(jpeg_testing::write_large_jpeg(path, kind.jpeg));
        QString error;
        const std::optional<core::JpegFrame> frame = core::read_jpeg_header(path, &error);
        ASSERT_TRUE(frame) << error.toStdString();
        EXPECT_EQ(frame->buffered, kind.jpeg.progressive);
        core::JpegRequest whole;
        whole.size = frame->size();
        core::JpegRequest shown;
        shown.eighths = 1;
        shown.size = QSize(170, 127);
        for (const core::JpegRequest& request : {whole, shown}) {
            SCOPED_TRACE(testing::Message() << kind.name << " at " << request.size.width());
            qint64 start = core::reader_rows_on_this_thread();
            const core::JpegRead uncancelled = core::read_jpeg_picture(path, *frame, request, {});
            ASSERT_FALSE(uncancelled.image.isNull()) << uncancelled.error.toStdString();
            const qint64 steps = core::reader_rows_on_this_thread() - start;
            ASSERT_GT(steps, 10);
            for (const qint64 at : {qint64(1), qint64(2), steps / 3, steps}) {
                SCOPED_TRACE(testing::Message() << "cancelled at ask " << at << " of " << steps);
                qint64 asks = 0;
                start = core::reader_rows_on_this_thread();
                const core::JpegRead read =
                    core::read_jpeg_picture(path, *frame, request, [&asks, at] { return ++asks >= at; });
                EXPECT_TRUE(read.cancelled);
                EXPECT_TRUE(read.image.isNull());
                EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
                EXPECT_EQ(core::reader_rows_on_this_thread() - start, at - 1);
                EXPECT_EQ(asks, at);
            }
        }
    }
}

// Through the decodes the views call, a JPEG being decoded when its page or window stops ends
// within a scanline (or a row of a progressive file's scans) of its cancel, quietly, and asks
// nothing more: the cancel comes once a third of the rows the same decode reads to its end are read,
// no row is read after it, and the processor time spent after it is small beside the whole decode's
// (counted, and the decoding thread's own time, which other programs on a busy machine do not
// stretch). The image library's reader, which read a JPEG whole, answered only at its end.
TEST(JpegReader, ADecodeCancelledMidwayEndsWithinAScanlineAndQuietly)
{
    testing_support::TempProject folder;
    const struct
    {
        const char* name;
        LargeJpeg jpeg;
    } kinds[] = {
        {"baseline.jpg", {3000, 2000, 3, 1, 1, false, false, true}},
        {"progressive.jpg", {3000, 2000, 3, 1, 1, true, false, true}},
    };
    const core::ConsoleCapture console;
    const testing_support::StandardErrorCapture standard_error;
    for (const auto& kind : kinds) {
        const QString path = folder.file(QLatin1String(kind.name));
        ASSERT_TRUE(jpeg_testing::write_large_jpeg(path, kind.jpeg));
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.name << (whole ? ", whole" : ", shown"));
            const auto decode = [&](const core::CancelCheck& cancelled) {
                return whole ? core::decode_full_image(path, cancelled)
                             : core::decode_scaled_image(path, QSize(280, 170), Qt::KeepAspectRatio, cancelled);
            };
            decode({}); // the file in the page cache
            const double start = testing_support::thread_cpu_ms();
            const qint64 rows = stopped_decode::rows_to_its_end(decode);
            const double to_its_end = testing_support::thread_cpu_ms() - start;
            ASSERT_GT(rows, 100);
            const stopped_decode::Stopped cancelled = stopped_decode::stop_after_rows(decode, rows / 3);
            EXPECT_TRUE(cancelled.stopped);
            EXPECT_TRUE(cancelled.decoded.image.isNull());
            EXPECT_TRUE(cancelled.decoded.reason.isEmpty());
            EXPECT_EQ(cancelled.rows_after, 0);
            EXPECT_EQ(cancelled.asks_after, 0);
            // Under the address sanitizer the freeing of the decode's buffers after the cancel costs
            // a good part of the decode: there the rows and asks counted above are the check.
            if (!core::ADDRESS_SANITIZER_BUILD) {
                EXPECT_LT(cancelled.cpu_after_ms, std::max(to_its_end / 4, 20.0))
                    << "the whole decode takes " << to_its_end << " ms";
            }
        }
    }
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
    EXPECT_TRUE(standard_error.text().isEmpty()) << standard_error.text().toStdString();
}

namespace
{

// The place of the first marker `marker` (0xC0 for a frame header, 0xC4 for a Huffman table, ...)
// in a JPEG's bytes.
qsizetype marker_at(const QByteArray& jpeg, int marker)
{
    for (qsizetype at = 2; at + 3 < jpeg.size();) {
        if (quint8(jpeg.at(at)) != 0xFF) {
            return -1;
        }
        if (quint8(jpeg.at(at + 1)) == marker) {
            return at;
        }
        at += 2 + ((qsizetype(quint8(jpeg.at(at + 2))) << 8) | quint8(jpeg.at(at + 3)));
    }
    return -1;
}

QByteArray patched(QByteArray jpeg, qsizetype at, const QByteArray& bytes)
{
    jpeg.replace(at, bytes.size(), bytes);
    return jpeg;
}

QByteArray be16(int value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// A JPEG made hostile, and what its decode gives.
struct HostileJpeg
{
    const char* name;
    QByteArray bytes;
    const char* error;   // the console's reason after the path; nullptr: none
    const char* refusal; // the decode's reason; nullptr: none
    bool shown;
};

// Cuts and changes of a sound JPEG of 64 x 48 pixels.
std::vector<HostileJpeg> hostile_jpegs(const QByteArray& jpeg)
{
    const qsizetype frame = marker_at(jpeg, 0xC0);
    const qsizetype tables = marker_at(jpeg, 0xC4);
    const qsizetype scan = marker_at(jpeg, 0xDA);
    if (frame < 0 || tables < 0 || scan < 0) {
        return {};
    }
    QByteArray progressive_cmyk = jpeg.left(frame) + QByteArray("\xFF\xC2\x00\x14\x08", 5) + be16(16384) + be16(16384);
    progressive_cmyk += QByteArray("\x04\x01\x11\x00\x02\x11\x00\x03\x11\x00\x04\x11\x00", 13) + jpeg.mid(tables);
    return {
        {"cut inside its frame header", jpeg.left(frame + 6), "", nullptr, false},
        {"no scan", jpeg.left(scan) + "\xFF\xD9", "", nullptr, false},
        {"12-bit samples", patched(jpeg, frame + 4, QByteArray(1, 12)), "Unsupported JPEG data precision 12", nullptr,
         false},
        {"no width", patched(jpeg, frame + 7, be16(0)), "", nullptr, false},
        {"a scan naming a table it never had", patched(jpeg, scan + 6, QByteArray(1, char(0x33))), "", nullptr, false},
        {"cut in its picture data", jpeg.left(scan + (jpeg.size() - scan) / 2), nullptr, nullptr, true},
        {"65500 x 65500 declared", patched(jpeg, frame + 5, be16(65500) + be16(65500)), nullptr,
         "Too large to show: 65500\u00D765500 pixels, more than 268 megapixels (16384\u00D716384)", false},
        {"a progressive CMYK file of 16384 x 16384 declared", progressive_cmyk, nullptr,
         "Too large to show: 16384\u00D716384 pixels take ", false},
    };
}

} // namespace

// A JPEG that libjpeg cannot read says why on the console, with its path, and the program goes on
// (libjpeg's error never ends the process); one cut short in its picture data is shown as libjpeg
// and the image library show it, the rest grey. A header that declares a picture past the bounds,
// or a progressive one whose coefficients could never fit the decode bound, is refused by its
// count before libjpeg reserves anything.
TEST(JpegReader, AJpegThatLibjpegCannotReadSaysWhyAndTheProgramGoesOn)
{
    testing_support::TempProject folder;
    const QString made = folder.file(QStringLiteral("made.jpg"));
    ASSERT_TRUE(jpeg_testing::write_large_jpeg(made, {64, 48, 3, 2, 2, false, false, true}));
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    const std::vector<HostileJpeg> cases = hostile_jpegs(jpeg);
    ASSERT_FALSE(cases.empty());
    const qint64 memory_before = testing_support::peak_memory_kib();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)));
        folder.write(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)), c.bytes);
        for (const bool whole : {false, true}) {
            const core::ConsoleCapture console;
            const core::DecodedImage decoded =
                whole ? core::decode_full_image(path) : core::decode_scaled_image(path, QSize(280, 170));
            EXPECT_EQ(decoded.image.isNull(), !c.shown);
            EXPECT_TRUE(c.refusal ? decoded.reason.startsWith(QString::fromUtf8(c.refusal)) : decoded.reason.isEmpty())
                << decoded.reason.toStdString();
            if (c.error) {
                ASSERT_EQ(console.lines().size(), 1) << console.lines().join('\n').toStdString();
                const QString prefix = QStringLiteral("Error decoding image %1: ").arg(path);
                EXPECT_TRUE(console.lines().front().startsWith(prefix + QLatin1String(c.error)))
                    << console.lines().front().toStdString();
                EXPECT_GT(console.lines().front().size(), prefix.size());
            } else {
                EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
            }
        }
    }
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);

    // A file replaced between its header's read and its decode is not decoded as the other file.
    QString error;
    std::optional<core::JpegFrame> other = core::read_jpeg_header(made, &error);
    ASSERT_TRUE(other) << error.toStdString();
    other->width *= 2;
    core::JpegRequest request;
    request.size = QSize(64, 48);
    const core::JpegRead read = core::read_jpeg_picture(made, *other, request, {});
    EXPECT_TRUE(read.image.isNull());
    EXPECT_EQ(read.error, QStringLiteral("the file changed while it was read"));
}
