// The order of the main window's close as the end of the program: it begins the end first (every
// background task's cancel check answers true, child programs are killed), takes the window off
// the screen, asks every page to stop before any of them waits, then closes the other windows,
// has the pages end what is left, and only then synchronises the mapping and releases the lock.

#include "tests/app/window/window_fixture.h"

#include "app/startup/termination_signals.h"
#include "core/base/process_end.h"
#include "ui/pages/ProjectPage.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

using namespace window_test;

namespace
{

QString ending()
{
    return core::process_ending() ? QStringLiteral("ending") : QStringLiteral("running");
}

// A page that notes each of its stops, and the window's close as a page's own watcher of its
// window sees it, with whether the end had begun and whether the window was still on the screen.
class StopRecordingPage final : public ui::ProjectPage
{
public:
    StopRecordingPage(QString name, QStringList& log, QWidget* parent)
        : ui::ProjectPage(ui::PageAbilities(), parent), m_name(std::move(name)), m_log(log)
    {
    }

    void watch(QWidget* window)
    {
        m_window = window;
        window->installEventFilter(this);
    }
    void request_stop() override { note(QStringLiteral("request_stop")); }
    void stop_before_unlock() override { note(QStringLiteral("stop_before_unlock")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            note(QStringLiteral("sees the close"));
        }
        return ui::ProjectPage::eventFilter(watched, event);
    }

private:
    void note(const QString& what)
    {
        m_log << QStringLiteral("%1 %2, %3, window %4")
                     .arg(m_name, what, ending(), m_window && m_window->isVisible() ? "shown" : "hidden");
    }

    QString m_name;
    QStringList& m_log;
    QPointer<QWidget> m_window;
};

// Another window of the program, which the main window closes first.
class RecordingWindow final : public QWidget
{
public:
    explicit RecordingWindow(QStringList& log) : m_log(log) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        m_log << QStringLiteral("other window closes, ") + ending();
        QWidget::closeEvent(event);
    }

private:
    QStringList& m_log;
};

struct RecordingWorld
{
    FakeWorld world;
    QStringList log;
    QPointer<StopRecordingPage> images;
    QPointer<StopRecordingPage> videos;

    RecordingWorld()
    {
        world.registry.create_image_storyboard_page = [this](const QString&, const QString&, QWidget* parent) {
            return images = new StopRecordingPage(QStringLiteral("images"), log, parent);
        };
        world.registry.create_video_storyboard_page = [this](const QString&, const QString&, QWidget* parent) {
            return videos = new StopRecordingPage(QStringLiteral("videos"), log, parent);
        };
        world.registry.remove_lock_file = [this](const QString&) {
            log << QStringLiteral("lock released, ") + ending();
            return true;
        };
    }
};

} // namespace

// Each way a user ends the program: the window's close (the title bar, File > Exit) and a
// termination signal.
TEST(MainWindowEnd, TheEndBeginsAndTheWindowLeavesTheScreenBeforeAnyPageStopsOrAnyStopWaits)
{
    const struct
    {
        const char* name;
        std::function<void(app::ZEPRAMainWindow&)> end;
    } ends[] = {
        {"the window's close", [](app::ZEPRAMainWindow& window) { EXPECT_TRUE(window.close()); }},
        {"a termination signal", [](app::ZEPRAMainWindow&) { app::request_termination(SIGTERM); }},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.name);
        RecordingWorld recording;
        auto window = recording.world.make_window();
        window->show();
        ASSERT_TRUE(recording.images && recording.videos);
        recording.images->watch(window.get());
        recording.videos->watch(window.get());
        RecordingWindow other(recording.log);
        other.show();
        c.end(*window);
        EXPECT_FALSE(window->isVisible());
        // A termination signal may close the other window before the main one; the main window's
        // close closes it before any page's last stop.
        const QString other_closes = QStringLiteral("other window closes, ending");
        const qsizetype other_at = recording.log.indexOf(other_closes);
        EXPECT_GE(other_at, 0);
        EXPECT_LT(other_at, recording.log.indexOf(QStringLiteral("images stop_before_unlock, ending, window hidden")));
        recording.log.removeAll(other_closes);
        EXPECT_EQ(recording.log, (QStringList{
                                     "images request_stop, ending, window hidden",
                                     "videos request_stop, ending, window hidden",
                                     "videos sees the close, ending, window hidden",
                                     "images sees the close, ending, window hidden",
                                     "images stop_before_unlock, ending, window hidden",
                                     "videos stop_before_unlock, ending, window hidden",
                                     "lock released, ending",
                                 }));
        window.reset();
        app::reset_termination_request();
        core::reset_process_end();
    }
}
