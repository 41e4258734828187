/*
 * Turns stored paths into full ones, derives names from them and tests whether a path lies inside
 * the media folder. These are text operations apart from that last test.
 */
#include "cleanup/engine/cleanup_paths.h"

#include "core/base/safe_paths.h"

#include <QDir>
#include <QFileInfo>

namespace cleanup::paths
{

QString take_full_path(const QString& project_path, const QString& stored_path)
{
    return QDir::toNativeSeparators(core::media_file_path(project_path, stored_path));
}

QString inside_project_text(const QString& project_path, const QString& path)
{
    const QString root = QDir::cleanPath(project_path);
    const QString clean = QDir::cleanPath(path);
    // The added slash keeps a sibling out: "/work/film2/a.mp4" does not lie in "/work/film".
    if (clean.startsWith(root + QLatin1Char('/'))) {
        return clean.mid(root.size() + 1);
    }
    return clean;
}

QString with_suffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // Cutting by the name's length keeps the folder part exactly as given: "a/b.c.mp4" with ".png"
    // becomes "a/b.c.png", and ".mp4" becomes ".mp4.png".
    const QString folder = path.left(path.size() - name.size());
    return folder + stem + suffix;
}

QString outside_media_reason(const QString& project_path, const QString& path)
{
    const QString media = QDir::cleanPath(QDir(project_path).filePath(QStringLiteral("media")));
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean == media || !core::is_inside(media, clean)) {
        return QStringLiteral("the path lies outside the project's media folder");
    }
    return QString();
}

} // namespace cleanup::paths
