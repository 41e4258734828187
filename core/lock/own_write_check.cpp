#include "core/lock/own_write_check.h"

#include "core/base/json_file.h"
#include "core/lock/project_lock_manager.h"

#include <QFileInfo>

namespace core
{

bool check_own_write(const QString& project_path, QString* error)
{
    ProjectLockManager manager;
    const QString path = manager.get_lock_file_path(project_path);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const JsonReadResult read = read_json_file(path);
    if (read.ok() && lock_names_this_process(read.value))
        return true;
    QString locked_by = QStringLiteral("unknown");
    QString locked_at;
    if (read.ok() && read.value.is_object()) {
        locked_by = json_string(read.value, "locked_by", locked_by);
        locked_at = json_string(read.value, "locked_at");
    }
    if (error)
        *error = lock_refusal_text(QStringLiteral("write"), locked_by, locked_at);
    return false;
}

} // namespace core
