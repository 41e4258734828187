#include "tests/app/window/window_fixture.h"

#include "app/window/window_components.h"
#include "project/settings/ProjectSettingsPage.h"
#include "shots/page/ShotsManagementPage.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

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

// A page that counts how often it is asked for its size: a layout of a wrapped label.
class MeasuredPage final : public QWidget
{
public:
    MeasuredPage()
    {
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(QStringLiteral("A page of text, wrapped to the width it is given."), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    QSize sizeHint() const override
    {
        ++asked;
        return QWidget::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        ++asked;
        return QWidget::minimumSizeHint();
    }
    int heightForWidth(int width) const override
    {
        ++asked;
        return QWidget::heightForWidth(width);
    }

    mutable int asked = 0;
    QLabel* label = nullptr;
};

// How often the page on a tab was asked for its size when the window first painted.
class AskedAtFirstPaint final : public QObject
{
public:
    AskedAtFirstPaint(QWidget& window, const MeasuredPage& page) : m_page(page) { window.installEventFilter(this); }

    int asked = -1; // -1 until the window has painted

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && asked < 0) {
            asked = m_page.asked;
        }
        return false;
    }

private:
    const MeasuredPage& m_page;
};

// The style changes that reach the widgets of the watched pages (the pages included).
class StyleChanges final : public QObject
{
public:
    StyleChanges() { qApp->installEventFilter(this); }
    ~StyleChanges() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(StyleChanges)

    void watch(QWidget* page) { m_pages.append(page); }
    int count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::StyleChange || !object->isWidgetType()) {
            return false;
        }
        const auto* widget = static_cast<QWidget*>(object);
        for (const QPointer<QWidget>& page : m_pages) {
            if (page && (page == widget || page->isAncestorOf(widget))) {
                ++count;
                break;
            }
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_pages;
};

} // namespace

// The page of a hidden tab is not measured for the window's first frame (the tab widget's size is
// that of its current page); it is laid out, to the whole page area, when its tab is brought
// forward.
TEST(MainWindowFirstFrame, APageOnAHiddenTabIsLaidOutWhenItsTabIsFirstShownNotForTheFirstFrame)
{
    FakeWorld world;
    QPointer<MeasuredPage> logs;
    world.registry.create_logs_page = [&logs](const QString&) {
        logs = new MeasuredPage;
        return logs.data();
    };
    auto window = world.make_window();
    ASSERT_TRUE(logs);
    const AskedAtFirstPaint watch(*window, *logs);
    window->show();
    ASSERT_TRUE(testing_support::wait_until([&] { return watch.asked >= 0; }, 60000));
    EXPECT_EQ(watch.asked, 0);

    QTabWidget* tabs = peek(*window).tabs();
    tabs->setCurrentIndex(tab_index(*window, "Logs"));
    auto* stack = tabs->findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(
        testing_support::wait_until([&] { return logs->label->isVisible() && logs->label->width() > 0; }, 60000));
    EXPECT_EQ(logs->size(), stack->contentsRect().size());
    EXPECT_GT(logs->label->height(), 0);
    EXPECT_EQ(window->minimumSize(), QSize(1200, 800));
}

// The Shots and Settings pages are built inside the tabs' page area: adding them as tabs sends
// none of their widgets a change of style (with the theme's style sheet each such change measures
// the widget again, the table's headers and the settings' scroll area among them).
TEST(MainWindowFirstFrame, TheShotsAndSettingsPagesAreNotRestyledWhenTheirTabsTakeThem)
{
    FakeWorld world;
    testing_support::make_project(world.project, 60);
    // A style sheet on the whole application, as the theme sets one.
    qApp->setStyleSheet(QStringLiteral("QWidget { color: #e0e0e0; } QHeaderView::section { padding: 4px; }"));
    const auto plain_again = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    StyleChanges changes;
    world.registry.create_shots_management_page = [&changes](const QString& project, const QString& section,
                                                             const std::function<void()>& refresh,
                                                             QWidget* parent) -> QWidget* {
        QWidget* page = shots::create_shots_management_page(project, section, refresh, {}, parent);
        changes.watch(page);
        return page;
    };
    world.registry.create_project_settings_page = [&changes](const QString& project, QWidget* parent) -> QWidget* {
        QWidget* page = project::create_project_settings_page(project, parent);
        changes.watch(page);
        return page;
    };
    auto window = world.make_window();
    QTabWidget* tabs = peek(*window).tabs();
    ASSERT_TRUE(qobject_cast<shots::ShotsManagementPage*>(tabs->widget(tab_index(*window, "Shots"))));
    ASSERT_TRUE(qobject_cast<project::ProjectSettingsPage*>(tabs->widget(tab_index(*window, "Settings"))));
    EXPECT_EQ(changes.count, 0);
}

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
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return images->cards().size() == 50 && videos->cards().size() == 50; }, 60000));
    EXPECT_EQ(watch.cards_at_first_paint, 0);
    // Their search fields get their clear buttons after the first frame too.
    for (storyboard::GalleryPage* page : {images, videos}) {
        auto* search = page->findChild<QLineEdit*>(QStringLiteral("search_field"));
        ASSERT_TRUE(search);
        EXPECT_TRUE(search->isClearButtonEnabled());
    }
}
