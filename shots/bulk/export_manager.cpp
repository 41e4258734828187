#include "shots/bulk/export_manager.h"

namespace shots::export_manager
{

ExportResult export_shots_to_csv(const QString&)
{
    return {};
}

DataTable load_data_from_db(const QString&)
{
    return {};
}

bool write_table_csv(const QString&, const DataTable&, QString*)
{
    return false;
}

PageExportResult export_page_shots_to_csv(const QString&, const QString&)
{
    return {};
}

} // namespace shots::export_manager
