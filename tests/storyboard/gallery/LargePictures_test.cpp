// The Images tab and its takes window with the pictures users have: pages of twelve-megapixel
// upscales, 16-bit renders past the image library's default limit, and a picture past the bound.
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/images/ImageModalDialog.h"
#include "tests/storyboard/gallery/gallery_fixture.h"
#include "tests/storyboard/images/gui_stall.h"
#include "tests/support/large_png.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using gallery_testing::GalleryProject;
using storyboard::ImageCard;
using storyboard::ImageModalDialog;
using storyboard::ImageStoryboardWidget;
using testing_support::wait_until;

namespace
{

constexpr int WAIT_MS = 60000;

// `count` shots whose starred base_01.png is the same large picture (copies of one file), the first
// with two more takes of it; the last shot keeps its empty placeholder and has two more empty ones,
// so that its takes window has as many tiles as the first one's.
struct LargePictureProject
{
    testing_support::TempProject project;
    std::vector<qint64> ids;
    QString picture;

    LargePictureProject(int count, const png_testing::LargePng& png)
    {
        ids = testing_support::make_project(project, count);
        picture = project.file(QStringLiteral("large.png"));
        EXPECT_TRUE(png_testing::write_large_png(picture, png));
        for (int i = 0; i + 1 < count; ++i) {
            replace(ids[size_t(i)], QStringLiteral("base_01.png"));
        }
        for (const char* name : {"base_02.png", "base_03.png"}) {
            replace(ids.front(), QLatin1String(name));
            add_take(ids.front(), QLatin1String(name));
            project.write(QStringLiteral("media/%1/").arg(ids.back()) + QLatin1String(name), QByteArray());
            add_take(ids.back(), QLatin1String(name));
        }
    }

    void add_take(qint64 id, const QString& name) const
    {
        testing_support::exec_sql(project, QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) "
                                                          "VALUES ('%1-%2', %1, 'base_image', 'media/%1/%2')")
                                               .arg(id)
                                               .arg(name));
    }

    void replace(qint64 id, const QString& name) const
    {
        const QString file = core::media_file_path(project.path(), QStringLiteral("media/%1/").arg(id) + name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(picture, file));
    }
};

// The takes window of the shot opened last.
ImageModalDialog* takes_window_of(const ImageStoryboardWidget& page, qint64 shot_id)
{
    ImageModalDialog* found = nullptr;
    for (ImageModalDialog* dialog : page.open_modals()) {
        if (dialog->shot_id() == shot_id) {
            found = dialog;
        }
    }
    return found;
}

ImageCard* card_of(const ImageStoryboardWidget& page, qint64 shot_id)
{
    return qobject_cast<ImageCard*>(page.find_card(shot_id));
}

} // namespace

// "📷 View Images" while a page of 4000 x 3000 pictures fills: the window opens at once and its tiles
// fill in afterwards. The GUI thread's longest stall while it opens is compared, round by round
// during the same fill, with opening the takes window of a shot without pictures and with the
// fill's own stalls.
TEST(LargePictures, TheTakesWindowOpensAtOnceWhileAPageOfLargePicturesFills)
{
    LargePictureProject p(24, {4000, 3000, 8, 2});
    storyboard::clear_preview_memory();
    ImageStoryboardWidget page(p.project.path());
    ASSERT_EQ(page.cards().size(), 24);
    const auto open_takes = [&page](qint64 id, bool keep) {
        const qint64 stall =
            gui_stall::run([&page, id] { page.open_image_modal(QStringLiteral("Shot"), id); },
                           [&page, id] { return takes_window_of(page, id) && takes_window_of(page, id)->isVisible(); },
                           WAIT_MS, 100)
                .longest_gap_ms;
        if (!keep) {
            takes_window_of(page, id)->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return stall;
    };
    // Opened once before: the window stores the sizes of its pictures in the size cache the first
    // time, a file write that is no part of what is compared here.
    open_takes(p.ids.front(), false);
    qint64 floor = gui_stall::run([] {}, [] { return true; }, WAIT_MS, 500).longest_gap_ms;
    qint64 with_pictures = 0;
    for (int round = 0; round < 3; ++round) {
        floor = std::max(floor, open_takes(p.ids.back(), false));
        with_pictures = std::max(with_pictures, open_takes(p.ids.front(), round == 2));
    }
    EXPECT_LE(with_pictures, 3 * floor) << "the fill's stalls and the window without pictures: " << floor << " ms";

    ImageModalDialog* takes = takes_window_of(page, p.ids.front());
    ASSERT_TRUE(takes);
    ASSERT_EQ(takes->tiles().size(), 3);
    for (QFrame* tile : takes->tiles()) {
        auto* picture = tile->findChild<QLabel*>(QStringLiteral("image_label"));
        EXPECT_TRUE(wait_until([picture] { return !picture->pixmap().isNull(); }, WAIT_MS));
        EXPECT_EQ(picture->pixmap().size(), QSize(186, 140));
    }
}

// The window closing stops the page: decodes still waiting for their share of the budget give up,
// and those already decoding end within a row of their picture. Grey pictures are decoded whole, so
// a few of them hold the budget and the others wait; the stop is compared with the time one of
// them takes alone (a page of 32 would wait for many of them one after another).
TEST(LargePictures, AStopWaitsOnlyForTheDecodesAlreadyRunning)
{
    LargePictureProject p(32, {4000, 3000, 8, 0});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(core::load_scaled_image(p.picture, QSize(280, 170)).isNull());
    const qint64 one_decode = clock.elapsed();

    storyboard::clear_preview_memory();
    auto page = std::make_unique<ImageStoryboardWidget>(p.project.path());
    ASSERT_TRUE(wait_until([] { return core::image_decodes_in_flight_mib() > 0; }, WAIT_MS));
    clock.restart();
    page->stop_before_unlock();
    const qint64 stop = clock.elapsed();
    EXPECT_LE(stop, 3 * one_decode) << "one decode alone: " << one_decode << " ms";
    EXPECT_EQ(core::image_decodes_in_flight_mib(), 0);
}

// A 16-bit picture of 24 megapixels (192 MiB decoded, past the image library's default limit of
// 128 MB) is shown; a picture past the bound shows "No Preview" with the reason under it.
TEST(LargePictures, ACardShowsAPicturePastTheLibrarysDefaultLimitAndSaysWhyOnePastTheBoundIsNot)
{
    GalleryProject p(3);
    ASSERT_TRUE(png_testing::write_large_png(p.image(p.ids[0]), {6000, 4000, 16, 2}));
    QFile::remove(p.image(p.ids[1]));
    p.project.write(QStringLiteral("media/%1/base_01.png").arg(p.ids[1]),
                    png_testing::png_declaring_size(20000, 20000));
    storyboard::clear_preview_memory();
    auto page = p.page();
    ImageCard* deep = card_of(*page, p.ids[0]);
    ImageCard* too_large = card_of(*page, p.ids[1]);
    ASSERT_TRUE(deep && too_large);
    EXPECT_TRUE(wait_until([deep] { return deep->has_preview(); }, WAIT_MS))
        << deep->preview_label()->text().toStdString();
    EXPECT_EQ(deep->preview_label()->pixmap().size(), QSize(255, 170));
    EXPECT_TRUE(
        wait_until([too_large] { return too_large->preview_label()->text().startsWith("No Preview<"); }, WAIT_MS));
    const QString text = too_large->preview_label()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Too large to show: 20000\u00D720000 pixels, more than 268 megapixels "
                                             "(16384\u00D716384)")))
        << text.toStdString();
    EXPECT_FALSE(too_large->has_preview());
    EXPECT_EQ(too_large->metadata_label()->text(), QStringLiteral("W: 20000px | H: 20000px"));
}
