#pragma once

#include "shots/details/take_record.h"
#include "ui/viewers/floating_viewers.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace shots
{

class ShotDetailsManager;

// A tile that shows one take: status strip (state, name, size) and a preview fitted into 300 x 225.
// A left double-click opens the file in the floating image viewer or video player it was given.
// Built once; a final video's preview is made off the GUI thread through the ShotDetailsManager it
// was given (without one, the tile says the preview is missing).
class MediaPreviewWidget final : public QWidget
{
    Q_OBJECT
public:
    MediaPreviewWidget(const Record& take, const QString& project_path, ShotDetailsManager* details_manager = nullptr,
                       ui::FloatingViewers viewers = {}, QWidget* parent = nullptr);
    // A preview still being made is cancelled (a running ffmpeg tool is stopped).
    ~MediaPreviewWidget() override;
    Q_DISABLE_COPY_MOVE(MediaPreviewWidget)

    const Record& take() const { return m_take; }
    const QString& project_path() const { return m_project_path; }
    bool preview_pending() const { return m_preview_pending; }

    void setup_ui();
    void setup_image_preview(QVBoxLayout* layout, const QString& file_path);
    void setup_video_preview(QVBoxLayout* layout, const QString& file_path);
    void add_video_info(QVBoxLayout* layout, const QString& file_path);

signals:
    void preview_finished();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Record m_take;
    QString m_project_path;
    ShotDetailsManager* m_details_manager = nullptr;
    ui::FloatingViewers m_viewers;
    bool m_preview_pending = false;
};

} // namespace shots
