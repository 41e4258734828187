// What the storyboard's views keep of a picture: the image cards, the takes window's tiles, the video
// cards and the video window's previews each hold no more than their box times their screen's pixel
// ratio, whatever the picture's proportions, and show every picture kind that their decode reads.

#include "core/base/delay.h"
#include "core/base/thread_priority.h"
#include "core/media/decode_budget.h"
#include "core/media/image_files.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/gallery/shown_picture.h"
#include "storyboard/images/ImageModalDialog.h"
#include "storyboard/videos/VideoCard.h"
#include "storyboard/videos/VideoModal.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/storyboard/gallery/gallery_fixture.h"
#include "tests/storyboard/images/picture_kinds.h"
#include "tests/storyboard/videos/video_fixture.h"
#include "tests/support/large_png.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QThreadPool>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>

using testing_support::wait_until;

namespace
{

constexpr int WAIT_MS = 240000; // only a view that never settles reaches it, however busy the machine
// The bound a test's decodes share: the pictures here are small, so a decode that would hold a
// covering picture of a very wide one whole is refused long before it reserves it.
constexpr int BOUND_MIB = 64;

// What a view holds once it has settled: its picture (null when it shows none), its box in its own
// units and its screen's pixel ratio, and the text it shows instead of a picture.
struct Held
{
    QPixmap picture;
    QSize box;
    qreal ratio = 1.0;
    QString text;
};

std::string text(const QString& s)
{
    return s.toStdString();
}

void expect_within_box(const Held& held)
{
    const QSize most(qCeil(held.box.width() * held.ratio), qCeil(held.box.height() * held.ratio));
    EXPECT_LE(held.picture.width(), most.width()) << "held " << held.picture.width() << " x " << held.picture.height();
    EXPECT_LE(held.picture.height(), most.height())
        << "held " << held.picture.width() << " x " << held.picture.height();
    if (!held.picture.isNull()) {
        // Drawn at the screen's ratio: the picture fills the box it was made for.
        EXPECT_EQ(held.picture.devicePixelRatio(), held.ratio);
    }
}

// The picture of the only card of an Images page whose starred image is `picture`.
Held image_card(const QString& picture)
{
    gallery_testing::GalleryProject p(1);
    QFile::remove(p.image(p.ids[0]));
    EXPECT_TRUE(QFile::copy(picture, p.image(p.ids[0])));
    storyboard::clear_preview_memory();
    auto page = p.page();
    auto* card = qobject_cast<storyboard::ImageCard*>(page->find_card(p.ids[0]));
    EXPECT_TRUE(card);
    if (!card) {
        return {};
    }
    EXPECT_TRUE(wait_until(
        [card] { return card->has_preview() || card->preview_label()->text().startsWith(QLatin1String("No Preview")); },
        WAIT_MS));
    return {card->preview_label()->pixmap(),
            QSize(storyboard::ImageCard::PREVIEW_WIDTH, storyboard::ImageCard::PREVIEW_HEIGHT),
            card->preview_label()->devicePixelRatioF(), card->preview_label()->text()};
}

// The picture of the tile of a takes window whose one take is `picture`.
Held takes_tile(const QString& picture)
{
    gallery_testing::GalleryProject p(1);
    QFile::remove(p.image(p.ids[0]));
    EXPECT_TRUE(QFile::copy(picture, p.image(p.ids[0])));
    storyboard::ImageModalDialog dialog(QStringLiteral("Shot 1"), p.ids[0], p.project.path());
    const QList<QFrame*> tiles = dialog.tiles();
    EXPECT_EQ(tiles.size(), 1);
    if (tiles.isEmpty()) {
        return {};
    }
    auto* label = tiles[0]->findChild<QLabel*>(QStringLiteral("image_label"));
    EXPECT_TRUE(wait_until([label] { return !label->pixmap().isNull() || !label->text().isEmpty(); }, WAIT_MS));
    return {label->pixmap(),
            QSize(storyboard::ImageModalDialog::PICTURE_WIDTH, storyboard::ImageModalDialog::PICTURE_HEIGHT),
            label->devicePixelRatioF(), label->text()};
}

// A Videos project of one shot whose starred video is real and whose companion image is `picture`.
struct SidecarProject
{
    videos_testing::VideoProject p{1};

    explicit SidecarProject(const QString& picture)
    {
        p.make_real(p.id(0));
        QFile::remove(p.video(p.id(0), QStringLiteral("video_01.png")));
        EXPECT_TRUE(QFile::copy(picture, p.video(p.id(0), QStringLiteral("video_01.png"))));
    }
};

// The thumbnail of the only card of a Videos page whose video's companion image is `picture`.
Held video_card(const QString& picture)
{
    SidecarProject s(picture);
    storyboard::VideoStoryboard page(s.p.project.path(), QStringLiteral("All Sections"));
    // The card is built again once its automatic star has been written: the card to look at is
    // the one after that.
    EXPECT_TRUE(wait_until([&page] { return page.auto_stars_running() == 0; }, WAIT_MS));
    auto* card = qobject_cast<storyboard::VideoCard*>(page.find_card(s.p.id(0)));
    EXPECT_TRUE(card);
    if (!card) {
        return {};
    }
    EXPECT_TRUE(wait_until(
        [card] {
            return card->has_thumbnail() ||
                   (card->thumbnail_content() && card->thumbnail_content()->text() != QLatin1String("Loading..."));
        },
        WAIT_MS));
    QLabel* content = card->thumbnail_content();
    return {content ? content->pixmap() : QPixmap(),
            QSize(storyboard::VideoCard::THUMBNAIL_WIDTH, storyboard::VideoCard::THUMBNAIL_HEIGHT),
            card->thumbnail_widget()->devicePixelRatioF(), content ? content->text() : QString()};
}

// The preview of the only tile of a video takes window whose video's companion image is `picture`.
Held video_window(const QString& picture)
{
    SidecarProject s(picture);
    const core::ScopedDelay first_load(storyboard::VIDEO_MODAL_FIRST_LOAD_DELAY, std::chrono::milliseconds(0));
    storyboard::VideoModal modal(QStringLiteral("Shot 1"), s.p.id(0), s.p.project.path());
    EXPECT_TRUE(wait_until([&] { return modal.tiles().size() == 1; }, WAIT_MS));
    if (modal.tiles().size() != 1) {
        return {};
    }
    QFrame* tile = modal.tiles().front();
    EXPECT_TRUE(wait_until([&] { return modal.video_tile(tile) && modal.video_tile(tile)->preview_filled; }, WAIT_MS));
    auto* preview = tile->findChild<QFrame*>(QStringLiteral("preview_widget"));
    Held held{QPixmap(), storyboard::VideoModal::PREVIEW_SIZE, preview->devicePixelRatioF(), QString()};
    for (QLabel* label : preview->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            held.picture = label->pixmap();
        } else {
            held.text = label->text();
        }
    }
    return held;
}

struct View
{
    const char* name;
    std::function<Held(const QString&)> show;
    Qt::AspectRatioMode mode;
    QSize box;
};

const View VIEWS[] = {
    {"image card", image_card, Qt::KeepAspectRatio, QSize(280, 170)},
    {"takes tile", takes_tile, Qt::KeepAspectRatio, QSize(220, 140)},
    {"video card", video_card, Qt::KeepAspectRatioByExpanding, QSize(280, 170)},
    {"video window", video_window, Qt::KeepAspectRatioByExpanding, QSize(300, 180)},
};

} // namespace

// Pictures of extreme proportions, tiny files: a covering picture of a 16384 x 2 one is 1,392,640
// pixels wide for a card. Each view holds at most its box times its pixel ratio; one whose decode
// gives a picture shows it, cut or scaled into the box. The 3000 x 100 and 100 x 3000 pictures fit
// the lowered bound even as whole covering pictures, so every view shows them.
TEST(StoryboardViews, EachHoldsNoPictureLargerThanItsBoxTimesItsPixelRatio)
{
    testing_support::TempProject folder;
    const struct
    {
        const char* name;
        QSize size;
    } pictures[] = {
        {"16384 x 2", QSize(16384, 2)},
        {"2 x 16384", QSize(2, 16384)},
        {"3000 x 100", QSize(3000, 100)},
        {"100 x 3000", QSize(100, 3000)},
    };
    const core::ScopedImageDecodeBudget budget(BOUND_MIB);
    for (const auto& picture : pictures) {
        const QString path =
            folder.file(QStringLiteral("%1x%2.png").arg(picture.size.width()).arg(picture.size.height()));
        ASSERT_TRUE(png_testing::write_large_png(path, {picture.size.width(), picture.size.height(), 8, 2}));
        const bool fits_whole = picture.size.width() <= 3000 && picture.size.height() <= 3000;
        for (const View& view : VIEWS) {
            SCOPED_TRACE(std::string(picture.name) + " on the " + view.name);
            const Held held = view.show(path);
            expect_within_box(held);
            const bool decoded = !core::decode_scaled_image(path, view.box, view.mode).image.isNull();
            EXPECT_EQ(!held.picture.isNull(), decoded || fits_whole) << text(held.text);
            if (view.mode == Qt::KeepAspectRatioByExpanding && !held.picture.isNull()) {
                // A covering picture fills its whole box.
                EXPECT_EQ(held.picture.size(), view.box * held.ratio);
            }
        }
    }
    EXPECT_LE(budget.most_held_mib(), BOUND_MIB);
}

// A video card given a covering picture larger than its area (as a decode that does not cut
// gives it) keeps only the middle of it, and draws it at its screen's ratio.
TEST(StoryboardViews, AVideoCardKeepsOnlyTheMiddleOfACoveringPicture)
{
    storyboard::VideoCard card(storyboard::GalleryShot{}, QString());
    QImage wide(1200, 170, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int x = 460; x < 740; ++x) {
        for (int y = 0; y < 170; ++y) {
            wide.setPixel(x, y, qRgb(0, 0, 255)); // the middle, which the card shows
        }
    }
    card.show_thumbnail(wide);
    const QPixmap kept = card.thumbnail_content()->pixmap();
    EXPECT_EQ(kept.size(), card.thumbnail_box());
    EXPECT_EQ(kept.toImage().pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(kept.toImage().pixel(kept.width() - 1, kept.height() - 1), qRgb(0, 0, 255));
}

// The fitting every storyboard view uses: a picture within its box stays as it is (no copy), a larger
// one is scaled into it keeping its proportions, or cut to its middle when it covers the box.
TEST(ShownPicture, FitsOrCutsAPictureToItsBox)
{
    const struct
    {
        QSize picture;
        Qt::AspectRatioMode mode;
        QSize kept;
    } cases[] = {
        {QSize(100, 50), Qt::KeepAspectRatio, QSize(100, 50)},
        {QSize(560, 340), Qt::KeepAspectRatio, QSize(280, 170)},
        {QSize(16384, 2), Qt::KeepAspectRatio, QSize(280, 1)},
        {QSize(2, 16384), Qt::KeepAspectRatio, QSize(1, 170)},
        {QSize(5100, 170), Qt::KeepAspectRatioByExpanding, QSize(280, 170)},
        {QSize(280, 8400), Qt::KeepAspectRatioByExpanding, QSize(280, 170)},
        {QSize(280, 170), Qt::KeepAspectRatioByExpanding, QSize(280, 170)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width()) + " x " + std::to_string(c.picture.height()));
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const qint64 key = picture.cacheKey();
        const QImage kept = storyboard::fitted_to_box(picture, QSize(280, 170), c.mode);
        EXPECT_EQ(kept.size(), c.kept);
        if (c.kept == c.picture) {
            EXPECT_EQ(kept.cacheKey(), key);
        }
        const QPixmap drawn = storyboard::shown_pixmap(picture, QSize(560, 340), c.mode, 2.0);
        EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
        EXPECT_LE(drawn.width(), 560);
        EXPECT_LE(drawn.height(), 340);
    }
}

// Every picture kind that the cards accept is shown on its card and on its takes window's tile, each
// fitted into its box, with the bound lowered so that a page of them fits it many times over.
TEST(StoryboardViews, EveryPictureKindIsShownOnItsCardAndItsTile)
{
    testing_support::TempProject folder;
    const core::ScopedImageDecodeBudget budget(16);
    const QSize size(600, 400);
    for (const picture_kinds::PictureKind& kind : picture_kinds::every_kind()) {
        SCOPED_TRACE(kind.name);
        const QString path = folder.file(QString::fromLatin1(kind.name).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                         QLatin1String(kind.extension));
        ASSERT_TRUE(picture_kinds::write_picture(path, kind.name, size));
        const Held card = image_card(path);
        EXPECT_EQ(card.picture.size(), QSize(255, 170)) << text(card.text);
        const Held tile = takes_tile(path);
        EXPECT_EQ(tile.picture.size(), QSize(210, 140)) << text(tile.text);
    }
    EXPECT_LE(budget.most_held_mib(), 16);
}

// A take whose picture is refused gives its reason on its tile, as its card does: a picture past the
// pixel bound, and one whose decode could never fit the bound (lowered for the test). A file the
// checks refuse without a reason of size leaves the tile blank.
TEST(TakesWindowTiles, ARefusedPictureSaysWhyOnItsTile)
{
    testing_support::TempProject folder;
    const QString past_pixels = folder.file(QStringLiteral("past_pixels.png"));
    folder.write(QStringLiteral("past_pixels.png"), png_testing::png_declaring_size(20000, 20000));
    const QString too_costly = folder.file(QStringLiteral("too_costly.jpg"));
    ASSERT_TRUE(picture_kinds::write_picture(too_costly, "jpeg progressive", QSize(2000, 2000)));
    const QString lying = folder.file(QStringLiteral("lying.png"));
    folder.write(QStringLiteral("lying.png"), png_testing::png_declaring_a_huge_chunk());
    const core::ScopedImageDecodeBudget budget(4);
    const struct
    {
        const char* name;
        QString path;
        QString reason; // what the tile says after "No Preview"; empty: nothing
    } cases[] = {
        {"past the pixel bound", past_pixels,
         QStringLiteral("Too large to show: 20000\u00D720000 pixels, more than 268 megapixels (16384\u00D716384)")},
        {"past the decode bound", too_costly, QStringLiteral("Too large to show: 2000\u00D72000 pixels take ")},
        {"refused by the checks", lying, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason.isEmpty()) {
            gallery_testing::GalleryProject p(1);
            QFile::remove(p.image(p.ids[0]));
            ASSERT_TRUE(QFile::copy(c.path, p.image(p.ids[0])));
            storyboard::ImageModalDialog dialog(QStringLiteral("Shot 1"), p.ids[0], p.project.path());
            auto* label = dialog.tiles().at(0)->findChild<QLabel*>(QStringLiteral("image_label"));
            // The tile's decode runs on the background pool: once it has ended, its answer is queued.
            core::background_pool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(label->pixmap().isNull());
            EXPECT_TRUE(label->text().isEmpty()) << text(label->text());
            continue;
        }
        const Held tile = takes_tile(c.path);
        EXPECT_TRUE(tile.picture.isNull());
        EXPECT_TRUE(tile.text.startsWith(QStringLiteral("No Preview<"))) << text(tile.text);
        EXPECT_TRUE(tile.text.contains(c.reason.toHtmlEscaped())) << text(tile.text);
        EXPECT_EQ(tile.text, image_card(c.path).text) << "the tile and the card say the same";
    }
}
