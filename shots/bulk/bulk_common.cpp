#include "shots/bulk/bulk_common.h"

namespace shots
{

std::vector<SelectedShot> selected_shots(const QTableWidget*)
{
    return {};
}

QString bracketed_list(const QStringList&)
{
    return QStringLiteral("[]");
}

} // namespace shots
