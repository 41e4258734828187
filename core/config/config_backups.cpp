#include "core/config/config_backups.h"

namespace core
{

std::optional<QString> backup_config_file()
{
    return std::nullopt;
}

void cleanup_old_config_backups(int) {}

QString absolute_config_path(const QString& path)
{
    return path;
}

bool write_app_config(const Json&, QString*)
{
    return false;
}

bool update_config_project_path(const QString&)
{
    return false;
}

bool apply_config_template(const QString&)
{
    return false;
}

bool apply_full_template(const QString&)
{
    return false;
}

} // namespace core
