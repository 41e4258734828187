#pragma once

#include "shots/details/ShotDetailsWidget.h"
#include "shots/details/take_record.h"

#include <QString>
#include <QTabWidget>

class QVBoxLayout;

namespace shots
{

class ShotDetailsManager;

// "Base Images" and "Final Videos" pages of one shot's takes, built once from the take records; each
// take is a MediaPreviewWidget tile given this widget's manager and floating viewers.
class MediaTabWidget final : public QTabWidget
{
    Q_OBJECT
public:
    MediaTabWidget(const RecordList& takes_info, const QString& shot_name, const QString& project_path,
                   ShotDetailsManager* details_manager, ui::FloatingViewers viewers = {}, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MediaTabWidget)

    ShotDetailsManager* details_manager() const { return m_details_manager; }

    void add_image_take_to_tab(const Record& take);
    void add_video_take_to_tab(const Record& take);

private:
    void setup_ui();

    RecordList m_takes_info;
    QString m_shot_name;
    QString m_project_path;
    ShotDetailsManager* m_details_manager = nullptr;
    ui::FloatingViewers m_viewers;
    QVBoxLayout* m_base_images_layout = nullptr;
    QVBoxLayout* m_final_videos_layout = nullptr;
    QWidget* m_final_videos_widget = nullptr;
};

} // namespace shots
