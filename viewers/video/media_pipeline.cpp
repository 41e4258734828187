#include "viewers/video/media_pipeline.h"

#include <QAudioOutput>
#include <QVideoWidget>

namespace viewers::player
{
namespace
{

// QMediaPlayer playing through a QAudioOutput into the player's video widget.
class QtMediaPipeline final : public MediaPipeline
{
public:
    QtMediaPipeline(QVideoWidget* video_output, QObject* parent) : MediaPipeline(parent)
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoOutput(video_output);
        connect(&m_player, &QMediaPlayer::positionChanged, this, &MediaPipeline::position_changed);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &MediaPipeline::duration_changed);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPipeline::media_status_changed);
    }

    void set_source(const QUrl& source) override { m_player.setSource(source); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void set_position(qint64 position_ms) override { m_player.setPosition(position_ms); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    QMediaPlayer::MediaStatus media_status() const override { return m_player.mediaStatus(); }
    bool has_audio_output() const override { return true; }
    void set_volume(float volume) override { m_audio.setVolume(volume); }
    float volume() const override { return m_audio.volume(); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_audio;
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
