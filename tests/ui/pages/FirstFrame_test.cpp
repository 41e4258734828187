#include "ui/pages/first_frame.h"

#include "tests/support/wait_until.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The window of the context: was it shown, and on the screen, when the work ran?
struct WorkRun
{
    int count = 0;
    bool window_exposed = false;
};

} // namespace

TEST(FirstFrame, TheWorkRunsOnceEventsRunAndNotBeforeAShownWindowIsOnTheScreen)
{
    struct Case
    {
        const char* name;
        bool show_window;
    };
    for (const Case& c : {Case{"a window that is never shown", false}, Case{"a window shown", true}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 100);
        auto* page = new QWidget(&window);
        WorkRun run;
        ui::after_first_frame(page, [&run, &window] {
            ++run.count;
            run.window_exposed = window.windowHandle() && window.windowHandle()->isExposed();
        });
        EXPECT_EQ(run.count, 0); // never inside the call
        if (c.show_window) {
            window.show();
        }
        ASSERT_TRUE(testing_support::wait_until([&] { return run.count > 0; }, 30000));
        EXPECT_EQ(run.window_exposed, c.show_window);
        testing_support::wait_until([] { return false; }, 100);
        EXPECT_EQ(run.count, 1);
    }
}

// The context goes while the work waits for the window's first frame: nothing runs when it comes.
TEST(FirstFrame, NothingRunsOnceTheContextIsGone)
{
    QWidget window;
    window.resize(200, 100);
    auto page = std::make_unique<QWidget>(&window);
    int runs = 0;
    ui::after_first_frame(page.get(), [&runs] { ++runs; });
    window.show();
    QCoreApplication::sendPostedEvents(); // the decision, before the window system reports the window
    ASSERT_TRUE(window.windowHandle());
    const bool waited = !window.windowHandle()->isExposed();
    page.reset();
    ASSERT_TRUE(testing_support::wait_until([&] { return window.windowHandle()->isExposed(); }, 30000));
    testing_support::wait_until([] { return false; }, 200);
    EXPECT_TRUE(waited);
    EXPECT_EQ(runs, 0);
}
