#pragma once

// Shared set-up of the video player tests: a scripted media pipeline in place of Qt Multimedia's,
// no application config.json, an empty settings store, a short level-bar tick, and no player left
// open afterwards.

#include "core/base/app_paths.h"
#include "core/config/app_config.h"
#include "tests/support/thread_time.h"
#include "tests/support/wait_until.h"
#include "viewers/video/FloatingVideoPlayer.h"
#include "viewers/video/media_pipeline.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

namespace player_testing
{

// What a close or a stop may sleep beyond the floor's (a close of a player that has nothing to
// stop, measured in the same test): far below the media framework's shortest wait for a state
// change (300 ms).
inline constexpr double SLEEP_MARGIN_MS = 150;

// How long the calling thread slept while `step` ran: its wall-clock time without its own CPU time
// and without its wait for a CPU, so that a busy machine does not stretch it.
inline double slept_ms(const std::function<void()>& step)
{
    const double cpu = testing_support::thread_cpu_ms();
    const double queued = testing_support::thread_run_queue_wait_ms().value_or(0);
    QElapsedTimer wall;
    wall.start();
    step();
    const double elapsed = double(wall.nsecsElapsed()) / 1e6;
    return elapsed - (testing_support::thread_cpu_ms() - cpu) -
           (testing_support::thread_run_queue_wait_ms().value_or(0) - queued);
}

// Asks the open player's window to close as its title bar's close button does (the window
// system's close request); the time the GUI thread slept inside the close.
inline double close_from_the_title_bar()
{
    QWindow* window = viewers::FloatingVideoPlayer::get_instance()->windowHandle();
    return slept_ms([window] {
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
    });
}

// The floor of the sleeps above: the sleep of closing a new player of `project_path` that has no
// video. The player is gone afterwards.
inline double floor_close_ms(const QString& project_path)
{
    viewers::FloatingVideoPlayer::get_instance(project_path);
    const double slept = close_from_the_title_bar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return slept;
}

// A media player that only notes what it is asked and reports what a test tells it to.
class FakePipeline final : public viewers::player::MediaPipeline
{
public:
    using MediaPipeline::MediaPipeline;

    void set_source(const QUrl& next) override
    {
        source = next;
        status = QMediaPlayer::LoadedMedia;
        calls << QStringLiteral("source");
    }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void stop() override
    {
        calls << QStringLiteral("stop");
        at = 0;
    }
    void set_position(qint64 position_ms) override
    {
        at = position_ms;
        calls << QStringLiteral("seek %1").arg(position_ms);
    }
    qint64 position() const override { return at; }
    qint64 duration() const override { return length; }
    QMediaPlayer::MediaStatus media_status() const override { return status; }
    bool has_audio_output() const override { return true; }
    void set_volume(float next) override { level = next; }
    float volume() const override { return level; }

    // What the media player would report.
    void report_duration(qint64 ms)
    {
        length = ms;
        emit duration_changed(ms);
    }
    void report_position(qint64 ms)
    {
        at = ms;
        emit position_changed(ms);
    }
    void report_status(QMediaPlayer::MediaStatus next)
    {
        status = next;
        emit media_status_changed(next);
    }

    QUrl source;
    qint64 at = 0;
    qint64 length = 0;
    QMediaPlayer::MediaStatus status = QMediaPlayer::NoMedia;
    float level = 1.0f;
    QStringList calls;
};

class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewers::player::set_media_pipeline_factory([this](QVideoWidget*, QObject* parent) {
            auto* pipeline = new FakePipeline(parent);
            last_pipeline = pipeline;
            return pipeline;
        });
        reset();
    }

    void TearDown() override
    {
        viewers::FloatingVideoPlayer::close_player();
        flush_deletes();
        viewers::player::set_media_pipeline_factory({});
        reset();
    }

    static void reset()
    {
        QFile::remove(core::app_config_path());
        viewers::VIDEO_PLAYER_STORE.open()->clear();
    }

    // Runs the deferred deletions (a closed player deletes itself later).
    static void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static void write_config(const QByteArray& bytes)
    {
        QFile file(core::app_config_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Waits until the player's probes have ended and their results have arrived.
    static void settle(viewers::FloatingVideoPlayer* player)
    {
        ASSERT_TRUE(testing_support::wait_until([player] { return !player->is_probing(); }, 30000));
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    core::ScopedDelay quick_ticks{viewers::player::AUDIO_LEVEL_INTERVAL, std::chrono::milliseconds(10)};
    QPointer<FakePipeline> last_pipeline;
};

} // namespace player_testing
