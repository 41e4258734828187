#include "core/store/media_titles.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/integer_text.h"
#include "core/store/shot_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace core
{
namespace
{

// Path components as the platform splits them: the root "/" first for an absolute path,
// empty and "." components dropped.
QStringList path_components(const QString& path)
{
    QStringList parts;
    if (path.startsWith(QLatin1Char('/'))) {
        parts.append(QStringLiteral("/"));
    }
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    return parts;
}

QString shot_title(const QString& project_path, const QString& folder, const QString& file_name)
{
    const QString fallback = QStringLiteral("Shot %1 - %2").arg(folder, file_name);
    if (project_path.isEmpty()) {
        // Without a project folder there is no database to ask; the lookup fails rather than
        // reading a database relative to whatever the working folder happens to be.
        console(QStringLiteral("Error getting shot_name for shot_id %1: no project folder given").arg(folder));
        return fallback;
    }
    const QString db_path = project_db_path(project_path);
    if (!QFileInfo::exists(db_path)) {
        return fallback;
    }
    try {
        bool ok = false;
        const qint64 shot_id = folder.toLongLong(&ok);
        if (!ok) {
            throw std::runtime_error("the folder number is out of range for a shot id");
        }
        auto db = open_reader(db_path);
        if (const std::optional<Shot> shot = find_shot(*db, shot_id)) {
            // A NULL name counts as found and shows as empty text.
            return QStringLiteral("%1 - %2").arg(shot->shot_name, file_name);
        }
        return fallback;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error getting shot_name for shot_id %1: %2").arg(folder, error_text(e)));
        return fallback;
    }
}

} // namespace

QString get_shot_name_from_file_path(const QString& project_path, const QString& file_path)
{
    const QStringList parts = path_components(file_path);
    const QString file_name = parts.isEmpty() || parts.last() == QLatin1String("/") ? QString() : parts.last();
    const qsizetype media = parts.indexOf(QStringLiteral("media"));
    if (media < 0 || media + 1 >= parts.size()) {
        return file_name;
    }
    const QString next = parts.at(media + 1);
    if (next == QLatin1String("characters") || next == QLatin1String("locations") || next == QLatin1String("other")) {
        if (media + 2 < parts.size()) {
            return QStringLiteral("%1 - %2").arg(parts.at(media + 2), file_name);
        }
        return file_name;
    }
    if (all_ascii_digits(next)) {
        return shot_title(project_path, next, file_name);
    }
    return QStringLiteral("%1 - %2").arg(next, file_name);
}

} // namespace core
