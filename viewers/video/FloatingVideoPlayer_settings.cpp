// The player's settings: the video_player_settings section of the application config.json (read
// only) and the geometry and volume of the per-user settings store.

#include "viewers/video/FloatingVideoPlayer.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"
#include "viewers/shared/viewer_support.h"
#include "viewers/shared/window_config_section.h"

#include <QFileInfo>
#include <QSettings>
#include <QSlider>

#include <exception>

namespace viewers
{

void FloatingVideoPlayer::load_config_settings()
{
    const QString path = core::app_config_path();
    if (!QFileInfo::exists(path)) {
        return;
    }
    try {
        namespace key = core::video_player_key;
        using window_section::Fractions;
        const core::Json section = window_section::read_section(path, core::config_key::VIDEO_PLAYER_SETTINGS);
        // Sizes are whole pixels: a fraction or a text leaves the built-in size and minimum.
        const int width = window_section::integer_member(section, key::WINDOW_WIDTH, DEFAULT_WIDTH, Fractions::Refuse);
        const int height =
            window_section::integer_member(section, key::WINDOW_HEIGHT, DEFAULT_HEIGHT, Fractions::Refuse);
        resize(width, height);
        setMinimumSize(window_section::floor_half(width), window_section::floor_half(height));
        if (window_section::truthy_member(section, key::ALWAYS_ON_TOP, true)) {
            ensure_stays_on_top();
            show();
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading config settings: ") + core::error_text(e));
    }
}

void FloatingVideoPlayer::load_settings()
{
    QString error;
    const std::optional<QByteArray> geometry = VIDEO_PLAYER_GEOMETRY.read_checked(*m_settings, &error);
    if (!geometry) {
        core::console(QStringLiteral("Error loading settings: ") + error);
        return;
    }
    if (!geometry->isEmpty()) {
        restoreGeometry(*geometry);
    }
    const std::optional<int> volume = VIDEO_PLAYER_VOLUME.read_checked(*m_settings, &error);
    if (!volume) {
        core::console(QStringLiteral("Error loading settings: ") + error);
        return;
    }
    // A stored 0 is not restored: the window opens at the built-in 50.
    if (*volume != 0) {
        m_volume_slider->setValue(*volume);
        set_volume(*volume);
    }
}

void FloatingVideoPlayer::save_settings()
{
    VIDEO_PLAYER_GEOMETRY.write(*m_settings, saveGeometry());
    VIDEO_PLAYER_VOLUME.write(*m_settings, m_volume_slider->value());
    QString error;
    if (!viewer_support::sync_settings(*m_settings, &error)) {
        core::console(QStringLiteral("Error saving settings: ") + error);
    }
}

} // namespace viewers
