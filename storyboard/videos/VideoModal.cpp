// The video takes window: construction, layout, loading, tiles, previews and their metadata.

#include "storyboard/videos/VideoModal.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/media/video_thumbnails.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/video_metadata.h"
#include "storyboard/videos/VideoStoryboard.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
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
#include <stdexcept>

namespace storyboard
{
namespace
{

QString id_text(std::optional<qint64> shot_id)
{
    return shot_id ? QString::number(*shot_id) : QStringLiteral("None");
}

QString name_or_unknown(const VideoTakeItem& item)
{
    return item.filename.isEmpty() ? QStringLiteral("unknown") : item.filename;
}

QPushButton* tile_button(const QString& text, const char* object_name, const char* style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    if (style) {
        button->setStyleSheet(QString::fromLatin1(style));
    }
    return button;
}

QLabel* placeholder(const QString& text, QWidget* parent)
{
    QLabel* label = VideoStoryboard::create_placeholder_label(text, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // double-clicks go to the preview
    return label;
}

void set_label_texts(const QPointer<QLabel>& meta, const QPointer<QLabel>& fps, const QPointer<QLabel>& duration,
                     const std::array<QString, 3>& texts)
{
    if (meta) {
        meta->setText(texts[0]);
    }
    if (fps) {
        fps->setText(texts[1]);
    }
    if (duration) {
        duration->setText(texts[2]);
    }
}

const std::array<QString, 3> NO_METADATA_TEXTS{QStringLiteral("No metadata"), QStringLiteral("No FPS"),
                                               QStringLiteral("No duration")};

} // namespace

std::optional<std::array<QString, 3>> video_metadata_label_texts(const MediaMetadata& metadata)
{
    for (const char* key : {metadata_key::WIDTH, metadata_key::HEIGHT, metadata_key::FPS, metadata_key::DURATION_FORMATTED}) {
        if (!metadata.has(key)) {
            return std::nullopt;
        }
    }
    return std::array<QString, 3>{
        QStringLiteral("Width: %1px | Height: %2px").arg(metadata.integer(metadata_key::WIDTH)).arg(metadata.integer(metadata_key::HEIGHT)),
        QStringLiteral("FPS: %1").arg(metadata.number(metadata_key::FPS), 0, 'f', 2),
        QStringLiteral("Duration: ") + metadata.text(metadata_key::DURATION_FORMATTED)};
}

VideoModal::VideoModal(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                       VideoStoryboard* parent, QWidget* main_window)
    : QDialog(parent)
    , m_shot_name(shot_name)
    , m_shot_id(shot_id)
    , m_project_path(project_path)
    , m_db_path(core::project_db_path(project_path))
    , m_main_window(parent)
{
    Q_UNUSED(main_window)
    m_section = get_shot_section();
    setup_ui();
    QTimer::singleShot(VIDEO_MODAL_FIRST_LOAD_DELAY.ms(), this, &VideoModal::load_videos);
}

VideoModal::~VideoModal()
{
    // No worker outlives the window while it runs: each is told that nobody waits and waited for.
    for (const QPointer<VideoLoaderWorker>& worker : std::as_const(m_running_loaders)) {
        if (worker) {
            worker->cancel();
            worker->wait();
        }
    }
}

void VideoModal::setup_ui()
{
    setWindowTitle(m_shot_name + QStringLiteral(" - Video Management"));
    setFixedSize(1000, 700);
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    QString header_text = QStringLiteral("Video Management for %1 (%2)").arg(m_shot_name, id_text(m_shot_id));
    if (!m_section.isEmpty() && m_section != QLatin1String("Unknown")) {
        header_text += QStringLiteral("\nSection: ") + m_section;
    }
    auto* header = new QLabel(header_text, this);
    header->setObjectName(QStringLiteral("header_label"));
    header->setTextFormat(Qt::PlainText);
    header->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    header->setAlignment(Qt::AlignLeft);
    layout->addWidget(header);

    auto* info = new QLabel(QStringLiteral("Choose video to feature as the 'starred' video for this shot, click 'Replace' "
                                           "to overwrite existing video, or click 'Add Take' to add new takes to this shot."),
                            this);
    info->setWordWrap(true);
    info->setObjectName(QStringLiteral("info_label"));
    layout->addWidget(info);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_video_widget = new QWidget();
    m_video_grid = new QGridLayout(m_video_widget);
    m_video_grid->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(m_video_widget);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    m_close_button = new QPushButton(QStringLiteral("✕ Close"), this);
    m_close_button->setObjectName(QStringLiteral("close_button"));
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(m_close_button);
    buttons->addStretch();
    // A shot without a video take, or whose last take lost its file, still gets a way to add takes.
    m_bottom_add_button = tile_button(QStringLiteral("Add Take…"), "add_button", "background-color: #4CAF50; color: white;", this);
    m_bottom_add_button->hide();
    connect(m_bottom_add_button, &QPushButton::clicked, this, [this] { add_take(); });
    buttons->addWidget(m_bottom_add_button);
    m_refresh_data_button = new QPushButton(QStringLiteral("🔄 Refresh Data"), this);
    m_refresh_data_button->setObjectName(QStringLiteral("refresh_data_button"));
    connect(m_refresh_data_button, &QPushButton::clicked, this, &VideoModal::refresh_modal_data);
    buttons->addWidget(m_refresh_data_button);
    layout->addLayout(buttons);
}

QString VideoModal::get_shot_section()
{
    return core::read_shot_section(m_db_path, m_shot_id, m_shot_name);
}

bool VideoModal::can_delete_video_take()
{
    if (!m_shot_id) {
        return false;
    }
    QString error;
    const std::optional<qint64> count = core::read_take_count(m_db_path, *m_shot_id, QLatin1String(core::TAKE_FINAL_VIDEO), &error);
    if (!count) {
        core::console(QStringLiteral("Error checking video take deletion safety: ") + error);
    }
    return count.value_or(0) > 1;
}

QList<QFrame*> VideoModal::tiles() const
{
    QList<QFrame*> found;
    for (int i = 0; i < m_video_grid->count(); ++i) {
        if (auto* tile = qobject_cast<QFrame*>(m_video_grid->itemAt(i)->widget());
            tile && tile->objectName() == QLatin1String("widget")) {
            found << tile;
        }
    }
    return found;
}

void VideoModal::clear_grid()
{
    for (int i = m_video_grid->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_video_grid->itemAt(i);
        if (QWidget* widget = item ? item->widget() : nullptr) {
            delete m_video_grid->takeAt(i);
            widget->hide();
            core::cancel_background_tasks(widget);
            widget->deleteLater();
        }
    }
}

void VideoModal::load_videos()
{
    core::console(QStringLiteral("VideoModal: Starting to load videos for shot %1 (ID: %2)").arg(m_shot_name, id_text(m_shot_id)));
    clear_grid();
    m_bottom_add_button->hide();
    auto* loading = new QLabel(QStringLiteral("Loading videos..."), m_video_widget);
    loading->setAlignment(Qt::AlignCenter);
    m_video_grid->addWidget(loading, 0, 0);

    // A load started while another runs supersedes it: the earlier worker finishes on its own and
    // its result is dropped.
    const quint64 load = m_loads.advance();
    auto* worker = new VideoLoaderWorker({m_shot_name, m_shot_id, m_project_path});
    m_video_loader = worker;
    m_running_loaders.removeAll(nullptr);
    m_running_loaders << worker;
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
    connect(worker, &QThread::finished, this, [this, worker] { on_loader_finished(worker); });
    worker->start();
    core::console(QStringLiteral("VideoModal: Started QThread for video loading"));
}

void VideoModal::on_loader_finished(VideoLoaderWorker* worker)
{
    core::console(QStringLiteral("VideoModal: Worker thread finished"));
    // The worker deletes itself; the window only lets go of it.
    m_running_loaders.removeAll(worker);
    if (m_video_loader == worker) {
        m_video_loader.clear();
    }
}

void VideoModal::on_videos_error(const QString& error_message)
{
    core::console(QStringLiteral("VideoModal: Error occurred: ") + error_message);
    clear_grid();
    auto* label = new QLabel(error_message, m_video_widget);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    m_video_grid->addWidget(label, 0, 0);
    m_bottom_add_button->show();
    emit videos_shown();
}

void VideoModal::on_videos_loaded(const VideoTakeList& videos)
{
    core::console(QStringLiteral("VideoModal: Received %1 videos from worker thread").arg(videos.size()));
    clear_grid();
    if (videos.empty()) {
        auto* label = new QLabel(QStringLiteral("No valid videos found for this shot."), m_video_widget);
        label->setAlignment(Qt::AlignCenter);
        m_video_grid->addWidget(label, 0, 0);
        core::console(QStringLiteral("VideoModal: No videos found, showing empty message"));
        m_bottom_add_button->show();
        emit videos_shown();
        return;
    }
    // Whether the shot's takes may be deleted, and which take is the last one now: read once for
    // the whole build.
    const bool deletable = can_delete_video_take();
    const VideoTakeList current = get_final_videos_for_shot(m_project_path, m_shot_name, m_shot_id);
    bool add_on_a_tile = false;
    int placed = 0;
    for (size_t i = 0; i < videos.size(); ++i) {
        const std::shared_ptr<VideoTakeItem>& item = videos[i];
        if (!item->exists) {
            core::console(QStringLiteral("VideoModal: Skipping video %1 - file doesn't exist: %2").arg(i).arg(name_or_unknown(*item)));
            continue;
        }
        core::console(QStringLiteral("VideoModal: Creating widget for video %1: %2").arg(i).arg(name_or_unknown(*item)));
        try {
            const bool last_take = !current.empty() && current.back()->same_take(*item);
            QFrame* tile = create_video_widget(item, deletable, last_take);
            m_video_grid->addWidget(tile, int(i / 2), int(i % 2));
            add_on_a_tile = add_on_a_tile || last_take;
            ++placed;
            core::console(QStringLiteral("VideoModal: Successfully created widget %1 for video %2").arg(placed).arg(i));
        } catch (const std::exception& e) {
            core::console(QStringLiteral("VideoModal: Error creating widget for video %1: %2").arg(i).arg(QString::fromUtf8(e.what())));
        }
    }
    // The two columns line up: every tile as wide as the widest (a tile with more buttons is wider).
    int widest = 0;
    for (QFrame* tile : tiles()) {
        widest = std::max(widest, tile->sizeHint().width());
    }
    for (QFrame* tile : tiles()) {
        tile->setFixedWidth(widest);
    }
    core::console(QStringLiteral("VideoModal: Successfully created %1 out of %2 video widgets").arg(placed).arg(videos.size()));
    m_bottom_add_button->setVisible(!add_on_a_tile);
    emit videos_shown();
}

QFrame* VideoModal::create_video_widget(const std::shared_ptr<VideoTakeItem>& vid_info, bool deletable, bool last_take)
{
    auto* tile = new QFrame();
    tile->setObjectName(QStringLiteral("widget"));
    tile->setFrameShape(QFrame::Box);
    tile->setLineWidth(1);
    auto* layout = new QVBoxLayout(tile);
    layout->addWidget(create_video_preview(*vid_info), 0, Qt::AlignHCenter);

    auto* info = new QVBoxLayout();
    const auto info_label = [tile, info](const QString& text, const char* name) {
        auto* label = new QLabel(text, tile);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        info->addWidget(label);
        return label;
    };
    info_label(vid_info->filename.isEmpty() ? vid_info->take_id : vid_info->filename, "take_label");
    QLabel* meta_label = info_label(QStringLiteral("Loading metadata..."), "meta_label");
    QLabel* fps_label = info_label(QStringLiteral("Loading FPS..."), "fps_label");
    QLabel* duration_label = info_label(QStringLiteral("Loading duration..."), "duration_label");
    layout->addLayout(info);

    auto* buttons = new QHBoxLayout();
    auto* star = tile_button(vid_info->starred ? QStringLiteral("⭐") : QStringLiteral("☆"),
                             vid_info->starred ? "select_button_starred" : "select_button", nullptr, tile);
    connect(star, &QPushButton::clicked, this, [this, vid_info] { select_video(vid_info); });
    buttons->addWidget(star);
    auto* replace = tile_button(QStringLiteral("Replace…"), "replace_button", "background-color: #2196F3; color: white;", tile);
    connect(replace, &QPushButton::clicked, this, [this, vid_info] { replace_video(vid_info); });
    buttons->addWidget(replace);
    if (deletable) {
        auto* remove = tile_button(QStringLiteral("🗑️ Delete"), "delete_button", "background-color: #F44336; color: white;", tile);
        connect(remove, &QPushButton::clicked, this, [this, vid_info] { confirm_delete_video_take(vid_info); });
        buttons->addWidget(remove);
    }
    if (last_take) {
        auto* add = tile_button(QStringLiteral("Add Take…"), "add_button", "background-color: #4CAF50; color: white;", tile);
        connect(add, &QPushButton::clicked, this, [this] { add_take(); });
        buttons->addWidget(add);
    }
    layout->addLayout(buttons);

    _start_lazy_metadata_loading(tile, vid_info, meta_label, fps_label, duration_label);
    return tile;
}

QFrame* VideoModal::create_video_preview(const VideoTakeItem& vid_info)
{
    auto* preview = new QFrame();
    preview->setObjectName(QStringLiteral("preview_widget"));
    preview->setFixedSize(PREVIEW_SIZE);
    auto* layout = new QVBoxLayout(preview);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFileInfo video(vid_info.full_path);
    if (video.exists() && video.size() > 0) {
        fill_preview(preview, vid_info.full_path);
    } else {
        layout->addWidget(placeholder(QStringLiteral("No Video"), preview));
    }
    preview->setProperty("video_path", vid_info.full_path);
    preview->setProperty("take_id", vid_info.take_id);
    preview->installEventFilter(this);
    return preview;
}

void VideoModal::fill_preview(QFrame* preview, const QString& video_path)
{
    // The picture is looked up (and a first frame extracted when none is cached) and scaled off
    // the GUI thread; it reaches the preview only while the preview exists.
    const auto deliver = [preview](core::VideoPreview made) {
        QLayout* layout = preview->layout();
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
        preview->setProperty("preview_filled", true);
    };
    if (VideoStoryboard* page = main_window()) {
        page->load_video_preview_async(preview, video_path, PREVIEW_SIZE, Qt::KeepAspectRatioByExpanding, deliver);
    } else {
        core::load_video_preview_async(preview, m_project_path, video_path, PREVIEW_SIZE, Qt::KeepAspectRatioByExpanding,
                                       deliver);
    }
}

void VideoModal::_start_lazy_metadata_loading(QFrame* widget, const std::shared_ptr<VideoTakeItem>& vid_info,
                                              QLabel* meta_label, QLabel* fps_label, QLabel* duration_label)
{
    core::console(QStringLiteral("VideoModal: Starting lazy metadata loading for ") + name_or_unknown(*vid_info));
    widget->setProperty("meta_label", QVariant::fromValue<QObject*>(meta_label));
    widget->setProperty("fps_label", QVariant::fromValue<QObject*>(fps_label));
    widget->setProperty("duration_label", QVariant::fromValue<QObject*>(duration_label));
    widget->setProperty("file_path", vid_info->full_path);
    // Tiles first: no metadata is asked for until the tile has stood for a moment.
    QTimer::singleShot(VIDEO_TILE_METADATA_DELAY.ms(), widget, [this, vid_info, meta_label, fps_label, duration_label] {
        load_metadata_async(vid_info, meta_label, fps_label, duration_label);
    });
}

void VideoModal::load_metadata_async(const std::shared_ptr<VideoTakeItem>& vid_info, QLabel* meta_label,
                                     QLabel* fps_label, QLabel* duration_label)
{
    try {
        const QString path = vid_info->full_path;
        core::console(QStringLiteral("VideoModal: Loading metadata for ") + QDir::toNativeSeparators(path));
        if (!QFileInfo::exists(path)) {
            return;
        }
        VideoStoryboard* page = main_window();
        if (LazyMetadataManager* manager = page ? page->lazy_metadata() : nullptr) {
            core::console(QStringLiteral("VideoModal: Using lazy metadata manager"));
            manager->get_metadata(
                path, [this](const QString& answered, const MediaMetadata& metadata) { _on_metadata_loaded(answered, metadata); },
                this);
            return;
        }
        core::console(QStringLiteral("VideoModal: Using fallback metadata loading"));
        read_metadata_directly(path, true, meta_label, fps_label, duration_label, false);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("VideoModal: Error loading metadata for %1: %2").arg(name_or_unknown(*vid_info), QString::fromUtf8(e.what())));
    }
}

void VideoModal::read_metadata_directly(const QString& path, bool use_cache, QLabel* meta_label, QLabel* fps_label,
                                        QLabel* duration_label, bool empty_texts_without_record)
{
    // The lookup may run ffprobe and ffmpeg: it runs on a worker, and its answer reaches the
    // labels only while they exist.
    const QPointer<QLabel> meta(meta_label);
    const QPointer<QLabel> fps(fps_label);
    const QPointer<QLabel> duration(duration_label);
    const QString name = QFileInfo(path).fileName();
    core::run_in_background(
        meta_label,
        [path, use_cache, project = m_project_path](const core::CancelCheck& cancelled) {
            return get_video_info_with_fallback(path, use_cache, project, cancelled);
        },
        [meta, fps, duration, name, empty_texts_without_record](std::optional<MediaMetadata> record) {
            if (!record || record->is_empty()) {
                if (empty_texts_without_record) {
                    set_label_texts(meta, fps, duration, NO_METADATA_TEXTS);
                } else {
                    core::console(QStringLiteral("VideoModal: No metadata available for ") + name);
                }
                return;
            }
            core::console(QStringLiteral("VideoModal: Updating labels for ") + name);
            // A record that lacks one of its four facts (an ffmpeg report) reads as none.
            set_label_texts(meta, fps, duration, video_metadata_label_texts(*record).value_or(NO_METADATA_TEXTS));
        });
}

void VideoModal::_on_metadata_loaded(const QString& file_path_str, const MediaMetadata& metadata)
{
    try {
        const int count = m_video_grid->count();
        for (int i = 0; i < count; ++i) {
            QLayoutItem* item = m_video_grid->itemAt(i);
            QWidget* widget = item ? item->widget() : nullptr;
            if (!widget || widget->property("file_path").toString() != file_path_str
                || !widget->property("file_path").isValid()) {
                continue;
            }
            const QPointer<QLabel> meta(qobject_cast<QLabel*>(widget->property("meta_label").value<QObject*>()));
            const QPointer<QLabel> fps(qobject_cast<QLabel*>(widget->property("fps_label").value<QObject*>()));
            const QPointer<QLabel> duration(qobject_cast<QLabel*>(widget->property("duration_label").value<QObject*>()));
            if (meta && fps && duration) {
                const std::array<QString, 3> texts = video_metadata_label_texts(metadata).value_or(NO_METADATA_TEXTS);
                QTimer::singleShot(0, meta, [meta, fps, duration, texts] { set_label_texts(meta, fps, duration, texts); });
            }
            return; // the first tile of that file takes the answer
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error updating metadata labels: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace storyboard
