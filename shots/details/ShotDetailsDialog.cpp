#include "shots/details/ShotDetailsDialog.h"

#include "shots/details/ShotDetailsWidget.h"

#include <QCloseEvent>

namespace shots
{

bool ShotDetailsViewerSettings::stays_on_top() const { return false; }
ShotDetailsViewerSettings load_shot_details_viewer_settings(const QString&) { return {}; }
bool save_shot_details_viewer_settings(const QString&, const ShotDetailsViewerSettings&) { return false; }

ShotDetailsDialog::ShotDetailsDialog(const QString& project_path, const QString& shot_name, QWidget* parent)
    : QDialog(parent), m_project_path(project_path), m_shot_name(shot_name)
{
    init(-1);
}
ShotDetailsDialog::ShotDetailsDialog(const QString& project_path, qint64 shot_id, QWidget* parent)
    : QDialog(parent), m_project_path(project_path)
{
    init(shot_id);
}
ShotDetailsDialog::~ShotDetailsDialog() = default;
void ShotDetailsDialog::init(qint64) {}
void ShotDetailsDialog::setup_ui(qint64) {}
void ShotDetailsDialog::load_config_settings() {}
void ShotDetailsDialog::save_config_settings() {}
void ShotDetailsDialog::load_shot_data() {}
void ShotDetailsDialog::show_dialog(QObject*) { show(); }
QList<ShotDetailsDialog*> ShotDetailsDialog::open_modals(const QObject*) { return {}; }
void ShotDetailsDialog::accept() { QDialog::accept(); }
void ShotDetailsDialog::reject() { QDialog::reject(); }
void ShotDetailsDialog::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

} // namespace shots
