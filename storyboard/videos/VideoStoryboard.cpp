/*
 * Fills a gallery page with video cards, one per shot row. A card takes its video from a map of
 * starred videos held in memory, then gets its preview and its metadata from two separate
 * background lanes. A shot without a starred video is queued while the cards are made, and once
 * the grid is complete the queued shots go to one background task, whose outcome rebuilds their
 * cards. The m_building flag ties the create_card calls of one grid together, from the first card
 * until cards_built. Stopping cancels the queued work first, then waits for star writes and saves
 * deferred metadata before the base class stops.
 */
#include "storyboard/videos/VideoStoryboard.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/project_db.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoCard.h"
#include "storyboard/videos/VideoMetadataDialog.h"
#include "storyboard/videos/VideoModal.h"
#include "storyboard/videos/video_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace storyboard
{

// The order matters: loading the first page comes last because making cards already needs the
// starred map and the background lanes, and the end of a build uses the metadata loader for
// prewarming.
VideoStoryboard::VideoStoryboard(const QString& project_path, std::optional<QString> section_filter, QWidget* parent,
                                 ui::FloatingViewers floating_viewers)
    : GalleryPage(project_path, std::move(section_filter), QStringLiteral("Video Storyboard"), {}, parent),
      m_floating_viewers(std::move(floating_viewers))
{
    setObjectName(QStringLiteral("video_storyboard"));
    // At least two threads, even where Qt reports one core or cannot detect the number: a count of
    // 1 gives 2, a count of 8 gives 8.
    m_workers = core::background_lane("video card metadata", std::max(2, QThread::idealThreadCount()));
    // Previews have a lane of their own, so slow frame extraction does not take the threads that
    // the metadata fills need.
    m_preview_workers = core::background_lane("video previews", PREVIEW_WORKERS);
    // The image gallery's lane too: one project write of automatic stars at a time.
    m_auto_stars = core::background_lane("auto stars", 1);
    read_starred_videos();
    m_lazy_metadata = std::make_unique<LazyMetadataManager>(project_path);
    create_database_indexes();
    build_debug_panel();
    connect(this, &VideoStoryboard::refresh_signal, this, &VideoStoryboard::refresh_gallery);
    // The card actions open the video takes window and the metadata report of this module.
    m_video_modal_factory = [](VideoStoryboard* page, const QString& shot_name, qint64 shot_id) -> QDialog* {
        return new VideoModal(shot_name, shot_id, page->project_path(), page, page->main_window());
    };
    m_metadata_dialog_factory = [](VideoStoryboard* page, const QString& video_path) -> QDialog* {
        return new VideoMetadataDialog(video_path, page->project_path(), page);
    };
    load_shots_data(1, page_size());
}

VideoStoryboard::~VideoStoryboard()
{
    // Runs while the members of this class still exist, since the running tasks and the metadata
    // loader are reached through them. In a destructor the call cannot reach an override of a
    // derived class, which the qualified name makes plain.
    VideoStoryboard::stop_workers();
}

void VideoStoryboard::request_stop()
{
    // The cards' fills: a running ffmpeg or ffprobe is killed, queued ones never start, a first
    // frame inside the video library runs on to its end and is dropped; no fill writes a cache
    // file afterwards. The metadata loader stops alike.
    // The automatic stars waiting never start; a running one drops its write unless it is
    // committing it.
    core::cancel_background_tasks(this);
    m_auto_star_waiting.clear();
    cancel_replaced_fills();
    // The loader is gone after stop_workers has reset it, so a stop requested later finds a null
    // pointer here.
    if (m_lazy_metadata) {
        m_lazy_metadata->request_stop();
    }
    GalleryPage::request_stop();
}

// Asks for the stop first and waits afterwards, so that queued work is dropped instead of being
// waited for. Once the workers count as stopped, another call passes straight on to the base
// class.
void VideoStoryboard::stop_workers()
{
    if (!workers_stopped()) {
        VideoStoryboard::request_stop();
        // Only a write that has begun is waited for: nothing of it may land once the lock is gone.
        for (const core::BackgroundTask& write : std::as_const(m_auto_star_tasks)) {
            write.wait_for_finished();
        }
        m_auto_star_tasks.clear();
        // The cards' records not yet written go to the video metadata cache now, while the project
        // is still held (a fill's write under way ends at its next cancel check first).
        save_deferred_video_metadata_cache(project_path());
        if (m_lazy_metadata) {
            m_lazy_metadata->cleanup();
            m_lazy_metadata.reset();
        }
    }
    GalleryPage::stop_workers();
}

QWidget* VideoStoryboard::main_window() const
{
    // Without a main window of its own the page falls back to the top-level window that contains
    // it.
    return m_main_window ? m_main_window.data() : window();
}

// ---- set-up ----

void VideoStoryboard::create_database_indexes()
{
    // The indexes only speed the page up: a refused or failed write is printed and the page loads.
    QString error;
    if (core::create_video_page_indexes(project_path(), db_path(), &error)) {
        core::console(QStringLiteral("Database indexes created successfully"));
    } else {
        core::console(QStringLiteral("Error creating database indexes: ") + error);
    }
}

void VideoStoryboard::build_debug_panel()
{
    m_debug_button = new QPushButton(QStringLiteral("🔍 Debug Info"), this);
    m_debug_button->setObjectName(QStringLiteral("debug_button"));
    controls_layout()->insertWidget(1, m_debug_button);
    connect(m_debug_button, &QPushButton::clicked, this, &VideoStoryboard::toggle_debug_info);

    m_debug_widget = new QWidget(this);
    m_debug_widget->setObjectName(QStringLiteral("debug_widget"));
    auto* debug_layout = new QVBoxLayout(m_debug_widget);
    m_debug_text = new QLabel(m_debug_widget);
    m_debug_text->setObjectName(QStringLiteral("debug_text"));
    m_debug_text->setTextFormat(Qt::RichText);
    m_debug_text->setWordWrap(true);
    debug_layout->addWidget(m_debug_text);
    layout()->addWidget(m_debug_widget);
    m_debug_widget->hide();
}

void VideoStoryboard::toggle_debug_info()
{
    // The text is composed each time the panel opens, so it shows the page and the totals of that
    // moment.
    m_debug_visible = !m_debug_visible;
    if (m_debug_visible) {
        show_debug_info();
        m_debug_widget->show();
    } else {
        m_debug_widget->hide();
    }
}

void VideoStoryboard::show_debug_info()
{
    // Shot numbers count from 1, and the last page may be short: page 3 with 20 shots a page and
    // 47 in total gives 41 to 47, not 60. Widening to qint64 before multiplying keeps a large page
    // number from overflowing int.
    const qint64 start = qint64(current_page() - 1) * page_size() + 1;
    const qint64 end = std::min<qint64>(qint64(current_page()) * page_size(), total_shots());
    const QString indent(8, QLatin1Char(' '));
    // The label renders rich text, so the paths are escaped; a folder name with "&" or "<" would
    // otherwise be read as markup.
    const QStringList lines{
        QStringLiteral("<b>Debug Information:</b><br>"),
        QStringLiteral("<b>Project Path:</b> %1<br>").arg(QDir::toNativeSeparators(project_path()).toHtmlEscaped()),
        QStringLiteral("<b>Database Path:</b> %1<br>").arg(QDir::toNativeSeparators(db_path()).toHtmlEscaped()),
        QStringLiteral("<b>Shots Loaded:</b> %1 to %2 of %3 total<br>").arg(start).arg(end).arg(total_shots()),
        QStringLiteral("<b>Total Shots:</b> %1<br>").arg(total_shots()),
        QStringLiteral("<b>Media Folder:</b> %1<br>")
            .arg(QDir::toNativeSeparators(QDir(project_path()).filePath(QStringLiteral("media"))).toHtmlEscaped()),
    };
    QString text = QStringLiteral("\n");
    for (const QString& line : lines) {
        text += indent + line + QLatin1Char('\n');
    }
    m_debug_text->setText(text + indent);
}

// ---- starred videos ----

void VideoStoryboard::read_starred_videos()
{
    // The map is replaced whether or not the read succeeds, and the flag is kept beside it because
    // an empty map alone does not tell a project without stars from a failed read.
    bool read = false;
    m_starred_videos = storyboard::get_all_starred_videos(project_path(), &read);
    m_starred_map_read = read;
}

// Reads the project again and leaves the page's own map as it is, unlike read_starred_videos.
StarredVideoMap VideoStoryboard::get_all_starred_videos() const
{
    return storyboard::get_all_starred_videos(project_path());
}

// Looks only at the map in memory. An empty string means that the shot has no starred video there,
// which is what create_card takes as the sign to queue an automatic star.
QString VideoStoryboard::get_final_video_path(qint64 shot_id, const QString& shot_name)
{
    Q_UNUSED(shot_name)
    const auto starred = m_starred_videos.find(shot_id);
    return starred != m_starred_videos.end() ? starred->second : QString();
}

// False means there is nothing to wait for: the page is stopping, or the shot has had its attempt
// since the last full build. A shot already queued or running returns true without being queued a
// second time; its id stays in m_auto_starring until auto_stars_finished removes it.
bool VideoStoryboard::queue_auto_star(qint64 shot_id)
{
    // Whether the card waits for the shot's automatic star.
    if (workers_stopped() || m_auto_star_tried.contains(shot_id)) {
        return false;
    }
    if (!m_auto_starring.contains(shot_id)) {
        m_auto_starring.insert(shot_id);
        m_auto_star_waiting.push_back(shot_id);
    }
    return true;
}

void VideoStoryboard::start_waiting_auto_stars()
{
    // The shots of the build just made, starred together in one write.
    if (m_auto_star_waiting.empty() || workers_stopped()) {
        return;
    }
    // Taking the list leaves it empty for the next build. If a grid of 20 cards has three shots
    // without a star, one task gets those three ids.
    const std::vector<qint64> shot_ids = std::exchange(m_auto_star_waiting, {});
    // Finished tasks are dropped here, so the list does not grow with every build and a stop has
    // fewer handles to go through.
    m_auto_star_tasks.removeIf([](const core::BackgroundTask& task) { return task.is_finished(); });
    core::TaskOptions options;
    options.pool = m_auto_stars;
    // A failure ends the same way as a success, only with no results: the shots stop counting as
    // pending and their cards change from "Loading..." to the notice.
    options.on_failure = [this, shot_ids](const QString& error) {
        core::console(QStringLiteral("Error auto-starring videos: ") + error);
        auto_stars_finished(shot_ids, {});
    };
    // The worker gets copies of the path and the ids, so it does not touch the page from another
    // thread.
    const QString project = project_path();
    m_auto_star_tasks << core::run_in_background(
        this,
        [project, shot_ids](const core::CancelCheck& cancelled) {
            return auto_star_first_final_videos(project, shot_ids, cancelled);
        },
        [this, shot_ids](std::map<qint64, VideoAutoStar> results) {
            auto_stars_finished(shot_ids, std::move(results));
        },
        options);
}

void VideoStoryboard::auto_stars_finished(const std::vector<qint64>& shot_ids, std::map<qint64, VideoAutoStar> results)
{
    // Each shot's card is built again with its outcome: its video, or the notice that it has none.
    for (const qint64 shot_id : shot_ids) {
        // Both sets and the map must be up to date before the card is rebuilt, because create_card
        // looks the video up and may ask queue_auto_star again. A shot that still has no video is
        // then refused there, which ends the attempt instead of queueing it once more.
        m_auto_starring.remove(shot_id);
        m_auto_star_tried.insert(shot_id);
        const auto result = results.find(shot_id);
        if (result != results.end() && result->second.has_video()) {
            m_starred_videos[shot_id] = result->second.video_path;
        }
        // Makes create_card treat this as part of an existing grid. Otherwise it would cancel the
        // fills of the other cards and clear m_auto_star_tried, and a shot without a video would
        // be queued again and go back to "Loading...".
        m_building = true;
        rebuild_card(shot_id);
        m_building = false;
    }
}

bool VideoStoryboard::star_video_for_shot(qint64 shot_id, const QString& take_id, const QString& shot_name)
{
    // The map in memory is not changed here; the new star reaches the cards when the page reads
    // the map again, as refresh_gallery does.
    return star_final_video(project_path(), shot_id, take_id, shot_name);
}

// ---- media ----

std::optional<QString> VideoStoryboard::video_sidecar_or_thumbnail(const QString& video_path) const
{
    return core::video_sidecar_or_thumbnail(project_path(), video_path);
}

core::BackgroundTask VideoStoryboard::load_video_preview_async(QObject* context, const QString& video_path, QSize box,
                                                               Qt::AspectRatioMode mode,
                                                               std::function<void(core::VideoPreview)> deliver)
{
    core::TaskOptions options;
    options.pool = m_preview_workers;
    return core::load_video_preview_async(context, project_path(), video_path, box, mode, std::move(deliver), options);
}

QLabel* VideoStoryboard::create_placeholder_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("info_label"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

int VideoStoryboard::get_shot_media_count(qint64 shot_id) const
{
    return shot_media_count(project_path(), shot_id);
}

// ---- pages and cards ----

void VideoStoryboard::refresh_gallery()
{
    set_status(QStringLiteral("🔄 Refreshing..."));
    // Must come before the reload, since the new cards take their video paths from this map.
    read_starred_videos();
    search_field()->clear();
    reload_current_page();
    set_status(QStringLiteral("✅ Gallery refreshed"));
    // The page is the timer's context, so the callback is dropped if the page is destroyed before
    // the delay ends.
    QTimer::singleShot(VIDEO_REFRESHED_STATUS_DELAY.ms(), this, [this] { set_status(QString()); });
}

void VideoStoryboard::refresh_takes(bool starred)
{
    if (starred) {
        set_starred_videos(get_all_starred_videos());
    }
    refresh_gallery();
}

void VideoStoryboard::on_refresh_clicked()
{
    refresh_gallery();
}

QStringList VideoStoryboard::card_button_texts() const
{
    return {QStringLiteral("🎬 View Videos"), QStringLiteral("📋 View Workflow"), QStringLiteral("📤 Export Workflow")};
}

// Chooses what a card shows before its preview arrives. A file that exists gets "Loading...", or
// "Empty File" if it fails the validity check; an empty path or a file that is gone gets the
// notice.
QLabel* VideoStoryboard::initial_placeholder(const QString& video_path) const
{
    if (!video_path.isEmpty() && QFileInfo::exists(video_path)) {
        return create_placeholder_label(is_valid_video_file(video_path) ? QStringLiteral("Loading...")
                                                                        : QStringLiteral("Empty File"));
    }
    QLabel* notice =
        create_placeholder_label(QStringLiteral("<div style='font-size: 16px; padding: 20px;'>❌ No Video File</div>"));
    notice->setTextFormat(Qt::RichText);
    return notice;
}

void VideoStoryboard::cancel_replaced_fills()
{
    // A new grid replaces the cards of the last one: their fills that have not run never start,
    // and a running tool is stopped, before the new cards queue theirs.
    for (const QPointer<VideoCard>& card : std::as_const(m_built_cards)) {
        // The pointer is null if the card has been deleted since it was built, for example when a
        // rebuilt card took its place.
        if (card) {
            card->cancel_fills();
        }
    }
    m_built_cards.clear();
}

QWidget* VideoStoryboard::create_card(const GalleryRow& row)
{
    // Only the first card of a new grid finds the flag unset. The old fills are cancelled once at
    // that point, and forgetting the tried shots gives each of them another attempt in the new
    // grid.
    if (!m_building) {
        m_building = true;
        cancel_replaced_fills();
        m_auto_star_tried.clear();
    }
    const GalleryShot& shot = row.shot;
    const QString video_path = get_final_video_path(shot.shot_id, shot.shot_name);
    // The path is tested first, so a shot that has a video is never queued.
    const bool starring = video_path.isEmpty() && queue_auto_star(shot.shot_id);
    auto* card = new VideoCard(shot, video_path, card_parent());
    card->set_title(make_title_label(shot, card));
    card->show_placeholder(starring ? create_placeholder_label(QStringLiteral("Loading..."))
                                    : initial_placeholder(video_path));
    card->set_media_count(get_shot_media_count(shot.shot_id));
    card->thumbnail_widget()->installEventFilter(this);

    // The button handlers outlive the row, so they hold copies. The video path is fixed in them
    // too, which is why a new star needs a rebuilt card and not just a new thumbnail.
    const QString shot_name = shot.shot_name;
    const qint64 shot_id = shot.shot_id;
    connect(card->view_button(), &QPushButton::clicked, this,
            [this, shot_name, shot_id] { show_video_modal(shot_name, shot_id); });
    connect(card->view_workflow_button(), &QPushButton::clicked, this,
            [this, video_path, shot_name] { view_metadata_lazy(video_path, shot_name); });
    connect(card->export_workflow_button(), &QPushButton::clicked, this,
            [this, video_path, shot_name] { export_workflow_lazy(video_path, shot_name); });

    // A card that waits for its star is filled once it is built again with it.
    if (!workers_stopped() && !starring) {
        start_thumbnail_fill(card);
        start_metadata_fill(card);
    }
    // Rebuilt cards are added as well, so the next grid can cancel their fills along with the
    // others.
    m_built_cards.append(card);
    return card;
}

void VideoStoryboard::start_thumbnail_fill(VideoCard* card)
{
    const qint64 shot_id = card->shot().shot_id;
    // The card holds the task so that cancel_fills can stop it. The expanding mode asks for an
    // image that covers the box and may exceed it on one side: a 400 by 200 frame for a 100 by 100
    // box becomes 200 by 100. A missing image path and an image that could not be loaded get
    // different texts, and thumbnail_filled is emitted in all three cases.
    card->hold_task(load_video_preview_async(
        card, card->video_path(), card->thumbnail_box(), Qt::KeepAspectRatioByExpanding,
        [this, card, shot_id](core::VideoPreview preview) {
            // Delivered only while the card exists.
            if (!preview.image_path) {
                card->show_placeholder(create_placeholder_label(QStringLiteral("No Thumbnail")));
            } else if (preview.image.isNull()) {
                card->show_placeholder(create_placeholder_label(QStringLiteral("Error Loading")));
            } else {
                card->show_thumbnail(preview.image);
            }
            emit thumbnail_filled(shot_id);
        }));
}

void VideoStoryboard::start_metadata_fill(VideoCard* card)
{
    const qint64 shot_id = card->shot().shot_id;
    const QString video_path = card->video_path();
    const QString project = project_path();
    core::TaskOptions options;
    options.pool = m_workers;
    // The first function runs on the lane and gets only copied strings; the card is touched in the
    // second one, which receives the result. A card without a video skips the lookup and still
    // reports through metadata_filled, with no metadata to show.
    card->hold_task(core::run_in_background(
        card,
        [video_path, project](const core::CancelCheck& cancelled) {
            if (video_path.isEmpty()) {
                return std::optional<MediaMetadata>();
            }
            // The page's records are written in batches and at its stop, not one write each.
            return get_video_info_with_fallback(video_path, true, project, cancelled, CacheWrite::Deferred);
        },
        [this, card, shot_id](std::optional<MediaMetadata> metadata) {
            // The pointer refers to this callback's own argument and is valid only during the
            // call, so the card must not keep it.
            card->show_metadata(metadata ? &*metadata : nullptr);
            emit metadata_filled(shot_id);
        },
        options));
}

void VideoStoryboard::cards_built(const std::vector<GalleryRow>& rows)
{
    // Ends the build, so the next create_card call starts a new grid. The stars wait until now
    // because only at this point are all the shots that need one known, and they can share one
    // write.
    m_building = false;
    start_waiting_auto_stars();
    // An empty page has nothing to prewarm, and the loader is null once the workers have stopped.
    // Without a section filter an empty string is passed.
    if (!rows.empty() && m_lazy_metadata) {
        m_lazy_metadata->start_idle_prewarming(section_filter().value_or(QString()), PREWARM_FILES,
                                               VIDEO_PREWARM_DELAY.ms());
    }
}

VideoStoryboard* create_video_storyboard_page(const QString& project_path, const std::optional<QString>& section_filter,
                                              QWidget* parent, const ui::FloatingViewers& floating_viewers)
{
    // A page created with a parent is deleted by it, as usual in Qt; with a null parent the caller
    // owns the page.
    return new VideoStoryboard(project_path, section_filter, parent, floating_viewers);
}

} // namespace storyboard
