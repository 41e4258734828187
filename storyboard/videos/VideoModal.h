#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "storyboard/metadata/MediaMetadata.h"
#include "storyboard/videos/VideoLoaderWorker.h"

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QEvent;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// The per-shot window of final-video takes: the takes, read on a loader thread, as tiles two to a
// row with a preview (the video's companion image or cached first frame, made off the GUI thread
// and scaled to cover 300 x 180), the file name, the frame size, frame rate and duration (asked
// of the page's metadata loader 100 ms after the tile is built) and buttons that star the take,
// replace its files, zero it out and add takes. Starring goes through the page, refreshes it and
// closes the window; replace, delete and add keep it open and reload the tiles; "🔄 Refresh Data"
// asks again for the tiles' metadata. Every file it changes must lie in the shot's own folder
// media/<shot_id>, and every write passes the project's own-write check.
//
// Opened modeless by the Videos tab, its parent, whose services it uses (metadata loader,
// previews, starring, refresh, playback); without a page it reads metadata and previews itself.
// Overlapping loads each run their own worker, which deletes itself when it has finished; only the
// latest load's result is shown. Boxes and dialogs go through the dialog seam. GUI thread.
namespace storyboard
{

class VideoStoryboard;

// The first load after construction, and the wait between a tile and its metadata request.
inline constinit core::Delay VIDEO_MODAL_FIRST_LOAD_DELAY{std::chrono::milliseconds(50)};
inline constinit core::Delay VIDEO_TILE_METADATA_DELAY{std::chrono::milliseconds(100)};

class VideoModal final : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize PREVIEW_SIZE{300, 180};

    // `main_window`, the application's window, is accepted as the page passes it and not kept:
    // the page itself is the window's way to its services.
    VideoModal(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
               VideoStoryboard* parent = nullptr, QWidget* main_window = nullptr);
    ~VideoModal() override;
    Q_DISABLE_COPY_MOVE(VideoModal)

    const QString& shot_name() const { return m_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    // The page that opened the window (null without one, or once it is gone).
    VideoStoryboard* main_window() const { return m_main_window.data(); }
    const QString& section() const { return m_section; }
    QGridLayout* video_grid() const { return m_video_grid; }
    QWidget* video_widget() const { return m_video_widget; }
    QPushButton* close_button() const { return m_close_button; }
    QPushButton* refresh_data_button() const { return m_refresh_data_button; }
    // The "Add Take…" of the bottom row, shown while no tile carries one.
    QPushButton* bottom_add_button() const { return m_bottom_add_button; }
    // The worker of the latest load while it runs.
    VideoLoaderWorker* video_loader() const { return m_video_loader.data(); }
    // The tiles of the grid in grid order.
    QList<QFrame*> tiles() const;

    void load_videos();
    // The shot's section, "Unknown" when it has none or cannot be read.
    QString get_shot_section();
    // Whether the shot has more than one final-video row (placeholders and missing files count).
    bool can_delete_video_take();

public slots:
    void on_videos_loaded(const storyboard::VideoTakeList& videos);
    void on_videos_error(const QString& error_message);
    void select_video(const std::shared_ptr<storyboard::VideoTakeItem>& vid_info);
    void replace_video(const std::shared_ptr<storyboard::VideoTakeItem>& vid_info);
    void confirm_delete_video_take(const std::shared_ptr<storyboard::VideoTakeItem>& vid_info);
    void add_take();
    void refresh_modal_data();
    // An answer of the metadata loader: the first tile with that file_path gets it.
    void _on_metadata_loaded(const QString& file_path_str, const storyboard::MediaMetadata& metadata);

signals:
    // The tiles of a load stand in the grid (or its empty or error message does).
    void videos_shown();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void setup_ui();
    void clear_grid();
    void on_loader_finished(VideoLoaderWorker* worker);
    QFrame* create_video_widget(const std::shared_ptr<VideoTakeItem>& vid_info, bool deletable, bool last_take);
    QFrame* create_video_preview(const VideoTakeItem& vid_info);
    void fill_preview(QFrame* preview, const QString& video_path);
    void _start_lazy_metadata_loading(QFrame* widget, const std::shared_ptr<VideoTakeItem>& vid_info, QLabel* meta_label,
                                      QLabel* fps_label, QLabel* duration_label);
    void load_metadata_async(const std::shared_ptr<VideoTakeItem>& vid_info, QLabel* meta_label, QLabel* fps_label,
                             QLabel* duration_label);
    // Reads a video's metadata off the GUI thread (no page loader) and writes the three labels.
    void read_metadata_directly(const QString& path, bool use_cache, QLabel* meta_label, QLabel* fps_label,
                                QLabel* duration_label, bool empty_texts_without_record);
    // The takes' files may only change inside media/<shot_id>; the refusal's text otherwise.
    std::optional<QString> refuse_outside_shot_folder(const QString& path) const;

    QString m_shot_name;
    std::optional<qint64> m_shot_id;
    QString m_project_path;
    QString m_db_path;
    QPointer<VideoStoryboard> m_main_window;
    QString m_section;
    QGridLayout* m_video_grid = nullptr;
    QWidget* m_video_widget = nullptr;
    QPushButton* m_close_button = nullptr;
    QPushButton* m_refresh_data_button = nullptr;
    QPushButton* m_bottom_add_button = nullptr;
    QPointer<VideoLoaderWorker> m_video_loader;
    // Every worker still running, the latest included: cancelled and waited for when the window goes.
    QList<QPointer<VideoLoaderWorker>> m_running_loaders;
    core::Generation m_loads;
};

// The three texts of a tile's metadata labels for a record holding width, height, fps and
// duration_formatted: "Width: <w>px | Height: <h>px", "FPS: <fps, two decimals>",
// "Duration: <duration_formatted>"; no value when one of the four keys is missing.
std::optional<std::array<QString, 3>> video_metadata_label_texts(const MediaMetadata& metadata);

} // namespace storyboard
