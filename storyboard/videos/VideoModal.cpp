// The video takes window: construction, layout, loading, tiles, previews and their metadata.

#include "storyboard/videos/VideoModal.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/media/video_thumbnails.h"
#include "core/store/shot_records.h"
#include "storyboard/gallery/shown_picture.h"
#include "storyboard/gallery/takes_window_host.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "storyboard/videos/starred_videos.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace storyboard
{
namespace
{

// A shot without an id is written as "None" in the window's header and in its console lines.
QString id_text(std::optional<qint64> shot_id)
{
    return shot_id ? QString::number(*shot_id) : QStringLiteral("None");
}

QString name_or_unknown(const VideoTakeItem& item)
{
    return item.filename.isEmpty() ? QStringLiteral("unknown") : item.filename;
}

// The values are matched to the fields of TakesKind by position, so a change of order there has to
// be repeated here. The last one is a function address through which the shared takes window stars
// a final video.
TakesKind video_kind()
{
    return {core::TAKE_FINAL_VIDEO,
            "video",
            QStringLiteral(
                "This will permanently remove this take. The video file will be zeroed out and any corresponding "
                "thumbnail files will be removed.\n\nThis action cannot be undone. Continue?"),
            QStringLiteral("Take has been zeroed out and orphaned thumbnails cleaned up."),
            QStringLiteral("New takes added successfully."),
            false,
            &star_final_video};
}

QLabel* placeholder(const QString& text, QWidget* parent)
{
    QLabel* label = VideoStoryboard::create_placeholder_label(text, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // double-clicks go to the preview
    return label;
}

// Entry i of the texts goes to label i: frame size, frame rate, duration. Each pointer is tested
// on its own, because a label that was deleted with its tile reads as null here.
void set_label_texts(const std::array<QPointer<QLabel>, 3>& labels, const std::array<QString, 3>& texts)
{
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i]) {
            labels[i]->setText(texts[i]);
        }
    }
}

const std::array<QString, 3> NO_METADATA_TEXTS{QStringLiteral("No metadata"), QStringLiteral("No FPS"),
                                               QStringLiteral("No duration")};

} // namespace

// All or nothing: if one of the four facts is missing, no text is returned and the caller picks
// its own replacement. A record of 1920 by 1080 at 29.97 gives "Width: 1920px | Height: 1080px"
// and "FPS: 29.97", followed by the duration as the record words it.
std::optional<std::array<QString, 3>> video_metadata_label_texts(const MediaMetadata& metadata)
{
    for (const char* key :
         {metadata_key::WIDTH, metadata_key::HEIGHT, metadata_key::FPS, metadata_key::DURATION_FORMATTED}) {
        if (!metadata.has(key)) {
            return std::nullopt;
        }
    }
    return std::array<QString, 3>{QStringLiteral("Width: %1px | Height: %2px")
                                      .arg(metadata.integer(metadata_key::WIDTH))
                                      .arg(metadata.integer(metadata_key::HEIGHT)),
                                  QStringLiteral("FPS: %1").arg(metadata.number(metadata_key::FPS), 0, 'f', 2),
                                  QStringLiteral("Duration: ") + metadata.text(metadata_key::DURATION_FORMATTED)};
}

VideoModal::VideoModal(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                       QWidget* parent, QWidget* main_window)
    : TakesWindow(video_kind(), shot_name, shot_id, project_path, parent)
{
    Q_UNUSED(main_window)
    setup_ui();
    // The first load starts from the event loop, after the constructor has returned. With the
    // window as the timer's context, a window closed and destroyed before the delay ends starts no
    // load.
    QTimer::singleShot(VIDEO_MODAL_FIRST_LOAD_DELAY.ms(), this, &VideoModal::load_videos);
}

VideoModal::~VideoModal()
{
    // Each running loader is told that nobody waits for its list; it holds copies of what it reads,
    // never reaches the window, and deletes itself once its thread has finished, so the window
    // waits for none of them.
    for (const QPointer<VideoLoaderWorker>& worker : std::as_const(m_running_loaders)) {
        // Loaders that have already deleted themselves read as null and need no word.
        if (worker) {
            worker->cancel();
        }
    }
}

// Has to run before the first load, which uses the grid and the bottom add button put in place
// here.
void VideoModal::setup_ui()
{
    setWindowTitle(shot_name() + QStringLiteral(" - Video Management"));
    setFixedSize(1000, 700);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    QLabel* header = build_header(QStringLiteral("Video Management for %1 (%2)").arg(shot_name(), id_text(shot_id())));
    header->setAlignment(Qt::AlignLeft);
    layout->addWidget(header);

    auto* info =
        new QLabel(QStringLiteral("Choose video to feature as the 'starred' video for this shot, click 'Replace' "
                                  "to overwrite existing video, or click 'Add Take' to add new takes to this shot."),
                   this);
    info->setWordWrap(true);
    info->setObjectName(QStringLiteral("info_label"));
    layout->addWidget(info);
    layout->addWidget(build_grid(Qt::AlignTop | Qt::AlignHCenter), 1);

    // Comes before the lines below, which connect and place the buttons that close_button() and
    // bottom_add_button() return.
    build_bottom_buttons(false);
    connect(close_button(), &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(close_button());
    // The stretch pushes Close to the left edge and the add and refresh buttons to the right.
    buttons->addStretch();
    buttons->addWidget(bottom_add_button());
    m_refresh_data_button = new QPushButton(QStringLiteral("🔄 Refresh Data"), this);
    m_refresh_data_button->setObjectName(QStringLiteral("refresh_data_button"));
    connect(m_refresh_data_button, &QPushButton::clicked, this, &VideoModal::refresh_modal_data);
    buttons->addWidget(m_refresh_data_button);
    layout->addLayout(buttons);
}

// The cast leaves a null record null, so callers can test the result for a widget that belongs to
// no tile.
const VideoTile* VideoModal::video_tile(const QObject* widget) const
{
    // Only this window places tiles, all of them video tiles.
    return static_cast<const VideoTile*>(tile_record(widget));
}

// Empties the grid first, so tiles of an earlier load do not stay usable while the new list is
// read. The add button is hidden until the outcome decides whether it belongs at the bottom or on
// a tile.
void VideoModal::load_videos()
{
    core::console(QStringLiteral("VideoModal: Starting to load videos for shot %1 (ID: %2)")
                      .arg(shot_name(), id_text(shot_id())));
    clear_grid();
    bottom_add_button()->hide();
    auto* loading = new QLabel(QStringLiteral("Loading videos..."), grid_widget());
    loading->setAlignment(Qt::AlignCenter);
    grid_layout()->addWidget(loading, 0, 0);

    // A load started while another runs supersedes it: the earlier worker finishes on its own and
    // its result is dropped.
    const quint64 load = m_loads.advance();
    // Made without a parent, because a child would be destroyed together with the window while its
    // thread may still be running.
    auto* worker = new VideoLoaderWorker({shot_name(), shot_id(), project_path()});
    m_video_loader = worker;
    // Drops the entries of workers that have deleted themselves since the last load.
    m_running_loaders.removeAll(nullptr);
    m_running_loaders << worker;
    // The signal is emitted on the worker's thread and the window is the receiver, so the handler
    // runs on the GUI thread and is not called once the window is gone.
    connect(worker, &VideoLoaderWorker::videos_loaded, this, [this, load](const VideoTakeList& videos) {
        if (load == m_loads.current()) {
            on_videos_loaded(videos);
        }
    });
    connect(worker, &VideoLoaderWorker::error_occurred, this, [this, load](const QString& message) {
        if (load == m_loads.current()) {
            on_videos_error(message);
        }
    });
    // Connected without a check of the load number, since a superseded worker has to leave the
    // list of running loaders as well.
    connect(worker, &QThread::finished, this, [this, worker] { on_loader_finished(worker); });
    worker->start();
    core::console(QStringLiteral("VideoModal: Started QThread for video loading"));
}

// The pointer is only compared here, not followed, so the function does not depend on the worker
// still being alive.
void VideoModal::on_loader_finished(VideoLoaderWorker* worker)
{
    core::console(QStringLiteral("VideoModal: Worker thread finished"));
    // The worker deletes itself; the window only lets go of it.
    m_running_loaders.removeAll(worker);
    // A newer load may have put its own worker here already; that one has to stay.
    if (m_video_loader == worker) {
        m_video_loader.clear();
    }
}

// Used for an empty list and for an error alike. No tile exists to carry the add button, so the
// bottom one is shown, and videos_shown is emitted so that listeners learn of the end of the load
// in these cases too.
void VideoModal::show_grid_message(const QString& text)
{
    clear_grid();
    auto* label = new QLabel(text, grid_widget());
    // Error texts can contain angle brackets, which a label would otherwise be free to read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    grid_layout()->addWidget(label, 0, 0);
    bottom_add_button()->show();
    emit videos_shown();
}

void VideoModal::on_videos_error(const QString& error_message)
{
    core::console(QStringLiteral("VideoModal: Error occurred: ") + error_message);
    show_grid_message(error_message);
}

void VideoModal::on_videos_loaded(const VideoTakeList& videos)
{
    core::console(QStringLiteral("VideoModal: Received %1 videos from worker thread").arg(videos.size()));
    // A database that could not be read also ends up here, because the lookup answers such an
    // error with an empty list.
    if (videos.empty()) {
        core::console(QStringLiteral("VideoModal: No videos found, showing empty message"));
        show_grid_message(QStringLiteral("No valid videos found for this shot."));
        return;
    }
    // Removes the "Loading videos..." label, which occupies the first cell.
    clear_grid();
    const bool add_on_a_tile = place_video_tiles(videos);
    // Has to follow the placing of all tiles, since the common width is taken from their size
    // hints.
    align_tile_widths();
    // The bottom button stands in when no tile carries one, for example when the last take's file
    // is missing and its tile was therefore skipped.
    bottom_add_button()->setVisible(!add_on_a_tile);
    emit videos_shown();
}

// Places a tile for each take whose file was present and returns whether one of them carries the
// add button.
bool VideoModal::place_video_tiles(const VideoTakeList& videos)
{
    // Whether the shot's takes may be deleted, and which take is the last one now: read once for
    // the whole build.
    const bool deletable = can_delete_video_take();
    // A fresh read, so the last take is the one in the database at this moment and not the one in
    // the list handed over. If a take was added in between, no tile may match, and the bottom add
    // button is shown instead.
    const VideoTakeList current = get_final_videos_for_shot(project_path(), shot_name(), shot_id());
    bool add_on_a_tile = false;
    int placed = 0;
    for (size_t i = 0; i < videos.size(); ++i) {
        const std::shared_ptr<VideoTakeItem>& item = videos[i];
        if (!item->exists) {
            core::console(QStringLiteral("VideoModal: Skipping video %1 - file doesn't exist: %2")
                              .arg(i)
                              .arg(name_or_unknown(*item)));
            continue;
        }
        core::console(
            QStringLiteral("VideoModal: Creating widget for video %1: %2").arg(i).arg(name_or_unknown(*item)));
        // Caught per take, so a tile that cannot be built costs only itself and the remaining
        // takes still appear.
        try {
            const bool last_take = !current.empty() && current.back()->same_take(*item);
            // The cell follows from the take's index in the list, not from the count of placed
            // tiles: index 3 goes to row 1, column 1. With index 1 skipped, index 2 still goes to
            // row 1, column 0, and the cell at row 0, column 1 stays empty.
            place_tile(create_video_widget(item, deletable, last_take), int(i / 2), int(i % 2));
            // Set after the tile has been placed, so a tile that failed on the way does not count
            // as carrying the button.
            add_on_a_tile = add_on_a_tile || last_take;
            ++placed;
            core::console(QStringLiteral("VideoModal: Successfully created widget %1 for video %2").arg(placed).arg(i));
        } catch (const std::exception& e) {
            core::console(
                QStringLiteral("VideoModal: Error creating widget for video %1: %2").arg(i).arg(core::error_text(e)));
        }
    }
    core::console(
        QStringLiteral("VideoModal: Successfully created %1 out of %2 video widgets").arg(placed).arg(videos.size()));
    return add_on_a_tile;
}

void VideoModal::align_tile_widths()
{
    // The two columns line up: every tile as wide as the widest (a tile with more buttons is wider).
    int widest = 0;
    // First pass finds the maximum, second pass applies it: hints of 420 and 500 make both tiles
    // 500 wide. Without tiles neither loop does anything.
    for (QFrame* tile : tiles()) {
        widest = std::max(widest, tile->sizeHint().width());
    }
    for (QFrame* tile : tiles()) {
        tile->setFixedWidth(widest);
    }
}

// Builds the frame and the record that describes it as a pair. The frame has no parent yet; the
// caller passes the record to place_tile(), which puts the tile in the grid.
std::unique_ptr<VideoTile> VideoModal::create_video_widget(const std::shared_ptr<VideoTakeItem>& vid_info,
                                                           bool deletable, bool last_take)
{
    auto record = std::make_unique<VideoTile>();
    record->item = vid_info;
    record->path = vid_info->full_path;
    record->take_id = vid_info->take_id;
    auto* tile = new QFrame();
    record->frame = tile;
    tile->setObjectName(QStringLiteral("widget"));
    tile->setFrameShape(QFrame::Box);
    tile->setLineWidth(1);
    auto* layout = new QVBoxLayout(tile);
    record->opener = create_video_preview(*vid_info);
    layout->addWidget(record->opener, 0, Qt::AlignHCenter);

    auto* info = new QVBoxLayout();
    // Creates a plain-text label, adds it to the info column and returns it, so the metadata
    // labels can be kept in the record for later updates.
    const auto info_label = [tile, info](const QString& text, const char* name) {
        auto* label = new QLabel(text, tile);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        info->addWidget(label);
        return label;
    };
    // The take id stands in when the stored path yields no file name.
    info_label(vid_info->filename.isEmpty() ? vid_info->take_id : vid_info->filename, "take_label");
    // The order matters: the metadata texts are assigned by index, so size, frame rate and
    // duration must stay in these places.
    record->labels = {info_label(QStringLiteral("Loading metadata..."), "meta_label"),
                      info_label(QStringLiteral("Loading FPS..."), "fps_label"),
                      info_label(QStringLiteral("Loading duration..."), "duration_label")};
    layout->addLayout(info);

    TileButtons buttons;
    buttons.starred = vid_info->starred;
    buttons.star_name = vid_info->starred ? "select_button_starred" : "select_button";
    buttons.replace_text = QStringLiteral("Replace…");
    buttons.deletable = deletable;
    buttons.carries_add = last_take;
    // Both actions capture the shared pointer, which keeps the take's record alive as long as the
    // buttons can call them, even after the loaded list itself is gone.
    layout->addLayout(build_tile_buttons(
        tile, buttons, vid_info->full_path, [this, vid_info] { select_video(vid_info); },
        [this, vid_info] { replace_video(vid_info); }));
    // Called last, because it copies the frame, the item and the labels out of the record.
    _start_lazy_metadata_loading(*record);
    return record;
}

QFrame* VideoModal::create_video_preview(const VideoTakeItem& vid_info)
{
    auto* preview = new QFrame();
    preview->setObjectName(QStringLiteral("preview_widget"));
    preview->setFixedSize(PREVIEW_SIZE);
    auto* layout = new QVBoxLayout(preview);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFileInfo video(vid_info.full_path);
    // A file of zero bytes counts as no video. New takes start as such empty files, so they show
    // "No Video" without a frame being looked for.
    if (video.exists() && video.size() > 0) {
        fill_preview(preview, vid_info.full_path);
    } else {
        layout->addWidget(placeholder(QStringLiteral("No Video"), preview));
    }
    return preview;
}

void VideoModal::fill_preview(QFrame* preview, const QString& video_path)
{
    // The picture is looked up (and a first frame extracted when none is cached) and scaled off
    // the GUI thread, on the host's preview workers when there is one; it reaches the preview only
    // while the preview exists.
    const auto deliver = [this, preview](core::VideoPreview made) {
        QLayout* layout = preview->layout();
        // Two failures are kept apart: no picture path means none was found or made, while a path
        // with a null image means the picture could not be turned into an image.
        if (!made.image_path) {
            layout->addWidget(placeholder(QStringLiteral("No Preview"), preview));
        } else if (made.image.isNull()) {
            layout->addWidget(placeholder(QStringLiteral("Preview Error"), preview));
        } else {
            auto* picture = new QLabel(preview);
            picture->setAlignment(Qt::AlignCenter);
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->setPixmap(QPixmap::fromImage(made.image));
            layout->addWidget(picture);
        }
        // Set for the two failure placeholders as well, so the flag means that the preview was
        // answered. The record is looked up at delivery time and may be null for a preview that is
        // not part of a placed tile.
        if (auto* tile = static_cast<VideoTile*>(tile_record(preview))) {
            tile->preview_filled = true;
        }
    };
    core::TaskOptions options;
    options.pool = host() ? host()->preview_workers() : nullptr;
    // Decoded for the preview's box in its screen's pixels; the window keeps only what that box shows
    // of a covering picture, drawn at the screen's ratio.
    const QSize box = device_box(preview, PREVIEW_SIZE);
    // Read now and captured by value, so the fitting step below works without asking the widget
    // for its size or ratio.
    const qreal ratio = preview->devicePixelRatioF();
    core::load_video_preview_async(
        preview, project_path(), video_path, box, Qt::KeepAspectRatioByExpanding,
        [deliver, box, ratio](core::VideoPreview made) {
            // The order counts: the picture is fitted in device pixels first and only then marked
            // with the ratio. At a ratio of 2 the box has twice the preview's width and height in
            // pixels, and the marked image is drawn at the preview's own size.
            made.image = fitted_to_box(std::move(made.image), box, Qt::KeepAspectRatioByExpanding);
            made.image.setDevicePixelRatio(ratio);
            deliver(std::move(made));
        },
        options);
}

// The timer hangs on the tile's frame, so a tile cleared before the delay ends asks for nothing.
// The item and the labels are captured as copies because the tile reference is only good for this
// call.
void VideoModal::_start_lazy_metadata_loading(const VideoTile& tile)
{
    core::console(QStringLiteral("VideoModal: Starting lazy metadata loading for ") + name_or_unknown(*tile.item));
    // Tiles first: no metadata is asked for until the tile has stood for a moment.
    QTimer::singleShot(VIDEO_TILE_METADATA_DELAY.ms(), tile.frame,
                       [this, item = tile.item, labels = tile.labels] { load_metadata_async(item, labels); });
}

// Chooses between two routes: the host's metadata manager, whose answer is matched to a tile by
// path, and a direct background read, which writes to the given labels.
void VideoModal::load_metadata_async(const std::shared_ptr<VideoTakeItem>& vid_info,
                                     const std::array<QPointer<QLabel>, 3>& labels)
{
    try {
        const QString path = vid_info->full_path;
        core::console(QStringLiteral("VideoModal: Loading metadata for ") + QDir::toNativeSeparators(path));
        if (!QFileInfo::exists(path)) {
            return;
        }
        // The window can stand without a host, and a host can be without a manager; both cases
        // take the direct read below.
        if (host() && host()->takes_metadata()) {
            core::console(QStringLiteral("VideoModal: Using lazy metadata manager"));
            ask_for_metadata(path);
            return;
        }
        core::console(QStringLiteral("VideoModal: Using fallback metadata loading"));
        // The cache may answer this read. If no record is found, the labels keep their texts and
        // only a console line is written.
        read_metadata_directly(path, true, labels, false);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("VideoModal: Error loading metadata for %1: %2")
                          .arg(name_or_unknown(*vid_info), core::error_text(e)));
    }
}

// Follows host() and its manager without a test, so callers have to make sure that both exist, as
// load_metadata_async() does.
void VideoModal::ask_for_metadata(const QString& path)
{
    host()->takes_metadata()->get_metadata(
        path,
        [this](const QString& answered, const MediaMetadata& metadata) { _on_metadata_loaded(answered, metadata); },
        this);
}

void VideoModal::read_metadata_directly(const QString& path, bool use_cache,
                                        const std::array<QPointer<QLabel>, 3>& labels, bool empty_texts_without_record)
{
    // The lookup may run ffprobe and ffmpeg: it runs on a worker, and its answer reaches the
    // labels only while they exist.
    const QString name = QFileInfo(path).fileName();
    // The first label stands for all three as the owner of the task; they belong to the same tile
    // and go with it.
    core::run_in_background(
        labels[0].data(),
        [path, use_cache, project = project_path()](const core::CancelCheck& cancelled) {
            return get_video_info_with_fallback(path, use_cache, project, cancelled);
        },
        [labels, name, empty_texts_without_record](std::optional<MediaMetadata> record) {
            // No record and an empty record are treated alike. The flag decides between the three
            // "No ..." texts, for a caller that must replace older values, and leaving the labels
            // alone.
            if (!record || record->is_empty()) {
                if (empty_texts_without_record) {
                    set_label_texts(labels, NO_METADATA_TEXTS);
                } else {
                    core::console(QStringLiteral("VideoModal: No metadata available for ") + name);
                }
                return;
            }
            core::console(QStringLiteral("VideoModal: Updating labels for ") + name);
            // A record that lacks one of its four facts (an ffmpeg report) reads as none.
            set_label_texts(labels, video_metadata_label_texts(*record).value_or(NO_METADATA_TEXTS));
        });
}

void VideoModal::_on_metadata_loaded(const QString& file_path_str, const MediaMetadata& metadata)
{
    try {
        for (const std::unique_ptr<TakeTile>& record : tile_records()) {
            // An exact comparison of strings: it matches because the path given to the manager
            // comes from the same full_path that the tile's record holds.
            if (record->path != file_path_str) {
                continue;
            }
            const std::array<QPointer<QLabel>, 3> labels = static_cast<const VideoTile&>(*record).labels;
            // The labels are written as a set, so a tile that has lost one of them is left alone.
            if (labels[0] && labels[1] && labels[2]) {
                const std::array<QString, 3> texts = video_metadata_label_texts(metadata).value_or(NO_METADATA_TEXTS);
                // The texts are set on the next pass of the event loop, from copies and not from
                // the metadata reference, which need not outlive this call. If the first label is
                // deleted before that, the update is dropped.
                QTimer::singleShot(0, labels[0].data(), [labels, texts] { set_label_texts(labels, texts); });
            }
            return; // the first tile of that file takes the answer
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error updating metadata labels: ") + core::error_text(e));
    }
}

} // namespace storyboard
