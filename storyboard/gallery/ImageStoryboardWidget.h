#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "storyboard/gallery/GalleryPage.h"
#include "storyboard/gallery/takes_window_host.h"
#include "storyboard/images/starred_image_backend.h"
#include "ui/viewers/floating_viewers.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <vector>

// The "Images" tab: the gallery of one card per shot showing the shot's starred base image. A
// shot that its starred map does not list gets its first base image starred on a worker (never
// over a star the database already holds). Previews are decoded at their shown size on the
// process's lane of image previews (core::background_lane(), below the GUI thread) and kept in the
// process's preview memory (preview_memory.h), so a later build of any page shows them without a
// decode. A decode owns what it uses and reaches its card only while the card exists: the page's
// stop waits for none of them (one inside a reader that reads a picture whole runs on to its end
// and is dropped), only for an automatic star's write that has begun. The image sizes of a build are written to the
// size cache once, after the build, and at stop_workers; the page's metadata loader
// (`lazy_metadata`) answers the size line of each card and pre-warms the section after each build.
// From a card the user opens the shot's image takes (modeless, several at once), the image's
// metadata report, the image in the floating image viewer (double-click on the preview) and the
// shot in the Shots table (double-click on the title). It hosts its takes dialogs (TakesWindowHost).
// GUI thread.
namespace storyboard
{

class ImageCard;
class ImageModalDialog;
class LazyMetadataManager;

// How long after the page's first load its section's media metadata is pre-warmed.
inline constinit core::Delay IMAGE_PREWARM_DELAY{std::chrono::milliseconds(1000)};

class ImageStoryboardWidget final : public GalleryPage, public TakesWindowHost
{
    Q_OBJECT

public:
    static constexpr int PREWARM_FILES = 200;

    // Builds the page and loads its first page of `page_size` shots. `floating_viewers` opens
    // images; empty: none.
    explicit ImageStoryboardWidget(const QString& project_path, std::optional<QString> section_filter = std::nullopt,
                                   QWidget* parent = nullptr, ui::FloatingViewers floating_viewers = {},
                                   int page_size = DEFAULT_PAGE_SIZE);
    ~ImageStoryboardWidget() override;
    Q_DISABLE_COPY_MOVE(ImageStoryboardWidget)

    const StarredImageMap& starred_images() const { return m_starred_images; }
    // The page's metadata loader; null once the page's window has closed.
    LazyMetadataManager* lazy_metadata() const { return m_lazy_metadata.get(); }
    // The image takes dialogs open now.
    QList<ImageModalDialog*> open_modals() const;
    // Auto-stars still running.
    int auto_stars_running() const { return int(m_auto_starring.size()); }
    // The preview decodes this page has started.
    int preview_decodes() const { return m_preview_decodes; }

    // Re-reads the starred map, then loads page 1 (the section taken first when given).
    void refresh_data(const std::optional<QString>& section = std::nullopt, bool skip_section_refresh = false) override;
    // Re-reads the starred map and reloads the page shown, keeping the search.
    void refresh_gallery_preserve_page();
    // Opens the shot's image takes dialog modeless. Without an id, the first shot of the name.
    void open_image_modal(const QString& shot_name, std::optional<qint64> shot_id);
    void view_image_in_floating_viewer(const QString& image_path);
    // The metadata report of a card's image, after checking that there is one.
    void view_image_metadata(const QString& image_path, QWidget* card);

    // The window's close begins: every fill, read and automatic star of the page is cancelled at
    // once (tools killed, queued work never started); nothing is waited for.
    void request_stop() override;

signals:
    // An automatic star was set (or found) for a shot the starred map did not list.
    void image_auto_starred(qint64 shot_id, const QString& image_path);
    // A card's preview is on screen.
    void preview_shown(qint64 shot_id);

protected:
    QWidget* create_card(const GalleryRow& row) override;
    QStringList card_button_texts() const override;
    void cards_built(const std::vector<GalleryRow>& rows) override;
    void on_refresh_clicked() override;
    void stop_workers() override;
    bool card_event(QObject* obj, QEvent* event) override;

    bool star_take(qint64 shot_id, const QString& take_id, const QString& shot_name) override;
    void open_take(const QString& path) override { view_image_in_floating_viewer(path); }
    void refresh_takes(bool) override { refresh_gallery_preserve_page(); }
    LazyMetadataManager* takes_metadata() const override { return lazy_metadata(); }

private:
    void read_starred_images();
    void fill_card(ImageCard* card, const QString& image_path);
    void show_preview(ImageCard* card, const QString& image_path);
    void schedule_cache_save();
    // A card's shot waits for its automatic star; the waiting shots of a build are starred
    // together by one task (start_waiting_auto_stars) in one write.
    void start_auto_star(qint64 shot_id);
    void start_waiting_auto_stars();
    void auto_star_finished(qint64 shot_id, const AutoStarResult& result);

    ui::FloatingViewers m_floating_viewers;
    StarredImageMap m_starred_images;
    bool m_starred_map_read = false;
    std::unique_ptr<LazyMetadataManager> m_lazy_metadata;
    // The process's lanes: the previews' decodes, and the automatic stars' writes one at a time (a
    // later build's waits for the earlier one's instead of contending with it for the database).
    QThreadPool* m_previews = nullptr;
    QThreadPool* m_auto_stars = nullptr;
    // The automatic stars' writes of this page not yet ended: the stop waits for a write that has
    // begun to reach its commit or its next cancel check, before the project's lock goes.
    QList<core::BackgroundTask> m_auto_star_tasks;
    QSet<qint64> m_auto_starring;            // waiting or being starred
    std::vector<qint64> m_auto_star_waiting; // not handed to a task yet
    int m_preview_decodes = 0;
    bool m_cache_save_scheduled = false;
};

// The Images tab's factory: the page at the default page size of 50.
ImageStoryboardWidget* create_image_storyboard_page(const QString& project_path,
                                                    const std::optional<QString>& section_filter = std::nullopt,
                                                    const ui::FloatingViewers& floating_viewers = {});
// The same page with a page size of its own (its first page is loaded at that size).
ImageStoryboardWidget* create_lazy_image_storyboard_page(const QString& project_path,
                                                         const std::optional<QString>& section_filter = std::nullopt,
                                                         int page_size = 100,
                                                         const ui::FloatingViewers& floating_viewers = {});

} // namespace storyboard
