#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "storyboard/gallery/takes_window.h"
#include "storyboard/metadata/MediaMetadata.h"
#include "storyboard/videos/VideoLoaderWorker.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QLabel;

// The per-shot window of final-video takes: the takes, read on a loader thread, as tiles two to a
// row with a preview (the video's companion image or cached first frame, made off the GUI thread
// and scaled to cover 300 x 180), the file name, the frame size, frame rate and duration (asked
// of the host's metadata loader 100 ms after the tile is built) and buttons that star the take,
// replace its files, zero it out and add takes. Starring goes through the host, refreshes it and
// closes the window; replace, delete and add keep it open and reload the tiles; "🔄 Refresh Data"
// asks again for the tiles' metadata. Every file it changes must lie in the shot's own folder
// media/<shot_id>, and every write passes the project's own-write check.
//
// Opened modeless by the Videos tab, its parent and host (metadata loader, preview workers,
// starring, refresh, playback); without a host it reads metadata and previews itself.
// Overlapping loads each run their own worker, which deletes itself when it has finished; only the
// latest load's result is shown. GUI thread.
namespace storyboard
{

class LazyMetadataManager;

// The first load after construction, and the wait between a tile and its metadata request.
inline constinit core::Delay VIDEO_MODAL_FIRST_LOAD_DELAY{std::chrono::milliseconds(50)};
inline constinit core::Delay VIDEO_TILE_METADATA_DELAY{std::chrono::milliseconds(100)};

// A video tile: its take, its three metadata labels (frame size, frame rate, duration) and
// whether its preview has its final content.
struct VideoTile final : TakeTile
{
    std::shared_ptr<VideoTakeItem> item;
    std::array<QPointer<QLabel>, 3> labels;
    bool preview_filled = false;
};

class VideoModal final : public TakesWindow
{
    Q_OBJECT

public:
    static constexpr QSize PREVIEW_SIZE{300, 180};

    // `main_window`, the application's window, is accepted as the page passes it and not kept.
    VideoModal(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
               QWidget* parent = nullptr, QWidget* main_window = nullptr);
    ~VideoModal() override;
    Q_DISABLE_COPY_MOVE(VideoModal)

    QPushButton* refresh_data_button() const { return m_refresh_data_button; }
    // The worker of the latest load while it runs.
    VideoLoaderWorker* video_loader() const { return m_video_loader.data(); }
    // The record of a tile, found by its frame or its preview.
    const VideoTile* video_tile(const QObject* widget) const;

    void load_videos();
    bool can_delete_video_take() { return can_delete_take(); }

public slots:
    void on_videos_loaded(const storyboard::VideoTakeList& videos);
    void on_videos_error(const QString& error_message);
    void select_video(const std::shared_ptr<storyboard::VideoTakeItem>& vid_info);
    void replace_video(const std::shared_ptr<storyboard::VideoTakeItem>& vid_info);
    void confirm_delete_video_take(const std::shared_ptr<storyboard::VideoTakeItem>& vid_info);
    void refresh_modal_data();
    // An answer of the metadata loader: the first tile with that file_path gets it.
    void _on_metadata_loaded(const QString& file_path_str, const storyboard::MediaMetadata& metadata);

signals:
    // The tiles of a load stand in the grid (or its empty or error message does).
    void videos_shown();

protected:
    void reload_tiles() override { load_videos(); }
    bool zero_out_take(const QString& path, QString* error) override;
    QDialog* create_add_dialog() override;

private:
    void setup_ui();
    void on_loader_finished(VideoLoaderWorker* worker);
    void show_grid_message(const QString& text);
    // Places a tile per take whose file exists; true when one of them carries "Add Take…".
    bool place_video_tiles(const VideoTakeList& videos);
    void align_tile_widths();
    std::unique_ptr<VideoTile> create_video_widget(const std::shared_ptr<VideoTakeItem>& vid_info, bool deletable,
                                                   bool last_take);
    QFrame* create_video_preview(const VideoTakeItem& vid_info);
    void fill_preview(QFrame* preview, const QString& video_path);
    void _start_lazy_metadata_loading(const VideoTile& tile);
    void load_metadata_async(const std::shared_ptr<VideoTakeItem>& vid_info,
                             const std::array<QPointer<QLabel>, 3>& labels);
    // Reads a video's metadata off the GUI thread (no host loader) and writes the three labels.
    void read_metadata_directly(const QString& path, bool use_cache, const std::array<QPointer<QLabel>, 3>& labels,
                                bool empty_texts_without_record);
    void ask_for_metadata(const QString& path);
    // Sets a grid widget's metadata labels loading and asks again; false when it has none or no file.
    bool refresh_tile_metadata(QWidget* widget, LazyMetadataManager* manager, int& found_labels);
    // The takes' files may only change inside media/<shot_id>; the refusal's text otherwise.
    std::optional<QString> refuse_outside_shot_folder(const QString& path) const;

    QPushButton* m_refresh_data_button = nullptr;
    QPointer<VideoLoaderWorker> m_video_loader;
    // Every worker still running, the latest included: cancelled (not waited for) when the window goes.
    QList<QPointer<VideoLoaderWorker>> m_running_loaders;
    core::Generation m_loads;
};

// The three texts of a tile's metadata labels for a record holding width, height, fps and
// duration_formatted: "Width: <w>px | Height: <h>px", "FPS: <fps, two decimals>",
// "Duration: <duration_formatted>"; no value when one of the four keys is missing.
std::optional<std::array<QString, 3>> video_metadata_label_texts(const MediaMetadata& metadata);

} // namespace storyboard
