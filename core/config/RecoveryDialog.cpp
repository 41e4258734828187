#include "core/config/RecoveryDialog.h"

namespace core
{

namespace
{
NewProjectWizardService& service_slot()
{
    static NewProjectWizardService service;
    return service;
}
} // namespace

NewProjectWizardService set_new_project_wizard_service(NewProjectWizardService service)
{
    std::swap(service_slot(), service);
    return service;
}

const NewProjectWizardService& new_project_wizard_service()
{
    return service_slot();
}

NewProjectWizardService builtin_new_project_wizard_service()
{
    return {};
}

RecoveryDialog::RecoveryDialog(const QString& error_type, const QString& error_details,
                               const QStringList& suggested_projects, QWidget* parent)
    : QDialog(parent), m_error_type(error_type), m_error_details(error_details),
      m_suggested_projects(suggested_projects)
{
    setup_ui();
}

void RecoveryDialog::setup_ui() {}
void RecoveryDialog::select_project_path(const QString&) {}
void RecoveryDialog::browse_and_select_project() {}
void RecoveryDialog::handle_nuclear_recovery() {}
void RecoveryDialog::handle_create_new_project() {}
void RecoveryDialog::build_suggestions(QVBoxLayout*) {}
void RecoveryDialog::build_browse(QVBoxLayout*) {}
void RecoveryDialog::build_create_new(QVBoxLayout*) {}
void RecoveryDialog::build_reset(QVBoxLayout*) {}
void RecoveryDialog::apply_project_folder(const QString&) {}

} // namespace core
