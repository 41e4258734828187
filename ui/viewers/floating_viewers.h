#pragma once

#include <QString>

#include <functional>

// The floating image viewer, video player and 3D model viewer as the pages reach them. They are
// components of their own: the component registry holds them (app/startup/components.h, entry
// floating_viewers), and app/ hands that entry to the pages and editors it builds, which pass it
// on to the widgets inside them. An empty opener means the viewer is not part of the build.
namespace ui
{

// (file path, project path) -> whether the file is shown. Throws std::exception when the viewer
// window could not be created.
using FloatingOpener = std::function<bool(const QString& file_path, const QString& project_path)>;
// Closes the viewer's window when it is open; does nothing when it is not.
using FloatingCloser = std::function<void()>;

struct FloatingViewers
{
    FloatingOpener image_viewer;
    FloatingOpener video_player;
    FloatingOpener model_viewer;
    // For a page that keeps at most one of the image and 3D model viewers open.
    FloatingCloser close_image_viewer;
    FloatingCloser close_model_viewer;
};

// True when the opener was reached and returned (its own boolean is not looked at); false with
// `error` when there is no opener or it threw.
bool open_in_image_viewer(const FloatingViewers& viewers, const QString& image_path, const QString& project_path,
                          QString* error);
bool open_in_video_player(const FloatingViewers& viewers, const QString& video_path, const QString& project_path,
                          QString* error);
bool open_in_model_viewer(const FloatingViewers& viewers, const QString& model_path, const QString& project_path,
                          QString* error);

} // namespace ui
