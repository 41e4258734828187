#include "project/exports/zip_writer.h"

#include "core/base/external_program.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/support/TempProject.h"

#include <QFile>

#include <gtest/gtest.h>

#include <zlib.h>

using project::exports::ZipWriter;
using project_test::read_zip_layout;
using testing_support::TempProject;

namespace
{

constexpr quint64 GIB = quint64(1) << 30;

ZipWriter::Entry entry(const char* name)
{
    ZipWriter::Entry e;
    e.name = name;
    e.dos_time = (12 << 11) | (30 << 5);
    e.dos_date = ((2026 - 1980) << 9) | (3 << 5) | 5;
    e.external_attributes = 0100644u << 16;
    return e;
}

// The raw deflate stream of `bytes`, its CRC and size.
struct Deflated
{
    QByteArray bytes;
    quint32 crc = 0;
    quint64 size = 0;
};

Deflated deflate_raw(const QByteArray& data)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Deflated out;
    out.bytes.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.bytes.data());
    stream.avail_out = static_cast<uInt>(out.bytes.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.bytes.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    out.crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    out.size = static_cast<quint64>(data.size());
    return out;
}

// Writes an entry of `mib` MiB of zero bytes without deflating them all: one MiB deflated with a
// full flush (which forgets everything before it) gives the same bytes every time, so the stream
// is that block again and again, then the end of the stream.
void add_zeros(ZipWriter& zip, const char* name, quint64 mib)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(1 << 20, Qt::Uninitialized);
    const auto run = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        return out.left(out.size() - static_cast<qsizetype>(stream.avail_out));
    };
    const QByteArray block = run(zeros, Z_FULL_FLUSH);
    ASSERT_EQ(run(zeros, Z_FULL_FLUSH), block);
    const QByteArray tail = run(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    uLong crc = crc32(0, nullptr, 0);
    ASSERT_TRUE(zip.begin(entry(name), true));
    for (quint64 n = 0; n < mib; ++n) {
        ASSERT_TRUE(zip.write(block.constData(), block.size()));
        crc = crc32_combine(crc, block_crc, zeros.size());
    }
    ASSERT_TRUE(zip.write(tail.constData(), tail.size()));
    ASSERT_TRUE(zip.end(static_cast<quint32>(crc), mib << 20));
}

} // namespace

// Past 65,535 entries, past 4 GiB in one entry, past 4 GiB of offsets (the archive written after
// 4.5 GiB of other bytes, a sparse file): each gets its Zip64 fields and end records, which a
// strict reader and unzip accept; an archive that needs none has none.
TEST(ZipWriter, WritesZip64RecordsWhereACountASizeOrAnOffsetNeedsThem)
{
    const Deflated small = deflate_raw(QByteArray("a small take"));
    struct Case
    {
        const char* name;
        quint64 start = 0; // bytes before the archive
        int small_entries = 1;
        quint64 zero_mib = 0; // an entry of zeros first
        bool zip64 = false;
    };
    const std::vector<Case> cases{
        {"a small archive", 0, 3, 0, false},
        {"65,534 entries", 0, 65534, 0, false},
        {"65,535 entries", 0, 65535, 0, true},
        {"an entry past 4 GiB", 0, 1, (4 << 10) + 1, true},
        {"offsets past 4 GiB", GIB * 9 / 2, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject dir;
        const QString path = dir.file(QStringLiteral("out.zip"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(out.seek(static_cast<qint64>(c.start)));
        ZipWriter zip(out);
        if (c.zero_mib) {
            add_zeros(zip, "media/1/video_01.mp4", c.zero_mib);
        }
        for (int n = 0; n < c.small_entries; ++n) {
            ASSERT_TRUE(zip.add_deflated(entry(QByteArray("media/2/take_" + QByteArray::number(n) + ".png")),
                                         small.bytes, small.crc, small.size));
        }
        ASSERT_TRUE(zip.finish()) << zip.error().toStdString();
        out.close();

        const project_test::ZipLayout layout = read_zip_layout(path);
        ASSERT_EQ(layout.error, QString());
        EXPECT_EQ(layout.zip64, c.zip64);
        EXPECT_EQ(layout.entries, quint64(c.small_entries) + (c.zero_mib ? 1 : 0));
        EXPECT_EQ(layout.gaps, 0u);
        if (c.zero_mib) {
            EXPECT_EQ(layout.records.front().size, c.zero_mib << 20);
            EXPECT_TRUE(layout.records.front().zip64_field);
        }
        if (c.start) {
            EXPECT_GT(layout.records.back().offset, c.start);
            EXPECT_GT(layout.directory_offset, c.start);
        }
        // unzip as a second reader: it tests every entry, or lists the sizes of one past 4 GiB
        // (testing it would inflate 4 GiB).
        const QString unzip = core::find_program(QStringLiteral("unzip"));
        if (unzip.isEmpty()) {
            continue;
        }
        const QStringList arguments{c.zero_mib ? QStringLiteral("-l") : QStringLiteral("-t"), QStringLiteral("-qq"),
                                    path};
        const core::ProgramRun run = core::run_program(unzip, arguments);
        EXPECT_TRUE(run.succeeded()) << run.standard_output.toStdString();
        if (c.zero_mib) {
            EXPECT_TRUE(
                run.standard_output.trimmed().startsWith(QByteArray(QByteArray::number(c.zero_mib << 20) + ' ')))
                << run.standard_output.toStdString();
        }
    }
}

// An entry taken back part-way (a file that could not be read to its end, or a cancel) leaves
// nothing: the next entry takes its place, and what it wrote past the end is cut.
TEST(ZipWriter, AnEntryTakenBackLeavesNoTrace)
{
    const Deflated first = deflate_raw(QByteArray(5000, 'a'));
    const Deflated second = deflate_raw(QByteArray("the second"));
    TempProject dir;
    const QString path = dir.file(QStringLiteral("out.zip"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ZipWriter zip(out);
    ASSERT_TRUE(zip.add_deflated(entry("kept/first.png"), first.bytes, first.crc, first.size));
    ASSERT_TRUE(zip.begin(entry("cut/short.mp4"), false));
    const QByteArray noise(300000, 'x');
    ASSERT_TRUE(zip.write(noise.constData(), noise.size()));
    zip.drop();
    ASSERT_TRUE(zip.add_deflated(entry("kept/second.png"), second.bytes, second.crc, second.size));
    ASSERT_TRUE(zip.begin(entry("cut/last.mp4"), true));
    ASSERT_TRUE(zip.write(noise.constData(), noise.size()));
    zip.drop();
    EXPECT_EQ(zip.entries(), 2);
    ASSERT_TRUE(zip.finish()) << zip.error().toStdString();
    out.close();

    const project_test::ZipLayout layout = read_zip_layout(path);
    ASSERT_EQ(layout.error, QString());
    EXPECT_EQ(layout.gaps, 0u);
    EXPECT_FALSE(layout.zip64);
    const auto zip_files = project_test::read_zip(path);
    EXPECT_EQ(project_test::zip_names(path), (QStringList{"kept/first.png", "kept/second.png"}));
    EXPECT_EQ(zip_files.at(QStringLiteral("kept/first.png")), QByteArray(5000, 'a'));
    EXPECT_EQ(zip_files.at(QStringLiteral("kept/second.png")), QByteArray("the second"));
    // Nothing of the entries taken back lies beyond the end record.
    EXPECT_LT(QFileInfo(path).size(), noise.size());
    if (const auto tested = project_test::unzip_test(path)) {
        EXPECT_TRUE(tested->succeeded()) << tested->standard_output.toStdString();
    }
}
