#include "shots/creation/AddShotDialog.h"

namespace shots
{

InsertShotResult insert_new_shot(const QString&, const QString&, const NewShotFields&, ShotPlacement, qint64, qint64)
{
    return {false, 0, QStringLiteral("not available yet")};
}

AddShotDialog::AddShotDialog(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                             const QString& db_path, QWidget* parent, bool is_first_shot)
    : QDialog(parent)
    , m_selected_shot_name(selected_shot_name)
    , m_selected_order(selected_order)
    , m_project_path(project_path)
    , m_db_path(db_path)
    , m_is_first_shot(is_first_shot)
{
}

bool AddShotDialog::validate_timecode_format(const QString&)
{
    return false;
}

void AddShotDialog::update_char_counter(const QString&) {}
void AddShotDialog::update_order_number() {}
void AddShotDialog::on_shot_added() {}
void AddShotDialog::submit_new_shot() {}
void AddShotDialog::setup_ui() {}

} // namespace shots
