/*
 * Checks how the help pages' HTML gets its images: local files become PNG data URLs inside the img
 * tag, and files that cannot be used become a message in their place. Most tests write images into
 * a temporary folder, pass one tag to embed_images_in_html together with the path of a page in
 * that folder, and decode or compare the result. Loaded pixmaps are kept in a cache that outlives
 * a single test, so each test clears it before it starts.
 */
#include "app/window/help_images.h"

#include "tests/support/TempProject.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

// The assertion ends only this helper when saving fails; the calling test runs on and then fails
// on the missing image.
void write_image(const QString& path, int width, int height, const char* format = "PNG")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, format));
}

// The image inside the first data URL of the HTML.
QImage embedded_image(const QString& html)
{
    // Accepts PNG data only, so a JPEG that was embedded without being converted would yield a
    // null image and fail the size checks.
    static const QRegularExpression data(QStringLiteral("data:image/png;base64,([A-Za-z0-9+/=]+)"));
    const QRegularExpressionMatch m = data.match(html);
    if (!m.hasMatch()) {
        return {};
    }
    QImage image;
    image.loadFromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG");
    return image;
}

// The tests never write page.md itself. Its path serves to tell the embedder which folder relative
// sources start from.
struct HelpPage
{
    testing_support::TempProject folder;
    QString md() const { return folder.file(QStringLiteral("page.md")); }
};

} // namespace

TEST(HelpImages, EmbedsLocalImagesAsPngScaledToAtMostNineHundredPixels)
{
    app::clear_pixmap_cache();
    HelpPage page;
    write_image(page.folder.file("w900.png"), 900, 300);
    write_image(page.folder.file("w901.png"), 901, 450);
    write_image(page.folder.file("photo.jpg"), 40, 20, "JPEG");
    struct Case
    {
        const char* tag;
        QSize size;
    };
    // 900 pixels is the widest image kept as it is. At 901x450 the height becomes 450 * 900 / 901
    // = 449 in whole numbers, plus 1 gives 450, and the check below allows one pixel either way
    // for rounding.
    for (const Case& c :
         {Case{"<img src=\"w900.png\">", {900, 300}}, Case{"<img src=\"w901.png\">", {900, 450 * 900 / 901 + 1}},
          Case{"<IMG SRC='photo.jpg'>", {40, 20}}}) {
        SCOPED_TRACE(c.tag);
        const QString html = app::embed_images_in_html(QString::fromLatin1(c.tag), page.md());
        // The opening of the tag is written anew, so the upper-case IMG SRC with single quotes
        // also comes out in lower case with double quotes.
        EXPECT_TRUE(html.startsWith(QStringLiteral("<img src=\"data:image/png;base64,")));
        EXPECT_TRUE(html.endsWith(QStringLiteral("\" >")));
        const QImage image = embedded_image(html);
        EXPECT_EQ(image.width(), c.size.width());
        EXPECT_NEAR(image.height(), c.size.height(), 1);
    }
}

TEST(HelpImages, KeepsTheRestOfTheTagAndLeavesOtherFormsAlone)
{
    app::clear_pixmap_cache();
    HelpPage page;
    write_image(page.folder.file("a.png"), 10, 10);
    const QString with_width =
        app::embed_images_in_html(QStringLiteral("x<img src=\" a.png \" width=\"5\">y"), page.md());
    EXPECT_TRUE(with_width.startsWith(QStringLiteral("x<img src=\"data:image/png;base64,")));
    // Two spaces: one is put after the new src, the other is the one that stood before width in
    // the source. The blanks around a.png are trimmed before the file is looked up.
    EXPECT_TRUE(with_width.endsWith(QStringLiteral("\"  width=\"5\">y")));
    // Left as they are: a web address, an existing data URL, a tag whose src is not the first
    // attribute, and a src without quotes. Since a.png exists, the last two are not passed over
    // for want of a file.
    for (const char* unchanged :
         {"<img src=\"https://example.org/a.png\" alt=\"a\">", "<img src=\"data:image/gif;base64,R0\">",
          "<img alt=\"a\" src=\"a.png\">", "<img src=a.png>"}) {
        SCOPED_TRACE(unchanged);
        EXPECT_EQ(app::embed_images_in_html(QString::fromLatin1(unchanged), page.md()), QString::fromLatin1(unchanged));
    }
}

TEST(HelpImages, ReplacesImagesThatCannotBeEmbeddedWithEscapedMessages)
{
    app::clear_pixmap_cache();
    HelpPage page;
    // This file exists but does not decode, which gives a different message from a file that is
    // missing.
    page.folder.write(QStringLiteral("bad.png"), "not an image");
    page.folder.write(QStringLiteral("../outside_help_test.png"), "x");
    const QString missing = app::embed_images_in_html(QStringLiteral("<img src=\"<b>.png\">"), page.md());
    EXPECT_TRUE(missing.contains(QStringLiteral("Image missing: <code>")));
    EXPECT_TRUE(missing.contains(QStringLiteral("&lt;b&gt;.png</code>")));
    EXPECT_EQ(app::embed_images_in_html(QStringLiteral("<img src=\"bad.png\">"), page.md()),
              QStringLiteral("<div style=\"color:#f88;\">Failed to load bad.png</div>"));
    // A source outside the help folder and the page's folder is never read.
    const QString outside =
        app::embed_images_in_html(QStringLiteral("<img src=\"../outside_help_test.png\">"), page.md());
    EXPECT_EQ(outside,
              QStringLiteral("<div style=\"color:#f88;\">Path error: image lies outside the help folder</div>"));
    // The file was written one level above the temporary folder, so it is removed by name here.
    QFile::remove(page.folder.file(QStringLiteral("../outside_help_test.png")));
    // The help image prefix alone names the image folder itself, which is no file.
    const QString folder = app::embed_images_in_html(QStringLiteral("<img src=\"/help_images/\">"), page.md());
    EXPECT_TRUE(
        folder.contains(QStringLiteral("Image missing: <code>") + app::help_image_dir() + QStringLiteral("</code>")));
}

TEST(HelpImages, FindsHelpImagesInTheHelpFolder)
{
    app::clear_pixmap_cache();
    HelpPage page;
    write_image(QDir(app::help_image_dir()).filePath(QStringLiteral("menu.png")), 12, 8);
    const QString html = app::embed_images_in_html(QStringLiteral("<img src=\"/help_images/menu.png\">"), page.md());
    EXPECT_EQ(embedded_image(html).size(), QSize(12, 8));
    // Removes the whole help folder, as the image was written to the program's own location and
    // not to the temporary folder.
    QDir(app::help_dir()).removeRecursively();
}

TEST(HelpImages, TheCacheKeepsTheLastHundredAndTwentyEightByRecency)
{
    app::clear_pixmap_cache();
    HelpPage page;
    const QString first = page.folder.file(QStringLiteral("first.png"));
    page.folder.write(QStringLiteral("first.png"), "garbage");
    // A failed load is cached like a good one. The file becomes a valid image right after this, so
    // a null result from here on shows that the answer came from the cache.
    EXPECT_TRUE(app::load_pixmap_cached(first).isNull());
    write_image(first, 4, 4);
    // The null result stays cached while the entry is among the most recent.
    EXPECT_TRUE(app::load_pixmap_cached(first).isNull());
    // 127 other paths and the first one make 128 entries, so the first is now the oldest but still
    // held.
    for (int i = 0; i < 127; ++i) {
        app::load_pixmap_cached(page.folder.file(QStringLiteral("missing_%1.png").arg(i)));
    }
    EXPECT_TRUE(app::load_pixmap_cached(first).isNull()); // touched: now the most recent
    // Another 127 paths push out the earlier ones. If reading an entry did not renew it, the first
    // would be dropped in this round.
    for (int i = 127; i < 254; ++i) {
        app::load_pixmap_cached(page.folder.file(QStringLiteral("missing_%1.png").arg(i)));
    }
    EXPECT_TRUE(app::load_pixmap_cached(first).isNull());
    // 128 paths this time, one more than before, so the first entry falls out and the next load
    // reads the valid file.
    for (int i = 254; i < 382; ++i) {
        app::load_pixmap_cached(page.folder.file(QStringLiteral("missing_%1.png").arg(i)));
    }
    EXPECT_FALSE(app::load_pixmap_cached(first).isNull()); // evicted, read afresh
    app::clear_pixmap_cache();
}
