// The viewer's remembered size, position and zoom: the image_viewer_settings section of the
// application config.json and the per-user settings store.

#include "viewers/image/FloatingImageViewer.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"
#include "viewers/shared/viewer_support.h"
#include "viewers/shared/window_config_section.h"

#include <QFileInfo>
#include <QLabel>
#include <QSettings>

#include <stdexcept>

namespace viewers
{
using window_section::floor_half;
using window_section::integer_member;
using window_section::truthy_member;

// Replaces the defaults from setup_ui with the configured values. Without a config file they stay
// at 800 by 600 and 100 %. An exception is only logged, and whatever was applied before it remains
// in force.
void FloatingImageViewer::load_config_settings()
{
    const QString path = core::app_config_path();
    if (!QFileInfo::exists(path)) {
        return;
    }
    try {
        const core::Json section = window_section::read_section(path, core::config_key::IMAGE_VIEWER_SETTINGS);
        const int width = integer_member(section, image_viewer_key::WINDOW_WIDTH, 800);
        const int height = integer_member(section, image_viewer_key::WINDOW_HEIGHT, 600);
        resize(width, height);
        // The minimum follows the configured size: 800 by 600 allows shrinking to 400 by 300.
        // Since closing writes the current size back, a window closed at 1000 wide gets a minimum
        // width of 500 next time.
        setMinimumSize(floor_half(width), floor_half(height));
        if (truthy_member(section, image_viewer_key::ALWAYS_ON_TOP, true)) {
            ensure_stays_on_top();
            show();
        }
        const int zoom = integer_member(section, image_viewer_key::DEFAULT_ZOOM, 100);
        // Keeps the configured zoom on its own, since load_settings may replace m_zoom_level
        // afterwards.
        m_default_zoom = zoom;
        m_zoom_level = zoom;
        m_zoom_label->setText(QString::number(zoom) + QLatin1Char('%'));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading config settings: ") + core::error_text(e));
    }
}

// Runs after load_config_settings and overrides it. A failed geometry read returns before the zoom
// is looked at, so the configured zoom then stays.
void FloatingImageViewer::load_settings()
{
    QString error;
    const std::optional<QByteArray> geometry = IMAGE_VIEWER_GEOMETRY.read_checked(*m_settings, &error);
    if (!geometry) {
        core::console(QStringLiteral("Error loading settings: ") + error);
        return;
    }
    if (!geometry->isEmpty()) {
        restoreGeometry(*geometry);
    }
    const std::optional<int> zoom = IMAGE_VIEWER_ZOOM.read_checked(*m_settings, &error);
    if (!zoom) {
        core::console(QStringLiteral("Error loading settings: ") + error);
        return;
    }
    // A stored 0 leaves the configured zoom; a zoom below the smallest step counts as that step.
    if (*zoom != 0) {
        // A stored -5 becomes 10, while a stored 200 is taken as it is.
        m_zoom_level = *zoom < 0 ? m_min_zoom : *zoom;
        m_zoom_label->setText(QString::number(m_zoom_level) + QLatin1Char('%'));
    }
}

void FloatingImageViewer::save_settings()
{
    IMAGE_VIEWER_GEOMETRY.write(*m_settings, saveGeometry());
    IMAGE_VIEWER_ZOOM.write(*m_settings, m_zoom_level);
    QString error;
    // When the settings store cannot be synced, the config section is not written either and keeps
    // its earlier values.
    if (!viewer_support::sync_settings(*m_settings, &error)) {
        core::console(QStringLiteral("Error saving settings: ") + error);
        return;
    }
    save_config_settings();
}

void FloatingImageViewer::save_config_settings()
{
    core::Json section = core::Json::object();
    section[image_viewer_key::WINDOW_WIDTH] = width();
    section[image_viewer_key::WINDOW_HEIGHT] = height();
    section[image_viewer_key::REMEMBER_WINDOW_POSITION] = true;
    // Taken from the live window flags, not from the value read at construction.
    section[image_viewer_key::ALWAYS_ON_TOP] = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // The zoom at closing becomes the next default: a window closed at 250 % gives the next one a
    // default_zoom of 250.
    section[image_viewer_key::DEFAULT_ZOOM] = m_zoom_level;
    QString error;
    if (!core::write_app_config_member(core::config_key::IMAGE_VIEWER_SETTINGS, section, &error)) {
        core::console(QStringLiteral("Error saving config settings: ") + error);
    }
}

} // namespace viewers
