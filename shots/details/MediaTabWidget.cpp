#include "shots/details/MediaTabWidget.h"

namespace shots
{

MediaTabWidget::MediaTabWidget(const RecordList& takes_info, const QString& shot_name, const QString& project_path,
                               ShotDetailsManager* details_manager, QWidget* parent)
    : QTabWidget(parent), m_takes_info(takes_info), m_shot_name(shot_name), m_project_path(project_path),
      m_details_manager(details_manager)
{
}
void MediaTabWidget::add_image_take_to_tab(const Record&) {}
void MediaTabWidget::add_video_take_to_tab(const Record&) {}
void MediaTabWidget::setup_ui() {}

} // namespace shots
