#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "core/base/settings_value.h"

#include <QMediaPlayer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QLayout;
class QPushButton;
class QSettings;
class QSlider;
class QTimer;
class QVideoWidget;

// The floating video player: the single always-on-top tool window in which the shot editor and
// the Videos tab play one video at a time, with play and pause, stop, reset, seeking, single-frame
// steps (Left and Right), volume (slider and mouse wheel), an information line about the file and
// a level bar that moves while a video with sound plays.
//
// Reached only through its class: play_video(video, project) builds the window on first use (for
// that project folder, whose database names the shot in the title) and afterwards raises and
// reuses it; is_open() and close_player() serve the program's own windows. The window is deleted
// when it closes, and the next play_video builds a fresh one.
//
// Settings: the video_player_settings section of the application config.json gives the size and
// the always-on-top choice (read only); the per-user settings store "ZEPRA" / "FloatingVideoPlayer"
// keeps the geometry and the volume, written at every close. The ffprobe runs for the information
// line and the sound check go to workers at the window's priority and are killed when the window
// closes or stops; neither a close nor a stop waits for them. Space, Left, Right
// and the wheel act on the player only while its window is the active one. GUI thread only.
namespace viewers
{

class AudioLevelIndicator;

namespace player
{
class MediaPipeline;

// Extensions the player accepts, compared in lower case.
inline const QStringList VIDEO_EXTENSIONS{QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"),
                                          QStringLiteral(".avi"), QStringLiteral(".flv"), QStringLiteral(".mkv"),
                                          QStringLiteral(".webm")};

// The file exists, is not empty, and its extension is one of VIDEO_EXTENSIONS; the content is not
// read. (The Videos tab's check of a file's "ftyp" box is another test.)
bool is_valid_video_file(const QString& file_path);
// Milliseconds as minutes and seconds, each at least two digits: 59999 gives "00:59", 6000000
// "100:00"; 0 and below "00:00".
QString format_time(qint64 milliseconds);
// The frame step for a reported duration: 40 ms (25 fps) above 1000 ms, 33 ms (30 fps) up to it.
int frame_step_for_duration(qint64 duration_ms);

inline constexpr int DEFAULT_FRAME_DURATION_MS = 40;
inline constexpr int VOLUME_WHEEL_STEP = 5;
// The level bar's tick while a video with sound plays.
inline constinit core::Delay AUDIO_LEVEL_INTERVAL{std::chrono::milliseconds(250)};
} // namespace player

inline constexpr core::SettingsStoreName VIDEO_PLAYER_STORE{"ZEPRA", "FloatingVideoPlayer"};
inline const core::SettingsValue<QByteArray> VIDEO_PLAYER_GEOMETRY{"window_geometry", QByteArray()};
inline const core::SettingsValue<int> VIDEO_PLAYER_VOLUME{"volume", 50};

class FloatingVideoPlayer final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_WIDTH = 500;
    static constexpr int DEFAULT_HEIGHT = 300;

    // ---- class-level operations ----

    // The open window, raised and activated; without one, a new window for `project_path` (none
    // without a project folder). An open window keeps the project folder it was built with.
    static FloatingVideoPlayer* get_instance(const QString& project_path = QString());
    // Plays the video in the single window; false when no window could be had or the file was
    // refused (the window has said why in a box of its own).
    static bool play_video(const QString& video_path, const QString& project_path = QString());
    static bool is_open();
    static void close_player();

    explicit FloatingVideoPlayer(const QString& project_path, QWidget* parent = nullptr);
    ~FloatingVideoPlayer() override;
    Q_DISABLE_COPY_MOVE(FloatingVideoPlayer)

    // ---- loading and title ----

    // Checks the file, plays it from the start and titles the window; false after a refusal.
    bool load_video(const QString& video_path);
    QString extract_title_from_path(const QString& video_path) const;
    // Sets the information line of the file, probed on a worker ("No video loaded" without a file).
    void update_metadata_display(const QString& video_path);
    void raise_and_focus();

    // ---- playback ----

    void toggle_play_pause();
    void step_frame_forward();
    void step_frame_backward();
    void stop();
    void reset_position();
    void set_position(qint64 position);
    void set_volume(int volume);
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    void media_status_changed(QMediaPlayer::MediaStatus status);
    // One tick of the level bar.
    void update_audio_level();

    // ---- state, as the window's own operations read it ----

    QString project_path() const { return m_project_path; }
    QString current_video_path() const { return m_current_video_path; }
    bool is_playing() const { return m_is_playing; }
    bool has_audio() const { return m_has_audio; }
    int frame_duration() const { return m_frame_duration; }
    // A probe of the information line or of the sound still runs.
    bool is_probing() const;
    player::MediaPipeline* media_player() const { return m_media_player; }
    QVideoWidget* video_widget() const { return m_video_widget; }
    AudioLevelIndicator* audio_level_indicator() const { return m_audio_level_indicator; }
    QTimer* audio_level_timer() const { return m_audio_level_timer; }
    QPushButton* play_button() const { return m_play_button; }
    QSlider* position_slider() const { return m_position_slider; }
    QLabel* position_label() const { return m_position_label; }
    QSlider* volume_slider() const { return m_volume_slider; }
    QLabel* metadata_label() const { return m_metadata_label; }

signals:
    void player_closed();
    void video_loaded(const QString& video_path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setup_player();
    void setup_ui();
    QWidget* build_video_frame();
    QWidget* build_controls_frame();
    QLayout* build_transport_row();
    QLayout* build_position_row();
    QLayout* build_volume_row();
    void setup_connections();
    void ensure_stays_on_top();
    bool has_media() const;
    // The position label from a position and a duration.
    void show_position(qint64 position, qint64 duration);
    void stop_level();
    // Starts the sound check of a newly loaded file on a worker.
    void probe_audio(const QString& video_path);

    // Settings: the config.json section first, the settings store second; the store is written at close.
    void load_config_settings();
    void load_settings();
    void save_settings();

    QString m_project_path;
    std::unique_ptr<QSettings> m_settings;
    player::MediaPipeline* m_media_player = nullptr;
    QVideoWidget* m_video_widget = nullptr;
    QPushButton* m_play_button = nullptr;
    QSlider* m_position_slider = nullptr;
    QLabel* m_position_label = nullptr;
    QSlider* m_volume_slider = nullptr;
    QLabel* m_metadata_label = nullptr;
    QString m_current_video_path;
    bool m_is_playing = false;
    int m_frame_duration = player::DEFAULT_FRAME_DURATION_MS;
    bool m_has_audio = false;
    QTimer* m_audio_level_timer = nullptr;
    AudioLevelIndicator* m_audio_level_indicator = nullptr;

    // The probes of the current file; a newer load (or a stop) drops the results of older ones.
    core::Generation m_info_runs;
    core::Generation m_audio_probes;
    core::BackgroundTask m_info_task;
    core::BackgroundTask m_audio_task;
};

} // namespace viewers
