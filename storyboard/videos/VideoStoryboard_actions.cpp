// The Videos tab's card actions: the takes dialog, the metadata dialog, the workflow export and
// playback, and the double-click on a card's thumbnail.

#include "storyboard/videos/VideoStoryboard.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/base/safe_paths.h"
#include "ui/widgets/open_modals.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

// The video's companion workflow image: its folder and stem with ".png".
QString companion_image(const QString& video_path)
{
    const QFileInfo video(video_path);
    // completeBaseName() drops only the last suffix, so a video "shot.v2.mp4" gives "shot.v2.png"
    // in the same folder; baseName() would cut at the first dot and name another file.
    return video.dir().filePath(video.completeBaseName() + QStringLiteral(".png"));
}

bool video_file_exists(const QString& video_path)
{
    return !video_path.isEmpty() && QFileInfo::exists(video_path);
}

} // namespace

void VideoStoryboard::show_video_modal(const QString& shot_name, qint64 shot_id)
{
    // An unset factory and a factory that returns nullptr take the same path: one console line, no
    // message box, and nothing added to the list of open dialogs.
    QDialog* modal = m_video_modal_factory ? m_video_modal_factory(this, shot_name, shot_id) : nullptr;
    if (!modal) {
        core::console(QStringLiteral("Video takes are not available for shot %1").arg(shot_name));
        return;
    }
    // Modeless beside the window, however the dialog marks itself.
    modal->setWindowModality(Qt::WindowModal);
    // This call has to come last. Clearing the modal flag also resets the window modality set just
    // above to non-modal; in the other order the dialog would block the page's window. Both run
    // before show(), because a change of modality on a visible window takes effect only once it is
    // hidden and shown again.
    modal->setModal(false);
    modal->show();
    ui::OpenModals::of(this)->add(modal);
}

QList<QDialog*> VideoStoryboard::open_modals() const
{
    // A const lookup that may find no list for this page; that reads as no dialogs open.
    const ui::OpenModals* list = ui::OpenModals::find(this);
    return list ? list->dialogs() : QList<QDialog*>();
}

void VideoStoryboard::play_video_in_floating_player(const QString& video_path)
{
    QString error;
    // On failure the same error text goes to the console and to the message box. Double-clicks in
    // card_event() and takes opened through open_take() both end here, so they report alike.
    if (!ui::open_in_video_player(m_floating_viewers, video_path, project_path(), &error)) {
        core::console(QStringLiteral("Error playing video in floating player: ") + error);
        core::dialogs::warning(this, QStringLiteral("Video Playback Error"),
                               QStringLiteral("Could not play video: ") + error);
    }
}

void VideoStoryboard::view_metadata_lazy(const QString& video_path, const QString& shot_name)
{
    Q_UNUSED(shot_name)
    if (!video_file_exists(video_path)) {
        core::dialogs::warning(this, QStringLiteral("No Video"),
                               QStringLiteral("No video file available to view metadata from."));
        return;
    }
    try {
        QDialog* dialog = m_metadata_dialog_factory ? m_metadata_dialog_factory(this, video_path) : nullptr;
        if (!dialog) {
            // Thrown so that a missing factory or a null dialog ends in the same "Metadata Error"
            // box as an exception from making or running the dialog.
            throw std::runtime_error("the metadata dialog is not available");
        }
        // The raw pointer is handed to its owner before the modal loop starts, so an exception
        // from the run cannot leave the dialog without one.
        auto owned = core::dialogs::Owned<QDialog>::adopt(dialog);
        core::dialogs::run_dialog(owned);
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Metadata Error"),
                                QStringLiteral("Failed to view metadata: ") + core::error_text(e));
    }
}

void VideoStoryboard::export_workflow_lazy(const QString& video_path, const QString& shot_name)
{
    if (!video_file_exists(video_path)) {
        core::dialogs::warning(this, QStringLiteral("No Video"),
                               QStringLiteral("No video file available to export workflow from."));
        return;
    }
    const QString source = companion_image(video_path);
    const QFileInfo companion(source);
    // A placeholder image holds no workflow: an empty copy would look like an export that worked.
    if (companion.isFile() && companion.size() == 0) {
        core::dialogs::warning(this, QStringLiteral("No Workflow"),
                               QStringLiteral("The workflow image of this video is an empty placeholder; there is "
                                              "nothing to export:\n") +
                                   QDir::toNativeSeparators(source));
        return;
    }
    // The shot name is a free label ("INT/EXT kitchen"): the proposed name is one component in
    // the documents folder, never a path into other folders.
    const QString documents = QDir::home().filePath(QStringLiteral("Documents"));
    const QString proposed = core::safe_file_name_component(shot_name + QStringLiteral("_video_workflow.png"));
    const QString target = core::dialogs::pick_save_file(this, QStringLiteral("Export Workflow PNG"),
                                                         documents + QLatin1Char('/') + proposed,
                                                         QStringLiteral("PNG Files (*.png);;All Files (*)"));
    // An empty target means the user cancelled the picker: nothing is copied and no message is
    // shown.
    if (target.isEmpty()) {
        return;
    }
    QString error;
    // A missing companion passes the empty-file test above, since isFile() is false for it, and is
    // reported only here, after the picker. QFileInfo caches what it read, so this can answer from
    // before the picker opened; a file deleted in the meantime shows up as the copy's own error.
    if (!companion.exists()) {
        error = QStringLiteral("No such file: ") + QDir::toNativeSeparators(source);
    } else if (core::copy_file_atomic(source, target, core::CopiedMetadata::TimesAndPermissions, &error)) {
        core::dialogs::information(this, QStringLiteral("Workflow Exported"),
                                   QStringLiteral("Workflow PNG exported successfully to:\n") + target);
        return;
    }
    // Reached by a missing companion and by a failed copy, each having filled the error text; a
    // successful copy has already returned.
    core::dialogs::critical(this, QStringLiteral("Export Error"),
                            QStringLiteral("Failed to export workflow: ") + error);
}

bool VideoStoryboard::card_event(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick) {
        return false;
    }
    // The walk goes from the clicked object up through its parents and stops at the page, so a
    // double-click on a label inside the thumbnail widget counts as one on the widget itself,
    // while other parts of the card find no match and return false.
    for (QObject* at = obj; at && at != this; at = at->parent()) {
        if (at->objectName() != QLatin1String("thumbnail_widget")) {
            continue;
        }
        const QString video_path = at->property("video_path").toString();
        const QString shot_name = at->property("shot_name").toString();
        // A property that was never set reads as an empty string, so a thumbnail without a video
        // ends the walk here and the event stays unhandled.
        if (video_path.isEmpty() || shot_name.isEmpty()) {
            return false;
        }
        core::console(QStringLiteral("%1 for shot: %2, path: %3")
                          .arg(at == obj ? QStringLiteral("Double-clicked on video preview")
                                         : QStringLiteral("Double-clicked on video"),
                               shot_name, video_path));
        play_video_in_floating_player(video_path);
        return true;
    }
    return false;
}

} // namespace storyboard
