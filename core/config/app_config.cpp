/*
 * Binds the general JSON file helpers to config.json, supplying its two possible locations and the
 * shared indent. Setting one member goes through the read-change-write of update_app_config, while
 * write_app_config skips the read and replaces the whole content.
 */
#include "core/config/app_config.h"

#include "core/base/app_paths.h"

namespace core
{

QString app_config_path()
{
    return app_file(QString::fromLatin1(APP_CONFIG_FILE));
}

QString work_config_path()
{
    return work_file(QString::fromLatin1(APP_CONFIG_FILE));
}

JsonReadResult read_app_config(const QString& path)
{
    return read_json_file(path);
}

std::optional<Json> read_app_config_object(QString* error, bool* missing, const QString& path)
{
    return read_json_object(path, error, missing);
}

JsonUpdate update_app_config(const std::function<bool(Json&)>& edit, QString* error, const QString& path)
{
    return update_json_object(path, APP_CONFIG_INDENT, edit, error);
}

bool write_app_config_member(const char* key, const Json& value, QString* error, const QString& path)
{
    // The edit always asks for a write, so any result other than Written means the member was not
    // stored.
    return update_app_config(
               [&](Json& config) {
                   config[key] = value;
                   return true;
               },
               error, path) == JsonUpdate::Written;
}

bool write_app_config(const Json& config, QString* error, const QString& path)
{
    return write_json_file(path, config, APP_CONFIG_INDENT, error);
}

} // namespace core
