#pragma once

#include "core/base/background_task.h"
#include "storyboard/gallery/gallery_store.h"

#include <QFrame>
#include <QImage>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;

namespace storyboard
{

class MediaMetadata;

// One shot's card on the Videos tab: the thumbnail area (280 x 170) with the count of the shot's
// take videos in its corner, the information panel (the title made by the page, which watches its
// double-clicks, the section and three lines of the video's frame size, frame rate and duration)
// and the buttons that open the shot's takes and the video's workflow and export it.
//
// The parts carry the shot as properties (shot_name, shot_id, video_path) under the object names
// "card", "thumbnail_widget", "info_widget", "section_label", "metadata_label", so that the page's
// event filter, its navigation and its search know them. The card only shows what the page tells
// it; the page fills it from its workers. The card owns the handles of its fills and cancels them
// when it goes, so a card that is replaced costs nothing more. GUI thread.
class VideoCard final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int THUMBNAIL_WIDTH = 280;
    static constexpr int THUMBNAIL_HEIGHT = 170;

    // `video_path`: the shot's starred final video, or empty when the shot has none.
    VideoCard(const GalleryShot& shot, const QString& video_path, QWidget* parent = nullptr);
    ~VideoCard() override;
    Q_DISABLE_COPY_MOVE(VideoCard)

    const GalleryShot& shot() const { return m_shot; }
    const QString& video_path() const { return m_video_path; }

    QFrame* thumbnail_widget() const { return m_thumbnail_widget; }
    QFrame* info_widget() const { return m_info_widget; }
    QLabel* section_label() const { return m_section_label; }
    QLabel* metadata_label() const { return m_metadata_label; }
    QLabel* fps_label() const { return m_fps_label; }
    QLabel* duration_label() const { return m_duration_label; }
    QLabel* media_count_label() const { return m_media_count_label; }
    QPushButton* view_button() const { return m_view_button; }
    QPushButton* view_workflow_button() const { return m_view_workflow_button; }
    QPushButton* export_workflow_button() const { return m_export_workflow_button; }

    // The title goes first in the information panel.
    void set_title(QLabel* title);
    void set_media_count(int count);

    // The thumbnail area in the pixels of the card's screen (THUMBNAIL_WIDTH x THUMBNAIL_HEIGHT times
    // its device pixel ratio): the box to decode the thumbnail at, covering it.
    QSize thumbnail_box() const;
    // The thumbnail area's content: a placeholder text (rich text allowed), or the picture scaled to
    // cover the area, of which the card keeps only the middle that the area shows. The badge stays
    // on top.
    void show_placeholder(QLabel* placeholder);
    void show_thumbnail(const QImage& image);
    bool has_thumbnail() const { return m_has_thumbnail; }
    // The label now in the thumbnail area.
    QLabel* thumbnail_content() const;

    // The three lines from a video metadata record; none: "No metadata", "No FPS", "No duration".
    // A record that lacks a line's field leaves that line and the ones after it as they are.
    void show_metadata(const MediaMetadata* metadata);
    bool metadata_shown() const { return m_metadata_shown; }

    // Handles of the fills under way, cancelled when the card goes.
    void hold_task(const core::BackgroundTask& task);
    // Cancels the fills: queued ones never start, none delivers any more.
    void cancel_fills();

private:
    void place_badge();
    void replace_thumbnail_content(QLabel* label);

    GalleryShot m_shot;
    QString m_video_path;
    bool m_has_thumbnail = false;
    bool m_metadata_shown = false;
    std::vector<core::BackgroundTask> m_tasks;

    QFrame* m_thumbnail_widget = nullptr;
    QFrame* m_info_widget = nullptr;
    QLabel* m_section_label = nullptr;
    QLabel* m_metadata_label = nullptr;
    QLabel* m_fps_label = nullptr;
    QLabel* m_duration_label = nullptr;
    QLabel* m_media_count_label = nullptr;
    QPushButton* m_view_button = nullptr;
    QPushButton* m_view_workflow_button = nullptr;
    QPushButton* m_export_workflow_button = nullptr;
};

} // namespace storyboard
