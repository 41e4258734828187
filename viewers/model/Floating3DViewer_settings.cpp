// The 3D viewer's remembered size and position: the assets_page_viewer section of a config.json
// and the per-user settings store.

#include "viewers/model/Floating3DViewer.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"
#include "viewers/shared/window_config_section.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <stdexcept>

namespace viewers
{
using window_section::floor_half;
using window_section::integer_member;
using window_section::truthy_member;

// A project's own config file wins when it exists; with no project open, or no such file in it,
// the application-wide one is taken. Loading and saving both ask here, so they work on the same
// file as long as the project path and that file's existence stay as they were.
QString Floating3DViewer::config_file_path() const
{
    const QString project_config = QDir(m_project_path).filePath(QString::fromLatin1(core::APP_CONFIG_FILE));
    // An empty project path makes QDir stand for the working directory, so the emptiness test
    // keeps a config file that happens to lie there from being used.
    return !m_project_path.isEmpty() && QFileInfo::exists(project_config) ? project_config : core::app_config_path();
}

void Floating3DViewer::load_config_settings()
{
    const QString path = config_file_path();
    if (!QFileInfo::exists(path)) {
        return;
    }
    try {
        const core::Json section = window_section::read_section(path, core::config_key::ASSETS_PAGE_VIEWER);
        const int width = integer_member(section, model_viewer_key::WINDOW_WIDTH, DEFAULT_WIDTH);
        const int height = integer_member(section, model_viewer_key::WINDOW_HEIGHT, DEFAULT_HEIGHT);
        // The resize happens under the minimum of setup_ui; the configured minimum follows.
        resize(width, height);
        // The minimum follows from the configured numbers, not from the size that the resize above
        // ended with.
        setMinimumSize(floor_half(width), floor_half(height));
        // Only a true value acts here: false does not take the flag from a window that already has
        // it. Qt hides a widget whose window flags are set anew, hence the show() afterwards.
        if (truthy_member(section, model_viewer_key::ALWAYS_ON_TOP, true)) {
            ensure_stays_on_top();
            show();
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading config settings: ") + core::error_text(e));
    }
}

// Restores the geometry that save_settings stored. QSettings reports trouble through status()
// instead of throwing, so a bad status is turned into an exception to share the one log line
// below. An empty value leaves the window where it is.
void Floating3DViewer::load_settings()
{
    try {
        if (m_settings->status() != QSettings::NoError) {
            throw std::runtime_error("the settings store could not be read");
        }
        const QByteArray geometry = MODEL_VIEWER_GEOMETRY.read(*m_settings);
        if (!geometry.isEmpty()) {
            restoreGeometry(geometry);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading settings: ") + core::error_text(e));
    }
}

void Floating3DViewer::save_settings()
{
    try {
        MODEL_VIEWER_GEOMETRY.write(*m_settings, saveGeometry());
        // QSettings writes lazily; without the sync, status() could not yet tell of a failed
        // write.
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError) {
            throw std::runtime_error("the settings store could not be written");
        }
        // Reached only when the store was written: a failure above leaves the config file
        // untouched as well.
        save_config_settings();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error saving settings: ") + core::error_text(e));
    }
}

void Floating3DViewer::save_config_settings()
{
    core::Json section = core::Json::object();
    // width() and height() leave out the window frame, as resize() does on loading, so a window
    // saved at 900 wide comes back at 900 and does not grow by its frame each time.
    section[model_viewer_key::WINDOW_WIDTH] = width();
    section[model_viewer_key::WINDOW_HEIGHT] = height();
    section[model_viewer_key::REMEMBER_WINDOW_POSITION] = true;
    section[model_viewer_key::ALWAYS_ON_TOP] = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Read afresh and written atomically, every other member kept; a file that does not parse is
    // left as it is.
    QString error;
    if (!core::write_app_config_member(core::config_key::ASSETS_PAGE_VIEWER, section, &error, config_file_path())) {
        core::console(QStringLiteral("Error saving config settings: ") + error);
    }
}

} // namespace viewers
