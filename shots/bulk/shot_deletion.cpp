#include "shots/bulk/shot_deletion.h"

namespace shots
{

DeletionResult delete_selected_shots(const QString&, const QString&, const std::vector<SelectedShot>&)
{
    return {};
}

DeletionResult delete_selected_shots(const QString&, const QString&, const QStringList&)
{
    return {};
}

QString get_deletion_details(const QString&, const QString&, const QString&)
{
    return {};
}

void delete_shots(QWidget*, const QString&, const QString&, QTableWidget*, const PageHooks&) {}

} // namespace shots
