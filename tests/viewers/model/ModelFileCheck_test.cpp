#include "tests/support/wait_until.h"
#include "tests/viewers/model/mesh_files.h"
#include "tests/viewers/model/model_reader_setup.h"
#include "viewers/model/model_file_check.h"
#include "viewers/model/model_reader.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace
{

using mesh_files::le;

// A GLB of `json` (padded) and a binary chunk of `binary` bytes.
QByteArray glb(QByteArray json, int binary)
{
    while (json.size() % 4 != 0) {
        json += ' ';
    }
    QByteArray bytes = "glTF" + le(2) + le(0) + le(quint32(json.size())) + "JSON" + json;
    bytes += le(quint32(binary)) + QByteArray("BIN\0", 4) + QByteArray(binary, '\0');
    qToLittleEndian<quint32>(quint32(bytes.size()), bytes.data() + 8);
    return bytes;
}

// One buffer of 16 bytes, one view of 12 of them, one accessor: each member as given.
QByteArray glb_with(const QByteArray& buffer_length, const QByteArray& view_length, const QByteArray& count)
{
    return glb(R"({"buffers":[{"byteLength":)" + buffer_length + R"(}],"bufferViews":[{"buffer":0,"byteLength":)" +
                   view_length + R"(}],"accessors":[{"bufferView":0,"componentType":5126,"type":"SCALAR","count":)" +
                   count + "}]}",
               16);
}

const QByteArray PLY_PROPERTIES = "property float x\nproperty float y\nproperty float z\nelement face 1\n"
                                  "property list uchar int vertex_indices\n";

// A PLY file of one triangle whose header declares `vertices` vertices, its lines ended by `eol`.
QByteArray ply(const QByteArray& magic, int vertices, const QByteArray& eol, bool ends = true)
{
    QByteArray header = magic + "\nformat ascii 1.0\nelement vertex " + QByteArray::number(vertices) + "\n" +
                        PLY_PROPERTIES + (ends ? "end_header\n" : "");
    header.replace("\n", eol);
    return header + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
}

// A PLY file of one triangle with `element` as an element line between the vertices and the face,
// its lines ended by `eol`.
QByteArray ply_with_element(const QByteArray& element, const QByteArray& eol)
{
    QByteArray bytes = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                       "property float z\n" +
                       element +
                       "\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                       "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    return bytes.replace("\n", eol);
}

// 187 bytes, CR line ends, and an element whose name is a number: the mesh library reads the
// element's count from its name, a hundred million instances, and takes gigabytes and the whole
// time limit over them.
QByteArray numeric_element_187_bytes()
{
    return QByteArray("ply\rformat ascii 1.0\rcomment three points, no face\relement vertex 3\rproperty float x\r"
                      "property float y\rproperty float z\relement 100000000 1\rproperty float q\rend_header\r"
                      "0 0 0\r1 0 0\r0 1 0\r5\r");
}

// Writes `bytes` as the file `name` and checks it: `refusal` empty, handed to the library; else
// refused with that reason (%1: the file's size; ending in ": ", a reason that begins so).
void expect_check(const QTemporaryDir& dir, const char* name, const QByteArray& bytes, const QString& refusal)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    ASSERT_TRUE(mesh_files::write_bytes(path, bytes));
    const std::optional<QString> refused = viewers::model_file_refusal(path);
    QFile::remove(path);
    if (refusal.isEmpty()) {
        EXPECT_FALSE(refused) << refused.value_or(QString()).toStdString();
        return;
    }
    if (!refused) {
        ADD_FAILURE() << "handed to the library";
        return;
    }
    const QString expected = refusal.contains("%1") ? refusal.arg(bytes.size()) : refusal;
    if (expected.endsWith(": ")) {
        EXPECT_TRUE(refused->startsWith(expected)) << refused->toStdString();
    } else {
        EXPECT_EQ(refused->toStdString(), expected.toStdString());
    }
}

} // namespace

TEST(ModelFileCheck, PlyCountsAreCheckedInEveryFormTheLibraryReadsAndRefusalsNameTheLimitPassed)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: handed to the library; %1: the file's size
    } cases[] = {
        {"upper.ply", ply("PLY", 400000000, "\n"),
         "The model file declares 400000000 vertices, more than its %1 bytes can hold"},
        {"mixed.ply", ply("Ply", 400000000, "\n"),
         "The model file declares 400000000 vertices, more than its %1 bytes can hold"},
        {"cr.ply", ply("ply", 400000000, "\r"),
         "The model file declares 400000000 vertices, more than its %1 bytes can hold"},
        {"crlf.ply", ply("ply", 400000000, "\r\n"),
         "The model file declares 400000000 vertices, more than its %1 bytes can hold"},
        // The library picks its reader by content, not by name.
        {"hero_01.glb", ply("PLY", 400000000, "\n"),
         "The model file declares 400000000 vertices, more than its %1 bytes can hold"},
        {"no_end.ply", ply("ply", 3, "\n", false), "The PLY header does not end within the file"},
        // Every form of an element line, as the library reads its count.
        {"numeric_name_cr.ply", numeric_element_187_bytes(),
         "The model file declares 100000000 \"100000000\" elements, more than its 187 bytes can hold"},
        {"numeric_name_lf.ply", ply_with_element("element 100000000 1\nproperty float q", "\n"),
         "The model file declares 100000000 \"100000000\" elements, more than its %1 bytes can hold"},
        {"numeric_name_crlf.ply", ply_with_element("element 100000000 1\nproperty float q", "\r\n"),
         "The model file declares 100000000 \"100000000\" elements, more than its %1 bytes can hold"},
        {"name_digits.ply", ply_with_element("element 100000000th 1", "\r"),
         "The model file declares 100000000 \"100000000th\" elements, more than its %1 bytes can hold"},
        {"name_only.ply", ply_with_element("element 100000000", "\n"),
         "The model file declares 100000000 \"100000000\" elements, more than its %1 bytes can hold"},
        {"count_suffix.ply", ply_with_element("element vertex 400000000x", "\n"),
         "The model file declares 400000000 vertices, more than its %1 bytes can hold"},
        {"wrapped_count.ply", ply_with_element("element vertex 4294967297", "\n"),
         "The model file declares 4294967297 vertices, more than its %1 bytes can hold"},
        {"named_element.ply", ply_with_element("element material 0\nproperty float q", "\r"), ""},
        {"fine_cr.ply", ply("ply", 3, "\r"), ""},
        {"fine_crlf.ply", ply("PLY", 3, "\r\n"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_check(dir, c.name, c.bytes, c.refusal);
    }
}

TEST(ModelFileCheck, GlbBuffersViewsAndAccessorsMustLieWithinTheBytesThatBackThem)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: handed to the library; %1: the file's size
    } cases[] = {
        {"buffer_huge.glb", glb_with("1e300", "12", "3"),
         "The model file declares 1e+300 buffer bytes, more than the 16 bytes of its binary chunk can hold"},
        {"buffer_negative.glb", glb_with("-1", "12", "3"),
         "The model file declares -1 buffer bytes, which is not a size"},
        {"view_huge.glb", glb_with("16", "1e300", "3"),
         "The model file declares 1e+300 buffer view bytes, more than the 16 bytes of buffer 0 can hold"},
        {"view_past.glb", glb_with("16", "17", "3"),
         "The model file declares 17 buffer view bytes, more than the 16 bytes of buffer 0 can hold"},
        {"count_huge.glb", glb_with("16", "12", "1e300"),
         "The model file declares 1e+300 accessor elements, more than the 12 bytes of buffer view 0 can hold"},
        {"count_past.glb", glb_with("16", "12", "13"),
         "The model file declares 13 accessor elements, more than the 12 bytes of buffer view 0 can hold"},
        {"count_negative.glb", glb_with("16", "12", "-1"),
         "The model file declares -1 accessor elements, which is not a size"},
        {"count_fraction.glb", glb_with("16", "12", "2.5"),
         "The model file declares 2.5 accessor elements, which is not a size"},
        {"count_text.glb", glb_with("16", "12", "\"3\""),
         "The model file declares \"3\" accessor elements, which is not a size"},
        {"count_nan.glb", glb_with("16", "12", "NaN"), "The model file's JSON cannot be checked: "},
        {"fine.glb", glb_with("16", "12", "3"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_check(dir, c.name, c.bytes, c.refusal);
    }
}

TEST(ModelFileCheck, ACompressedFbxArrayIsMeasuredAgainstWhatItsStoredBytesCanInflateTo)
{
    // The array record alone decides: 300,000,000 doubles declared in 30 stored bytes.
    const QByteArray bytes =
        mesh_files::fbx_file({{"Vertices", mesh_files::fbx_array('d', 300000000, 1, QByteArray(30, 'x')), 1, {}}});
    QTemporaryDir dir;
    const QString path = dir.filePath("hero_01.fbx");
    ASSERT_TRUE(mesh_files::write_bytes(path, bytes));
    EXPECT_EQ(viewers::model_file_refusal(path).value_or(QString()).toStdString(),
              "The model file declares 2400000000 array bytes, more than its 30 stored bytes can inflate to");
}

namespace
{

// An ascii PLY file of one triangle: `comment` as the line after the format line (a line of its
// own, or several), its lines ended by `eol`.
QByteArray ascii_triangle(const QByteArray& comment, const QByteArray& eol = "\n")
{
    QByteArray bytes = "ply\nformat ascii 1.0\n" + comment +
                       "\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    return bytes.replace("\n", eol);
}

QByteArray repeated(const QByteArray& line, int times)
{
    QByteArray lines;
    for (int i = 0; i < times; ++i) {
        lines += (i > 0 ? "\n" : "") + line;
    }
    return lines;
}

// An ascii PLY file of one triangle and a vertex element of `skipped` instances without
// properties, which the mesh library skips line by line, padded past the library's 1 MiB block.
QByteArray with_skipped_lines(int skipped)
{
    QByteArray bytes = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                       "element face 1\nproperty list uchar int vertex_indices\nelement vertex " +
                       QByteArray::number(skipped) + "\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    bytes += repeated("1", skipped) + '\n';
    return bytes + QByteArray(1024 * 1024 + 1 - std::min<qsizetype>(bytes.size(), 1024 * 1024), ' ');
}

// A binary PLY header of one triangle in `format`, and its body.
QByteArray binary_triangle(const QByteArray& format, bool big_endian)
{
    QByteArray bytes = "ply\r\nformat " + format +
                       " 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
                       "element face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n";
    const auto put = [&bytes, big_endian](auto value) {
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        if (big_endian) {
            std::reverse(raw, raw + sizeof value);
        }
        bytes.append(raw, sizeof value);
    };
    for (const float coordinate : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
        put(coordinate);
    }
    put(quint8(3));
    for (const qint32 index : {0, 1, 2}) {
        put(index);
    }
    return bytes;
}

} // namespace

TEST(ModelFileCheck, PlyHeadersTheMeshLibraryReadsOtherwiseThanWrittenOrWithoutEndAreRefused)
{
    QTemporaryDir dir;
    const QByteArray comment = "comment made by hand";
    const QByteArray nul_cr = ascii_triangle(comment + QByteArray(1, '\0'), "\r");
    const QByteArray nul_lf = ascii_triangle("comment made" + QByteArray(1, '\0') + "by hand");
    const QByteArray form_feed = ascii_triangle(comment + "\r\f", "\r\n");
    const QByteArray vertical_tab = ascii_triangle("comment\vmade");
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: handed to the library; %1: the file's size
    } cases[] = {
        // A NUL byte or a form feed before a line end: the library skips to the next line feed,
        // which in a file of CR line ends lies past its end.
        {"nul_cr.ply", nul_cr,
         QStringLiteral("The PLY header holds a NUL byte (at byte %1)").arg(nul_cr.indexOf('\0'))},
        {"nul_lf.ply", nul_lf,
         QStringLiteral("The PLY header holds a NUL byte (at byte %1)").arg(nul_lf.indexOf('\0'))},
        {"form_feed.ply", form_feed,
         QStringLiteral("The PLY header holds the control character 0x0c (at byte %1)").arg(form_feed.indexOf('\f'))},
        {"vertical_tab.ply", vertical_tab,
         QStringLiteral("The PLY header holds the control character 0x0b (at byte %1)")
             .arg(vertical_tab.indexOf('\v'))},
        // An empty line in a file of CR line ends, and a CR after a line feed, hide the rest of
        // the header from the library: it never finds its end.
        {"blank_cr.ply", ascii_triangle(comment + "\n", "\r"),
         "The mesh library does not find the end of this PLY header"},
        {"lf_cr.ply", ascii_triangle(comment).replace("\nend_header", "\n\rend_header"),
         "The mesh library does not find the end of this PLY header"},
        // A comment shorter than the line before it leaves that line's rest in the library's
        // buffer, which it parses as an element of a hundred million vertices.
        {"stale_element.ply", ascii_triangle("obj_info xelement vertex 99999999\ncomment a"),
         "The model file declares 99999999 vertices, more than its %1 bytes can hold"},
        {"second_ply.ply", ascii_triangle("ply"), "The PLY header has a second \"ply\" line (line 3)"},
        {"unknown_type.ply", ascii_triangle(comment).replace("property float y", "property flaot y"),
         "The PLY header declares a property of type \"flaot\", which is not one of PLY's types"},
        {"unknown_list_type.ply", ascii_triangle(comment).replace("list uchar int", "list uchar integer"),
         "The PLY header declares a property of type \"integer\", which is not one of PLY's types"},
        {"float_list_length.ply", ascii_triangle(comment).replace("list uchar int", "list float int"),
         "The PLY header declares a list whose length is of type \"float\", which is not an integer type"},
        {"unknown_format.ply", ascii_triangle(comment).replace("format ascii", "format binary_native"),
         "The PLY format \"binary_native\" is not ascii, binary_little_endian or binary_big_endian"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_check(dir, c.name, c.bytes, c.refusal);
    }
}

TEST(ModelFileCheck, ThePlyHeaderLinesTheLibraryCopiesAreBoundedAndWhatWritersWriteIsRead)
{
    QTemporaryDir dir;
    // The lines of the header the check lets through: 2 before the comments, 7 after them.
    constexpr int MAX_HEADER_LINES = 4096;
    const QByteArray comment = "comment made by hand";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: handed to the library; %1: the file's size
    } cases[] = {
        // The library copies its block for every header line and every line it skips.
        {"lines_at_bound.ply", ascii_triangle(repeated(comment, MAX_HEADER_LINES - 9)), ""},
        {"lines_past_bound.ply", ascii_triangle(repeated(comment, MAX_HEADER_LINES - 8)),
         "The PLY header has more than 4096 lines"},
        {"skipped_at_bound.ply", with_skipped_lines(4096), ""},
        {"skipped_past_bound.ply", with_skipped_lines(4097),
         "The mesh library would copy 4097 MiB to skip the 4097 vertices of this PLY file"},
        // What writers do write.
        {"comments.ply", ascii_triangle("comment one\ncomment TextureFile wood.png\nobj_info two\n\ncomment  three"),
         ""},
        {"blank_crlf.ply", ascii_triangle(comment + "\n", "\r\n"), ""},
        {"mixed_line_ends.ply", ascii_triangle(comment).replace("property float y\n", "property float y\r\n"), ""},
        {"spaces_and_tabs.ply", ascii_triangle(comment).replace("property float x", "  property\tfloat  x"), ""},
        {"long_then_short_comment.ply", ascii_triangle("comment " + QByteArray(300, 'x') + "\ncomment a"), ""},
        {"little_endian.ply", binary_triangle("binary_little_endian", false), ""},
        {"big_endian.ply", binary_triangle("binary_big_endian", true), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_check(dir, c.name, c.bytes, c.refusal);
    }
}

TEST(ModelFileCheck, APlyHeaderIsCheckedWhereverTheMeshLibraryFindsItWhateverComesBefore)
{
    QTemporaryDir dir;
    // A file of a few hundred bytes that declares 147,483,648 vertices: read, it would keep the
    // reader busy for a minute and more than a gigabyte and a half.
    const QByteArray hostile = ply("ply", 147483648, "\n");
    const struct
    {
        const char* name;
        QByteArray prefix;
        QByteArray line_end;
        bool found; // the library's PLY reader finds the header past the prefix
    } cases[] = {
        {"a line feed", "\n", "\n", true},
        {"CR LF, and CR LF line ends", "\r\n", "\r\n", true},
        {"CR line ends after a line feed", "\n", "\r", true},
        {"a CR and a line of text", "\rnot a model header\n", "\n", true},
        {"NUL bytes", QByteArray("\0\0\n", 3), "\n", true},
        {"a form feed and text", "\fPLY PLY\n", "\n", true},
        {"a long line after a CR", "\r" + QByteArray(100000, 'x') + "\n", "\n", true},
        // Not found: the reader refuses the file at its first line by itself.
        {"two line feeds", "\n\n", "\n", false},
        {"a space", " ", "\n", false},
        {"a line of text", "text\n", "\n", false},
        {"a CR before the header's own line", "\r", "\n", false},
    };
    const model_reader_setup::ScopedReaderMemoryLimit memory_limit(256 * 1024 * 1024);
    for (const auto& c : cases) {
        for (const char* name : {"model.ply", "model.glb"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            QByteArray body = hostile;
            const QByteArray bytes = c.prefix + body.replace("\n", c.line_end);
            if (c.found) {
                expect_check(
                    dir, name, bytes,
                    QStringLiteral("The model file declares 147483648 vertices, more than its %1 bytes can hold"));
            } else {
                expect_check(dir, name, bytes, QString());
            }
            // The library reads the same prefix before a true triangle as that triangle, where the
            // check finds the header; elsewhere it gives up at once, as on no PLY file. A file of
            // another name reaches the PLY reader only by a "ply" among its first 200 bytes: the
            // check does not count on that.
            const bool library_reads = c.found && (QByteArray(name).endsWith(".ply") || c.prefix.size() + 3 <= 200);
            QByteArray triangle = ply("ply", 3, "\n");
            const QString path = dir.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(mesh_files::write_bytes(path, c.found ? c.prefix + triangle.replace("\n", c.line_end) : bytes));
            viewers::ModelRead read;
            std::optional<viewers::MeshResult> result;
            read.start(path, [&result](viewers::MeshResult r) { result = std::move(r); });
            ASSERT_TRUE(testing_support::wait_until([&result] { return result.has_value(); }, 60000));
            EXPECT_EQ(result->mesh.has_value(), library_reads) << result->error.toStdString();
            EXPECT_FALSE(result->error.contains("memory")) << result->error.toStdString();
            EXPECT_FALSE(result->error.contains("longer than")) << result->error.toStdString();
        }
    }
}

// The forms of the fuzzer's findings (model_file_check_fuzz.cpp), made here: every prefix the
// library's PLY reader skips, before every kind of line end and every element that declares more
// than a small file holds, is refused, whatever the file is named.
TEST(ModelFileCheck, TheFuzzersFormsOfAHostileHeaderAfterALineEndAreAllRefused)
{
    QTemporaryDir dir;
    const QByteArray prefixes[] = {
        "\n", "\r\n", "\r\r\n", QByteArray("\0\n", 2), "\f\n", "\rcomment\n", QByteArray("\r\0\xff\xfe\n", 5)};
    const QByteArray line_ends[] = {"\n", "\r", "\r\n"};
    const struct
    {
        const char* element;
        const char* declared;
    } elements[] = {
        {"element vertex 147483648", "147483648 vertices"},
        {"element face 147483648\nproperty list uchar int vertex_indices", "147483648 faces"},
        {"element 147483648 1\nproperty float q", "147483648 \"147483648\" elements"},
    };
    for (const QByteArray& prefix : prefixes) {
        for (const QByteArray& line_end : line_ends) {
            for (const auto& e : elements) {
                for (const char* name : {"fuzzed.ply", "fuzzed.glb", "fuzzed.obj"}) {
                    SCOPED_TRACE(QByteArray(prefix.toPercentEncoding() + " " + line_end.toPercentEncoding() + " " +
                                            e.element + " " + name)
                                     .toStdString());
                    QByteArray body = ply_with_element(e.element, "\n");
                    const QByteArray bytes = prefix + body.replace("\n", line_end);
                    expect_check(dir, name, bytes,
                                 QStringLiteral("The model file declares %1, more than its %2 bytes can hold")
                                     .arg(QLatin1String(e.declared))
                                     .arg(bytes.size()));
                }
            }
        }
    }
}
