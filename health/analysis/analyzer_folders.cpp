// The media tree checks: orphaned media files, orphaned asset folders and empty media folders.

#include "health/analysis/RoutingAnalyzer.h"

#include "health/analysis/analysis_paths.h"
#include "health/analysis/check_category.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/health_store.h"

#include "core/base/error_text.h"
#include "core/logging/logging_manager.h"

#include <QSet>

#include <cerrno>
#include <system_error>

#include <SQLiteCpp/SQLiteCpp.h>

namespace health
{
namespace
{

const QString LOG_MODULE = QStringLiteral("RoutingMatrix");

// A file met by the walk of media/: its folder (path bytes and canonical path), its entry, path text
// and name, and whether its folder lies in a thumbnails folder (-1: not known from the folder alone).
struct FoundFile
{
    QByteArray folder_native;
    QString folder_canonical;
    paths::ListedEntry entry;
    QString path;
    QString name;
    int folder_in_thumbnails;
};

const QString THUMBNAILS = QStringLiteral("thumbnails");

// The thumbnails test of a file's project-relative text, split at its last separator: the part
// that its folder decides (once per folder, as the walk descends) and the part its name decides.
bool folder_in_thumbnails(const QString& folder_relative)
{
    const QString text = folder_relative.toLower() + QLatin1Char('/');
    return text.contains(QStringLiteral("/thumbnails/")) || text.contains(QStringLiteral("\\thumbnails\\")) ||
           text.startsWith(QStringLiteral("thumbnails/")) || text.startsWith(QStringLiteral("thumbnails\\"));
}

bool name_in_thumbnails(const QString& name)
{
    if (!name.contains(THUMBNAILS, Qt::CaseInsensitive)) {
        return false;
    }
    const QString lower = name.toLower();
    return lower == THUMBNAILS || lower.endsWith(QStringLiteral("\\thumbnails")) ||
           lower.contains(QStringLiteral("\\thumbnails\\"));
}

// The type folders directly inside media/, in listing order.
std::vector<paths::ListedEntry> type_folders(const QByteArray& media, paths::FolderListings* listings)
{
    std::vector<paths::ListedEntry> folders;
    for (const auto& entry : paths::list(media, listings)) {
        if (paths::is_folder(media, entry) && checks::is_type_folder(paths::name_of(entry))) {
            folders.push_back(entry);
        }
    }
    return folders;
}

} // namespace

List RoutingAnalyzer::find_orphaned_files() const
{
    List orphans;
    try {
        if (!paths::exists(m_media_path)) {
            return orphans;
        }
        QSet<QString> referenced;
        if (paths::exists(m_db_path)) {
            const auto db = open_db();
            referenced = referenced_paths(*db, true);
        }
        // One walk gathers the files; the video names must be complete before any companion image
        // is judged.
        std::vector<FoundFile> files;
        QSet<QString> video_files;
        const bool walked = paths::walk(
            paths::native(m_media_path),
            [&](const paths::WalkedFolder& folder) {
                const std::optional<QString> relative = paths::relative_to(m_project_path, folder.text);
                const int in_thumbnails =
                    relative && *relative != QLatin1String(".") ? int(folder_in_thumbnails(*relative)) : -1;
                for (const auto& entry : folder.entries) {
                    if (!paths::is_file(folder.native, entry)) {
                        continue;
                    }
                    const QString name = paths::name_of(entry);
                    const QString path = paths::child(folder.text, name);
                    if (get_file_type(path) == QLatin1String("video")) {
                        video_files.insert(name);
                    }
                    files.push_back({folder.native, folder.canonical, entry, path, name, in_thumbnails});
                }
                return true;
            },
            m_cancelled, {}, QString(), m_listings);
        if (!walked) {
            return orphans;
        }
        for (const FoundFile& file : files) {
            const QString& path = file.path;
            const bool in_thumbnails = file.folder_in_thumbnails < 0
                                           ? _is_in_thumbnails_directory(path)
                                           : file.folder_in_thumbnails == 1 || name_in_thumbnails(file.name);
            if (in_thumbnails) {
                continue;
            }
            const QString lookup = paths::canonical_of(file.folder_canonical, file.folder_native, file.entry);
            if (lookup.isEmpty() || referenced.contains(lookup)) {
                continue; // a link that leads nowhere any more, or a referenced file
            }
            const QString kind = get_file_type(path);
            QString status = QStringLiteral("orphaned");
            const QString& name = file.name;
            if (kind == QLatin1String("image") && _is_video_png_file(name)) {
                if (video_files.contains(*_get_corresponding_video_name(name))) {
                    continue;
                }
                status = QStringLiteral("orphaned_video_png_missing_video");
            }
            const core::fs::FileFacts facts =
                paths::facts_of(core::fs::child_path(file.folder_native, file.entry.name));
            if (!facts.exists) {
                continue; // vanished since the walk
            }
            QString relative = paths::relative_to(m_project_path, path).value_or(path);
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            orphans.push_back(Record{
                {QStringLiteral("file_path"), relative},
                {QStringLiteral("full_path"), lookup},
                {QStringLiteral("file_type"), kind},
                {QStringLiteral("size"), facts.size},
                {QStringLiteral("created"), paths::local_time_of(facts.changed_ms)},
                {QStringLiteral("status"), status},
            });
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error finding orphaned files: ") + core::error_text(e));
    }
    return orphans;
}

List RoutingAnalyzer::find_orphaned_asset_folders() const
{
    List folders;
    try {
        if (!paths::exists(m_db_path)) {
            logger().warning(QStringLiteral("Database does not exist, cannot check for orphaned asset folders"));
            return folders;
        }
        if (!paths::exists(m_media_path)) {
            logger().warning(QStringLiteral("Media path does not exist, cannot check for orphaned asset folders"));
            return folders;
        }
        QSet<QString> names;
        {
            const auto db = open_db();
            names = store::asset_names(*db);
        }
        const QByteArray media = paths::native(m_media_path);
        for (const auto& type_folder : type_folders(media, m_listings)) {
            const QString parent_dir = paths::name_of(type_folder);
            const QByteArray type_path = core::fs::child_path(media, type_folder.name);
            for (const auto& entry : paths::list(type_path, m_listings)) {
                const QString folder_name = paths::name_of(entry);
                if (!paths::is_folder(type_path, entry) || names.contains(folder_name)) {
                    continue;
                }
                const core::fs::FileFacts facts = paths::facts_of(core::fs::child_path(type_path, entry.name));
                if (!facts.exists) {
                    continue; // vanished since the listing
                }
                const QString folder_path = paths::child(parent_dir, folder_name);
                folders.push_back(Record{
                    {QStringLiteral("folder_path"), folder_path},
                    {QStringLiteral("full_path"), paths::child(paths::child(m_media_path, parent_dir), folder_name)},
                    {QStringLiteral("status"), "orphaned_folder"},
                    {QStringLiteral("size"), 0},
                    {QStringLiteral("created"), paths::local_time_of(facts.changed_ms)},
                    {QStringLiteral("type"), "orphaned_asset_folder"},
                    {QStringLiteral("folder_name"), folder_name},
                    {QStringLiteral("parent_dir"), parent_dir},
                });
                core::get_project_logger(m_project_path)
                    .warning(LOG_MODULE, QStringLiteral("Orphaned asset folder detected: ") + folder_path);
            }
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error finding orphaned asset folders: ") + core::error_text(e));
    }
    return folders;
}

List RoutingAnalyzer::find_empty_folders() const
{
    List empty;
    try {
        if (!paths::exists(m_db_path)) {
            logger().warning(QStringLiteral("Database does not exist, cannot check for orphaned assets"));
            return empty;
        }
        if (!paths::exists(m_media_path)) {
            logger().warning(QStringLiteral("Media path does not exist, cannot check for empty folders"));
            return empty;
        }
        QSet<QString> names;
        {
            const auto db = open_db();
            names = store::asset_names(*db);
        }
        // Only folders whose first component below media/ is a type folder can be listed, so only
        // the type folders' trees are walked (a link to a type folder is judged, not entered).
        const auto judge = [&](const paths::WalkedFolder& folder) {
            const QString& path = folder.text;
            const QString folder_name = paths::name_of(folder.native);
            if (folder_name.toLower() == QLatin1String("thumbnails") || !folder.entries.empty()) {
                return true;
            }
            try {
                const QString relative = paths::relative_to(m_media_path, path).value_or(path);
                const bool is_orphaned = !names.contains(folder_name);
                const core::fs::FileFacts facts = paths::facts_of(folder.native);
                if (!facts.exists) {
                    return true; // vanished since the listing
                }
                empty.push_back(Record{
                    {QStringLiteral("folder_path"), relative},
                    {QStringLiteral("full_path"), path},
                    {QStringLiteral("status"), "empty_folder"},
                    {QStringLiteral("size"), 0},
                    {QStringLiteral("created"), paths::local_time_of(facts.changed_ms)},
                    {QStringLiteral("type"), "empty_folder"},
                    {QStringLiteral("is_orphaned"), is_orphaned},
                    {QStringLiteral("folder_name"), folder_name},
                });
                core::get_project_logger(m_project_path)
                    .warning(LOG_MODULE, (is_orphaned ? QStringLiteral("Orphaned empty folder detected: ")
                                                      : QStringLiteral("Empty folder detected: ")) +
                                             relative);
            } catch (const std::exception& e) {
                logger().debug(QStringLiteral("Error checking folder ") + path + QStringLiteral(": ") +
                               core::error_text(e));
            }
            return true;
        };
        const auto unlistable = [](const QByteArray& folder, int error) {
            if (error == EACCES) {
                logger().debug(QStringLiteral("Cannot access folder contents: ") + paths::text_of(folder));
            } else {
                logger().debug(QStringLiteral("Error checking folder ") + paths::text_of(folder) +
                               QStringLiteral(": ") + QString::fromStdString(std::generic_category().message(error)));
            }
        };
        const QByteArray media = paths::native(m_media_path);
        for (const auto& type_folder : type_folders(media, m_listings)) {
            const QByteArray type_path = core::fs::child_path(media, type_folder.name);
            if (type_folder.link) {
                paths::walk(
                    type_path,
                    [&](const paths::WalkedFolder& folder) {
                        judge(folder);
                        return false;
                    },
                    m_cancelled, unlistable, QString(), m_listings);
            } else if (!paths::walk(type_path, judge, m_cancelled, unlistable, QString(), m_listings)) {
                break;
            }
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error finding empty folders: ") + core::error_text(e));
    }
    return empty;
}

} // namespace health
