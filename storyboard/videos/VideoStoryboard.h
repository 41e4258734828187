#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "core/media/video_thumbnails.h"
#include "storyboard/gallery/GalleryPage.h"
#include "storyboard/gallery/takes_window_host.h"
#include "storyboard/videos/starred_videos.h"
#include "ui/viewers/floating_viewers.h"

#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;

// The "Videos" tab: the gallery of one card per shot showing the shot's starred final video. A
// shot that its starred map does not list gets its first final video starred in the background once
// its card is built (never over a star the database already holds), and its card built again. Each card is on screen at
// once with placeholders; its thumbnail (the video's companion image, or its first frame cached under .thumbnails/) and
// its frame size, frame rate and duration are made on the process's lanes of video previews and video metadata (below
// the GUI thread) and reach the card only while it exists; the page's stop kills their tools and waits for none of
// them. The page's metadata loader (`lazy_metadata`) pre-warms the section after each build and serves the video takes
// dialog. From a card the user opens the shot's video takes (modeless, several at once), the video's metadata and
// workflow, the export of its workflow image, the video in the floating player (double-click on the thumbnail) and the
// shot in the Shots table (double-click on the title). It hosts its video takes dialogs (TakesWindowHost): their
// starring, refresh, playback, metadata loader and preview workers. GUI thread.
namespace storyboard
{

class LazyMetadataManager;
class VideoCard;

// How long "✅ Gallery refreshed" stays on the status line (tests shorten it).
inline constinit core::Delay VIDEO_REFRESHED_STATUS_DELAY{std::chrono::milliseconds(2000)};
// How long after the page's first load its section's media metadata is pre-warmed.
inline constinit core::Delay VIDEO_PREWARM_DELAY{std::chrono::milliseconds(1000)};

class VideoStoryboard final : public GalleryPage, public TakesWindowHost
{
    Q_OBJECT

public:
    static constexpr int PREWARM_FILES = 200;
    // The card thumbnail: scaled to cover the area (a 1920 x 1080 picture gives 302 x 170).
    static constexpr QSize THUMBNAIL_BOX{280, 170};
    // A preview is a short decode and scale (its first frame, when one is made, is read on the
    // frame reader's own thread): a few threads fill a page, and each thread that decodes keeps
    // the memory of its largest picture.
    static constexpr int PREVIEW_WORKERS = 4;

    // Opens the video takes dialog of a shot: (page, shot name, shot id) -> the dialog, parented
    // to the page, not yet shown; nullptr when it could not be made.
    using VideoModalFactory = std::function<QDialog*(VideoStoryboard* page, const QString& shot_name, qint64 shot_id)>;
    // Makes the video metadata and workflow dialog of a video: (page, video path) -> the dialog,
    // parented to the page, run modally by the page.
    using MetadataDialogFactory = std::function<QDialog*(VideoStoryboard* page, const QString& video_path)>;

    // Builds the page and loads its first page. `floating_viewers` plays videos; empty: none.
    explicit VideoStoryboard(const QString& project_path, std::optional<QString> section_filter = std::nullopt,
                             QWidget* parent = nullptr, ui::FloatingViewers floating_viewers = {});
    ~VideoStoryboard() override;
    Q_DISABLE_COPY_MOVE(VideoStoryboard)

    // The window the page belongs to (set by the main window; else the page's top-level window).
    QWidget* main_window() const;
    void set_main_window(QWidget* window) { m_main_window = window; }

    // The page's metadata loader; null once the page's window has closed.
    LazyMetadataManager* lazy_metadata() const { return m_lazy_metadata.get(); }

    // ---- starred final videos ----

    const StarredVideoMap& starred_videos() const { return m_starred_videos; }
    void set_starred_videos(StarredVideoMap videos) { m_starred_videos = std::move(videos); }
    // A fresh map from the database (empty after a failure, with its console line).
    StarredVideoMap get_all_starred_videos() const;
    // The shot's video for its card: the map's entry; empty when the shot has none or its
    // automatic star is still to come.
    QString get_final_video_path(qint64 shot_id, const QString& shot_name);
    // The shots whose automatic star is queued or running.
    int auto_stars_running() const { return int(m_auto_starring.size()); }
    // Makes the take the shot's only starred final video (only this shot's stars change); false,
    // nothing changed, when the take is not one of the shot's final videos or the write fails.
    bool star_video_for_shot(qint64 shot_id, const QString& take_id, const QString& shot_name);

    // ---- media ----

    // The image that stands for a video (its sidecar, else the cached first frame, made when
    // missing); no value for a missing or empty video. Blocks while a frame is extracted: from the
    // GUI thread use load_video_preview_async().
    std::optional<QString> video_sidecar_or_thumbnail(const QString& video_path) const;
    // The preview of a video made on the page's preview workers, scaled into `box` with `mode`,
    // delivered to `context` only while it exists.
    core::BackgroundTask load_video_preview_async(QObject* context, const QString& video_path, QSize box,
                                                  Qt::AspectRatioMode mode,
                                                  std::function<void(core::VideoPreview)> deliver);
    // A centred label showing `text` (object name "info_label").
    static QLabel* create_placeholder_label(const QString& text, QWidget* parent = nullptr);
    int get_shot_media_count(qint64 shot_id) const;

    // ---- actions ----

    // Re-reads the starred map, clears the search and reloads the page shown ("✅ Gallery
    // refreshed", cleared after VIDEO_REFRESHED_STATUS_DELAY).
    void refresh_gallery();
    // Opens the shot's video takes dialog modeless; several may be open at once.
    void show_video_modal(const QString& shot_name, qint64 shot_id);
    // The video takes dialogs open now.
    QList<QDialog*> open_modals() const;
    // How show_video_modal() makes its dialog.
    void set_video_modal_factory(VideoModalFactory factory) { m_video_modal_factory = std::move(factory); }
    void play_video_in_floating_player(const QString& video_path);
    // The metadata and workflow dialog of the card's video ("No Video" when its file is missing).
    void view_metadata_lazy(const QString& video_path, const QString& shot_name = QString());
    // How view_metadata_lazy() makes its dialog.
    void set_metadata_dialog_factory(MetadataDialogFactory factory) { m_metadata_dialog_factory = std::move(factory); }
    // Copies the video's companion workflow image (<video stem>.png) where the user chooses, with
    // the image's times and permission bits.
    void export_workflow_lazy(const QString& video_path, const QString& shot_name);

    bool debug_visible() const { return m_debug_visible; }
    QPushButton* debug_button() const { return m_debug_button; }
    QWidget* debug_widget() const { return m_debug_widget; }
    QLabel* debug_text() const { return m_debug_text; }
    void toggle_debug_info();

    // The window's close begins: every fill, read and automatic star of the page is cancelled at
    // once (tools killed, queued work never started); nothing is waited for.
    void request_stop() override;

signals:
    // Emitting it refreshes the page (refresh_gallery).
    void refresh_signal();
    // A card's thumbnail area has its final content (picture or notice).
    void thumbnail_filled(qint64 shot_id);
    // A card's three metadata lines have their final texts.
    void metadata_filled(qint64 shot_id);

protected:
    QWidget* create_card(const GalleryRow& row) override;
    QStringList card_button_texts() const override;
    void cards_built(const std::vector<GalleryRow>& rows) override;
    void on_refresh_clicked() override;
    void stop_workers() override;
    bool card_event(QObject* obj, QEvent* event) override;

    bool star_take(qint64 shot_id, const QString& take_id, const QString& shot_name) override
    {
        return star_video_for_shot(shot_id, take_id, shot_name);
    }
    void open_take(const QString& path) override { play_video_in_floating_player(path); }
    void refresh_takes(bool starred) override;
    LazyMetadataManager* takes_metadata() const override { return lazy_metadata(); }
    QThreadPool* preview_workers() override { return m_preview_workers; }

private:
    void create_database_indexes();
    void build_debug_panel();
    void show_debug_info();
    void read_starred_videos();
    QLabel* initial_placeholder(const QString& video_path) const;
    void start_thumbnail_fill(VideoCard* card);
    void start_metadata_fill(VideoCard* card);
    void cancel_replaced_fills();
    bool queue_auto_star(qint64 shot_id);
    void start_waiting_auto_stars();
    void auto_stars_finished(const std::vector<qint64>& shot_ids, std::map<qint64, VideoAutoStar> results);

    ui::FloatingViewers m_floating_viewers;
    QPointer<QWidget> m_main_window;
    StarredVideoMap m_starred_videos;
    bool m_starred_map_read = false;
    std::unique_ptr<LazyMetadataManager> m_lazy_metadata;
    // Two of the process's lanes, sized to their work: the cards' metadata on the cores (ffprobe
    // child processes) and the previews on PREVIEW_WORKERS, so that previews waiting for a first
    // frame never hold back the metadata. No stop waits for them: their tasks own what they use.
    QThreadPool* m_workers = nullptr;
    QThreadPool* m_preview_workers = nullptr;
    VideoModalFactory m_video_modal_factory;
    MetadataDialogFactory m_metadata_dialog_factory;
    bool m_debug_visible = false;
    // The cards of the last build, and whether a build is under way.
    QList<QPointer<VideoCard>> m_built_cards;
    bool m_building = false;
    // The automatic stars: the shots of a build that the map does not list are starred together in
    // one write on the process's lane of automatic stars, and their cards built again with the
    // outcome. The write never starts after the page's stop, and the stop waits only for one that
    // has begun (a small step: it asks the cancel before each star and before its commit).
    QThreadPool* m_auto_stars = nullptr;
    QList<core::BackgroundTask> m_auto_star_tasks;
    QSet<qint64> m_auto_starring;            // queued or being starred
    std::vector<qint64> m_auto_star_waiting; // not handed to a task yet
    // The shots of the last build whose automatic star has been tried (none to star, or it failed).
    QSet<qint64> m_auto_star_tried;

    QPushButton* m_debug_button = nullptr;
    QWidget* m_debug_widget = nullptr;
    QLabel* m_debug_text = nullptr;
};

// The Videos tab's factory: the page with no parent.
VideoStoryboard* create_video_storyboard_page(const QString& project_path,
                                              const std::optional<QString>& section_filter = std::nullopt,
                                              QWidget* parent = nullptr,
                                              const ui::FloatingViewers& floating_viewers = {});

} // namespace storyboard
