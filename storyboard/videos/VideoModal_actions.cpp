// The video takes window's actions: star, replace, zero out, the add dialog and the refresh.

#include "storyboard/videos/VideoModal.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "storyboard/gallery/takes_window_host.h"
#include "storyboard/metadata/AsyncMetadataExtractor.h"
#include "storyboard/metadata/LazyMetadataManager.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "storyboard/videos/AddTakeDialog.h"
#include "storyboard/videos/VideoReplaceDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <exception>

namespace storyboard
{
namespace
{

// Gives the path of the image that goes with a video: same folder, same name, with the last suffix
// swapped for ".png". "video_01.mp4" becomes "video_01.png" and "a.b.mp4" becomes "a.b.png"; the
// extra 1 in the cut takes the dot away, and a name without a suffix just gets ".png" added.
QString companion_png(const QString& video_path)
{
    const QFileInfo info(video_path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return QDir(info.path()).filePath(stem + QStringLiteral(".png"));
}

} // namespace

// Stars the take through star_take, tells the user, then refreshes the host and closes. A refused
// star leaves before any of that, so the success message, the refresh and the closing happen only
// after star_take has returned true.
void VideoModal::select_video(const std::shared_ptr<VideoTakeItem>& vid_info)
{
    try {
        if (!star_take(vid_info->take_id)) {
            return; // the store printed why; the window stays open
        }
        core::dialogs::information(this, QStringLiteral("Success"),
                                   QStringLiteral("Video %1 selected as starred.").arg(vid_info->filename));
        // The window can run without a host; the take is then starred and the window closed with
        // no refresh.
        if (TakesWindowHost* gallery = host()) {
            gallery->refresh_takes(true);
        }
        close();
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to select video: ") + core::error_text(e));
    }
}

// Runs the replace dialog and reloads only when it ends as Accepted, which the dialog does by
// itself once both files have been copied. The take record is shared with the dialog, which fills
// in its shot_name.
void VideoModal::replace_video(const std::shared_ptr<VideoTakeItem>& vid_info)
{
    try {
        core::dialogs::Owned<VideoReplaceDialog> dialog(this, vid_info, project_path(), db_path());
        if (core::dialogs::run_dialog(dialog) != QDialog::Accepted) {
            return;
        }
        load_videos();
        if (TakesWindowHost* gallery = host()) {
            gallery->refresh_takes(false);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error replacing video: ") + core::error_text(e));
    }
}

QDialog* VideoModal::create_add_dialog()
{
    return new AddTakeDialog(shot_name(), shot_id(), project_path(), this);
}

void VideoModal::confirm_delete_video_take(const std::shared_ptr<VideoTakeItem>& vid_info)
{
    confirm_delete_take(vid_info->full_path);
}

// Returns no value when the path may be written, otherwise the text of the refusal. Without a shot
// id the folder is empty and every path is refused. For shot 7, media/7/video_01.mp4 passes and
// media/8/video_01.mp4 is refused. The last test turns down a path that contains the folder, which
// for a path already inside it means the folder itself.
std::optional<QString> VideoModal::refuse_outside_shot_folder(const QString& path) const
{
    const QString folder =
        shot_id() ? QDir(project_path()).filePath(QStringLiteral("media/%1").arg(*shot_id())) : QString();
    const QString media = QDir(project_path()).filePath(QStringLiteral("media"));
    if (folder.isEmpty() || !core::is_inside(media, path) || !core::is_inside(folder, path) ||
        core::is_inside(path, folder)) {
        return QStringLiteral("the take file is not inside the shot's folder %1: %2")
            .arg(QDir::toNativeSeparators(folder.isEmpty() ? media : folder), QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

bool VideoModal::zero_out_take(const QString& video, QString* error)
{
    const QString companion = companion_png(video);
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is asked
    // too: such a link still counts as a companion and must pass the folder check below.
    const bool has_companion = QFileInfo::exists(companion) || QFileInfo(companion).isSymLink();
    // Both files must lie in the shot's own folder before either is touched.
    for (const QString& path : has_companion ? QStringList{video, companion} : QStringList{video}) {
        if (const std::optional<QString> refusal = refuse_outside_shot_folder(path)) {
            *error = *refusal;
            return false;
        }
    }
    // The take becomes a placeholder: its video and its workflow image keep their names, with no
    // bytes; the rows stay.
    if (!core::check_own_write(project_path(), error) || !core::write_file_atomic(video, QByteArray(), error)) {
        return false;
    }
    if (has_companion) {
        if (!core::write_file_atomic(companion, QByteArray(), error)) {
            return false;
        }
        core::console(QStringLiteral("Zeroed out workflow PNG: ") + QDir::toNativeSeparators(companion));
    }
    return true;
}

// Works on one grid widget and returns true only when a metadata reading was started for it.
// Labels are counted into found_labels as they are found, even if the widget is then given up
// because one of the three is missing.
bool VideoModal::refresh_tile_metadata(QWidget* widget, LazyMetadataManager* manager, int& found_labels)
{
    std::array<QPointer<QLabel>, 3> labels{};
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
        return false;
    }
    labels[0]->setText(QStringLiteral("Loading metadata..."));
    labels[1]->setText(QStringLiteral("Loading FPS..."));
    labels[2]->setText(QStringLiteral("Loading duration..."));
    // A widget without a tile record yields an empty path. That, a missing file and a file of zero
    // bytes, which is what zero_out_take leaves behind, all have no metadata to read and count as
    // not refreshed.
    const TakeTile* tile = tile_record(widget);
    const QString path = tile ? tile->path : QString();
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists() || file.size() == 0) {
        return false;
    }
    if (manager) {
        ask_for_metadata(path);
    } else {
        // Read again past the video cache; a reading without a record shows the "No" texts.
        read_metadata_directly(path, false, labels, true);
    }
    return true;
}

// Walks the grid and restarts the metadata reading of each tile that has a file with content. With
// four tiles, one of them zeroed out, the console line reports 4 widgets, 12 labels and 3
// refreshed.
void VideoModal::refresh_modal_data()
{
    try {
        LazyMetadataManager* manager = host() ? host()->takes_metadata() : nullptr;
        if (manager) {
            manager->extractor().cache_manager().cleanup_old_failed_entries();
        }
        int refresh_count = 0;
        int found_widgets = 0;
        int found_labels = 0;
        for (int i = 0; i < grid_layout()->count(); ++i) {
            QLayoutItem* item = grid_layout()->itemAt(i);
            // A layout item can also be a spacer or a nested layout, for which widget() is null;
            // those are not counted.
            if (QWidget* widget = item ? item->widget() : nullptr) {
                ++found_widgets;
                refresh_count += refresh_tile_metadata(widget, manager, found_labels) ? 1 : 0;
            }
        }
        core::console(QStringLiteral("Debug: Found %1 widgets, %2 labels, refreshed %3 videos")
                          .arg(found_widgets)
                          .arg(found_labels)
                          .arg(refresh_count));
        // A message appears only when nothing at all was refreshed, and it tells a grid with tiles
        // but no usable files from a grid without widgets. One refreshed tile is enough to keep
        // both messages away.
        if (found_widgets > 0 && refresh_count == 0) {
            core::dialogs::information(
                this, QStringLiteral("No Valid Videos"),
                QStringLiteral("Found %1 video widgets but no valid files to refresh.").arg(found_widgets));
        } else if (found_widgets == 0) {
            core::dialogs::information(this, QStringLiteral("No Videos Found"),
                                       QStringLiteral("No video widgets found in the modal."));
        }
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::dialogs::warning(this, QStringLiteral("Refresh Error"),
                               QStringLiteral("Error refreshing data: ") + error);
        core::console(QStringLiteral("Error refreshing modal data: ") + error);
    }
}

} // namespace storyboard
