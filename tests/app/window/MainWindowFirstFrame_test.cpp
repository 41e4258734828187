#include "tests/app/window/window_fixture.h"

#include "app/window/window_components.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QEvent>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace window_test;

namespace
{

// The cards of the two storyboards at the first paint of the window they are watched in.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget& window, storyboard::GalleryPage& images, storyboard::GalleryPage& videos)
        : m_images(images), m_videos(videos)
    {
        window.installEventFilter(this);
    }

    // -1 until the window has painted.
    int cards_at_first_paint = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && cards_at_first_paint < 0) {
            cards_at_first_paint = int(m_images.cards().size() + m_videos.cards().size());
        }
        return false;
    }

private:
    storyboard::GalleryPage& m_images;
    storyboard::GalleryPage& m_videos;
};

} // namespace

// The storyboards are built inside the window before it is shown; their first cards wait for
// the window's first frame, so that the window does not stay black while hidden pages fill, and
// are built right after it.
TEST(MainWindowFirstFrame, TheHiddenStoryboardsBuildTheirFirstCardsAfterTheWindowsFirstFrame)
{
    FakeWorld world;
    testing_support::make_project(world.project, 60);
    app::Components real;
    app::register_window_components(real);
    world.registry.create_image_storyboard_page = real.create_image_storyboard_page;
    world.registry.create_video_storyboard_page = real.create_video_storyboard_page;
    auto window = world.make_window();
    QTabWidget* tabs = peek(*window).tabs();
    auto* images = qobject_cast<storyboard::GalleryPage*>(tabs->widget(tab_index(*window, "Images")));
    auto* videos = qobject_cast<storyboard::GalleryPage*>(tabs->widget(tab_index(*window, "Videos")));
    ASSERT_TRUE(images && videos);
    const FirstPaintWatch watch(*window, *images, *videos);

    window->show();
    ASSERT_TRUE(testing_support::wait_until([&] { return images->cards().size() == 50 && videos->cards().size() == 50; },
                                            60000));
    EXPECT_EQ(watch.cards_at_first_paint, 0);
}
