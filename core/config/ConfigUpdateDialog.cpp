#include "core/config/ConfigUpdateDialog.h"

#include <QLineEdit>
#include <QPushButton>

namespace core
{

ConfigUpdateDialog::ConfigUpdateDialog(const QStringList& suggested_paths, QWidget* parent)
    : QDialog(parent), m_suggested_paths(suggested_paths)
{
    setup_ui();
}

void ConfigUpdateDialog::setup_ui() {}
void ConfigUpdateDialog::browse_for_project() {}
void ConfigUpdateDialog::select_suggested_path(const QString&) {}
void ConfigUpdateDialog::validate_and_enable_update(const QString&) {}

QString ConfigUpdateDialog::get_selected_path() const
{
    return m_browse_path ? m_browse_path->text() : QString();
}

bool run_config_update_mode()
{
    return false;
}

} // namespace core
