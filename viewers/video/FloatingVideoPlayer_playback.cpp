// The player's transport: play and pause, stop, reset, seeking, frame steps and volume, the
// display that follows the media player, the level bar's tick, and the keys and wheel.

#include "viewers/video/FloatingVideoPlayer.h"

#include "viewers/video/AudioLevelIndicator.h"
#include "viewers/video/media_pipeline.h"
#include "viewers/video/video_file_info.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace viewers
{
namespace
{

const QString PLAY_TEXT = QStringLiteral("\u25B6\uFE0F Play");
const QString PAUSE_TEXT = QStringLiteral("\u23F8\uFE0F Pause");

// QSlider holds an int while media times are qint64, so the value is clamped before the cast: a
// negative time gives 0, and one beyond the int range gives the largest int instead of wrapping.
int slider_value(qint64 milliseconds)
{
    return static_cast<int>(std::clamp<qint64>(milliseconds, 0, std::numeric_limits<int>::max()));
}

} // namespace

namespace player
{

QString format_time(qint64 milliseconds)
{
    if (milliseconds <= 0) {
        return QStringLiteral("00:00");
    }
    // Part seconds are dropped, not rounded: 125500 ms is 125 s, shown as "02:05". The width of 2
    // is only a minimum, so minutes can grow to three digits and there is no hours field.
    const qint64 seconds = milliseconds / 1000;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
}

int frame_step_for_duration(qint64 duration_ms)
{
    return duration_ms > 1000 ? 1000 / 25 : 1000 / 30;
}

} // namespace player

// True once a source is set, and still true after stop(), which leaves the source in place; play,
// steps and seeks therefore work on a stopped video.
bool FloatingVideoPlayer::has_media() const
{
    return m_media_player->media_status() != QMediaPlayer::NoMedia;
}

void FloatingVideoPlayer::show_position(qint64 position, qint64 duration)
{
    m_position_label->setText(player::format_time(position) + QStringLiteral(" / ") + player::format_time(duration));
}

// Ends the tick and drops the bar to zero together; stopping the timer alone would leave the last
// level showing.
void FloatingVideoPlayer::stop_level()
{
    m_audio_level_timer->stop();
    if (m_audio_level_indicator) {
        m_audio_level_indicator->update_level(0);
    }
}

void FloatingVideoPlayer::toggle_play_pause()
{
    if (!has_media()) {
        return;
    }
    // The branch follows the window's own flag, not the media player's state, so each path that
    // starts or halts playback has to keep m_is_playing and the button text in step.
    if (m_is_playing) {
        m_media_player->pause();
        m_play_button->setText(PLAY_TEXT);
        m_is_playing = false;
        stop_level();
        return;
    }
    m_media_player->play();
    m_play_button->setText(PAUSE_TEXT);
    m_is_playing = true;
    if (m_has_audio) {
        m_audio_level_timer->start(player::AUDIO_LEVEL_INTERVAL.ms());
    }
}

void FloatingVideoPlayer::step_frame_forward()
{
    if (!has_media()) {
        return;
    }
    // The target is capped at the duration: at 9980 ms of a 10000 ms video, a 40 ms step lands on
    // 10000, not 10020.
    const qint64 next = m_media_player->position() + m_frame_duration;
    const qint64 end = m_media_player->duration();
    const qint64 target = next < end ? next : end;
    m_media_player->set_position(target);
    // Slider and label are set here at once, without waiting for the media player to report the
    // new position.
    m_position_slider->setValue(slider_value(target));
    show_position(target, end);
}

void FloatingVideoPlayer::step_frame_backward()
{
    if (!has_media()) {
        return;
    }
    const qint64 previous = m_media_player->position() - m_frame_duration;
    // Near the start the step stops at 0: from 25 ms, a 40 ms step would give -15.
    const qint64 target = previous > 0 ? previous : 0;
    m_media_player->set_position(target);
    m_position_slider->setValue(slider_value(target));
    show_position(target, m_media_player->duration());
}

void FloatingVideoPlayer::stop()
{
    if (!has_media()) {
        return;
    }
    m_media_player->stop();
    m_play_button->setText(PLAY_TEXT);
    m_is_playing = false;
    m_position_slider->setValue(0);
    m_position_label->setText(QStringLiteral("00:00 / 00:00"));
    // The line and the sound check of the stopped file no longer arrive, and their ffprobe runs
    // end: nothing waits for them.
    m_info_runs.advance();
    // Advancing the generations discards results that are already on their way, while the cancels
    // below end probes still running. Both must come before the label and the sound flag are
    // reset, or a late result could overwrite them.
    m_audio_probes.advance();
    m_info_task.cancel();
    m_audio_task.cancel();
    m_metadata_label->setText(player::NO_VIDEO_LOADED);
    m_has_audio = false;
    stop_level();
}

void FloatingVideoPlayer::reset_position()
{
    if (!has_media()) {
        return;
    }
    m_media_player->set_position(0);
    m_position_slider->setValue(0);
    show_position(0, m_media_player->duration());
}

void FloatingVideoPlayer::set_position(qint64 position)
{
    if (has_media()) {
        m_media_player->set_position(position);
    }
}

void FloatingVideoPlayer::set_volume(int volume)
{
    // The slider's 0 to 100 becomes the output's 0.0 to 1.0, so 50 gives 0.5.
    if (m_media_player && m_media_player->has_audio_output()) {
        m_media_player->set_volume(static_cast<float>(volume / 100.0));
    }
}

void FloatingVideoPlayer::position_changed(qint64 position)
{
    // A maximum of 0 means no usable duration has arrived; the slider then stays put and only the
    // label follows.
    if (m_position_slider->maximum() > 0) {
        m_position_slider->setValue(slider_value(position));
    }
    show_position(position, m_media_player->duration());
}

void FloatingVideoPlayer::duration_changed(qint64 duration)
{
    // The range comes first because QSlider limits its values to it.
    m_position_slider->setRange(0, slider_value(duration));
    show_position(0, duration);
    if (duration > 0) {
        m_frame_duration = player::frame_step_for_duration(duration);
        if (!m_current_video_path.isEmpty()) {
            // Starts the information probe again now that the duration is known; the new
            // generation drops the result of the one begun at loading.
            update_metadata_display(m_current_video_path);
        }
    }
}

void FloatingVideoPlayer::media_status_changed(QMediaPlayer::MediaStatus status)
{
    if (status != QMediaPlayer::EndOfMedia) {
        return;
    }
    reset_position();
    m_play_button->setText(PLAY_TEXT);
    // The level timer is not stopped here: its next tick finds this flag false and calls
    // stop_level().
    m_is_playing = false;
}

void FloatingVideoPlayer::update_audio_level()
{
    if (m_has_audio && m_is_playing) {
        // The level is a random number from 20 up to 100, not a measurement of the sound; dividing
        // by 100 gives the indicator 0.2 to 1.0.
        const double level = QRandomGenerator::global()->generateDouble() * 80 + 20;
        if (m_audio_level_indicator) {
            m_audio_level_indicator->update_level(level / 100.0);
        }
        return;
    }
    stop_level();
}

// Space, Left, Right and the wheel work the player from any of its widgets, and only while its
// window is the active one: other windows keep their own keys and scrolling.
bool FloatingVideoPlayer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::Wheel) || !isActiveWindow()) {
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Space:
            toggle_play_pause();
            // Returning true consumes the key, so a focused button or slider does not also react
            // to it.
            return true;
        case Qt::Key_Left:
            step_frame_backward();
            return true;
        case Qt::Key_Right:
            step_frame_forward();
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    const int angle = static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int current = m_volume_slider->value();
    // Limited to 0 and 100: from 98 a step up gives 100, from 3 a step down gives 0.
    const int volume = angle > 0 ? std::min(100, current + player::VOLUME_WHEEL_STEP)
                                 : std::max(0, current - player::VOLUME_WHEEL_STEP);
    m_volume_slider->setValue(volume);
    set_volume(volume);
    return true;
}

} // namespace viewers
