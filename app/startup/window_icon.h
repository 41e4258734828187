#pragma once

#include <QFuture>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace app
{

// The application's window icon, its file's frames decoded on a worker thread from the moment
// start-up knows the file until the icon is set, so that the decode (with the image format
// plugin it loads) overlaps the project's checks instead of the window's first frame. The icon is
// the one QIcon(path) gives: every frame of the file, one per size for an icon file. Made and
// used on the GUI thread. The read runs at the window's priority (core::window_pool()), since the
// window waits for the icon; so does the destructor, for a read still running.
class WindowIconReader final
{
public:
    explicit WindowIconReader(const QString& path);
    ~WindowIconReader();
    Q_DISABLE_COPY_MOVE(WindowIconReader)

    // Waits for the frames and makes the icon of them; a null icon when the file gives none.
    QIcon icon();

    // The frames of the file at `path`, as QIcon reads them (any thread).
    static QList<QImage> read_frames(const QString& path);

private:
    QFuture<QList<QImage>> m_frames;
};

} // namespace app
