#include "viewers/video/media_pipeline.h"

#include <QAudioOutput>
#include <QMetaObject>
#include <QVideoWidget>

#include <utility>

namespace viewers::player
{
namespace
{

// QMediaPlayer playing through a QAudioOutput into the player's video widget.
//
// QMediaPlayer's own stop waits on the GUI thread for GStreamer's state change, up to a second
// while a video loads, and GStreamer's video sink waits for the GUI thread meanwhile to take its
// first frame: each waits until the other's time-out (a second, and 300 ms once the video plays).
// So a stop silences the sound at once and leaves the rest to the next pass of the event loop: a
// pause, which never waits for a state change, taken after the events the sink has posted to the
// window. The seek to the start waits for the next play, when a seek answers at once; until then
// the position is the start.
class QtMediaPipeline final : public MediaPipeline
{
public:
    QtMediaPipeline(QVideoWidget* video_output, QObject* parent) : MediaPipeline(parent)
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoOutput(video_output);
        connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position_ms) {
            if (!m_stopped) {
                emit position_changed(position_ms);
            }
        });
        connect(&m_player, &QMediaPlayer::durationChanged, this, &MediaPipeline::duration_changed);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPipeline::media_status_changed);
    }

    void set_source(const QUrl& source) override
    {
        resume();
        m_player.setSource(source);
    }
    void play() override
    {
        const bool rewind = m_stopped;
        resume();
        m_player.play();
        if (rewind) {
            m_player.setPosition(0);
        }
    }
    void pause() override { m_player.pause(); }
    void stop() override
    {
        m_stopped = true;
        m_audio.setMuted(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_stopped) {
                    m_player.pause();
                }
            },
            Qt::QueuedConnection);
    }
    void set_position(qint64 position_ms) override
    {
        resume();
        m_player.setPosition(position_ms);
    }
    qint64 position() const override { return m_stopped ? 0 : m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    QMediaPlayer::MediaStatus media_status() const override { return m_player.mediaStatus(); }
    bool has_audio_output() const override { return true; }
    void set_volume(float volume) override { m_audio.setVolume(volume); }
    float volume() const override { return m_audio.volume(); }

private:
    // Out of a stop: the sound again, and the player's own position.
    void resume()
    {
        if (std::exchange(m_stopped, false)) {
            m_audio.setMuted(false);
        }
    }

    QMediaPlayer m_player;
    QAudioOutput m_audio;
    bool m_stopped = false; // silent, paused or about to be, and the next play starts at the start
};

MediaPipelineFactory& factory()
{
    static MediaPipelineFactory current;
    return current;
}

} // namespace

MediaPipeline* make_media_pipeline(QVideoWidget* video_output, QObject* parent)
{
    if (factory()) {
        return factory()(video_output, parent);
    }
    return new QtMediaPipeline(video_output, parent);
}

void set_media_pipeline_factory(MediaPipelineFactory next)
{
    factory() = std::move(next);
}

} // namespace viewers::player
