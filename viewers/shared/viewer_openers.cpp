/*
 * Fills a table of callbacks that open and close the floating viewers. Each lambda captures
 * nothing and forwards to a static function of the window's class, so the table holds no window
 * pointer that could dangle after a close.
 */
#include "viewers/shared/viewer_openers.h"

#include "viewers/image/FloatingImageViewer.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/video/FloatingVideoPlayer.h"

namespace viewers
{

ui::FloatingViewers floating_viewers()
{
    ui::FloatingViewers entries;
    entries.image_viewer = [](const QString& image_path, const QString& project_path) {
        return FloatingImageViewer::view_image(image_path, project_path);
    };
    entries.video_player = [](const QString& video_path, const QString& project_path) {
        return FloatingVideoPlayer::play_video(video_path, project_path);
    };
    entries.model_viewer = [](const QString& model_path, const QString& project_path) {
        return Floating3DViewer::view_model(model_path, project_path);
    };
    entries.close_image_viewer = [] {
        // With no window open the entry does nothing, so a caller need not ask first.
        if (FloatingImageViewer::is_open()) {
            FloatingImageViewer::close_viewer();
        }
    };
    entries.close_model_viewer = [] {
        if (Floating3DViewer::is_open()) {
            Floating3DViewer::close_viewer();
        }
    };
    return entries;
}

} // namespace viewers
