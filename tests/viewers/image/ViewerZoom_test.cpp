/*
 * Checks how the image viewer changes its zoom level and what it draws for it: by steps, by reset,
 * by fitting to the window, by the wheel, and how a drag moves the enlarged picture. A test shows
 * a picture of known size, waits until it is decoded, calls the viewer and compares zoom level,
 * label and frame size with numbers worked out from that size. Wheel and mouse events are handed
 * straight to the viewer's event filter. Where scroll bars matter the event loop has to run first,
 * because their ranges follow from the layout.
 */
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/image/image_viewer_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using testing_support::wait_until;
using viewers::FloatingImageViewer;

namespace
{

class ViewerZoom : public viewer_testing::ViewerTest
{
protected:
    // A viewer showing a picture of the given size; `config_zoom` is written as the configured
    // default zoom first.
    FloatingImageViewer* show_picture(int width, int height, std::optional<int> config_zoom = std::nullopt)
    {
        // Has to precede view_image, which makes the window and with it reads the configuration. A
        // window that is still open would keep its earlier value, so tests close it before they
        // come here a second time.
        if (config_zoom) {
            write_config(
                QStringLiteral("{\"image_viewer_settings\": {\"default_zoom\": %1}}").arg(*config_zoom).toUtf8());
        }
        storyboard_testing::write_image(m_project.file("media/other/p.png"), width, height);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(FloatingImageViewer::view_image(m_project.file("media/other/p.png"), m_project.path()));
        wait_for_load(FloatingImageViewer::get_instance());
        return FloatingImageViewer::get_instance();
    }

    // Calls the step count times and notes the level after each call. A step that changes nothing
    // is noted too, so the result has count entries and shows where the level stops.
    static std::vector<int> steps(FloatingImageViewer* viewer, void (FloatingImageViewer::*step)(), int count)
    {
        std::vector<int> seen;
        for (int i = 0; i < count; ++i) {
            (viewer->*step)();
            seen.push_back(viewer->zoom_level());
        }
        return seen;
    }

    static bool filter(FloatingImageViewer* viewer, QEvent& event)
    {
        // QObject declares eventFilter public, so the call through the base works whatever access
        // the viewer gives its override, and being virtual it still reaches it. The result tells
        // whether the event was consumed.
        return static_cast<QObject*>(viewer)->eventFilter(viewer->image_label(), &event);
    }

    testing_support::TempProject m_project;
};

} // namespace

TEST_F(ViewerZoom, StepsStopAtTheBoundsWithoutRestoringTheGrid)
{
    FloatingImageViewer* viewer = show_picture(40, 30);
    // From 25 a step down would reach 0 and is held at 10. The fifth step changes nothing.
    EXPECT_EQ(steps(viewer, &FloatingImageViewer::zoom_out, 5), (std::vector<int>{75, 50, 25, 10, 10}));
    // The steps go on from 10 and not from a multiple of 25: 35, 60, 85, and after 31 steps 10 +
    // 31 * 25 = 785. The next would be 810 and is held at 800, where 40 x 30 is drawn as 320 x
    // 240.
    const std::vector<int> up = steps(viewer, &FloatingImageViewer::zoom_in, 33);
    EXPECT_EQ(std::vector<int>(up.begin(), up.begin() + 4), (std::vector<int>{35, 60, 85, 110}));
    EXPECT_EQ(up[30], 785);
    EXPECT_EQ(up[31], 800);
    EXPECT_EQ(up[32], 800);
    EXPECT_EQ(viewer->zoom_label()->text().toStdString(), "800%");
    EXPECT_EQ(viewer->image_frame()->size(), QSize(320, 240));
}

TEST_F(ViewerZoom, DrawsTheFullSizePictureItselfAtOneHundredAndCutsOtherSizes)
{
    FloatingImageViewer* viewer = show_picture(750, 500);
    // Equal cache keys mean that both pixmaps share the same data, so at 100 no scaled copy was
    // made.
    EXPECT_EQ(viewer->image_label()->pixmap().cacheKey(), viewer->current_pixmap().cacheKey());
    steps(viewer, &FloatingImageViewer::zoom_out, 4); // 10
    viewer->zoom_in();                                // 35
    EXPECT_EQ(viewer->zoom_level(), 35);
    // 750 * 0.35 is 262.5 and is cut to 262; 500 * 0.35 is 175.
    EXPECT_EQ(viewer->image_label()->pixmap().size(), QSize(262, 175));
    EXPECT_EQ(viewer->image_frame()->size(), QSize(262, 175));
}

// Past 100 % the viewer keeps no enlarged copy of the picture: the label draws the picture itself
// enlarged, the part on screen at each paint, and the frame takes the drawn size; back at 100 % and
// below the label shows a pixmap again.
TEST_F(ViewerZoom, PastOneHundredTheLabelDrawsThePictureItselfEnlarged)
{
    // Red on the left half and blue on the right, so a pixel of the drawing tells which part of
    // the picture it came from.
    QImage halves(40, 30, QImage::Format_RGB32);
    halves.fill(qRgb(220, 0, 0));
    for (int y = 0; y < 30; ++y) {
        for (int x = 20; x < 40; ++x) {
            halves.setPixel(x, y, qRgb(0, 0, 220));
        }
    }
    ASSERT_TRUE(QDir().mkpath(m_project.file("media/other")));
    ASSERT_TRUE(halves.save(m_project.file("media/other/halves.png")));
    ASSERT_TRUE(FloatingImageViewer::view_image(m_project.file("media/other/halves.png"), m_project.path()));
    FloatingImageViewer* viewer = FloatingImageViewer::get_instance();
    wait_for_load(viewer);
    steps(viewer, &FloatingImageViewer::zoom_in, 4); // 200
    ASSERT_EQ(viewer->zoom_level(), 200);
    // enlarged() belongs to PictureLabel, while image_label() is used elsewhere as a plain label.
    // The cast is unchecked and relies on the viewer making a PictureLabel.
    auto* label = static_cast<viewers::PictureLabel*>(viewer->image_label());
    EXPECT_TRUE(label->pixmap().isNull());
    EXPECT_EQ(label->enlarged().cacheKey(), viewer->current_pixmap().cacheKey()) << "the picture itself, no copy";
    EXPECT_EQ(viewer->image_frame()->size(), QSize(80, 60));
    const QImage drawn = viewer->image_frame()->grab().toImage();
    // At 200 each half is 40 pixels wide, so 20 pixels to either side of the middle lies in the
    // centre of a half, away from the seam where scaling may blend the colours.
    const QPoint middle = label->mapTo(viewer->image_frame(), label->contentsRect().center());
    EXPECT_EQ(drawn.pixel(middle.x() - 20, middle.y()), qRgb(220, 0, 0));
    EXPECT_EQ(drawn.pixel(middle.x() + 20, middle.y()), qRgb(0, 0, 220));

    viewer->reset_zoom();
    EXPECT_TRUE(label->enlarged().isNull());
    EXPECT_EQ(label->pixmap().cacheKey(), viewer->current_pixmap().cacheKey());
}

TEST_F(ViewerZoom, ResetGoesToTheConfiguredZoomUnbounded)
{
    FloatingImageViewer* viewer = show_picture(40, 30);
    viewer->zoom_out();
    viewer->reset_zoom();
    EXPECT_EQ(viewer->zoom_level(), 100);
    // The next show_picture writes config.json, and this close writes it as well, so the close has
    // to come first. The new window then reads the configured 900.
    close_and_forget();

    viewer = show_picture(40, 30, 900);
    viewer->reset_zoom();
    EXPECT_EQ(viewer->zoom_level(), 900);
    EXPECT_EQ(viewer->zoom_label()->text().toStdString(), "900%");
    viewer->zoom_in(); // not below 800: nothing
    EXPECT_EQ(viewer->zoom_level(), 900);
    viewer->zoom_out();
    // The step down starts from the unbounded 900, not from 800.
    EXPECT_EQ(viewer->zoom_level(), 875);
}

TEST_F(ViewerZoom, DrawnPicturesStayBetweenOnePixelAndTheLargestSide)
{
    // A zoom of 0 from the configuration still draws a pixel.
    FloatingImageViewer* viewer = show_picture(5, 5, 0);
    // The settings store is empty, so the window opens at 100 and takes the configured 0 with the
    // reset. 5 * 0 would be no pixels and is raised to 1 x 1.
    viewer->reset_zoom();
    EXPECT_EQ(viewer->zoom_level(), 0);
    EXPECT_EQ(viewer->image_frame()->size(), QSize(1, 1));
    close_and_forget();

    // A huge one draws at most the largest side, proportions kept.
    viewer = show_picture(100, 1, 100000);
    // 100 x 1 at 100000 % would be 100000 x 1000. With the width held at the largest side, the
    // height follows at one hundredth of it, hence 163 and not 1000.
    viewer->reset_zoom();
    EXPECT_LE(viewer->image_frame()->width(), FloatingImageViewer::MAX_DRAWN_SIDE);
    EXPECT_GT(viewer->image_frame()->width(), 16000);
    EXPECT_EQ(viewer->image_frame()->height(), 163);
}

TEST_F(ViewerZoom, FitUsesTheViewportAtTheMomentAndTheStepsGoOnFromThere)
{
    FloatingImageViewer* viewer = show_picture(48, 48);
    viewer->fit_to_window();
    const QSize viewport = viewer->scroll_area()->viewport()->size();
    const QMargins margins = viewer->scroll_area()->contentsMargins();
    const int available_height = viewport.height() - margins.top() - margins.bottom();
    const int available_width = viewport.width() - margins.left() - margins.right();
    ASSERT_LT(available_height, available_width); // the window is wider than high
    // The picture is square and the height is the smaller room, so the height decides. The integer
    // division rounds down, which keeps the drawn picture within the room.
    EXPECT_EQ(viewer->zoom_level(), (available_height * 100) / 48);
    EXPECT_GT(viewer->zoom_level(), 800);
    EXPECT_LE(viewer->image_frame()->height(), available_height);
    const int fitted = viewer->zoom_level();
    // The fitted zoom is above 800, so a step up does nothing, while a step down subtracts 25 from
    // the fitted value without going back to 800 first.
    viewer->zoom_in();
    EXPECT_EQ(viewer->zoom_level(), fitted);
    viewer->zoom_out();
    EXPECT_EQ(viewer->zoom_level(), fitted - 25);
}

TEST_F(ViewerZoom, EveryDrawingLeavesBothScrollBarsAtZero)
{
    FloatingImageViewer* viewer = show_picture(400, 300);
    // Six steps reach 250, where the picture is 1000 x 750 and larger than the window in both
    // directions.
    for (int i = 0; i < 6; ++i) {
        viewer->zoom_in();
    }
    // Lets the layout give the scroll bars their ranges. Without it setValue could be cut to 0 and
    // the test would pass without proving anything.
    QApplication::processEvents();
    viewer->scroll_area()->horizontalScrollBar()->setValue(50);
    viewer->scroll_area()->verticalScrollBar()->setValue(40);
    viewer->zoom_in();
    // Waits instead of checking at once, since the bars may settle only when the event loop runs.
    EXPECT_TRUE(wait_until([&] {
        return viewer->scroll_area()->horizontalScrollBar()->value() == 0 &&
               viewer->scroll_area()->verticalScrollBar()->value() == 0;
    }));
}

TEST_F(ViewerZoom, WheelZoomsOneStepAndALeftDragPans)
{
    FloatingImageViewer* viewer = show_picture(400, 300);
    const auto wheel = [](int dy) {
        return QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    };
    // 1200 is ten ordinary wheel notches in one event, and still gives a single step from 100 to
    // 125.
    QWheelEvent up = wheel(1200);
    EXPECT_TRUE(filter(viewer, up));
    EXPECT_EQ(viewer->zoom_level(), 125);
    // A vertical delta of 0 is not above zero and counts as a step down, back to 100.
    QWheelEvent sideways = wheel(0);
    EXPECT_TRUE(filter(viewer, sideways));
    EXPECT_EQ(viewer->zoom_level(), 100);
    // Eight steps reach 300, where 400 x 300 is drawn as 1200 x 900 and leaves both bars room to
    // move.
    for (int i = 0; i < 8; ++i) {
        viewer->zoom_in();
    }
    QApplication::processEvents();
    QTest::qWait(30);

    // The one point serves as local, scene and global position, so the distance of a drag is the
    // same whichever of them the viewer reads.
    const auto mouse = [](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        return QMouseEvent(type, at, at, at, button, button == Qt::NoButton ? Qt::NoButton : Qt::MouseButtons(button),
                           Qt::NoModifier);
    };
    QMouseEvent right = mouse(QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton);
    EXPECT_FALSE(filter(viewer, right));
    EXPECT_FALSE(viewer->is_panning());

    QScrollBar* horizontal = viewer->scroll_area()->horizontalScrollBar();
    QScrollBar* vertical = viewer->scroll_area()->verticalScrollBar();
    horizontal->setValue(100);
    vertical->setValue(100);
    QMouseEvent press = mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton);
    EXPECT_TRUE(filter(viewer, press));
    EXPECT_TRUE(viewer->is_panning());
    EXPECT_EQ(viewer->cursor().shape(), Qt::ClosedHandCursor);
    // The pointer goes 10 to the right and 5 up, and the picture follows it: the horizontal bar
    // falls from 100 to 90 and the vertical one rises from 100 to 105.
    QMouseEvent move = mouse(QEvent::MouseMove, QPointF(60, 45), Qt::NoButton);
    EXPECT_TRUE(filter(viewer, move));
    EXPECT_EQ(horizontal->value(), 90);
    EXPECT_EQ(vertical->value(), 105);
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, QPointF(60, 45), Qt::LeftButton);
    EXPECT_TRUE(filter(viewer, release));
    EXPECT_FALSE(viewer->is_panning());
    EXPECT_EQ(viewer->cursor().shape(), Qt::ArrowCursor);
    // A release without a press is consumed as well; a move after it is not.
    EXPECT_TRUE(filter(viewer, release));
    EXPECT_FALSE(filter(viewer, move));
}
