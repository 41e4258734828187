#include "shots/details/ShotDetailsWidget.h"

#include "shots/details/ShotDetailsManager.h"

namespace shots
{

TakeRowWidget::TakeRowWidget(const Record& take, ShotDetailsManager* manager, QWidget* parent)
    : QWidget(parent), m_take(take), m_manager(manager)
{
}

ShotDetailsWidget::ShotDetailsWidget(const QString& project_path, const QString& shot_name, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_shot_name(shot_name)
{
    init();
}
ShotDetailsWidget::ShotDetailsWidget(const QString& project_path, qint64 shot_id, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_shot_name(QString::number(shot_id)), m_shot_id(shot_id)
{
    init();
}
ShotDetailsWidget::~ShotDetailsWidget() = default;
void ShotDetailsWidget::init() { m_details_manager = std::make_unique<ShotDetailsManager>(m_project_path); }
void ShotDetailsWidget::load_shot_data() {}
void ShotDetailsWidget::refresh_shot_details(const QString&) {}
void ShotDetailsWidget::clear_status() {}
bool ShotDetailsWidget::save_changes() { return false; }
bool ShotDetailsWidget::save_order() { return false; }
void ShotDetailsWidget::setup_media_tabs(const RecordList&) {}
void ShotDetailsWidget::add_image_take_to_tab(const Record&) {}
void ShotDetailsWidget::add_video_take_to_tab(const Record&) {}
void ShotDetailsWidget::open_floating_image_viewer(const QString&) {}
void ShotDetailsWidget::open_floating_video_player(const QString&) {}
void ShotDetailsWidget::setup_navigation_buttons(QVBoxLayout*) {}
void ShotDetailsWidget::navigate_shot(const QString&) {}
bool ShotDetailsWidget::eventFilter(QObject* obj, QEvent* event) { return QWidget::eventFilter(obj, event); }
void ShotDetailsWidget::setup_ui() {}
void ShotDetailsWidget::setup_database_tab() {}
void ShotDetailsWidget::setup_images_tab() {}
void ShotDetailsWidget::setup_videos_tab() {}
void ShotDetailsWidget::show_success(const QString&) {}
void ShotDetailsWidget::show_error(const QString&) {}
std::optional<qint64> ShotDetailsWidget::resolve_shot_for_write(QString*) { return m_shot_id; }
void ShotDetailsWidget::preview_done(quint64) {}

} // namespace shots
