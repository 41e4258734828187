#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <functional>

class QVideoWidget;

// What the floating video player asks of its media player: a source, play, pause, stop, seeking,
// the position, duration and status it reports, and a volume. The program's pipeline is Qt
// Multimedia's QMediaPlayer with a QAudioOutput, drawing into the player's video widget; tests put
// a scripted pipeline in its place (set_media_pipeline_factory), as a test machine has no audio
// device and no test waits for real playback. GUI thread.
namespace viewers::player
{

class MediaPipeline : public QObject
{
    Q_OBJECT

public:
    explicit MediaPipeline(QObject* parent = nullptr) : QObject(parent) {}
    ~MediaPipeline() override = default;
    Q_DISABLE_COPY_MOVE(MediaPipeline)

    // Replaces whatever the pipeline held.
    virtual void set_source(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Back to the start; the source stays.
    virtual void stop() = 0;
    virtual void set_position(qint64 position_ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // NoMedia until a source is set.
    virtual QMediaPlayer::MediaStatus media_status() const = 0;
    // Without an audio output the volume stays as it is.
    virtual bool has_audio_output() const = 0;
    virtual void set_volume(float volume) = 0; // 0.0 to 1.0
    virtual float volume() const = 0;

signals:
    void position_changed(qint64 position_ms);
    void duration_changed(qint64 duration_ms);
    void media_status_changed(QMediaPlayer::MediaStatus status);
};

using MediaPipelineFactory = std::function<MediaPipeline*(QVideoWidget* video_output, QObject* parent)>;

// The pipeline of a new player window: Qt Multimedia's, unless a test set another factory.
MediaPipeline* make_media_pipeline(QVideoWidget* video_output, QObject* parent);
// Tests only; an empty factory restores Qt Multimedia's.
void set_media_pipeline_factory(MediaPipelineFactory factory);

} // namespace viewers::player
