/*
 * Builds the folder tree of a project with its empty log file, and tests a project name or a
 * timecode against a pattern that has to cover the whole text. The folder builder stops at the
 * first failure and reports it on the console, while the two checks touch no disk and print
 * nothing.
 */
#include "core/store/project_layout.h"

#include "core/base/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace core
{

bool create_project_structure(const QString& project_path)
{
    const QDir root(project_path);
    for (const char* sub : {"data", "media", "logs", "data/csv", "data/backup", "data/saves", "media/characters",
                            "media/locations", "media/other"}) {
        const QString folder = root.filePath(QLatin1String(sub));
        // mkpath also succeeds for a folder that already stands, so a repeated call passes over an
        // existing tree.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            console(QStringLiteral("Error creating project structure: Cannot create folder '%1'")
                        .arg(QDir::toNativeSeparators(folder)));
            return false;
        }
    }
    const QString log_file = root.filePath(QStringLiteral("logs/project_log.log"));
    // exists() follows links, so a link with a lost target needs the second test to be left alone.
    if (!QFileInfo::exists(log_file) && !QFileInfo(log_file).isSymLink()) {
        QFile file(log_file);
        // NewOnly refuses a file that appeared since the check, so an existing log is not emptied.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            console(QStringLiteral("Error creating project structure: %1: '%2'")
                        .arg(file.errorString(), QDir::toNativeSeparators(log_file)));
            return false;
        }
        file.close();
        console(QStringLiteral("Created log file: %1").arg(QDir::toNativeSeparators(log_file)));
    }
    console(QStringLiteral("Project structure created at: %1").arg(QDir::toNativeSeparators(project_path)));
    return true;
}

bool validate_project_name(const QString& name)
{
    if (name.isEmpty()) {
        return false;
    }
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_-]+")));
    return pattern.match(name).hasMatch();
}

bool validate_timecode_format(const QString& timecode)
{
    if (timecode.isEmpty()) {
        return false;
    }
    // "9:05:59:29" passes; "24:00:00:00" fails on the hours and "10:00:00:30" on the frames.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-1]?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-2][0-9]")));
    return pattern.match(timecode).hasMatch();
}

} // namespace core
