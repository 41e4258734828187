/*
 * Opens an image and a model through one table of viewer entries and checks that either request
 * reaches its own window, that closing one leaves the other open, and that an empty table gives an
 * error text in place of a window.
 */
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "ui/viewers/floating_viewers.h"
#include "viewers/image/FloatingImageViewer.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/shared/viewer_openers.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

using viewers::Floating3DViewer;
using viewers::FloatingImageViewer;

namespace
{

void flush_deletes()
{
    // Objects given to deleteLater die when a posted event is delivered; this delivers it at once,
    // without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ViewerOpeners, EachEntryReachesItsWindowAndTheClosersCloseOnlyTheirOwn)
{
    testing_support::TempProject p;
    p.mkdir("media/characters/Hero");
    testing_support::write_png(p.file("media/characters/Hero/hero.png"));
    // One triangle: three vertices, and a face that counts them from 1.
    p.write("media/other/Chair/chair.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const ui::FloatingViewers entries = viewers::floating_viewers();
    ASSERT_TRUE(entries.image_viewer && entries.video_player && entries.model_viewer);
    ASSERT_TRUE(entries.close_image_viewer && entries.close_model_viewer);

    QString error;
    ASSERT_TRUE(ui::open_in_image_viewer(entries, p.file("media/characters/Hero/hero.png"), p.path(), &error))
        << error.toStdString();
    ASSERT_TRUE(ui::open_in_model_viewer(entries, p.file("media/other/Chair/chair.obj"), p.path(), &error))
        << error.toStdString();
    EXPECT_TRUE(FloatingImageViewer::is_open());
    ASSERT_TRUE(Floating3DViewer::is_open());
    EXPECT_EQ(Floating3DViewer::get_instance()->project_path(), p.path());

    entries.close_model_viewer();
    EXPECT_FALSE(Floating3DViewer::is_open());
    EXPECT_TRUE(FloatingImageViewer::is_open());
    entries.close_model_viewer(); // nothing open: nothing happens
    entries.close_image_viewer();
    EXPECT_FALSE(FloatingImageViewer::is_open());
    flush_deletes();
}

TEST(ViewerOpeners, AMissingModelViewerIsReportedAsMissing)
{
    QString error;
    // The table is default-built, so the call fails for want of an entry, and the message names
    // the viewer, not the file.
    EXPECT_FALSE(ui::open_in_model_viewer(ui::FloatingViewers(), QStringLiteral("/tmp/chair.obj"), QString(), &error));
    EXPECT_EQ(error, "The floating 3D model viewer is not available");
}
