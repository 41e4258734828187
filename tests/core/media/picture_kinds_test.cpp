// Which pictures are decoded, which are refused and why, and the size of what each decode gives.
#include "core/media/image_files.h"

#include "tests/core/media/picture_difference.h"
#include "tests/support/TempProject.h"
#include "tests/support/large_jpeg.h"
#include "tests/support/large_pictures.h"
#include "tests/support/large_png.h"
#include "tests/support/process_memory.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using Writer = std::function<bool(const QString&)>;

Writer png(png_testing::LargePng picture)
{
    return [picture](const QString& path) { return png_testing::write_large_png(path, picture); };
}

Writer jpeg(jpeg_testing::LargeJpeg picture)
{
    return [picture](const QString& path) { return jpeg_testing::write_large_jpeg(path, picture); };
}

Writer tiff(picture_testing::LargeTiff picture)
{
    return [picture](const QString& path) { return picture_testing::write_large_tiff(path, picture); };
}

Writer gif(picture_testing::LargeGif picture)
{
    return [picture](const QString& path) { return picture_testing::write_large_gif(path, picture); };
}

Writer bmp(QSize size)
{
    return [size](const QString& path) { return picture_testing::write_large_bmp(path, size.width(), size.height()); };
}

// A WebP of soft gradients, quick to encode at any size.
Writer webp(QSize size, bool alpha, bool lossless)
{
    return [=](const QString& path) {
        QImage picture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                line[x] = qRgba(x * 255 / size.width(), y * 255 / size.height(), 128, alpha ? 128 + (x & 63) : 255);
            }
        }
        QImageWriter writer(path, "WEBP");
        writer.setQuality(lossless ? 100 : 80);
        return writer.write(picture);
    };
}

// A picture of 2048 x 2048 pixels' worth of one kind, standing for one of 16384 x 16384, and what the
// card and the viewer get of it under a bound lowered as far.
struct KindAtTheBound
{
    const char* name;
    Writer write;
    QSize full;
    QSize whole;         // what the viewer gets; empty when refused
    const char* refusal; // the start of the reason of a refusal, for the card and the viewer
};

// How a test names its kind.
void PrintTo(const KindAtTheBound& kind, std::ostream* out)
{
    *out << kind.name;
}

std::vector<KindAtTheBound> kinds_at_the_bound()
{
    constexpr int SIDE = 2048;
    const QSize square(SIDE, SIDE);
    const QSize webp_square(SIDE - 1, SIDE - 1); // as 16383, the format's largest side
    const char* ONE_PIECE = "Too large to show: 2048\u00D72048 pixels take 32 MiB in one piece, more than 16 MiB";
    const char* TO_DECODE = "Too large to show: 2048\u00D72048 pixels take ";
    const char* WEBP_TO_DECODE = "Too large to show: 2047\u00D72047 pixels take ";
    return {
        {"rgb8.png", png({SIDE, SIDE, 8, 2}), square, square, nullptr},
        {"rgba16.png", png({SIDE, SIDE, 16, 6}), square, square, nullptr},
        {"grey16.png", png({SIDE, SIDE, 16, 0}), square, square, nullptr},
        {"palette.png", png({SIDE, SIDE, 8, 3}), square, square, nullptr},
        {"interlaced.png", png({SIDE, SIDE, 16, 6, true}), square, square, nullptr},
        {"baseline.jpg", jpeg({SIDE, SIDE}), square, square, nullptr},
        {"progressive420.jpg", jpeg({SIDE, SIDE, 3, 2, 2, true}), square, square, nullptr},
        {"progressive444.jpg", jpeg({SIDE, SIDE, 3, 1, 1, true}), square, QSize(1280, 1280), nullptr},
        {"grey.jpg", jpeg({SIDE, SIDE, 1, 1, 1, true}), square, square, nullptr},
        {"cmyk.jpg", jpeg({SIDE, SIDE, 4, 1, 1}), square, square, nullptr},
        {"rgb8.tif", tiff({SIDE, SIDE, 8, 3}), square, square, nullptr},
        {"rgba8.tif", tiff({SIDE, SIDE, 8, 4}), square, square, nullptr},
        {"rgb8_one_strip.tif", tiff({SIDE, SIDE, 8, 3, true, SIDE}), square, square, nullptr},
        {"grey8.tif", tiff({SIDE, SIDE, 8, 1}), square, square, nullptr},
        {"rgb16.tif", tiff({SIDE, SIDE, 16, 3}), square, QSize(), ONE_PIECE},
        {"rgba16.tif", tiff({SIDE, SIDE, 16, 4}), square, QSize(), ONE_PIECE},
        {"rgba16_half.tif", tiff({SIDE, SIDE / 2, 16, 4}), QSize(SIDE, SIDE / 2), QSize(SIDE, SIDE / 2), nullptr},
        {"lossy.webp", webp(webp_square, false, false), webp_square, webp_square, nullptr},
        {"lossy_alpha.webp", webp(webp_square, true, false), webp_square, webp_square, nullptr},
        {"lossless.webp", webp(webp_square, true, true), webp_square, QSize(), WEBP_TO_DECODE},
        {"plain.gif", gif({SIDE, SIDE}), square, square, nullptr},
        {"transparent.gif", gif({SIDE, SIDE, true}), square, square, nullptr},
        {"restoring.gif", gif({SIDE, SIDE, true, true}), square, QSize(), TO_DECODE},
        {"picture.bmp", bmp(square), square, square, nullptr},
    };
}

} // namespace

// Every kind of picture the cards accept, up to 16384 x 16384 pixels' worth, decodes at the size of
// a card and whole for the viewer, or is refused with a true reason where no reader can hold it
// within the bound. Pictures of 2048 x 2048 stand for those of 16384 x 16384 under a bound lowered
// as far (2048 MiB / 64; the largest piece of the image library to half of it, as in the program),
// since what each decode holds is linear in its pixels:
// - a progressive 4:4:4 JPEG's coefficients beside its whole picture pass the bound, so the viewer
//   gets it at the largest of libjpeg's scales that fits (5/8: 10240 x 10240 at the real size), and
//   its own size;
// - a 16-bit TIFF takes 8 bytes a pixel in one piece in the image library's reader, twice what it
//   may reserve: up to 8192 x 16384 pixels' worth is shown (here 2048 x 1024), past that it is
//   refused;
// - a lossless WebP's reader holds the picture twice (its own pixels and the result), and a GIF
//   whose frame restores what lay under it keeps a copy of the picture: past the bound, refused.
// One test of each kind, so that the kinds run side by side.
class EveryPictureKind : public testing::TestWithParam<KindAtTheBound>
{
};

TEST_P(EveryPictureKind, IsShownOnItsCardAndWholeOrRefusedWithATrueReason)
{
    const KindAtTheBound& c = GetParam();
    testing_support::TempProject folder;
    const core::ScopedImageDecodeBudget budget(core::IMAGE_DECODE_BUDGET_MIB / 64);
    const QString path = folder.file(QLatin1String(c.name));
    ASSERT_TRUE(c.write(path));
    const core::DecodedImage card = core::decode_scaled_image(path, QSize(280, 170));
    const core::DecodedImage viewer = core::decode_full_image(path);
    for (const core::DecodedImage* decoded : {&card, &viewer}) {
        EXPECT_EQ(decoded->picture_size, c.full);
        if (c.refusal) {
            EXPECT_TRUE(decoded->image.isNull());
            EXPECT_TRUE(decoded->reason.startsWith(QString::fromUtf8(c.refusal))) << decoded->reason.toStdString();
        } else {
            EXPECT_TRUE(decoded->reason.isEmpty()) << decoded->reason.toStdString();
        }
    }
    if (!c.refusal) {
        EXPECT_EQ(card.image.size(), c.full.scaled(QSize(280, 170), Qt::KeepAspectRatio));
        EXPECT_EQ(viewer.image.size(), c.whole);
        EXPECT_EQ(viewer.reduced(), c.whole != c.full);
    }
    EXPECT_LE(budget.most_held_mib(), core::IMAGE_DECODE_BUDGET_MIB / 64);
}

INSTANTIATE_TEST_SUITE_P(UpToTheBound, EveryPictureKind, testing::ValuesIn(kinds_at_the_bound()),
                         [](const testing::TestParamInfo<KindAtTheBound>& info) {
                             std::string name = info.param.name;
                             for (char& letter : name) {
                                 letter = std::isalnum(static_cast<unsigned char>(letter)) ? letter : '_';
                             }
                             return name;
                         });

// Only the readers of the formats shown (PNG, JPEG, BMP, GIF, TIFF, WebP) ever see a file, chosen
// by its first bytes whatever its name: a file of another format that the image library would read
// by its content (a 35-byte MNG header named .jpg, an SVG named .png, an icon, a pixmap in text)
// is refused with its format named, before any reader decodes it and without a share of the bound;
// a file of a format shown whose header gives no size is refused with that reason (its decode could
// not be counted), and so is a GIF as large as the pixel bound, which the image library's GIF reader
// fails on without a word; a file of no known format gives no picture and no reason. In a box, whole, in
// the reader's own layout, and through a reader that a caller made.
TEST(ImageFiles, OnlyTheFormatsShownAreReadAndAFileOfAnotherIsRefusedWithItsReason)
{
    testing_support::TempProject folder;
    // The signature and the start of a header that declares 16384 x 16384 pixels, cut off.
    QByteArray mng = QByteArray("\x8AMNG\r\n\x1A\n", 8) + picture_testing::le32(0x1C000000) + "MHDR";
    mng += QByteArray("\x00\x00\x40\x00\x00\x00\x40\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 19);
    ASSERT_EQ(mng.size(), 35);
    QByteArray no_size("II*\0\x08\0\0\0\x01\0", 10);
    no_size += QByteArray("\x03\x01\x03\0\x01\0\0\0\x01\0\0\0", 12) + QByteArray(4, '\0'); // compression only
    // A GIF whose screen and frame declare 16384 x 16384 pixels, which the image library's GIF reader
    // fails on: a sound GIF of one pixel, its sizes changed.
    ASSERT_TRUE(picture_testing::write_large_gif(folder.file(QStringLiteral("one.gif")), {1, 1}));
    QByteArray gif_at_the_bound = folder.read(QStringLiteral("one.gif"));
    const QByteArray side = picture_testing::le16(16384) + picture_testing::le16(16384);
    gif_at_the_bound.replace(6, 4, side);
    gif_at_the_bound.replace(13 + 3 * 256 + 5, 4, side); // the frame's, after its left and top
    const char* SHOWN = ", not one of the formats shown (PNG, JPEG, BMP, GIF, TIFF, WebP)";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString reason;
        const char* format = ""; // the reader allowed to read it
    } cases[] = {
        {"header.jpg", mng, QStringLiteral("Cannot show: the file holds a picture of the MNG format") + SHOWN},
        {"drawing.png",
         QByteArray("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" "
                    "height=\"60000\"><rect width=\"60000\" height=\"60000\" fill=\"red\"/></svg>"),
         QStringLiteral("Cannot show: the file holds a picture of the SVG format") + SHOWN},
        {"icon.jpg", QByteArray("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x68\x04\0\0\x16\0\0\0", 22) + QByteArray(1128, 0),
         QStringLiteral("Cannot show: the file holds a picture of the ICO format") + SHOWN},
        {"pixmap.gif", QByteArray("/* XPM */\nstatic char* x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n"),
         QStringLiteral("Cannot show: the file holds a picture of the XPM format") + SHOWN},
        {"no_size.tif", no_size, QStringLiteral("Cannot show: the file's header gives no picture size"), "tiff"},
        {"at_the_bound.gif", gif_at_the_bound,
         QStringLiteral("Too large to show: 16384\u00D716384 pixels; GIFs are read up to 268435455 pixels"), "gif"},
        {"text.png", QByteArray("nothing but words, no picture"), QString()},
    };
    const qint64 memory_before = testing_support::peak_memory_kib();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QLatin1String(c.name), c.bytes);
        const QString path = folder.file(QLatin1String(c.name));
        const core::ScopedImageDecodeBudget budget(core::IMAGE_DECODE_BUDGET_MIB);
        for (const core::DecodedImage& decoded : {core::decode_scaled_image(path, QSize(280, 170)),
                                                  core::decode_full_image(path), core::decode_native_image(path)}) {
            EXPECT_TRUE(decoded.image.isNull());
            EXPECT_EQ(decoded.reason.toStdString(), c.reason.toStdString());
        }
        EXPECT_EQ(budget.most_held_mib(), 0) << "no reader was given a share of the bound";
        QImageReader reader(path);
        EXPECT_TRUE(core::read_checked_image(reader).isNull());
        EXPECT_EQ(core::shown_picture_format(path), QByteArray(c.format));
    }
    EXPECT_LT(testing_support::peak_memory_kib() - memory_before, 64 * 1024);
}

// No decode gives a picture larger than its box, whatever the picture's proportions and its reader
// (the PNG and JPEG readers of the program, the image library's BMP, GIF, TIFF and WebP readers):
// into the box it keeps its proportions; covering the box it is cropped to the box, centred; or it
// fills the box. A sidecar of 16384 x 2 pixels (187 bytes as a PNG) covering a card's 280 x 170 was
// 1,392,640 x 170 pixels before, 903 MiB: each decode now stays under a bound lowered to 8 MiB.
TEST(ImageFiles, NoDecodeIsLargerThanItsBoxWhateverThePicturesProportions)
{
    testing_support::TempProject folder;
    const struct
    {
        const char* name;
        QSize size;
        std::function<Writer(QSize)> writer;
    } readers[] = {
        {"png", QSize(16384, 2),
         [](QSize s) {
             return png({s.width(), s.height(), 8, 6});
         }},
        {"jpg", QSize(16384, 2),
         [](QSize s) {
             return jpeg({s.width(), s.height()});
         }},
        {"tif", QSize(16384, 2),
         [](QSize s) {
             return tiff({s.width(), s.height(), 8, 3});
         }},
        {"bmp", QSize(16384, 2), [](QSize s) { return bmp(s); }},
        {"gif", QSize(16384, 2),
         [](QSize s) {
             return gif({s.width(), s.height()});
         }},
        {"webp", QSize(16383, 2), [](QSize s) { return webp(s, false, false); }},
    };
    const QSize boxes[] = {QSize(280, 170), QSize(300, 180), QSize(1, 1)};
    const core::ScopedImageDecodeBudget budget(8);
    for (const auto& reader : readers) {
        for (const QSize size : {reader.size, reader.size.transposed()}) {
            const QString path = folder.file(
                QStringLiteral("%1x%2.%3").arg(size.width()).arg(size.height()).arg(QLatin1String(reader.name)));
            ASSERT_TRUE(reader.writer(size)(path));
            for (const QSize box : boxes) {
                for (const Qt::AspectRatioMode mode :
                     {Qt::KeepAspectRatio, Qt::KeepAspectRatioByExpanding, Qt::IgnoreAspectRatio}) {
                    SCOPED_TRACE(testing::Message()
                                 << reader.name << " " << size.width() << " x " << size.height() << " in "
                                 << box.width() << " x " << box.height() << ", mode " << mode);
                    const core::DecodedImage decoded = core::decode_scaled_image(path, box, mode);
                    EXPECT_TRUE(decoded.reason.isEmpty()) << decoded.reason.toStdString();
                    const QSize expected =
                        mode == Qt::KeepAspectRatio ? size.scaled(box, mode).expandedTo(QSize(1, 1)) : box;
                    EXPECT_EQ(decoded.image.size(), expected);
                }
            }
        }
    }
    EXPECT_LE(budget.most_held_mib(), 8);
}

// A picture covering its box shows in it what the image library's picture scaled to cover the box
// shows inside the box, centred, through the program's PNG and JPEG readers and the library's.
TEST(ImageFiles, APictureCoveringItsBoxShowsWhatTheLibrarysCoveringPictureShowsInsideTheBox)
{
    testing_support::TempProject folder;
    for (const char* name : {"wide.png", "wide.bmp", "wide.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = folder.file(QLatin1String(name));
        const QSize size(400, 100);
        ASSERT_TRUE(QString(name).endsWith("png")   ? png({400, 100, 8, 2})(path)
                    : QString(name).endsWith("bmp") ? bmp(size)(path)
                                                    : jpeg({400, 100, 3, 1, 1, false, false, false, 100})(path));
        QImage covering = QImage(path)
                              .convertToFormat(QImage::Format_RGB32)
                              .scaled(QSize(120, 60), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        covering = covering.copy((covering.width() - 120) / 2, (covering.height() - 60) / 2, 120, 60);
        const QImage cropped = core::load_scaled_image(path, QSize(120, 60), Qt::KeepAspectRatioByExpanding);
        ASSERT_EQ(cropped.size(), QSize(120, 60));
        const picture_testing::Difference d = picture_testing::difference(cropped, covering);
        EXPECT_LE(d.mean, 3.0);
        EXPECT_LE(d.most, 24);
    }
}
