/*
 * Looks at video files directly on disk and keeps nothing between calls. One function judges a
 * single path by its size and, for .mp4, its first bytes; the other counts the take videos in a
 * shot's media folder by name alone. The count does not use the validity check, so an empty video_
 * file is still counted.
 */
#include "storyboard/videos/video_files.h"

#include "core/base/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace storyboard
{

bool is_valid_video_file(const QString& file_path)
{
    const QFileInfo info(file_path);
    if (!info.exists() || info.size() == 0) {
        return false;
    }
    if (info.suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) != 0) {
        return true;
    }
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        core::console(QStringLiteral("Error checking video file validity: ") + file.errorString());
        return false;
    }
    // A file shorter than 12 bytes gives a shorter array and fails the size test.
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.mid(4, 4) == QByteArrayLiteral("ftyp");
}

int shot_media_count(const QString& project_path, qint64 shot_id)
{
    static constexpr std::array<const char*, 4> COUNTED_EXTENSIONS{"mp4", "webm", "mkv", "gif"};
    const QDir folder(QDir(project_path).filePath(QStringLiteral("media/%1").arg(shot_id)));
    if (!folder.exists()) {
        return 0;
    }
    int count = 0;
    // System also lists broken links and special files, which isFile() then drops.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile() || !entry.fileName().startsWith(QLatin1String("video_"))) {
            continue;
        }
        const QString extension = entry.suffix().toLower();
        for (const char* video : COUNTED_EXTENSIONS) {
            if (extension == QLatin1String(video)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace storyboard
