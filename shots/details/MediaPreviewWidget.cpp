#include "shots/details/MediaPreviewWidget.h"

#include <QMouseEvent>

namespace shots
{

MediaPreviewWidget::MediaPreviewWidget(const Record& take, const QString& project_path, QWidget* parent)
    : QWidget(parent), m_take(take), m_project_path(project_path)
{
}
void MediaPreviewWidget::setup_ui() {}
void MediaPreviewWidget::setup_image_preview(QVBoxLayout*, const QString&) {}
void MediaPreviewWidget::setup_video_preview(QVBoxLayout*, const QString&) {}
void MediaPreviewWidget::add_video_info(QVBoxLayout*, const QString&) {}
void MediaPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }

} // namespace shots
