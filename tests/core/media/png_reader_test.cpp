#include "core/media/image_files.h"

#include "tests/core/media/picture_difference.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_png.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using picture_testing::Difference;
using picture_testing::difference;

namespace
{

// The image library's own decode of the file, in `format`.
QImage library_decode(const QString& path, QImage::Format format)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(format);
}

} // namespace

// Every kind of PNG (grey, colour, palette with transparency, grey with alpha, colour with alpha;
// 8 and 16 bits; interlaced or not; one bit a pixel) is shown as the image library decodes it: the
// whole picture within a level of each channel, in the layout the window draws, and a smaller one
// averaged from the file's pixels (for an interlaced file, from the passes the size needs) within a
// few levels of the library's smooth scaling.
TEST(PngReader, EveryKindOfPngIsShownAsTheImageLibraryDecodesIt)
{
    testing_support::TempProject folder;
    struct Case
    {
        const char* name;
        png_testing::LargePng png;
        bool alpha;
    };
    const Case cases[] = {
        {"grey 8", {1200, 800, 8, 0}, false},
        {"grey 16", {1200, 800, 16, 0}, false},
        {"rgb 8", {1200, 800, 8, 2}, false},
        {"rgb 16", {1200, 800, 16, 2}, false},
        {"palette", {1200, 800, 8, 3}, true},
        {"grey alpha 8", {1200, 800, 8, 4}, true},
        {"grey alpha 16", {1200, 800, 16, 4}, true},
        {"rgba 8", {1200, 800, 8, 6}, true},
        {"rgba 16", {1200, 800, 16, 6}, true},
        {"rgb 8 interlaced", {1200, 800, 8, 2, true}, false},
        {"rgba 16 interlaced", {1200, 800, 16, 6, true}, true},
        {"palette interlaced", {1201, 803, 8, 3, true}, true},
        {"grey 8 interlaced, few passes", {150, 100, 8, 0, true}, false},
    };
    std::vector<std::pair<QString, bool>> files;
    for (const Case& c : cases) {
        files.emplace_back(folder.file(QStringLiteral("%1.png").arg(QLatin1String(c.name))), c.alpha);
        ASSERT_TRUE(png_testing::write_large_png(files.back().first, c.png));
    }
    // One bit a pixel, as the image library writes it.
    QImage mono(333, 222, QImage::Format_Mono);
    mono.fill(0);
    for (int y = 0; y < mono.height(); ++y) {
        for (int x = y % 3; x < mono.width(); x += 3) {
            mono.setPixel(x, y, 1);
        }
    }
    files.emplace_back(folder.file(QStringLiteral("mono.png")), false);
    ASSERT_TRUE(mono.save(files.back().first));

    for (const auto& [path, alpha] : files) {
        SCOPED_TRACE(path.toStdString());
        const QImage::Format drawn = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        const core::DecodedImage whole = core::decode_full_image(path);
        ASSERT_FALSE(whole.image.isNull());
        EXPECT_EQ(whole.image.format(), drawn);
        const QImage reference = library_decode(path, drawn);
        ASSERT_EQ(whole.image.size(), reference.size());
        EXPECT_LE(difference(whole.image, reference).most, 1);

        const QSize box(64, 64);
        const core::DecodedImage shown = core::decode_scaled_image(path, box);
        ASSERT_FALSE(shown.image.isNull());
        const QSize size = reference.size().scaled(box, Qt::KeepAspectRatio);
        ASSERT_EQ(shown.image.size(), size);
        const Difference scaled = difference(shown.image.convertToFormat(drawn),
                                             reference.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        EXPECT_LE(scaled.mean, 3.0);
        EXPECT_LE(scaled.most, 16);
    }

    // Read through all seven passes, an interlaced file averages the very pixels that the same
    // picture without interlacing gives.
    for (const QSize size : {QSize(150, 100), QSize(151, 97)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const QString plain = folder.file(QStringLiteral("plain.png"));
        const QString interlaced = folder.file(QStringLiteral("interlaced.png"));
        ASSERT_TRUE(png_testing::write_large_png(plain, {size.width(), size.height(), 8, 6}));
        ASSERT_TRUE(png_testing::write_large_png(interlaced, {size.width(), size.height(), 8, 6, true}));
        const QImage expected = core::load_scaled_image(plain, QSize(64, 64));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(core::load_scaled_image(interlaced, QSize(64, 64)), expected);
    }
}
