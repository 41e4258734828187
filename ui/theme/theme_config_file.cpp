/*
 * Saves the chosen theme by handing a small edit callback to the shared JSON updater, which does
 * the reading, writing and error reporting.
 */
#include "ui/theme/theme_config_file.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/json_file.h"

namespace ui
{

QString theme_config_path()
{
    return core::work_file(QString::fromLatin1(THEME_CONFIG_FILE));
}

bool write_theme_choice(const QString& theme_name, bool with_version, QString* error)
{
    const auto choose = [&](core::Json& object) {
        object["theme"] = core::to_std(theme_name);
        object["last_modified"] = core::to_std(core::clock::utc_iso_micros());
        // Without the flag, a version already in the file stays as it was.
        if (with_version) {
            object["version"] = "1.0";
        }
        return true;
    };
    return core::update_json_object(theme_config_path(), 4, choose, error) == core::JsonUpdate::Written;
}

} // namespace ui
