#include "shots/bulk/database_operations.h"

namespace shots::database_operations
{

DataTable load_data_from_db(const QString&)
{
    return {};
}

QStringList get_all_sections(const QString&)
{
    return {};
}

QStringList get_sections_from_db(const QString&)
{
    return {QStringLiteral("Archived"), QStringLiteral("Sequences")};
}

} // namespace shots::database_operations
