/*
 * Keeps two process-wide callbacks, one for pictures and one for videos, and runs them on request.
 * A setter stores a callback in its slot; an open call copies it out and runs the copy. One mutex
 * guards both slots, and a missing or throwing callback ends as false with an error text.
 */
#include "shots/details/viewer_hooks.h"

#include <QMutex>

#include <exception>

namespace shots
{
namespace
{

QMutex g_mutex;

FloatingOpener& image_opener()
{
    // Built on the first call, so it does not depend on the initialisation order of other files.
    static FloatingOpener f;
    return f;
}

FloatingOpener& video_opener()
{
    static FloatingOpener f;
    return f;
}

bool call_opener(FloatingOpener& slot, const QString& what, const QString& path, const QString& project,
                 QString* error)
{
    FloatingOpener opener;
    {
        // Only the copy is made under the lock. The opener runs unlocked, so it may call the
        // setters here without deadlocking on this non-recursive mutex.
        QMutexLocker lock(&g_mutex);
        opener = slot;
    }
    if (!opener) {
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
            *error = QString::fromUtf8(e.what());
        }
    } catch (...) {
        if (error) {
            *error = QStringLiteral("Unknown error");
        }
    }
    return false;
}

} // namespace

// An empty function uninstalls the viewer.
void set_floating_image_viewer(FloatingOpener opener)
{
    QMutexLocker lock(&g_mutex);
    image_opener() = std::move(opener);
}

void set_floating_video_player(FloatingOpener opener)
{
    QMutexLocker lock(&g_mutex);
    video_opener() = std::move(opener);
}

bool has_floating_image_viewer()
{
    QMutexLocker lock(&g_mutex);
    return static_cast<bool>(image_opener());
}

bool has_floating_video_player()
{
    QMutexLocker lock(&g_mutex);
    return static_cast<bool>(video_opener());
}

bool open_in_image_viewer(const QString& image_path, const QString& project_path, QString* error)
{
    return call_opener(image_opener(), QStringLiteral("image viewer"), image_path, project_path, error);
}

bool open_in_video_player(const QString& video_path, const QString& project_path, QString* error)
{
    return call_opener(video_opener(), QStringLiteral("video player"), video_path, project_path, error);
}

} // namespace shots
