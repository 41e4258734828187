#include "core/store/shots_csv_import.h"

namespace core
{

QStringList shots_csv_columns() { return {}; }
std::pair<bool, QString> validate_csv_columns(const QString&, const QString&) { return {false, QString()}; }
bool populate_database_from_csv(const QString&, const QString&) { return false; }

} // namespace core
