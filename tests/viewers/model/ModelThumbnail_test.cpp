/*
 * Checks where a model's thumbnail is stored and how a capture of the viewer becomes one: fitted
 * into a 280x180 picture, centred on a plain background and stripped of alpha. Placement is
 * measured from the finished pixels by taking the bounds of what differs from the background. The
 * reduction filter is also tested by itself on a hard black and white edge.
 */
#include "viewers/model/model_thumbnail.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

// Opaque alpha is part of the value, since QImage::pixel returns 0xff alpha for a format without
// an alpha channel.
constexpr QRgb BACKGROUND = 0xff2b2b2b;

// The bounds of the pixels that are not background.
QRect content_of(const QImage& picture)
{
    // Starts null, and uniting a null rectangle with another gives the other, so an all-background
    // picture yields a null QRect.
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != BACKGROUND) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace

TEST(ModelThumbnail, TheFileLiesInAThumbnailsFolderBesideTheModel)
{
    EXPECT_EQ(viewers::model_thumbnail_path("/p/media/other/chair/chair.glb"),
              "/p/media/other/chair/thumbnails/chair_thumbnail.png");
    // Only the last suffix is cut, so the inner dot of "tree.low" stays.
    EXPECT_EQ(viewers::model_thumbnail_path("/p/tree.low.obj"), "/p/thumbnails/tree.low_thumbnail.png");
}

TEST(ModelThumbnail, ACaptureIsFittedCentredAndNeverEnlarged)
{
    const struct
    {
        QSize capture;
        // 850x600 scales by 180/600 = 0.3 to 255x180, and the odd 25 spare columns put it at x =
        // 12. 5000x10 scales by 0.056 to a height of 0.56, which must come out as 1, not 0.
        QRect placed;
    } cases[] = {{{800, 600}, {20, 0, 240, 180}},  {{1000, 400}, {0, 34, 280, 112}}, {{850, 600}, {12, 0, 255, 180}},
                 {{200, 100}, {40, 40, 200, 100}}, {{280, 180}, {0, 0, 280, 180}},   {{5000, 10}, {0, 89, 280, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capture.width() << "x" << c.capture.height());
        EXPECT_EQ(viewers::thumbnail_fit_size(c.capture), c.placed.size());
        QImage capture(c.capture, QImage::Format_RGB32);
        capture.fill(Qt::red);
        const QImage picture = viewers::make_model_thumbnail(capture);
        EXPECT_EQ(picture.size(), QSize(280, 180));
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        EXPECT_FALSE(picture.hasAlphaChannel());
        EXPECT_EQ(content_of(picture), c.placed);
        EXPECT_EQ(picture.pixel(c.placed.center()), qRgb(255, 0, 0));
    }
}

TEST(ModelThumbnail, TransparencyIsDroppedNotBlended)
{
    QImage capture(100, 100, QImage::Format_ARGB32);
    capture.fill(QColor(0, 0, 255, 40));
    const QImage picture = viewers::make_model_thumbnail(capture);
    // The 100x100 capture covers x 90 to 189 and y 40 to 139, so this pixel lies inside it;
    // blending at alpha 40 would have mixed in the background.
    EXPECT_EQ(picture.pixel(140, 90), qRgb(0, 0, 255));
    EXPECT_TRUE(viewers::make_model_thumbnail(QImage()).isNull());
}

TEST(ModelThumbnail, TheLanczosReductionKeepsEdgesAndFlatAreas)
{
    // Left half black, right half white: after a reduction the halves keep their colours away
    // from the edge, and the edge stays within a few pixels.
    QImage capture(800, 600, QImage::Format_RGB32);
    capture.fill(Qt::black);
    for (int y = 0; y < 600; ++y) {
        for (int x = 400; x < 800; ++x) {
            capture.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const QImage scaled = viewers::lanczos_scaled(capture, QSize(240, 180));
    EXPECT_EQ(scaled.pixel(20, 90), qRgb(0, 0, 0));
    EXPECT_EQ(scaled.pixel(220, 90), qRgb(255, 255, 255));
    // The edge at x = 400 lands on 400 * 0.3 = 120, so 117 and 122 are each the third pixel from
    // it, with mirrored bounds (255 - 40 = 215).
    EXPECT_LT(qGray(scaled.pixel(117, 90)), 40);
    EXPECT_GT(qGray(scaled.pixel(122, 90)), 215);
}
