#include "core/config/config_state.h"

#include "core/base/app_paths.h"

namespace core
{

QString app_config_path()
{
    return app_file(QStringLiteral("config.json"));
}

QString work_config_path()
{
    return work_file(QStringLiteral("config.json"));
}

ConfigClassification load_config_with_validation()
{
    return {std::nullopt, QStringLiteral("Configuration file 'config.json' not found"), CONFIG_FILE_NOT_FOUND};
}

bool is_valid_zepra_project(const QString&)
{
    return false;
}

QStringList suggest_moved_projects(const std::optional<QString>&)
{
    return {};
}

} // namespace core
