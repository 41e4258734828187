#include "core/store/project_db.h"

namespace core
{

QStringList schema_table_statements() { return {}; }
QStringList schema_index_statements() { return {}; }
QString deleted_shots_table_statement() { return {}; }
bool init_project_db(const QString&) { return false; }
QString get_database_path(const QString&) { return {}; }
bool check_database_exists(const QString&) { return false; }
std::optional<QString> backup_database(const QString&, const std::optional<QString>&) { return std::nullopt; }

} // namespace core
