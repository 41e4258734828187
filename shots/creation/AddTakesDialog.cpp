#include "shots/creation/AddTakesDialog.h"

namespace shots
{

AddTakesDialog::AddTakesDialog(const QString& selected_shot_name, const QString& project_path, const QString& db_path,
                               QWidget* parent)
    : QDialog(parent)
    , m_selected_shot_name(selected_shot_name)
    , m_project_path(project_path)
    , m_db_path(db_path)
{
}

AddTakesDialog::AddTakesDialog(qint64, const QString& selected_shot_name, const QString& project_path,
                               const QString& db_path, QWidget* parent)
    : QDialog(parent)
    , m_selected_shot_name(selected_shot_name)
    , m_project_path(project_path)
    , m_db_path(db_path)
{
}

std::optional<qint64> AddTakesDialog::_get_shot_id() const
{
    return std::nullopt;
}

std::optional<QString> AddTakesDialog::_get_actual_shot_name() const
{
    return std::nullopt;
}

void AddTakesDialog::submit_new_takes() {}
void AddTakesDialog::init_common() {}
void AddTakesDialog::setup_ui() {}

std::optional<qint64> AddTakesDialog::lookup_by_id(qint64) const
{
    return std::nullopt;
}

bool add_new_takes_handler(const QString&, const QString&, const QString&, QWidget*)
{
    return false;
}

} // namespace shots
