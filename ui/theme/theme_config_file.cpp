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
    const QString path = theme_config_path();
    core::Json object = core::Json::object();
    const core::JsonReadResult read = core::read_json_file(path);
    if (read.status != core::JsonReadStatus::Missing) {
        if (!read.ok()) {
            *error = read.error.isEmpty() ? QStringLiteral("cannot read %1").arg(path) : read.error;
            return false;
        }
        if (!read.value.is_object()) {
            *error = QStringLiteral("the top level of %1 is not a JSON object").arg(path);
            return false;
        }
        object = read.value;
    }
    object["theme"] = core::to_std(theme_name);
    object["last_modified"] = core::to_std(core::clock::utc_iso_micros());
    if (with_version) {
        object["version"] = "1.0";
    }
    return core::write_json_file(path, object, 4, error);
}

} // namespace ui
