#include "shots/bulk/MultiShotUpdateDialog.h"

#include "shots/bulk/MultiShotManager.h"

namespace shots
{

MultiShotUpdateDialog::MultiShotUpdateDialog(std::vector<SelectedShot> shots, MultiShotManager* manager)
    : QDialog(nullptr)
    , m_shots(std::move(shots))
    , m_manager(manager)
{
}

void MultiShotUpdateDialog::on_confirm() {}
void MultiShotUpdateDialog::on_cancel()
{
    reject();
}
void MultiShotUpdateDialog::init_ui() {}
void MultiShotUpdateDialog::set_status(const QString&) {}

} // namespace shots
