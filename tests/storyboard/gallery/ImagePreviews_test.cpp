/*
 * Checks how often a gallery page does its costly image work: decoding previews, and writing the
 * cache file of image sizes. The first test builds three pages one after another over the same
 * project and relies on previews outliving the page that decoded them, so the order of its blocks
 * matters. The second watches the cache's folder from before the page is built and counts the
 * writes, once with the event loop running and once with the window closed straight away.
 */
#include "core/base/json_file.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/images/image_metadata.h"
#include "tests/storyboard/gallery/gallery_fixture.h"
#include "tests/storyboard/metadata/file_writes.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using gallery_testing::GalleryProject;
using storyboard::ImageCard;
using storyboard::ImageStoryboardWidget;
using storyboard_testing::FileWrites;
using testing_support::wait_until;

namespace
{

constexpr int WAIT_MS = 240000; // only a view that never settles reaches it, however busy the machine

QString cache_file_of(const GalleryProject& p)
{
    return storyboard::image_cache_file(p.project.path());
}

int previews_shown(const ImageStoryboardWidget& page)
{
    int shown = 0;
    for (QWidget* card : page.cards()) {
        // Cards come as plain widgets, so one that is no ImageCard is passed over.
        if (const auto* image_card = qobject_cast<const ImageCard*>(card); image_card && image_card->has_preview()) {
            ++shown;
        }
    }
    return shown;
}

} // namespace

TEST(ImagePreviews, APageBuiltAgainShowsItsPreviewsWithoutDecodingThem)
{
    GalleryProject p(12);
    {
        ImageStoryboardWidget first(p.project.path());
        EXPECT_EQ(first.preview_decodes(), 12);
        // The previews must have arrived before this page goes, since the next page can take from
        // memory only what was finished.
        ASSERT_TRUE(wait_until([&] { return previews_shown(first) == 12; }, WAIT_MS));
    }
    // A new page (as after a project load): every preview is there once the page is built.
    {
        ImageStoryboardWidget second(p.project.path());
        // No event loop runs between the build and this check, so the previews have to be set
        // during the build itself.
        EXPECT_EQ(previews_shown(second), 12);
        EXPECT_EQ(second.preview_decodes(), 0);
    }
    // A replaced picture is decoded again; the others still come from memory.
    storyboard_testing::write_image(p.image(p.ids[3]), 64, 48, 4096);
    // Remembered previews go by path and file stamp, so rewriting one of the twelve files costs
    // exactly one decode.
    ImageStoryboardWidget third(p.project.path());
    EXPECT_EQ(third.preview_decodes(), 1);
    EXPECT_TRUE(wait_until([&] { return previews_shown(third) == 12; }, WAIT_MS));
}

TEST(ImagePreviews, APageOfCardsWritesTheSizeCacheOnceAndNotAfterItsWindowCloses)
{
    for (const bool close_at_once : {false, true}) {
        SCOPED_TRACE(close_at_once ? "the window closes before the event loop runs" : "the event loop runs");
        GalleryProject p(12);
        const QFileInfo cache(cache_file_of(p));
        ASSERT_TRUE(QDir().mkpath(cache.path()));
        FileWrites writes(cache.path());
        // Declared after the project, so the window and the page it owns are destroyed before the
        // project's files.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new ImageStoryboardWidget(p.project.path(), std::nullopt, &window);
        layout->addWidget(page);
        window.show();
        EXPECT_EQ(writes.of(cache.fileName()), 0) << "no write while the cards are built";
        if (close_at_once) {
            window.close();
        }
        // After a close the previews need not arrive, so the condition is true at once in that
        // case.
        EXPECT_TRUE(wait_until([&] { return previews_shown(*page) == 12 || close_at_once; }, WAIT_MS));
        // A few rounds of the event loop give a second, unwanted write the chance to happen and be
        // counted.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(writes.of(cache.fileName()), 1);
        QString error;
        const std::optional<core::Json> written = core::read_json_object(cache_file_of(p), &error);
        ASSERT_TRUE(written) << error.toStdString();
        // One entry for each of the twelve images: the single write must hold the whole page, not
        // just the sizes known first.
        EXPECT_EQ(written->size(), 12u);
        if (!close_at_once) {
            window.close();
            QCoreApplication::processEvents();
            EXPECT_EQ(writes.of(cache.fileName()), 1) << "nothing new to write at the close";
        }
    }
}
