/*
 * Lets a write go ahead when the project has no lock or this instance's own, and otherwise
 * supplies the refusal text.
 */
#include "core/lock/own_write_check.h"

#include "core/lock/project_lock_manager.h"

namespace core
{

bool check_own_write(const QString& project_path, QString* error)
{
    const LockFileState lock = read_lock_file(project_path);
    if (!lock.present || lock.own())
        return true;
    if (error)
        *error = lock_refusal_text(QStringLiteral("write"), lock.locked_by(), lock.locked_at());
    return false;
}

} // namespace core
