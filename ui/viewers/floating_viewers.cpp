/*
 * Sends three public open calls through one helper, which turns a missing or throwing opener into
 * false plus an error text. Each public function only picks its opener and the noun for the
 * message.
 */
#include "ui/viewers/floating_viewers.h"

#include "core/base/error_text.h"

#include <exception>

namespace ui
{
namespace
{

bool call_opener(const FloatingOpener& opener, const QString& what, const QString& path, const QString& project,
                 QString* error)
{
    if (!opener) {
        // The error pointer may be null; the caller then learns only the boolean. On success the
        // text is not cleared.
        if (error) {
            *error = QStringLiteral("The floating %1 is not available").arg(what);
        }
        return false;
    }
    try {
        opener(path, project);
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
    } catch (...) {
        // Something thrown that is not a std::exception offers no message, so a fixed text stands
        // in. Both handlers then fall through to the final false.
        if (error) {
            *error = QStringLiteral("Unknown error");
        }
    }
    return false;
}

} // namespace

bool open_in_image_viewer(const FloatingViewers& viewers, const QString& image_path, const QString& project_path,
                          QString* error)
{
    return call_opener(viewers.image_viewer, QStringLiteral("image viewer"), image_path, project_path, error);
}

bool open_in_video_player(const FloatingViewers& viewers, const QString& video_path, const QString& project_path,
                          QString* error)
{
    return call_opener(viewers.video_player, QStringLiteral("video player"), video_path, project_path, error);
}

bool open_in_model_viewer(const FloatingViewers& viewers, const QString& model_path, const QString& project_path,
                          QString* error)
{
    return call_opener(viewers.model_viewer, QStringLiteral("3D model viewer"), model_path, project_path, error);
}

} // namespace ui
