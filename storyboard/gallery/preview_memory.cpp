#include "storyboard/gallery/preview_memory.h"

#include <QCache>
#include <QMutex>

#include <algorithm>

namespace storyboard
{
namespace
{

struct PreviewMemory
{
    QMutex mutex;
    QCache<QString, QImage> previews; // evicts the least recently used past its cost bound

    PreviewMemory() { previews.setMaxCost(qsizetype(PREVIEW_MEMORY_BYTES)); }
};

// Never destroyed: pages may still ask while the process winds down.
PreviewMemory& memory()
{
    static auto* kept = new PreviewMemory();
    return *kept;
}

} // namespace

std::optional<QImage> find_preview(const QString& key)
{
    PreviewMemory& m = memory();
    QMutexLocker lock(&m.mutex);
    if (const QImage* known = m.previews.object(key)) {
        return *known;
    }
    return std::nullopt;
}

void store_preview(const QString& key, const QImage& preview)
{
    if (preview.isNull()) {
        return;
    }
    PreviewMemory& m = memory();
    QMutexLocker lock(&m.mutex);
    m.previews.insert(key, new QImage(preview), std::max<qsizetype>(1, preview.sizeInBytes()));
}

void clear_preview_memory()
{
    PreviewMemory& m = memory();
    QMutexLocker lock(&m.mutex);
    m.previews.clear();
}

} // namespace storyboard
