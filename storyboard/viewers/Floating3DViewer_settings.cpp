// The 3D viewer's remembered size and position: the assets_page_viewer section of a config.json
// and the per-user settings store.

#include "storyboard/viewers/Floating3DViewer.h"

#include "core/base/console.h"
#include "core/config/app_config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cmath>
#include <stdexcept>

namespace storyboard
{
namespace
{

// A whole-number member, `fallback` when absent; a fraction is cut to its whole part, and a value
// of another kind (text, null) is refused.
int integer_member(const core::Json& section, const char* key, int fallback)
{
    const auto it = section.find(key);
    if (it == section.end()) {
        return fallback;
    }
    // A JSON boolean does not count as a number here, so true falls through to the throw.
    if (it->is_number_integer()) {
        return it->get<int>();
    }
    // trunc cuts towards zero: 800.9 gives 800 and -2.5 gives -2.
    if (it->is_number_float() && std::isfinite(it->get<double>())) {
        return static_cast<int>(std::trunc(it->get<double>()));
    }
    throw std::runtime_error(std::string(key) + " is not a number: " + it->dump());
}

// JSON truthiness: false, 0, null, "" and empty containers are false.
bool truthy_member(const core::Json& section, const char* key, bool fallback)
{
    const auto it = section.find(key);
    if (it == section.end()) {
        return fallback;
    }
    if (it->is_boolean()) {
        return it->get<bool>();
    }
    if (it->is_number()) {
        return it->get<double>() != 0;
    }
    if (it->is_null()) {
        return false;
    }
    return !it->empty();
}

// Integer division cuts towards zero, so a negative value is negated, halved rounding up and
// negated again: -5 gives -((5 + 1) / 2) = -3, where -5 / 2 would give -2. For 7 the result is 3.
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace

// The project's own config wins when it exists, otherwise the application's is used. An empty
// project path is ruled out because QDir would resolve the name against the working directory. The
// choice is made afresh on each call, so a project config created after loading is the one that
// saving writes to.
QString Floating3DViewer::config_file_path() const
{
    const QString project_config = QDir(m_project_path).filePath(QString::fromLatin1(core::APP_CONFIG_FILE));
    return !m_project_path.isEmpty() && QFileInfo::exists(project_config) ? project_config : core::app_config_path();
}

void Floating3DViewer::load_config_settings()
{
    const QString path = config_file_path();
    // Without a file the window keeps its present size and flags. A file that merely lacks the
    // section goes on with an empty object, so the defaults are applied.
    if (!QFileInfo::exists(path)) {
        return;
    }
    try {
        QString error;
        const std::optional<core::Json> config = core::read_app_config_object(&error, nullptr, path);
        if (!config) {
            throw std::runtime_error(error.toStdString());
        }
        core::Json section = core::Json::object();
        if (const auto it = config->find(core::config_key::ASSETS_PAGE_VIEWER); it != config->end()) {
            if (!it->is_object()) {
                throw std::runtime_error("assets_page_viewer is not an object");
            }
            section = *it;
        }
        // Both sizes are read before the window is touched, so a bad height does not leave a
        // half-applied size.
        const int width = integer_member(section, model_viewer_key::WINDOW_WIDTH, DEFAULT_WIDTH);
        const int height = integer_member(section, model_viewer_key::WINDOW_HEIGHT, DEFAULT_HEIGHT);
        // The resize happens under the minimum of setup_ui; the configured minimum follows.
        resize(width, height);
        // A configured width of 801 gives a minimum width of 400.
        setMinimumSize(floor_half(width), floor_half(height));
        if (truthy_member(section, model_viewer_key::ALWAYS_ON_TOP, true)) {
            ensure_stays_on_top();
            // Qt hides a widget when its window flags are set, so it has to be shown again
            // afterwards. With the setting off, loading does not show the window.
            show();
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading config settings: ") + QString::fromUtf8(e.what()));
    }
}

void Floating3DViewer::load_settings()
{
    try {
        // QSettings reports trouble through status() and does not throw, so the state is turned
        // into an exception for the handler below.
        if (m_settings->status() != QSettings::NoError) {
            throw std::runtime_error("the settings store could not be read");
        }
        const QByteArray geometry = MODEL_VIEWER_GEOMETRY.read(*m_settings);
        // No stored geometry means the window stays as it is.
        if (!geometry.isEmpty()) {
            restoreGeometry(geometry);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading settings: ") + QString::fromUtf8(e.what()));
    }
}

void Floating3DViewer::save_settings()
{
    try {
        MODEL_VIEWER_GEOMETRY.write(*m_settings, saveGeometry());
        // sync() pushes the pending write out, so the status read next covers it. On failure the
        // throw skips the config section as well.
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError) {
            throw std::runtime_error("the settings store could not be written");
        }
        save_config_settings();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error saving settings: ") + QString::fromUtf8(e.what()));
    }
}

void Floating3DViewer::save_config_settings()
{
    core::Json section = core::Json::object();
    // width() and height() leave out the window frame, which matches what resize() takes when the
    // section is loaded.
    section[model_viewer_key::WINDOW_WIDTH] = width();
    section[model_viewer_key::WINDOW_HEIGHT] = height();
    section[model_viewer_key::REMEMBER_WINDOW_POSITION] = true;
    section[model_viewer_key::ALWAYS_ON_TOP] = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Read afresh and written atomically, every other member kept; a file that does not parse is
    // left as it is.
    QString error;
    // A failure here is printed and not thrown, so the geometry already saved by save_settings()
    // stands.
    if (!core::write_app_config_member(core::config_key::ASSETS_PAGE_VIEWER, section, &error, config_file_path())) {
        core::console(QStringLiteral("Error saving config settings: ") + error);
    }
}

} // namespace storyboard
