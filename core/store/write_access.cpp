#include "core/store/write_access.h"

#include "core/base/database.h"
#include "core/lock/own_write_check.h"

namespace core
{

std::unique_ptr<SQLite::Database> open_for_writing(const QString& project_path, const QString& db_path,
                                                   QString* error)
{
    if (!check_own_write(project_path, error)) {
        return nullptr;
    }
    return open_database(db_path, DbOpen::ReadWrite, error);
}

std::unique_ptr<SQLite::Database> open_for_writing(const QString& project_path, QString* error)
{
    return open_for_writing(project_path, project_db_path(project_path), error);
}

} // namespace core
