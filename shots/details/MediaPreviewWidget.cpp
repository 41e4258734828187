/*
 * Shows one take as a tile: a status line at once, then a picture or a text below it. Construction
 * reads the take record, checks the file and starts at most one background load. Its callbacks
 * later append to the same layout, clear the pending flag and emit preview_finished. Construction
 * and double click both build the path from the record and the project path, and the double click
 * passes it to a viewer. A preview that cannot be made leaves a text in the tile.
 */
#include "shots/details/MediaPreviewWidget.h"

#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "core/media/video_thumbnails.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/widget_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace shots
{
namespace
{

constexpr int TILE_WIDTH = 300;
constexpr int TILE_HEIGHT = 225;

// Plain text keeps an error or a file name that looks like markup from being drawn as such.
QLabel* message_label(const QString& text, const char* object_name, bool wrap)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setWordWrap(wrap);
    return label;
}

// The picture was decoded for the tile's box in its screen's pixels: shown as it is, no second
// scaled copy beside it.
QLabel* tile_picture(QImage picture, qreal ratio)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("image_label"));
    // Set on the image before conversion, because the pixmap takes the ratio over: 600 pixels at a
    // ratio of 2 fill 300 logical units.
    picture.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(std::move(picture)));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(TILE_WIDTH, TILE_HEIGHT);
    return label;
}

QString joined_path(const QString& root, const QString& relative)
{
    return core::media_file_path(root, relative);
}

} // namespace

MediaPreviewWidget::MediaPreviewWidget(const Record& take, const QString& project_path,
                                       ShotDetailsManager* details_manager, ui::FloatingViewers viewers,
                                       QWidget* parent)
    : QWidget(parent), m_take(take), m_project_path(project_path), m_details_manager(details_manager),
      m_viewers(std::move(viewers))
{
    setup_ui();
}

MediaPreviewWidget::~MediaPreviewWidget()
{
    // The callbacks hold this tile and its layout as raw pointers, so its tasks are cancelled
    // before either goes away.
    core::cancel_background_tasks(this);
}

// Called once, from the constructor. preview_finished is emitted only by the background callbacks,
// so a tile for an absent or empty file never sends it; m_preview_pending tells whether to wait.
void MediaPreviewWidget::setup_ui()
{
    if (!m_take.contains(QStringLiteral("file_path")) || !m_take.contains(QStringLiteral("take_type"))) {
        // Thrown before any task starts. This matters because the destructor, which cancels tasks,
        // does not run for an object whose constructor threw.
        throw std::invalid_argument("take record without file_path or take_type");
    }
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(5, 5, 5, 5);
    const QString file_path = joined_path(m_project_path, m_take.text(QStringLiteral("file_path")));
    const QFileInfo info(file_path);
    const bool exists = info.exists();
    const qint64 size = exists ? info.size() : 0;

    auto* status_layout = new QHBoxLayout;
    QString status;
    // Tested before the size, since an absent file also has size 0 here and would pass for a
    // placeholder.
    if (!exists) {
        status = QStringLiteral("\u274C File not found");
    } else if (size == 0) {
        status = QStringLiteral("\u26A0\uFE0F Empty placeholder file");
    } else {
        status = QStringLiteral("\u2705 Valid file");
    }
    status_layout->addWidget(message_label(status, "info_label", false));
    auto* path_label = new QLabel(QStringLiteral("File: ") + info.fileName());
    path_label->setTextFormat(Qt::PlainText);
    path_label->setWordWrap(true);
    status_layout->addWidget(path_label);
    status_layout->addWidget(new QLabel(QStringLiteral("Size: %1 bytes").arg(size)));
    status_layout->addStretch();
    layout->addLayout(status_layout);

    const QString kind = m_take.text(QStringLiteral("take_type"));
    // Any other take type, such as video_workflow, gets the status line and no preview.
    if (kind == QLatin1String("base_image")) {
        setup_image_preview(layout, file_path);
    } else if (kind == QLatin1String("final_video")) {
        setup_video_preview(layout, file_path);
    }
    // The widgets added so far have no parent until this call gives them to the tile. The
    // callbacks keep using the same layout afterwards.
    setLayout(layout);
}

void MediaPreviewWidget::setup_image_preview(QVBoxLayout* layout, const QString& file_path)
{
    const QFileInfo info(file_path);
    // An absent file adds nothing here, as the status line already reports it.
    if (info.exists() && info.size() > 0) {
        // Decoded on the thread pool (after the program's own checks, so a chunk declaring more than
        // the file holds never has the image library reserve it); the tile fills in afterwards.
        m_preview_pending = true;
        core::TaskOptions options;
        options.on_failure = [this, layout](const QString& error) {
            layout->addWidget(message_label(QStringLiteral("Error loading image: ") + error, "error_label", false));
            // The flag is cleared before the signal, so a slot that reads it finds the preview
            // finished. The other callbacks keep the same order.
            m_preview_pending = false;
            emit preview_finished();
        };
        // Computed here because it reads the widget, which must not be touched from a pool thread.
        const QSize box = details_internal::preview_box(this, TILE_WIDTH, TILE_HEIGHT);
        core::run_in_background(
            this,
            [file_path, box](const core::CancelCheck& cancelled) {
                // The worker uses only its copies of the path and the box, and leaves all label
                // building to the callback below.
                return core::decode_scaled_image(file_path, box, Qt::KeepAspectRatio, cancelled);
            },
            [this, layout](core::DecodedImage decoded) {
                // A null image arrives as a normal result, not through on_failure, and may carry
                // its own reason. That reason is word-wrapped; the short standard text is not.
                if (!decoded.image.isNull()) {
                    layout->addWidget(tile_picture(std::move(decoded.image), devicePixelRatioF()));
                } else {
                    // A picture too large to show says so; any other is no picture the tile can show.
                    layout->addWidget(message_label(
                        decoded.reason.isEmpty() ? QStringLiteral("Error: Invalid image file") : decoded.reason,
                        "error_label", !decoded.reason.isEmpty()));
                }
                m_preview_pending = false;
                emit preview_finished();
            },
            std::move(options));
    } else if (info.exists()) {
        layout->addWidget(message_label(
            QStringLiteral("This is a placeholder file. Upload an actual image to view it here."), "info_label", true));
    }
}

void MediaPreviewWidget::setup_video_preview(QVBoxLayout* layout, const QString& file_path)
{
    const QFileInfo info(file_path);
    if (info.exists() && info.size() > 0) {
        // The manager is needed only for its project path during this call; the callbacks do not
        // capture it.
        ShotDetailsManager* manager = m_details_manager;
        if (!manager) {
            core::console(QStringLiteral("Error loading video thumbnail: the tile was given no details_manager"));
            add_video_info(layout, file_path);
            // Returns before the pending flag is set, so the fallback text is there at once and no
            // signal follows.
            return;
        }
        // The lookup may decode a frame: it runs on the thread pool and the tile fills in afterwards.
        m_preview_pending = true;
        core::TaskOptions options;
        // Unlike the image path, the error goes to the console and the tile shows the general
        // text.
        options.on_failure = [this, layout, file_path](const QString& error) {
            core::console(QStringLiteral("Error loading video thumbnail: ") + error);
            add_video_info(layout, file_path);
            m_preview_pending = false;
            emit preview_finished();
        };
        core::load_video_preview_async(
            this, manager->project_path(), file_path, details_internal::preview_box(this, TILE_WIDTH, TILE_HEIGHT),
            Qt::KeepAspectRatio,
            [this, layout, file_path](core::VideoPreview preview) {
                // The picture is shown only when a preview path was returned, that file still
                // exists and the image was decoded; otherwise the text takes its place.
                if (preview.image_path && QFileInfo::exists(*preview.image_path) && !preview.image.isNull()) {
                    layout->addWidget(tile_picture(std::move(preview.image), devicePixelRatioF()));
                } else {
                    add_video_info(layout, file_path);
                }
                m_preview_pending = false;
                emit preview_finished();
            },
            std::move(options));
    } else if (info.exists()) {
        layout->addWidget(message_label(
            QStringLiteral("This is a placeholder file. Process with ComfyUI to generate video."), "info_label", true));
    }
}

void MediaPreviewWidget::add_video_info(QVBoxLayout* layout, const QString&)
{
    layout->addWidget(
        message_label(QStringLiteral("Video exists but associated preview PNG is missing or could not be generated."),
                      "error_label", true));
}

void MediaPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QString joined = joined_path(m_project_path, m_take.text(QStringLiteral("file_path")));
        // Looked up again at each double click, so a file that arrived or vanished after the tile
        // was built is judged by its present state.
        const QFileInfo info(joined);
        // Resolves links and "..", and is empty when the file does not exist; the cleaned absolute
        // path then stands in.
        const QString canonical = info.canonicalFilePath();
        const QString file_path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
        const QString kind = m_take.text(QStringLiteral("take_type"));
        QString error;
        // Only existence is asked, not size, so an empty placeholder is handed to the viewer too.
        if (kind == QLatin1String("base_image") && info.exists()) {
            if (!ui::open_in_image_viewer(m_viewers, file_path, m_project_path, &error)) {
                core::console(QStringLiteral("Error opening image viewer: ") + error);
            }
        } else if (kind == QLatin1String("final_video") && info.exists()) {
            if (!ui::open_in_video_player(m_viewers, file_path, m_project_path, &error)) {
                core::console(QStringLiteral("Error opening video player: ") + error);
            }
        }
    }
    // Reached for every button and after a failed open. The QWidget default passes a double click
    // on to mousePressEvent.
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace shots
