#include "core/store/project_settings_file.h"

namespace core
{

QString get_project_config_path(const QString&) { return {}; }
Json load_project_config(const QString&) { return Json::object(); }
bool save_project_config(const QString&, const Json&) { return false; }
std::optional<QString> backup_project_config(const QString&) { return std::nullopt; }
void _cleanup_old_project_config_backups(const QString&, int) {}

} // namespace core
