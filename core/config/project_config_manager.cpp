#include "core/config/project_config_manager.h"

namespace core::project_config_manager
{

BootLogHooks set_boot_log_hooks(BootLogHooks hooks)
{
    return hooks;
}

std::function<bool()> set_recovery_check(std::function<bool()> check)
{
    return check;
}

Json load_config(bool)
{
    return Json::object();
}

void create_project_structure(const QString&) {}

void save_section_selection(const QString&, const QString&) {}

QString load_section_selection(const QString&)
{
    return QStringLiteral("All Sections");
}

} // namespace core::project_config_manager
