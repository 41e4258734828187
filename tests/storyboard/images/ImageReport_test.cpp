/*
 * Writes small JPEG and PNG files into a temporary folder, runs the Exif, header and report
 * readers on them, and compares the results with exact texts. The narrow readers come first
 * (character-set headers, Exif directories, format and mode), then the whole report built on them,
 * and last cut-off, deeply nested and inflating files. A report has two forms: `whole`, which
 * keeps everything, and `shown`, which is cut or flattened for display. The tests with hostile
 * sizes also bound the time and the growth of the process's peak memory.
 */
#include "core/base/json_file.h"
#include "core/media/image_files.h"
#include "storyboard/images/exif_entries.h"
#include "storyboard/images/image_facts.h"
#include "storyboard/images/image_metadata.h"
#include "storyboard/images/image_report.h"
#include "tests/storyboard/images/images_fixture.h"
#include "tests/storyboard/images/workflow_texts.h"
#include "tests/support/process_memory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

using images_testing::ascii;
using images_testing::tiff_block;
using images_testing::TiffEntry;
using storyboard::build_image_metadata_report;
using testing_support::peak_memory_kib;
using testing_support::TempProject;

namespace
{

// A JPEG whose main directory holds Make, Model, an unnamed tag and a UserComment, and whose Exif
// directory holds the date it was taken.
QString photo_with_exif(const TempProject& dir, const QByteArray& user_comment)
{
    // The name is fixed, so a second call with the same folder writes over the first photo.
    const QString path = dir.file("photo.jpg");
    // Each entry is a tag, a TIFF type (2 text, 3 a 16-bit number, 7 untyped bytes) and its raw
    // bytes. The number 7 is written low byte first with an explicit length, because its second
    // byte is zero and would end the literal.
    std::vector<TiffEntry> main = {
        {271, 2, ascii("Canon")}, {272, 2, ascii("EOS R5")}, {48879, 3, QByteArray("\x07\0", 2)}};
    // A null array leaves the entry out altogether, while an empty but non-null one would still
    // write a UserComment without content.
    if (!user_comment.isNull()) {
        main.push_back({37510, 7, user_comment});
    }
    // The second list becomes the Exif directory, so the date is reachable only through the main
    // directory's pointer to it.
    images_testing::write_jpeg_with_exif(path, tiff_block(main, {{36867, 2, ascii("2024:01:02 03:04:05")}}));
    return path;
}

} // namespace

// The header is eight bytes: a name padded with zeros, or eight zeros. The cases under UNICODE and
// JIS still carry one-byte "abc", so the header is dropped without choosing a decoding: what
// follows is read as UTF-8 in each case.
TEST(UserComment, DropsACharacterSetHeaderBeforeStrictDecoding)
{
    // Values holding zero bytes are given with their length, since the array would otherwise stop
    // at the first zero. "ASCII" with three zeros and the eight characters of {"a": 1} make 16.
    const struct
    {
        QByteArray bytes;
        // No value means that the bytes are not valid UTF-8, which is a different answer from an
        // empty text.
        std::optional<QString> text;
    } cases[] = {
        {QByteArray("ASCII\0\0\0{\"a\": 1}", 16), QStringLiteral("{\"a\": 1}")},
        {QByteArray("UNICODE\0abc", 11), QStringLiteral("abc")},
        {QByteArray("JIS\0\0\0\0\0abc", 11), QStringLiteral("abc")},
        {QByteArray(8, '\0') + "abc", QStringLiteral("abc")},
        {QByteArray("plain \xC3\xA9t\xC3\xA9"), QStringLiteral("plain été")},
        {QByteArray("ASCII\0\0\0bad \xFF", 13), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(storyboard::user_comment_text(c.bytes), c.text);
    }
    // The lenient decoder drops what the strict one refuses: 0xFF, which UTF-8 never uses, and the
    // last two bytes, which begin a three-byte character that never ends. The literal is split
    // after \xFF because the following b would otherwise be taken as another hex digit.
    EXPECT_EQ(storyboard::utf8_dropping_invalid(QByteArray("a\xFF"
                                                           "b\xC3\xA9\xE2\x82")),
              QStringLiteral("abé"));
}

// UserComment is added after tag 48879 in the photo but expected before it: the entries come in
// ascending tag order, 271, 272, 34665 (the pointer), 37510, 48879.
TEST(ExifEntries, NamesTheMainDirectoryEntriesAndReachesTheSubDirectoriesOnRequest)
{
    TempProject dir;
    const QString path = photo_with_exif(dir, QByteArray("ASCII\0\0\0hello", 13));
    const auto main = storyboard::read_exif_entries(path, storyboard::ExifScope::MainDirectory);
    ASSERT_TRUE(main);
    QStringList names;
    for (const storyboard::ExifEntry& entry : *main) {
        names << entry.name;
    }
    // The pointer to the Exif directory shows as its entry; an unnamed tag as its number.
    EXPECT_EQ(names, (QStringList{"Make", "Model", "ExifTag", "UserComment", "48879"}));
    EXPECT_EQ(main->at(0).text, QStringLiteral("Canon"));
    // Index 3 is the UserComment. Its TIFF type is untyped bytes, so it is flagged as such and its
    // header can still be examined.
    EXPECT_TRUE(main->at(3).is_bytes);

    const auto all = storyboard::read_exif_entries(path, storyboard::ExifScope::AllDirectories);
    ASSERT_TRUE(all);
    bool date = false;
    for (const storyboard::ExifEntry& entry : *all) {
        // The tag and its text must match in the same entry. The date is missing from the main
        // directory's names above, so finding it here shows that the pointer was followed.
        date = date || (entry.tag == 36867 && entry.text == QLatin1String("2024:01:02 03:04:05"));
    }
    EXPECT_TRUE(date);

    QString error;
    EXPECT_FALSE(storyboard::read_exif_entries(dir.file("missing.jpg"), storyboard::ExifScope::MainDirectory, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ImageFacts, ReadsFormatModeAndTheInfoMapWithoutDecoding)
{
    TempProject dir;
    // Each picture format is saved by Qt as a different PNG colour type, and the mode is the short
    // name expected for that type.
    const struct
    {
        QImage::Format format;
        const char* mode;
    } cases[] = {{QImage::Format_RGB32, "RGB"},
                 {QImage::Format_ARGB32, "RGBA"},
                 {QImage::Format_Grayscale8, "L"},
                 {QImage::Format_Indexed8, "P"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QImage picture(4, 3, c.format);
        if (c.format == QImage::Format_Indexed8) {
            // An indexed picture needs its colours before it is filled: the fill below writes
            // index 0, which must have an entry in the table.
            picture.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
        }
        picture.fill(0);
        ASSERT_TRUE(picture.save(dir.file("p.png"), "PNG"));
        const auto facts = storyboard::read_image_facts(dir.file("p.png"));
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->format, QStringLiteral("PNG"));
        EXPECT_EQ(facts->mode, QLatin1String(c.mode));
        EXPECT_EQ(facts->width, 4);
        EXPECT_EQ(facts->height, 3);
        // Only the mode with an alpha channel counts as transparent here; a palette of opaque
        // colours does not.
        EXPECT_EQ(facts->has_transparency(), QLatin1String(c.mode) == QLatin1String("RGBA"));
    }
    // The null comment gives a photo without a UserComment; this part looks at the format and mode
    // alone.
    const auto jpeg = storyboard::read_image_facts(photo_with_exif(dir, QByteArray()));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->format, QStringLiteral("JPEG"));
    EXPECT_EQ(jpeg->mode, QStringLiteral("RGB"));
    QString error;
    EXPECT_FALSE(storyboard::read_image_facts(dir.file("none.png"), &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory: '%1'").arg(dir.file("none.png")));
}

// The readers of a picture's header (the report's facts, the metadata lookup's size) hand a file
// only to the image library's reader of a format the program shows, chosen by its first bytes: a
// picture of another format under a shown name (an Apple icon, an XPM) gives no facts, while a
// TIFF, a WebP and a BMP under any name still do.
TEST(ImageFacts, OnlyTheReadersOfTheFormatsShownReadAHeader)
{
    TempProject dir;
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    const struct
    {
        const char* name;
        const char* format;
        const char* shown; // the facts' format, or empty when refused
    } cases[] = {
        {"icon.png", "ICNS", ""},        {"pixmap.jpg", "XPM", ""},     {"picture.png", "TIFF", "TIFF"},
        {"picture.jpg", "WEBP", "WEBP"}, {"picture.gif", "BMP", "BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QLatin1String(c.name));
        ASSERT_TRUE(picture.save(path, c.format));
        // Except for the icon, the image library must be able to read the file's size itself. A
        // refusal below then comes from the program's choice of formats and not from a picture
        // that nothing could open.
        ASSERT_TRUE(QImageReader(path).size().isValid() || QLatin1String(c.format) == QLatin1String("ICNS"));
        QString error;
        const std::optional<storyboard::ImageFacts> facts = storyboard::read_image_facts(path, &error);
        // The metadata lookup is a second way to the same header, so it has to accept and refuse
        // the same files as the facts do.
        const std::optional<core::Json> info = storyboard::get_image_info_direct(path);
        if (*c.shown) {
            ASSERT_TRUE(facts) << error.toStdString();
            EXPECT_EQ(facts->format, QLatin1String(c.shown));
            EXPECT_EQ(facts->width, 6);
            ASSERT_TRUE(info);
            EXPECT_EQ((*info)["height"], 5);
        } else {
            EXPECT_FALSE(facts);
            EXPECT_EQ(error, QStringLiteral("cannot identify image file '%1'").arg(path));
            EXPECT_FALSE(info);
        }
    }
}

TEST(ImageReport, APlainImageHasTheBasicFactsAndTheNoWorkflowLine)
{
    TempProject dir;
    images_testing::write_png_with_text(dir.file("shot_01.png"), {}, QImage::Format_RGB32, QSize(1024, 768));
    // Padded to exactly 1 MiB: the size is written without separators.
    QFile file(dir.file("shot_01.png"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The zeros go after the PNG's last chunk. They change the file's size and must change nothing
    // else in the report, so no truncation line is expected either.
    file.write(QByteArray(1048576 - file.size(), '\0'));
    // Written bytes may still be buffered until the close; the report opens the file by itself and
    // would see a shorter one.
    file.close();
    EXPECT_EQ(build_image_metadata_report(dir.file("shot_01.png")).toStdString(),
              QString(QStringLiteral("Image Metadata for shot_01.png\n") + QString(50, QLatin1Char('=')) +
                      QStringLiteral("\n\nBasic Information:\n  Format: PNG\n  Mode: RGB\n  Size: 1024 x 768px\n"
                                     "  File Size: 1048576 bytes\n\nWorkflow/Prompt Data:\n"
                                     "  No workflow or prompt data found in image metadata.\n"))
                  .toStdString());
}

TEST(ImageReport, TheFirstPromptOrWorkflowChunkIsShownPrettyPrintedInItsOwnOrder)
{
    TempProject dir;
    // The \xE9 stands in a literal of its own because a raw string knows no escapes. It is é in
    // Latin-1, the encoding of a PNG's plain text chunks.
    const QByteArray prompt = R"({"b": 1.0, "a": {"text": "caf)"
                              "\xE9"
                              R"("}, "e": [], "n": 12})";
    images_testing::write_png_with_text(dir.file("gen.png"),
                                        {{"Title", "Night"}, {"prompt", prompt}, {"workflow", R"({"w": 2})"}});
    // The prompt wins because it comes before the workflow chunk, which is only listed. The
    // listing keeps the text as stored, while the workflow section is laid out again: "b" stays
    // ahead of "a", 1.0 keeps its decimal, the empty list stays on one line and é is written as an
    // escape.
    const QString report = build_image_metadata_report(dir.file("gen.png"));
    EXPECT_TRUE(report.contains(QStringLiteral("PNG Info Metadata:\n  Title: Night\n  prompt: ") +
                                QString::fromLatin1(prompt) + QStringLiteral("\n  workflow: {\"w\": 2}\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("Workflow/Prompt Data:\n{\n  \"b\": 1.0,\n  \"a\": {\n    \"text\": "
                                               "\"caf\\u00e9\"\n  },\n  \"e\": [],\n  \"n\": 12\n}\n")))
        << report.toStdString();
}

TEST(ImageReport, AnEmptyMatchingValueEndsTheSearchAndPlainTextStaysAsItIs)
{
    TempProject dir;
    // The keyword matches because it contains "prompt". Its value is empty, yet the search stops
    // there and does not go on to the valid workflow after it.
    images_testing::write_png_with_text(dir.file("a.png"), {{"negative_prompt", ""}, {"workflow", R"({"w": 2})"}});
    EXPECT_TRUE(build_image_metadata_report(dir.file("a.png"))
                    .endsWith(QStringLiteral("Workflow/Prompt Data:\n  No workflow or prompt data found in image "
                                             "metadata.\n")));
    // A capital letter still matches, and a text that is not JSON is given unchanged, even with a
    // brace in it.
    images_testing::write_png_with_text(dir.file("b.png"), {{"Prompt", "a red fox, {dusk"}});
    EXPECT_TRUE(build_image_metadata_report(dir.file("b.png"))
                    .endsWith(QStringLiteral("Workflow/Prompt Data:\na red fox, {dusk\n")));
}

TEST(ImageReport, AValueOrKeywordTooLongForDisplayIsCutThereAndKeptWhole)
{
    TempProject dir;
    const QByteArray keyword(5000, 'k');
    const QByteArray text(4000, 't');
    images_testing::write_png_with_text(dir.file("long.png"), {{keyword, "v"}, {"Title", text}});
    const storyboard::MetadataReport report = storyboard::image_metadata_report(dir.file("long.png"));
    // The kept form holds the keyword's 5000 and the text's 4000 characters without any mark.
    EXPECT_TRUE(report.whole.contains(QStringLiteral("  ") + QString::fromLatin1(keyword) +
                                      QStringLiteral(": v\n  Title: ") + QString::fromLatin1(text) +
                                      QStringLiteral("\n")));
    // The keyword and the value are cut separately, each after 3000 characters. The mark therefore
    // stands between the keyword and its colon as well as after the value, and each mark gives the
    // full length of its own text.
    EXPECT_TRUE(report.shown.contains(
        QStringLiteral("  ") + QString::fromLatin1(keyword.left(3000)) +
        QStringLiteral("\n[... cut for display after 3000 of its 5000 characters; Copy to Clipboard and Save Metadata "
                       "give all of it]: v\n  Title: ") +
        QString::fromLatin1(text.left(3000)) +
        QStringLiteral("\n[... cut for display after 3000 of its 4000 characters; Copy to Clipboard and Save Metadata "
                       "give all of it]\n")))
        << report.shown.toStdString();
}

TEST(ImageReport, AUserCommentWithItsHeaderIsTheWorkflowAndTheExifEntriesAreListed)
{
    // The comment is 8 bytes of header and 13 of JSON, 21 in all. With the header left on, the
    // text would not parse and could not be laid out as below.
    TempProject dir;
    const QString path = photo_with_exif(dir, QByteArray("ASCII\0\0\0{\"steps\": 20}", 21));
    const QString report = build_image_metadata_report(path);
    EXPECT_TRUE(report.contains(QStringLiteral("EXIF Metadata:\n  Make: Canon\n  Model: EOS R5\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("  48879: 7\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("Workflow/Prompt Data:\n{\n  \"steps\": 20\n}\n")));

    // Not UTF-8 once the header is gone: passed over.
    TempProject other;
    EXPECT_FALSE(storyboard::embedded_workflow_text(photo_with_exif(other, QByteArray("ASCII\0\0\0\xFF\xFE", 10))));
}

TEST(ImageReport, AFileThatIsNoImageGivesTheErrorReport)
{
    TempProject dir;
    dir.write(QStringLiteral("notes.png"), QByteArray("text"));
    // A missing file has a fixed message. For a file that exists but holds no picture only the
    // opening is checked.
    EXPECT_EQ(build_image_metadata_report(dir.file("missing.png")),
              QStringLiteral("Error loading metadata:\nNo such file or directory: '%1'").arg(dir.file("missing.png")));
    EXPECT_TRUE(
        build_image_metadata_report(dir.file("notes.png")).startsWith(QStringLiteral("Error loading metadata:\n")));
}

namespace
{

const QString TITLE_RULE = QString(50, QLatin1Char('='));

// The bytes of a PNG cut off inside the chunk that begins with `marker` (its type and the first bytes
// of its data), `kept` bytes of its data left, and the report's line on where it ends.
struct CutPng
{
    QByteArray bytes;
    QString line;
};

// `marker` must occur in `png`: a failed search gives -1, and the length would then be read from
// before the data.
CutPng cut_inside(const QByteArray& png, const QByteArray& marker, int kept)
{
    // A PNG chunk starts with a four-byte length, then its type. The marker begins at the type, so
    // four bytes back is the chunk's start, the position that the report names.
    const qsizetype at = png.indexOf(marker) - 4;
    // PNG stores lengths with the high byte first. The length covers the data alone, without the
    // type and the closing CRC.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    const QByteArray bytes = png_testing::cut_inside(png, marker, kept);
    return {bytes, QStringLiteral("  Truncated: the file ends after %1 bytes, inside PNG chunk '%2' at byte %3, which "
                                  "declares %4 bytes\n")
                       .arg(bytes.size())
                       .arg(QString::fromLatin1(marker.left(4)))
                       .arg(at)
                       .arg(length)};
}

} // namespace

TEST(ImageReport, APngCutOffInsideAChunkShowsWhatCameBeforeTheCutAndWhereTheFileEnds)
{
    TempProject dir;
    const QString path = dir.file(QStringLiteral("gen.png"));
    images_testing::write_png_with_text(
        path, {{"Title", "Night"}, {"prompt", R"({"seed": 7})"}, {"workflow", R"({"w": 2})"}});
    // The uncut file is kept in memory and each cut is made from it, so the cases do not depend on
    // one another although they write over the same name.
    const QByteArray png = dir.read(QStringLiteral("gen.png"));
    const QString head = QStringLiteral("Image Metadata for gen.png\n") + TITLE_RULE +
                         QStringLiteral("\n\nBasic Information:\n  Format: PNG\n  Mode: RGB\n  Size: 32 x 24px\n"
                                        "  File Size: %1 bytes\n");
    const QString seed = QStringLiteral("Workflow/Prompt Data:\n{\n  \"seed\": 7\n}\n");
    const QString no_workflow =
        QStringLiteral("Workflow/Prompt Data:\n  No workflow or prompt data found in image metadata.\n");
    const struct
    {
        const char* name;
        // The markers include the keyword because "tEXt" alone would find the Title chunk first.
        // The prompt's data is 18 bytes: "prompt", a zero and the 11 characters of {"seed": 7}.
        // Keeping 18 + 2 thus ends the file two bytes into the CRC: the data is complete, yet the
        // chunk counts as cut and is not listed.
        CutPng cut;
        QString rest; // after the line on the cut
    } cases[] = {
        {"inside the picture data", cut_inside(png, "IDAT", 10),
         QStringLiteral("\nPNG Info Metadata:\n  Title: Night\n  prompt: {\"seed\": 7}\n  workflow: {\"w\": 2}\n\n") +
             seed},
        {"inside the workflow chunk", cut_inside(png, "tEXtworkflow", 3),
         QStringLiteral("\nPNG Info Metadata:\n  Title: Night\n  prompt: {\"seed\": 7}\n\n") + seed},
        {"inside the prompt chunk", cut_inside(png, "tEXtprompt", 10),
         QStringLiteral("\nPNG Info Metadata:\n  Title: Night\n\n") + no_workflow},
        {"inside the prompt chunk's CRC", cut_inside(png, "tEXtprompt", 18 + 2),
         QStringLiteral("\nPNG Info Metadata:\n  Title: Night\n\n") + no_workflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(QStringLiteral("gen.png"), c.cut.bytes);
        const storyboard::MetadataReport report = storyboard::image_metadata_report(path);
        EXPECT_EQ(report.whole.toStdString(),
                  QString(head.arg(c.cut.bytes.size()) + c.cut.line + c.rest).toStdString());
        // Nothing in these reports is long or deep enough to be shortened for display.
        EXPECT_EQ(report.shown, report.whole);
        // Nothing else reads it: the image library never sees a cut-off PNG.
        EXPECT_FALSE(core::image_reader_may_open(path));
    }

    // A PNG with a chunk that declares 2 GiB in 97 bytes is read up to that chunk by its chunk walk,
    // in no time and memory.
    dir.write(QStringLiteral("base_01.png"), png_testing::png_declaring_a_huge_chunk());
    // The peak never falls during a process, so the difference grows only when this read needs
    // more than anything before it.
    const qint64 memory_before = peak_memory_kib();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(build_image_metadata_report(dir.file("base_01.png")),
              QStringLiteral("Image Metadata for base_01.png\n") + TITLE_RULE +
                  QStringLiteral("\n\nBasic Information:\n  Format: PNG\n  Mode: RGB\n  Size: 64 x 48px\n"
                                 "  File Size: 97 bytes\n  Truncated: the file ends after 97 bytes, inside PNG chunk "
                                 "'tEXt' at byte 60, which declares 2147483647 bytes\n\nPNG Info Metadata:\n"
                                 "  Comment: corrupt\n\n") +
                  no_workflow);
    EXPECT_LT(timer.elapsed(), 1000);
    // In KiB, so 64 MiB: a reader that filled a buffer of the declared length would go far past
    // it.
    EXPECT_LT(peak_memory_kib() - memory_before, 64 * 1024);
}

TEST(ImageReport, AWorkflowNestedPastTheShownIndentationIsCopiedIndentedAtEveryLevel)
{
    // The smallest depth past the limit, where a single level loses its indentation, and one
    // chosen as a deep case.
    for (const int depth : {storyboard::PRETTY_INDENT_DEPTH + 1, 100}) {
        SCOPED_TRACE(depth);
        QByteArray workflow = R"({"seed": 0})";
        // Wraps the object once per round, so the finished text has exactly `depth` nested
        // objects. Depth 3 gives {"seed": 2, "next": {"seed": 1, "next": {"seed": 0}}}.
        for (int level = 1; level < depth; ++level) {
            workflow = R"({"seed": )" + QByteArray::number(level) + R"(, "next": )" + workflow + "}";
        }
        TempProject dir;
        const QString path = dir.file(QStringLiteral("gen.png"));
        images_testing::write_png_with_text(path, {{"workflow", workflow}});
        const storyboard::MetadataReport report = storyboard::image_metadata_report(path);
        // The copied form must equal an ordinary dump with two spaces for each level; the
        // displayed form is derived from the same text with its indentation capped.
        const QString indented = QString::fromStdString(core::dump_json(core::Json::parse(workflow.toStdString()), 2));
        EXPECT_TRUE(report.whole.endsWith(QStringLiteral("Workflow/Prompt Data:\n") + indented + "\n"))
            << report.whole.right(2000).toStdString();
        EXPECT_TRUE(report.shown.endsWith(QStringLiteral("Workflow/Prompt Data:\n") +
                                          workflow_texts::indented_at_most(indented, storyboard::PRETTY_INDENT_DEPTH) +
                                          "\n"))
            << report.shown.right(2000).toStdString();
    }
}

TEST(ImageReport, ACompressedTextPastTheBoundCostsOnlyItsLine)
{
    using images_testing::deflated_run;
    using images_testing::png_chunk;
    // 100 MB of zeros in about 100 KB: a workflow that would inflate to gigabytes of report.
    const QByteArray bomb = deflated_run(100LL * 1000 * 1000);
    // Makes sure that the run really is small on disk, so that what follows measures inflation and
    // not the reading of a large file.
    ASSERT_LT(bomb.size(), 200 * 1024);
    const struct
    {
        const char* name;
        QByteArray chunk;
    } cases[] = {
        {"zTXt", png_chunk("zTXt", QByteArray("workflow\0\0", 10) + bomb)},
        {"iTXt", png_chunk("iTXt", QByteArray("workflow\0\1\0en\0\0", 15) + bomb)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProject dir;
        // The Title after the large text shows that reading goes on past it. qCompress puts a
        // four-byte length before its zlib stream, which PNG does not have, so those bytes are
        // dropped.
        images_testing::write_png_with_chunks(
            dir.file("gen.png"), c.chunk + png_chunk("zTXt", QByteArray("Title\0\0", 7) + qCompress("Night").mid(4)));
        const qint64 memory_before = peak_memory_kib();
        QElapsedTimer timer;
        timer.start();
        const QString report = build_image_metadata_report(dir.file("gen.png"));
        EXPECT_LT(timer.elapsed(), 5000);
        // The limit is 96 MiB. The inflated text alone, at two bytes a character in a QString,
        // would take about 190 MiB.
        EXPECT_LT(peak_memory_kib() - memory_before, 96 * 1024);
        EXPECT_TRUE(report.contains(QStringLiteral("PNG Info Metadata:\n  workflow: [Binary data]\n  Title: Night\n")))
            << report.left(2000).toStdString();
        // The keyword still matches, so the placeholder ends the search for a workflow and is
        // shown in its place.
        EXPECT_TRUE(report.endsWith(QStringLiteral("Workflow/Prompt Data:\n[Binary data]\n")));
    }
}

TEST(ImageReport, TheTextsOfOneFileInflateWithinABoundTogether)
{
    using images_testing::deflated_run;
    using images_testing::png_chunk;
    // Each text fits its own bound; the fifth passes what the file's texts may take together.
    const qint64 each = storyboard::MAX_INFLATED_TEXT - 1;
    const QByteArray chunk = png_chunk("zTXt", QByteArray("part\0\0", 6) + deflated_run(each, 'a'));
    TempProject dir;
    images_testing::write_png_with_chunks(dir.file("parts.png"), chunk + chunk + chunk + chunk + chunk);
    const auto facts = storyboard::read_image_facts(dir.file("parts.png"));
    ASSERT_TRUE(facts);
    // Five chunks with the same keyword stay five entries, in file order. The count has to hold
    // before the entries are indexed below.
    ASSERT_EQ(facts->info.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(facts->info[i].too_long);
        EXPECT_EQ(facts->info[i].text.size(), each);
    }
    // The text that passes the shared bound keeps its entry but loses its content; the four
    // already inflated are not affected.
    EXPECT_TRUE(facts->info[4].too_long);
    EXPECT_TRUE(facts->info[4].text.isEmpty());
}
