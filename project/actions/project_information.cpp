/*
 * Composes the project information text from the one path that the configuration supplies. The
 * folder paths are only put together, not looked up on disk; the database alone is tested and
 * read. Failures are handled at two levels: a database that is missing or cannot be read changes
 * just the two count lines, while an exception anywhere else in the composition replaces the whole
 * text with a short error text. Exceptions derived from std::exception therefore do not reach the
 * caller.
 */
#include "project/actions/project_information.h"

#include "core/base/database.h"
#include "core/base/error_text.h"
#include "project/browser/browser_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <stdexcept>

namespace project
{
namespace
{

// `base` and the components joined with one separator each, in the platform's notation.
QString joined(const QString& base, const QStringList& components)
{
    QString path = base;
    for (const QString& component : components) {
        // Either kind of slash at the end counts as a separator, so "C:/film/" with "data" and
        // "shots.db" gives "C:/film/data/shots.db" before the native notation is applied. An empty
        // base gets no slash, since "/media" would point to the root folder instead of a relative
        // one.
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\'))) {
            path += QLatin1Char('/');
        }
        path += component;
    }
    return QDir::toNativeSeparators(path);
}

// Both count lines, or both error lines: the counts are written only once both were read.
QStringList count_lines(const QString& project_path)
{
    // Answered before the read is tried, so a project without a database file is reported as "not
    // found" and not as a read error.
    if (!QFileInfo::exists(core::project_db_path(project_path))) {
        return {QStringLiteral("Total shots: Database not found"), QStringLiteral("Total takes: Database not found")};
    }
    try {
        const RowCounts counts = read_row_counts(project_path);
        return {QStringLiteral("Total shots: %1").arg(counts.shots),
                QStringLiteral("Total takes: %1").arg(counts.takes)};
    } catch (const std::exception& e) {
        // Caught here and not left to the caller, whose handler would discard all the paths
        // because of a database failure.
        const QString error = core::error_text(e);
        return {QStringLiteral("Total shots: Error reading database (%1)").arg(error),
                QStringLiteral("Total takes: Error reading database (%1)").arg(error)};
    }
}

} // namespace

QString generate_project_info_text(const core::Json& config)
{
    try {
        // A configuration that is no object gives end() as well, so the test below covers it
        // together with a missing key. That test must compare with end() first, because end() may
        // not be dereferenced.
        const auto entry = config.is_object() ? config.find("project_path") : config.end();
        if (entry == config.end() || !entry->is_string()) {
            // Caught at the end of this same function, so a bad configuration ends in the same
            // error text as other failures. An empty string is not refused and gives relative
            // paths such as "media".
            throw std::runtime_error("the configuration names no project_path");
        }
        const QString project_path = core::to_q(entry->get<std::string>());
        // For display only: count_lines gets its path from core::project_db_path. If the database
        // moves, both must change, or the text names another file than the one counted.
        const QString database = joined(project_path, {QStringLiteral("data"), QStringLiteral("shots.db")});
        QStringList lines{
            QStringLiteral("Project Information"),
            QStringLiteral("=================="),
            QString(),
            QStringLiteral("Project Details:"),
            QStringLiteral("--------------"),
            QStringLiteral("Project path: ") + QDir::toNativeSeparators(project_path),
            QString(),
            QStringLiteral("Media folder: ") + joined(project_path, {QStringLiteral("media")}),
            QString(),
            QStringLiteral("Database path: ") + database,
            QString(),
            QStringLiteral("Database Statistics:"),
            QStringLiteral("-----------------"),
        };
        // Adds two lines in every case, so the layout around them stays the same.
        lines << count_lines(project_path);
        lines << QString() << QStringLiteral("Logs: ") + joined(project_path, {QStringLiteral("logs")}) << QString()
              << QStringLiteral("Backup Locations:") << QStringLiteral("--------------")
              << QStringLiteral("CSV backup folder: ") +
                     joined(project_path, {QStringLiteral("data"), QStringLiteral("csv")})
              << QString()
              << QStringLiteral("Media relationship (.zepra) backup folder: ") +
                     joined(project_path, {QStringLiteral("data"), QStringLiteral("saves")})
              << QString()
              << QStringLiteral("Database backup folder: ") +
                     joined(project_path, {QStringLiteral("data"), QStringLiteral("backup")})
              << QString() << QStringLiteral("Note: This information is managed automatically by ZEPRA.");
        // The full text ends with a line break; the error text below does not.
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    } catch (const std::exception& e) {
        return QStringList{QStringLiteral("Project Information"),
                           QStringLiteral("=================="),
                           QString(),
                           QStringLiteral("Error generating project information: ") + core::error_text(e),
                           QString(),
                           QStringLiteral("Please check that your project is properly configured.")}
            .join(QLatin1Char('\n'));
    }
}

} // namespace project
