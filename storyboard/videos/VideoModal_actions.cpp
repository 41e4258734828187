// The video takes window's actions: star, replace, zero out, add, refresh, and its event filter.

#include "storyboard/videos/VideoModal.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/json_file.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "storyboard/videos/AddTakeDialog.h"
#include "storyboard/videos/VideoReplaceDialog.h"
#include "storyboard/videos/VideoStoryboard.h"
#include "storyboard/videos/starred_videos.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

QString companion_png(const QString& video_path)
{
    const QFileInfo info(video_path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return QDir(info.path()).filePath(stem + QStringLiteral(".png"));
}

} // namespace

void VideoModal::select_video(const std::shared_ptr<VideoTakeItem>& vid_info)
{
    try {
        VideoStoryboard* page = main_window();
        const bool starred = m_shot_id && (page ? page->star_video_for_shot(*m_shot_id, vid_info->take_id, m_shot_name)
                                                : star_final_video(m_project_path, *m_shot_id, vid_info->take_id, m_shot_name));
        if (!starred) {
            return; // the store printed why; the window stays open
        }
        core::dialogs::information(this, QStringLiteral("Success"),
                                   QStringLiteral("Video %1 selected as starred.").arg(vid_info->filename));
        if ((page = main_window())) {
            page->set_starred_videos(page->get_all_starred_videos());
            page->refresh_gallery();
        }
        close();
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to select video: ") + QString::fromUtf8(e.what()));
    }
}

void VideoModal::replace_video(const std::shared_ptr<VideoTakeItem>& vid_info)
{
    try {
        core::dialogs::Owned<VideoReplaceDialog> dialog(this, vid_info, m_project_path, m_db_path);
        if (core::dialogs::run_dialog(dialog) != QDialog::Accepted) {
            return;
        }
        load_videos();
        if (VideoStoryboard* page = main_window()) {
            page->refresh_gallery();
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error replacing video: ") + QString::fromUtf8(e.what()));
    }
}

void VideoModal::add_take()
{
    try {
        core::dialogs::Owned<AddTakeDialog> dialog(m_shot_name, m_shot_id, m_project_path, this);
        if (core::dialogs::run_dialog(dialog) != QDialog::Accepted) {
            return;
        }
        load_videos();
        core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("New takes added successfully."));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error adding takes: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<QString> VideoModal::refuse_outside_shot_folder(const QString& path) const
{
    const QString folder = m_shot_id ? QDir(m_project_path).filePath(QStringLiteral("media/%1").arg(*m_shot_id)) : QString();
    const QString media = QDir(m_project_path).filePath(QStringLiteral("media"));
    if (folder.isEmpty() || !core::is_inside(media, path) || !core::is_inside(folder, path) || core::is_inside(path, folder)) {
        return QStringLiteral("the take file is not inside the shot's folder %1: %2")
            .arg(QDir::toNativeSeparators(folder.isEmpty() ? media : folder), QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

void VideoModal::confirm_delete_video_take(const std::shared_ptr<VideoTakeItem>& vid_info)
{
    const QMessageBox::StandardButton answer = core::dialogs::question(
        this, QStringLiteral("Delete Take"),
        QStringLiteral("This will permanently remove this take. The video file will be zeroed out and any corresponding "
                       "thumbnail files will be removed.\n\nThis action cannot be undone. Continue?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    try {
        const QString video = vid_info->full_path;
        const QString companion = companion_png(video);
        const bool has_companion = QFileInfo::exists(companion) || QFileInfo(companion).isSymLink();
        // Both files must lie in the shot's own folder before either is touched.
        for (const QString& path : has_companion ? QStringList{video, companion} : QStringList{video}) {
            if (const std::optional<QString> refusal = refuse_outside_shot_folder(path)) {
                throw std::runtime_error(refusal->toStdString());
            }
        }
        QString error;
        if (!core::check_own_write(m_project_path, &error)) {
            throw std::runtime_error(error.toStdString());
        }
        // The take becomes a placeholder: its video and its workflow image keep their names, with
        // no bytes; the rows stay.
        if (!core::write_file_atomic(video, QByteArray(), &error)) {
            throw std::runtime_error(error.toStdString());
        }
        if (has_companion) {
            if (!core::write_file_atomic(companion, QByteArray(), &error)) {
                throw std::runtime_error(error.toStdString());
            }
            core::console(QStringLiteral("Zeroed out workflow PNG: ") + QDir::toNativeSeparators(companion));
        }
        core::dialogs::information(this, QStringLiteral("Take Removed"),
                                   QStringLiteral("Take has been zeroed out and orphaned thumbnails cleaned up."));
        load_videos();
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to delete take: ") + QString::fromUtf8(e.what()));
    }
}

void VideoModal::refresh_modal_data()
{
    try {
        VideoStoryboard* page = main_window();
        LazyMetadataManager* manager = page ? page->lazy_metadata() : nullptr;
        if (manager) {
            manager->extractor().cache_manager().cleanup_old_failed_entries();
        }
        int refresh_count = 0;
        int found_widgets = 0;
        int found_labels = 0;
        const int count = m_video_grid->count();
        for (int i = 0; i < count; ++i) {
            QLayoutItem* item = m_video_grid->itemAt(i);
            QWidget* widget = item ? item->widget() : nullptr;
            if (!widget) {
                continue;
            }
            ++found_widgets;
            std::array<QLabel*, 3> labels{};
            const char* names[] = {"meta_label", "fps_label", "duration_label"};
            for (size_t k = 0; k < labels.size(); ++k) {
                labels[k] = widget->findChild<QLabel*>(QLatin1String(names[k]));
                if (labels[k]) {
                    core::console(QStringLiteral("Found %1: %2").arg(QLatin1String(names[k]), labels[k]->text()));
                    ++found_labels;
                } else {
                    core::console(QStringLiteral("%1 not found").arg(QLatin1String(names[k])));
                }
            }
            if (!labels[0] || !labels[1] || !labels[2]) {
                continue;
            }
            labels[0]->setText(QStringLiteral("Loading metadata..."));
            labels[1]->setText(QStringLiteral("Loading FPS..."));
            labels[2]->setText(QStringLiteral("Loading duration..."));
            const QString path = widget->property("file_path").toString();
            if (path.isEmpty()) {
                continue;
            }
            const QFileInfo file(path);
            if (!file.exists() || file.size() == 0) {
                continue;
            }
            if (manager) {
                manager->get_metadata(
                    path, [this](const QString& answered, const MediaMetadata& metadata) { _on_metadata_loaded(answered, metadata); },
                    this);
            } else {
                // Read again past the video cache; a reading without a record shows the "No" texts.
                read_metadata_directly(path, false, labels[0], labels[1], labels[2], true);
            }
            ++refresh_count;
        }
        core::console(QStringLiteral("Debug: Found %1 widgets, %2 labels, refreshed %3 videos")
                          .arg(found_widgets)
                          .arg(found_labels)
                          .arg(refresh_count));
        if (found_widgets > 0 && refresh_count == 0) {
            core::dialogs::information(this, QStringLiteral("No Valid Videos"),
                                       QStringLiteral("Found %1 video widgets but no valid files to refresh.").arg(found_widgets));
        } else if (found_widgets == 0) {
            core::dialogs::information(this, QStringLiteral("No Videos Found"), QStringLiteral("No video widgets found in the modal."));
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        core::dialogs::warning(this, QStringLiteral("Refresh Error"), QStringLiteral("Error refreshing data: ") + error);
        core::console(QStringLiteral("Error refreshing modal data: ") + error);
    }
}

bool VideoModal::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QString path = obj->property("video_path").toString();
        const QString take_id = obj->property("take_id").toString();
        if (!path.isEmpty() && !take_id.isEmpty()) {
            core::console(QStringLiteral("Double-clicked on take video: %1, path: %2").arg(take_id, path));
            if (VideoStoryboard* page = main_window()) {
                page->play_video_in_floating_player(path);
            }
            return true;
        }
    }
    return QDialog::eventFilter(obj, event);
}

} // namespace storyboard
