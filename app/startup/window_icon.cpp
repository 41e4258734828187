#include "app/startup/window_icon.h"

#include "core/base/thread_priority.h"

#include <QImageReader>
#include <QPixmap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace app
{

namespace
{

// The colour depth an icon file gave a frame before it was decoded (the reader notes it).
int original_depth(const QImage& frame)
{
    bool ok = false;
    const int depth = frame.text(QStringLiteral("_q_icoOrigDepth")).toInt(&ok);
    return ok ? depth : frame.depth();
}

} // namespace

WindowIconReader::WindowIconReader(const QString& path)
    : m_frames(QtConcurrent::run(core::window_pool(), core::at_callers_priority([path] { return read_frames(path); })))
{
}

WindowIconReader::~WindowIconReader()
{
    m_frames.waitForFinished();
}

QIcon WindowIconReader::icon()
{
    QIcon icon;
    for (const QImage& frame : m_frames.result()) {
        icon.addPixmap(QPixmap::fromImage(frame));
    }
    return icon;
}

QList<QImage> WindowIconReader::read_frames(const QString& path)
{
    QImageReader reader(path);
    const bool icon_file = reader.format() == "ico";
    QList<QImage> frames;
    for (bool more = !reader.format().isEmpty(); more;) {
        const QImage frame = reader.read();
        if (!frame.size().isValid()) {
            break;
        }
        more = reader.jumpToNextImage();
        if (!icon_file) {
            frames.append(frame);
            continue;
        }
        // An icon file may hold a size more than once: the frame of the deepest colours stays.
        const auto same_size =
            std::find_if(frames.begin(), frames.end(), [&](const QImage& kept) { return kept.size() == frame.size(); });
        if (same_size == frames.end()) {
            frames.append(frame);
        } else if (original_depth(frame) > original_depth(*same_size)) {
            *same_size = frame;
        }
    }
    return frames;
}

} // namespace app
