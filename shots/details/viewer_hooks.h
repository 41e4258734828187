#pragma once

#include <QString>

#include <functional>

// The floating image viewer and video player are other components; app/ installs the functions
// that reach them. A take is opened through open_in_image_viewer / open_in_video_player, which fail
// (returning false with an error text) when no opener is installed or the opener throws.
namespace shots
{

// (file path, project path) -> whether the file is shown. May throw std::exception to report that
// the window could not be created.
using FloatingOpener = std::function<bool(const QString& file_path, const QString& project_path)>;

void set_floating_image_viewer(FloatingOpener opener);
void set_floating_video_player(FloatingOpener opener);
bool has_floating_image_viewer();
bool has_floating_video_player();

// True when the opener was reached and returned (its own boolean is not looked at);
// false with `error` when there is no opener or it threw.
bool open_in_image_viewer(const QString& image_path, const QString& project_path, QString* error);
bool open_in_video_player(const QString& video_path, const QString& project_path, QString* error);

} // namespace shots
