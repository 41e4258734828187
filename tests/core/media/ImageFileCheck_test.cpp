/*
 * Feeds hand-built PNG bytes to the chunk walk, then to the image file check and the loading
 * functions. Given no place to report a cut, the walk refuses a file whose chunk runs past the
 * end; given one, it returns the header and tells where the file stops. The walk tests read from
 * memory, the file tests from a temporary folder, where the remembered answers are checked as
 * well. The expected offsets count 8 signature bytes, then 12 bytes plus the data for each chunk:
 * IHDR with its 13 bytes ends at 33, where the next chunk starts.
 */
#include "core/media/image_files.h"
#include "core/media/png_chunks.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/png_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/thread_time.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace png_testing;
using testing_support::TempProject;

namespace
{

std::optional<core::PngHeader> walk(const QByteArray& bytes, QString* error = nullptr)
{
    // QBuffer needs a byte array it may modify, so the const argument is copied. The copy has to
    // outlive the buffer.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return core::walk_png_chunks(buffer, {}, error);
}

} // namespace

TEST(PngChunkWalk, ChecksTheHeaderAndEveryDeclaredLengthBeforeAnyChunkIsRead)
{
    const QByteArray head = png_signature() + ihdr_chunk(64, 48);
    QByteArray bad_crc = head;
    // 8 signature bytes, 8 for the chunk's length and type, then 12 to the last of IHDR's 13 data
    // bytes. The new value 1 is itself a legal interlace method, so only the CRC can give the
    // damage away.
    bad_crc[8 + 8 + 12] = '\x01'; // the interlace method, which the CRC covers
    // The passing cuts leave no declared length unmet: 5 stray bytes are too few for the 8 of a
    // length and type. The IDAT case needs 10 + 12 = 22 bytes and has 21, so a missing CRC byte is
    // enough for a refusal. 2147483647 is the largest length the format allows, so there only the
    // file's size speaks against it. A type that is not made of letters is reported in hex.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* error; // empty: the walk passes
    } cases[] = {
        {"a whole picture", tiny_png(), ""},
        {"cut after a whole chunk, before IEND", head + png_chunk("tEXt", "a"), ""},
        {"cut inside a chunk header", head + QByteArray(5, 'x'), ""},
        {"a chunk that fills the file exactly", head + png_chunk("zzZz", QByteArray(100, 'z')), ""},
        {"the 97-byte file", png_declaring_a_huge_chunk(), "PNG chunk 'tEXt' at byte 60 declares 2147483647 bytes"},
        {"one byte more than the file holds", head + png_chunk("IDAT", QByteArray(10, 'd')).chopped(1),
         "PNG chunk 'IDAT' at byte 33 declares 10 bytes, more than the file holds"},
        {"a length past the format's bound", head + be32(0xFFFFFFF0) + "\x01\x02\x03\x04" + QByteArray(8, 'x'),
         "PNG chunk '0x01020304' at byte 33 declares 4294967280 bytes"},
        {"no signature", QByteArray("GIF89a") + head, "no PNG signature"},
        {"no header first", png_signature() + png_chunk("tEXt", "a\0b") + ihdr_chunk(1, 1), "IHDR"},
        {"a damaged header", bad_crc, "CRC error"},
        {"a zero width", png_signature() + ihdr_chunk(0, 48), "invalid size of 0 x 48"},
        {"a width past the library's bound", png_signature() + ihdr_chunk(1000001, 1), "invalid size"},
        {"an RGB picture of 4 bits", png_signature() + ihdr_chunk(4, 4, 4, 2), "invalid pixel layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<core::PngHeader> header = walk(c.bytes, &error);
        if (QByteArray(c.error).isEmpty()) {
            ASSERT_TRUE(header) << error.toStdString();
            // tiny_png() is 2 pixels wide; the other passing cases are built on head, which
            // declares 64.
            EXPECT_EQ(header->width, QByteArray(c.name) == "a whole picture" ? 2 : 64);
            EXPECT_EQ(header->colour_type, 2);
        } else {
            EXPECT_FALSE(header);
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        }
    }
}

TEST(PngChunkWalk, TheVisitorSeesEachChunkAfterTheHeaderAtItsData)
{
    // The explicit length 3 keeps the zero byte and the "v" after it; without it the text would
    // end at the zero.
    const QByteArray bytes = png_signature() + ihdr_chunk(3, 5, 8, 6) + png_chunk("tEXt", QByteArray("k\0v", 3)) +
                             png_chunk("IDAT", "zz") + png_chunk("IEND", {}) + png_chunk("tEXt", "after");
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QStringList seen;
    const auto header =
        core::walk_png_chunks(buffer, [&](const core::PngHeader& h, const core::PngChunk& chunk, QIODevice& device) {
            EXPECT_EQ(h.colour_type, 6);
            // Reads from the device without seeking, so the walk has to leave it at the first data
            // byte. The walk must also find the next chunk after the visitor has moved the device.
            seen << QString::fromLatin1(chunk.type + ':' + device.read(chunk.length));
            return true;
        });
    ASSERT_TRUE(header);
    EXPECT_EQ(header->height, 5);
    // Neither IHDR nor IEND is handed to the visitor, and the tEXt chunk behind IEND is not
    // reached.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("tEXt:k") + QChar(0) + QStringLiteral("v"), "IDAT:zz"}));
}

TEST(PngChunkWalk, AskedWhereAFileEndsItStopsAtTheCutInsteadOfRefusingTheFile)
{
    const QByteArray head = png_signature() + ihdr_chunk(64, 48);
    const QByteArray text = png_chunk("tEXt", QByteArray("k\0v", 3)); // at byte 33
    const struct
    {
        const char* name;
        QByteArray bytes;
        // The chunk types the visitor gets before the cut. The cut chunk is not among them, even
        // when its data is whole and only a CRC byte is missing.
        QStringList seen;
        // The sizes follow from the layout: the tEXt chunk takes 3 + 12 = 15 bytes, so IDAT starts
        // at 33 + 15 = 48. Its 22 bytes less the 5 chopped leave 17, and the file ends after 65.
        QString cut_off; // empty: the walk reaches the end
    } cases[] = {
        {"a whole picture", tiny_png(), {"IDAT"}, {}},
        {"cut inside the picture data",
         head + text + png_chunk("IDAT", QByteArray(10, 'd')).chopped(5),
         {"tEXt"},
         "the file ends after 65 bytes, inside PNG chunk 'IDAT' at byte 48, which declares 10 bytes"},
        {"cut inside a CRC",
         head + text.chopped(1),
         {},
         "the file ends after 47 bytes, inside PNG chunk 'tEXt' at byte 33, which declares 3 bytes"},
        {"the 97-byte file",
         png_declaring_a_huge_chunk(),
         {"tEXt"},
         "the file ends after 97 bytes, inside PNG chunk 'tEXt' at byte 60, which declares 2147483647 bytes"},
        {"a length past the format's bound",
         head + be32(0xFFFFFFF0) + "\x01\x02\x03\x04" + QByteArray(8, 'x'),
         {},
         "the file ends after 49 bytes, inside PNG chunk '0x01020304' at byte 33, which declares 4294967280 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray copy = c.bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // Also moves the buffer past the 8 signature bytes, where the walk below begins.
        ASSERT_TRUE(core::has_png_signature(buffer));
        QStringList seen;
        std::optional<core::PngCutOff> cut_off;
        const auto header = core::walk_png_chunks_after_signature(
            buffer,
            [&](const core::PngHeader&, const core::PngChunk& chunk, QIODevice&) {
                seen << QString::fromLatin1(chunk.type);
                return true;
            },
            nullptr, &cut_off);
        // The header comes back for the cut files too; what sets them apart is cut_off, which
        // stays empty when the walk reaches the end.
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, QByteArray(c.name) == "a whole picture" ? 2 : 64);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(cut_off ? core::png_cut_off_text(*cut_off) : QString(), c.cut_off);
    }
    // A damaged header is refused all the same.
    QByteArray bad = png_signature() + ihdr_chunk(0, 48);
    QBuffer buffer(&bad);
    buffer.open(QIODevice::ReadOnly);
    // Takes the place of the signature check above, which would have left the buffer here.
    buffer.seek(8);
    std::optional<core::PngCutOff> cut_off;
    QString error;
    EXPECT_FALSE(core::walk_png_chunks_after_signature(buffer, {}, &error, &cut_off));
    // A refusal is reported through error alone, so a caller can tell a damaged header from a file
    // that merely ends early.
    EXPECT_FALSE(cut_off);
    EXPECT_TRUE(error.contains(QStringLiteral("invalid size")));
}

TEST(ImageFileCheck, A97BytePngDeclaringAHugeChunkNeverReachesTheImageLibrary)
{
    TempProject dir;
    dir.write(QStringLiteral("media/1/base_01.png"), png_declaring_a_huge_chunk());
    const QString path = dir.file(QStringLiteral("media/1/base_01.png"));
    ASSERT_EQ(QFile(path).size(), 97);
    // Peak memory only rises, so the difference taken later is what the two decoding attempts
    // added to it. The bound of 64 MiB is far below the declared 2 GiB.
    const qint64 memory_before = testing_support::peak_memory_kib();
    const double start_ms = testing_support::thread_cpu_ms();
    // The thumbnails, the tiles and the cards decode through load_scaled_image, the viewer through
    // read_checked_image: neither lets the library reserve the declared 2 GiB.
    EXPECT_TRUE(core::load_scaled_image(path, QSize(280, 170)).isNull());
    QImageReader reader(path);
    EXPECT_TRUE(core::read_checked_image(reader).isNull());
    // Processor time of this thread, which other programs on a busy machine do not stretch.
    EXPECT_LT(testing_support::thread_cpu_ms() - start_ms, 1000);
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);

    QString error;
    EXPECT_FALSE(core::image_reader_may_open(path, &error));
    // Compared in full: the chunk's type, its offset, the declared length and the reason all
    // belong to the text callers get.
    EXPECT_EQ(error, QStringLiteral("PNG chunk 'tEXt' at byte 60 declares 2147483647 bytes, more than the file holds"));

    // A sound picture, under a name of another format too, passes with its header's facts.
    dir.write(QStringLiteral("fine.jpg"), tiny_png());
    // The content decides, not the suffix: png is set for a file named .jpg.
    const core::ImageFileCheck fine = core::check_image_file(dir.file(QStringLiteral("fine.jpg")));
    ASSERT_TRUE(fine.readable);
    ASSERT_TRUE(fine.png);
    EXPECT_EQ(fine.png->width, 2);
    QImageReader fine_reader(dir.file(QStringLiteral("fine.jpg")));
    EXPECT_EQ(core::read_checked_image(fine_reader).size(), QSize(2, 2));
    // The 2 x 2 picture is enlarged to the size asked for, whereas read_checked_image above
    // returns it as stored.
    EXPECT_EQ(core::load_scaled_image(dir.file(QStringLiteral("fine.jpg")), QSize(4, 4)).size(), QSize(4, 4));
}

TEST(ImageFileCheck, ARefusalIsRememberedUntilTheFileChanges)
{
    TempProject dir;
    const QByteArray hostile = png_declaring_a_huge_chunk();
    QByteArray sound = tiny_png();
    // Keeps the padding count below positive; the two files can be made equal only by lengthening
    // the sound one.
    ASSERT_LT(sound.size(), hostile.size());
    sound += QByteArray(hostile.size() - sound.size(), '\0'); // the same size: bytes after IEND are not read
    dir.write(QStringLiteral("a.png"), hostile);
    const QString path = dir.file(QStringLiteral("a.png"));
    testing_support::set_mtime(path, 1700000000);
    EXPECT_FALSE(core::check_image_file(path).readable);

    // Rewritten in place with the same size and time: still the remembered answer.
    QFile file(path);
    // ReadWrite does not truncate, so the new bytes replace the old ones in the same file and its
    // size stays the same.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(sound);
    // Closed before the time is set, because closing writes out buffered data and that would
    // change the modification time again.
    file.close();
    testing_support::set_mtime(path, 1700000000);
    // The file now holds a sound picture and is still refused, which shows the answer comes from
    // memory and not from a new read.
    EXPECT_FALSE(core::check_image_file(path).readable);

    // One second more with the size unchanged: a new modification time alone is enough to have the
    // file read again.
    testing_support::set_mtime(path, 1700000001);
    EXPECT_TRUE(core::check_image_file(path).readable);

    // Not a regular file, or not there: refused with the reason, nothing read.
    EXPECT_TRUE(core::check_image_file(dir.file(QStringLiteral("none.png"))).error.startsWith("No such file"));
    // A directory exists, so it gets a different reason from the missing file above.
    EXPECT_TRUE(core::check_image_file(dir.path()).error.endsWith(QStringLiteral("not a regular file")));
}
