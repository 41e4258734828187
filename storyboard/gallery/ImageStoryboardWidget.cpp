/*
 * Fills each card of a gallery page from the map of starred images: a listed shot gets its size
 * line and preview, and an unlisted one is queued for an automatic star whose result later fills
 * the same card. create_card only queues such shots, and cards_built then hands the whole queue to
 * one background task. Results come back through guarded card pointers or a new lookup by shot id,
 * since a card may be gone by then. workers_stopped() bars new decodes and stars; request_stop
 * cancels without waiting, while stop_workers waits for star writes and saves the size cache.
 */
#include "storyboard/gallery/ImageStoryboardWidget.h"

#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/file_stamp.h"
#include "core/media/image_files.h"
#include "core/store/shot_store.h"
#include "storyboard/gallery/ImageCard.h"
#include "storyboard/gallery/preview_memory.h"
#include "storyboard/images/ImageModalDialog.h"
#include "storyboard/images/MetadataDialog.h"
#include "storyboard/images/image_metadata.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "ui/widgets/open_modals.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace storyboard
{
namespace
{

// A 1920 by 1080 image gives "W: 1920px | H: 1080px".
QString size_line(const QSize& size)
{
    return QStringLiteral("W: %1px | H: %2px").arg(size.width()).arg(size.height());
}

// The memory key of a file's preview: a replaced file is decoded again.
QString preview_key(const QString& path, const core::FileStamp& stamp)
{
    // The key holds no display size, so one entry serves the file on every screen;
    // ImageCard::show_preview fits the picture to its own box.
    return QStringLiteral("%1|%2|%3|%4").arg(path).arg(stamp.size).arg(stamp.modified_us).arg(stamp.inode);
}

} // namespace

// The lanes, the starred map and the metadata loader must all be set before load_shots_data,
// because building cards uses each of them. By the time this body runs, virtual calls reach this
// class's create_card; from the base constructor they would not.
ImageStoryboardWidget::ImageStoryboardWidget(const QString& project_path, std::optional<QString> section_filter,
                                             QWidget* parent, ui::FloatingViewers floating_viewers, int first_page_size)
    : GalleryPage(project_path, std::move(section_filter), QStringLiteral("Image Storyboard"), {}, parent),
      m_floating_viewers(std::move(floating_viewers))
{
    setObjectName(QStringLiteral("image_storyboard"));
    set_page_size(first_page_size); // nothing is loaded yet: the first load is at this size
    // Their threads run below the GUI thread (core/base/thread_priority.h), named after their lane.
    m_previews = core::background_lane("image previews", std::max(2, QThread::idealThreadCount()));
    m_auto_stars = core::background_lane("auto stars", 1);
    // Read before the first load: create_card looks up each shot in this map, and a shot not found
    // there is queued for an automatic star.
    read_starred_images();
    m_lazy_metadata = std::make_unique<LazyMetadataManager>(project_path);
    load_shots_data(1, page_size());
}

ImageStoryboardWidget::~ImageStoryboardWidget()
{
    // The call has to be made here, because once this destructor ends the base class can no longer
    // reach this override or its members.
    ImageStoryboardWidget::stop_workers();
}

void ImageStoryboardWidget::request_stop()
{
    // Queued work never starts; a running decode stops at its next row (one inside a reader that
    // reads the picture whole ends with it and is dropped), a running auto-star drops its write
    // unless it is committing it; the metadata loader's reads stop and its tools are killed.
    core::cancel_background_tasks(this);
    // These shots have no task yet, so cancelling tasks does not touch them; the queue itself has
    // to be emptied.
    m_auto_star_waiting.clear();
    if (m_lazy_metadata) {
        m_lazy_metadata->request_stop();
    }
    GalleryPage::request_stop();
}

void ImageStoryboardWidget::stop_workers()
{
    // request_stop goes first so that the running star tasks see their cancel check before the
    // waits below; without it the GUI thread would sit through a whole batch. With the workers
    // already stopped, the call goes straight on to the base.
    if (!workers_stopped()) {
        ImageStoryboardWidget::request_stop();
        // Only a write that has begun is waited for: nothing of it may land once the lock is gone.
        for (const core::BackgroundTask& write : std::as_const(m_auto_star_tasks)) {
            write.wait_for_finished();
        }
        m_auto_star_tasks.clear();
        // The sizes this page read go to the cache file now, while the project is still held.
        save_deferred_image_cache(project_path());
        // The loader is null from here on, which is why fill_card and cards_built test it before
        // use.
        if (m_lazy_metadata) {
            m_lazy_metadata->cleanup();
            m_lazy_metadata.reset();
        }
    }
    GalleryPage::stop_workers();
}

QList<ImageModalDialog*> ImageStoryboardWidget::open_modals() const
{
    QList<ImageModalDialog*> open;
    // find() gives null when the page has no list, and the result is then empty. The cast keeps
    // only takes dialogs, whatever else the list holds.
    if (const ui::OpenModals* list = ui::OpenModals::find(this)) {
        for (QDialog* dialog : list->dialogs()) {
            if (auto* takes = qobject_cast<ImageModalDialog*>(dialog)) {
                open.append(takes);
            }
        }
    }
    return open;
}

// The flag tells a project without stars from a failed read. Both could leave a shot out of the
// map, but after a failed read create_card must not take that as "unstarred" and start starring.
void ImageStoryboardWidget::read_starred_images()
{
    bool read = false;
    m_starred_images = get_all_starred_images(project_path(), &read);
    m_starred_map_read = read;
}

void ImageStoryboardWidget::refresh_data(const std::optional<QString>& section, bool skip_section_refresh)
{
    // The map comes first, since the cards the base builds are filled from it.
    read_starred_images();
    GalleryPage::refresh_data(section, skip_section_refresh);
}

void ImageStoryboardWidget::refresh_gallery_preserve_page()
{
    set_status(QStringLiteral("🔄 Refreshing gallery..."));
    // Painted at once: the map is read on this thread next, and an ordinary update would wait for
    // the event loop until that is over.
    status_label()->repaint();
    read_starred_images();
    reload_current_page();
}

void ImageStoryboardWidget::on_refresh_clicked()
{
    refresh_gallery_preserve_page();
}

QStringList ImageStoryboardWidget::card_button_texts() const
{
    return {QStringLiteral("📷 View Images"), QStringLiteral("📋 View Metadata")};
}

// Builds and wires one card, then picks one of three states: filled from the starred map, loading
// while an automatic star is awaited, or no image. The star is only queued here; cards_built
// starts it.
QWidget* ImageStoryboardWidget::create_card(const GalleryRow& row)
{
    auto* card = new ImageCard(row.shot, card_parent());
    QLabel* title = make_title_label(row.shot, card);
    title->setToolTip(QStringLiteral("Double-click to show this shot in the Shots table"));
    card->set_title(title);
    // The filter lets the page see double-clicks on the preview, which card_event answers.
    card->preview_label()->installEventFilter(this);
    // Copied for the click handler, which runs long after the row reference may have ended.
    const qint64 shot_id = row.shot.shot_id;
    const QString shot_name = row.shot.shot_name;
    connect(card->view_images_button(), &QPushButton::clicked, this,
            [this, shot_name, shot_id] { open_image_modal(shot_name, shot_id); });
    // The path is read from the card at click time, not captured now: an automatic star may set it
    // after this method returns.
    QPointer<ImageCard> guarded(card);
    connect(card->view_metadata_button(), &QPushButton::clicked, this, [this, guarded] {
        if (guarded) {
            view_image_metadata(guarded->image_path(), guarded);
        }
    });

    const auto starred = m_starred_images.find(shot_id);
    if (starred != m_starred_images.end()) {
        fill_card(card, starred->second);
    } else if (m_starred_map_read && !workers_stopped()) {
        card->show_loading();
        card->set_metadata_text(QStringLiteral("No metadata"));
        start_auto_star(shot_id);
    } else {
        card->show_no_image();
        card->set_metadata_text(QStringLiteral("No metadata"));
    }
    return card;
}

// Called for a listed star by create_card and for a new one by auto_star_finished. The file is
// checked first, so a missing or empty one returns before any reader is started. Otherwise the
// card gets its size line, then its preview, and last the loader's answers, which may correct
// both.
void ImageStoryboardWidget::fill_card(ImageCard* card, const QString& image_path)
{
    card->set_image_path(image_path);
    const core::FileStamp stamp = core::stat_file(image_path);
    if (!stamp.exists) {
        card->show_missing_file();
        card->set_metadata_text(QStringLiteral("No metadata"));
        return;
    }
    // Zero bytes count as empty only for a plain file; other kinds of entry go on to the readers.
    if (stamp.is_file && stamp.size == 0) {
        card->show_empty_file();
        card->set_metadata_text(QStringLiteral("No metadata"));
        return;
    }
    card->set_metadata_text(QStringLiteral("No metadata"));
    std::optional<QSize> known_size;
    // The deferred mode leaves the cache file unwritten here, so the call to schedule_cache_save
    // below is needed for a newly read size to be kept.
    if (const std::optional<core::Json> size =
            get_image_info_with_fallback(image_path, true, project_path(), CacheWrite::Deferred)) {
        known_size = image_dimensions(*size);
        if (known_size) {
            card->set_metadata_text(size_line(*known_size));
        }
    }
    schedule_cache_save();
    show_preview(card, image_path);
    if (!m_lazy_metadata) {
        return;
    }
    // Both answers may come after the card is gone or shows another image. Each callback therefore
    // checks the guarded pointer and compares the path before it touches the card.
    QPointer<ImageCard> guarded(card);
    m_lazy_metadata->get_metadata(
        image_path,
        [this, guarded](const QString& path, const MediaMetadata&) {
            // The preview again: from memory once decoded, else the decode already under way.
            if (guarded && !guarded->has_preview() && guarded->image_path() == path) {
                show_preview(guarded, path);
            }
        },
        card->preview_label());
    m_lazy_metadata->get_metadata(
        image_path,
        [guarded, known_size](const QString& path, const MediaMetadata& metadata) {
            if (!guarded || guarded->image_path() != path) {
                return;
            }
            // The loader answers a file under its placeholder size with the empty record: a file
            // that reads as an image keeps its size; only one that is no image has no metadata.
            if (!metadata.is_blank()) {
                guarded->set_metadata_text(size_line(QSize(metadata.width(), metadata.height())));
            } else {
                guarded->set_metadata_text(known_size ? size_line(*known_size) : QStringLiteral("No metadata"));
            }
        },
        card->metadata_label());
}

// With the picture in memory, the card is filled and preview_shown is emitted before this returns;
// otherwise both happen when the decode ends.
void ImageStoryboardWidget::show_preview(ImageCard* card, const QString& image_path)
{
    // The key is taken before the decode and used again to store its result. If the file is
    // replaced meanwhile, the picture is kept under the old stamp, so the new file is not found in
    // memory and gets its own decode.
    const QString key = preview_key(image_path, core::stat_file(image_path));
    if (const std::optional<QImage> known = find_preview(key)) {
        card->show_preview(*known);
        emit preview_shown(card->shot().shot_id);
        return;
    }
    // The property allows one decode at a time per card: fill_card and the loader's callback both
    // ask for the preview of the same image.
    if (workers_stopped() || card->property("preview_pending").toBool()) {
        return;
    }
    card->show_loading();
    card->setProperty("preview_pending", true);
    ++m_preview_decodes;
    QPointer<ImageCard> guarded(card);
    core::TaskOptions options;
    options.pool = m_previews;
    // The worker function captures only the path, because it runs off the GUI thread, where
    // widgets must not be touched. The card is reached only in the result function, through the
    // guarded pointer.
    core::run_in_background(
        card->preview_label(),
        [image_path](const core::CancelCheck& cancelled) {
            // A decode still waiting for its share gives up once the page stops (the card goes).
            return core::decode_scaled_image(image_path, QSize(ImageCard::PREVIEW_WIDTH, ImageCard::PREVIEW_HEIGHT),
                                             Qt::KeepAspectRatio, cancelled);
        },
        [this, guarded, key](const core::DecodedImage& decoded) {
            if (!guarded) {
                return;
            }
            // Cleared before the result is judged, so that after a failure a later call can try
            // again.
            guarded->setProperty("preview_pending", false);
            if (decoded.image.isNull()) {
                guarded->show_unreadable(decoded.reason);
                return;
            }
            store_preview(key, decoded.image);
            guarded->show_preview(decoded.image);
            emit preview_shown(guarded->shot().shot_id);
        },
        options);
}

// The cards filled in one turn of the event loop (a page build, auto-stars finishing together)
// write the size cache once, after they are all in place; a stopped page leaves the write to
// stop_workers, which has already run.
void ImageStoryboardWidget::schedule_cache_save()
{
    if (m_cache_save_scheduled || workers_stopped()) {
        return;
    }
    m_cache_save_scheduled = true;
    // A zero timer fires when control returns to the event loop. If a build fills 50 cards in one
    // turn, the first call sets the flag, the other 49 return early, and one save follows.
    QTimer::singleShot(0, this, [this] {
        m_cache_save_scheduled = false;
        if (!workers_stopped()) {
            save_deferred_image_cache(project_path());
        }
    });
}

// Only queues the shot. Its id stays in m_auto_starring until its task ends or fails, so a page
// rebuilt in the meantime does not queue the same shot twice.
void ImageStoryboardWidget::start_auto_star(qint64 shot_id)
{
    if (m_auto_starring.contains(shot_id)) {
        return;
    }
    m_auto_starring.insert(shot_id);
    m_auto_star_waiting.push_back(shot_id);
}

void ImageStoryboardWidget::start_waiting_auto_stars()
{
    if (m_auto_star_waiting.empty() || workers_stopped()) {
        return;
    }
    // The exchange empties the queue while taking it, so shots added later belong to the next
    // task.
    const std::vector<qint64> shot_ids = std::exchange(m_auto_star_waiting, {});
    // Finished tasks are dropped so the list does not grow with each build; stop_workers waits on
    // what remains.
    m_auto_star_tasks.removeIf([](const core::BackgroundTask& task) { return task.is_finished(); });
    core::TaskOptions options;
    options.pool = m_auto_stars;
    // A failure covers the whole batch. Each id is released, so a later build can queue its shot
    // again.
    options.on_failure = [this, shot_ids](const QString& error) {
        for (const qint64 shot_id : shot_ids) {
            m_auto_starring.remove(shot_id);
            core::console(QStringLiteral("Error auto-starring first image for shot %1: %2").arg(shot_id).arg(error));
        }
    };
    const QString project = project_path();
    m_auto_star_tasks << core::run_in_background(
        this,
        [project, shot_ids](const core::CancelCheck& cancelled) {
            return auto_star_first_base_images(project, shot_ids, cancelled);
        },
        [this, shot_ids](std::map<qint64, AutoStarResult> results) {
            for (const qint64 shot_id : shot_ids) {
                auto_star_finished(shot_id, results[shot_id]);
            }
        },
        options);
}

// The card is looked up by id because the page may have been rebuilt or turned since the task
// began. Without a card, a found star still goes into the map and out through the signal, so the
// next build shows it.
void ImageStoryboardWidget::auto_star_finished(qint64 shot_id, const AutoStarResult& result)
{
    m_auto_starring.remove(shot_id);
    auto* card = qobject_cast<ImageCard*>(find_card(shot_id));
    const bool starred =
        result.outcome == AutoStarResult::Outcome::Starred || result.outcome == AutoStarResult::Outcome::AlreadyStarred;
    if (!starred) {
        if (card) {
            card->show_no_image();
        }
        return;
    }
    // A star that was already in the database fills the card in the same way but is not logged as
    // new.
    if (result.outcome == AutoStarResult::Outcome::Starred) {
        core::console(QStringLiteral("Auto-starred first image for shot %1: %2").arg(shot_id).arg(result.take_id));
    }
    m_starred_images[shot_id] = result.image_path;
    if (card) {
        fill_card(card, result.image_path);
    }
    emit image_auto_starred(shot_id, result.image_path);
}

// Runs after the cards of a build exist, so the shots they queued go out as one batch. Without a
// section filter, an empty section is passed to the pre-warming.
void ImageStoryboardWidget::cards_built(const std::vector<GalleryRow>& rows)
{
    start_waiting_auto_stars();
    if (!rows.empty() && m_lazy_metadata) {
        m_lazy_metadata->start_idle_prewarming(section_filter().value_or(QString()), PREWARM_FILES,
                                               IMAGE_PREWARM_DELAY.ms());
    }
}

// Returns true only when a viewer was asked to open the image. Other events, and double-clicks on
// a preview whose path is empty or whose file is gone, are reported as unhandled.
bool ImageStoryboardWidget::card_event(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick || obj->objectName() != QLatin1String("image_preview")) {
        return false;
    }
    const QString path = obj->property("image_path").toString();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return false;
    }
    core::console(QStringLiteral("Double-clicked on image preview for shot: %1, path: %2")
                      .arg(obj->property("shot_name").toString(), path));
    view_image_in_floating_viewer(path);
    return true;
}

void ImageStoryboardWidget::open_image_modal(const QString& shot_name, std::optional<qint64> shot_id)
{
    // A failed lookup is logged and the dialog still opens, with the name but no id; an unknown
    // name ends the same way.
    if (!shot_id) {
        try {
            auto db = core::open_reader(db_path());
            const std::vector<core::Shot> named = core::find_shots_named(*db, shot_name);
            if (!named.empty()) {
                shot_id = named.front().shot_id;
            }
        } catch (const std::exception& e) {
            core::console(QStringLiteral("Error getting shot_id for modal: ") + core::error_text(e));
        }
    }
    auto* dialog = new ImageModalDialog(shot_name, shot_id, project_path(), this);
    dialog->setWindowModality(Qt::WindowModal);
    // This comes last because it resets the modality to none, so the page stays usable and several
    // dialogs can be open together.
    dialog->setModal(false);
    dialog->show();
    ui::OpenModals::of(this)->add(dialog);
}

bool ImageStoryboardWidget::star_take(qint64 shot_id, const QString& take_id, const QString& shot_name)
{
    return star_image_for_shot(project_path(), shot_id, take_id, shot_name);
}

void ImageStoryboardWidget::view_image_in_floating_viewer(const QString& image_path)
{
    QString error;
    if (!ui::open_in_image_viewer(m_floating_viewers, image_path, project_path(), &error)) {
        core::console(QStringLiteral("Error viewing image in floating viewer: ") + error);
        core::dialogs::warning(this, QStringLiteral("Image Viewer Error"),
                               QStringLiteral("Could not open image viewer: ") + error);
    }
}

void ImageStoryboardWidget::view_image_metadata(const QString& image_path, QWidget* card)
{
    if (image_path.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("No Image"),
                               QStringLiteral("This shot has no starred image to show the metadata of."));
        return;
    }
    // Checked at each click, since the file may have been removed after the card was filled.
    if (!QFileInfo::exists(image_path)) {
        core::dialogs::warning(this, QStringLiteral("No Image"),
                               QStringLiteral("The image file does not exist:\n") + image_path);
        return;
    }
    core::dialogs::Owned<MetadataDialog> dialog(image_path, card ? card : this);
    core::dialogs::run_dialog(dialog);
}

// The page is returned without a parent, so the caller has to give it one or delete it.
ImageStoryboardWidget* create_image_storyboard_page(const QString& project_path,
                                                    const std::optional<QString>& section_filter,
                                                    const ui::FloatingViewers& floating_viewers)
{
    return new ImageStoryboardWidget(project_path, section_filter, nullptr, floating_viewers);
}

ImageStoryboardWidget* create_lazy_image_storyboard_page(const QString& project_path,
                                                         const std::optional<QString>& section_filter, int page_size,
                                                         const ui::FloatingViewers& floating_viewers)
{
    // Built at its own size at once: a first load at the default size would be thrown away, with
    // the decodes it started.
    return new ImageStoryboardWidget(project_path, section_filter, nullptr, floating_viewers, page_size);
}

} // namespace storyboard
