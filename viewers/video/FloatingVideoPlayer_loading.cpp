// Loading a video into the player, its window title, and the probes of its information line and
// its sound.

#include "viewers/video/FloatingVideoPlayer.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/media_titles.h"
#include "viewers/shared/viewer_support.h"
#include "viewers/video/media_pipeline.h"
#include "viewers/video/video_file_info.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace viewers
{

namespace player
{

bool is_valid_video_file(const QString& file_path)
{
    return viewer_support::is_valid_viewer_file(file_path, VIDEO_EXTENSIONS, QStringLiteral("video"));
}

} // namespace player

QString FloatingVideoPlayer::extract_title_from_path(const QString& video_path) const
{
    // The shot or asset the file belongs to, by the folders after its first "media" component.
    return core::get_shot_name_from_file_path(m_project_path, video_path);
}

bool FloatingVideoPlayer::load_video(const QString& video_path)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(video_path));
    if (!QFileInfo::exists(path)) {
        core::dialogs::warning(this, QStringLiteral("Video Not Found"),
                               QStringLiteral("Video file not found:\n") + path);
        return false;
    }
    if (!player::is_valid_video_file(path)) {
        core::dialogs::warning(this, QStringLiteral("Invalid Video"),
                               QStringLiteral("File is not a valid video:\n") + path);
        return false;
    }
    try {
        m_media_player->set_source(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        m_current_video_path = path;
        m_play_button->setText(QStringLiteral("\u23F8\uFE0F Pause"));
        m_position_slider->setValue(0);
        m_position_label->setText(QStringLiteral("00:00 / 00:00"));
        m_is_playing = true;
        m_media_player->play();
        emit video_loaded(path);
        setWindowTitle(QStringLiteral("ZEPRA - Floating Video Player - ") + extract_title_from_path(path));
        update_metadata_display(path);
        // Silent until the new file's sound check says otherwise: a bar left moving by the previous
        // video stops at its next tick.
        m_has_audio = false;
        probe_audio(path);
        core::console(QStringLiteral("Video loaded: ") + path);
        return true;
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::dialogs::critical(this, QStringLiteral("Error Loading Video"), error);
        core::console(QStringLiteral("Error loading video %1: %2").arg(path, error));
        return false;
    }
}

// The probes of the information line and of the sound serve the window the user opened and waits
// on, so they and their ffprobe runs keep the window's priority: lowered on a busy machine, ffprobe's
// version check alone would outlast its time-out and the line would lose its values.
void FloatingVideoPlayer::update_metadata_display(const QString& video_path)
{
    m_info_runs.advance();
    if (video_path.isEmpty() || video_path == player::NO_VIDEO_LOADED) {
        m_metadata_label->setText(player::NO_VIDEO_LOADED);
        return;
    }
    core::TaskOptions options;
    options.generation = &m_info_runs;
    options.priority = core::WorkPriority::Window;
    m_info_task = core::run_in_background(
        this,
        [video_path](const core::CancelCheck& cancelled) {
            return player::video_information_line(video_path, cancelled);
        },
        [this](const QString& line) { m_metadata_label->setText(line); }, options);
}

void FloatingVideoPlayer::probe_audio(const QString& video_path)
{
    m_audio_probes.advance();
    core::TaskOptions options;
    options.generation = &m_audio_probes;
    options.priority = core::WorkPriority::Window;
    m_audio_task = core::run_in_background(
        this,
        [video_path](const core::CancelCheck& cancelled) { return player::video_has_audio(video_path, cancelled); },
        [this](bool has_audio) {
            m_has_audio = has_audio;
            if (m_has_audio && m_is_playing) {
                m_audio_level_timer->start(player::AUDIO_LEVEL_INTERVAL.ms());
            }
        },
        options);
}

} // namespace viewers
