#include "core/config/config_recovery.h"

namespace core
{

bool check_and_recover_config()
{
    return false;
}

int show_recovery_dialog(const QString&, const QString&, const QStringList&)
{
    return 0;
}

} // namespace core
