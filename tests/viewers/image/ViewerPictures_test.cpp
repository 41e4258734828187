// The floating image viewer's picture: every picture kind the cards show is shown at its own size,
// and the decode the user opened it for runs at the window's priority, ended by the window's close
// without waiting for anything.

#include "core/base/thread_priority.h"
#include "core/media/decode_budget.h"
#include "core/media/image_files.h"
#include "tests/storyboard/images/picture_kinds.h"
#include "tests/support/TempProject.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/image/image_viewer_fixture.h"

#include <QDir>
#include <QLabel>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using viewer_testing::ViewerTest;
using viewers::FloatingImageViewer;

using ViewerPictures = ViewerTest;

// Each kind at 600 x 400, with the bound lowered so that it holds one such picture many times over.
TEST_F(ViewerPictures, EveryPictureKindTheCardsShowIsShownAtItsSize)
{
    testing_support::TempProject project;
    ASSERT_TRUE(QDir().mkpath(project.file("media/other")));
    const core::ScopedImageDecodeBudget budget(16);
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    for (const picture_kinds::PictureKind& kind : picture_kinds::every_kind()) {
        SCOPED_TRACE(kind.name);
        const QString name =
            QString::fromLatin1(kind.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QLatin1String(kind.extension);
        const QString file = project.file(QStringLiteral("media/other/") + name);
        ASSERT_TRUE(picture_kinds::write_picture(file, kind.name, QSize(600, 400)));
        EXPECT_TRUE(load_and_wait(viewer, file));
        EXPECT_EQ(viewer->current_image_path().toStdString(), file.toStdString());
        EXPECT_EQ(viewer->current_pixmap().size(), QSize(600, 400));
        EXPECT_TRUE(viewer->info_label()->text().startsWith(name + QStringLiteral(" - 600\u00D7400 \u2022 ")))
            << viewer->info_label()->text().toStdString();
    }
    EXPECT_LE(budget.most_held_mib(), 16);
}

// While the viewer's decode waits for its share of the decode bound (which the test holds), it runs on
// the window's pool, whose threads are never lowered; with the share given it is shown. Closing the
// window while another such decode waits ends that decode at its next check, the share still held.
TEST_F(ViewerPictures, ThePictureIsDecodedAtTheWindowsPriorityAndTheCloseWaitsForNothing)
{
    testing_support::TempProject project;
    ASSERT_TRUE(QDir().mkpath(project.file("media/other")));
    const QString file = project.file("media/other/picture.png");
    ASSERT_TRUE(picture_kinds::write_picture(file, "png rgb 8", QSize(60, 40)));
    const core::ScopedImageDecodeBudget budget(8);
    auto held = std::make_unique<core::DecodeShare>(core::image_decode_bound_bytes(), core::CancelCheck());
    ASSERT_TRUE(held->held());
    QThreadPool* window = core::window_pool();
    const int window_busy = window->activeThreadCount();

    FloatingImageViewer* viewer = FloatingImageViewer::get_instance(project.path());
    ASSERT_TRUE(viewer->load_image(file));
    ASSERT_TRUE(testing_support::wait_until([&] { return window->activeThreadCount() == window_busy + 1; }, 240000));
    EXPECT_TRUE(viewer->is_loading());
    held.reset();
    wait_for_load(viewer);
    EXPECT_EQ(viewer->current_pixmap().size(), QSize(60, 40));

    held = std::make_unique<core::DecodeShare>(core::image_decode_bound_bytes(), core::CancelCheck());
    ASSERT_TRUE(viewer->load_image(file));
    ASSERT_TRUE(testing_support::wait_until([&] { return window->activeThreadCount() == window_busy + 1; }, 240000));
    close_and_forget();
    EXPECT_TRUE(testing_support::wait_until([&] { return window->activeThreadCount() == window_busy; }, 240000))
        << "the closed window's decode ends while the share is still held";
}
