// The media tree checks: orphaned media files, orphaned asset folders and empty media folders.

#include "health/analysis/RoutingAnalyzer.h"

#include "health/analysis/analysis_paths.h"
#include "health/analysis/check_category.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/health_store.h"
#include "health/analysis/project_log_gate.h"

#include "core/base/error_text.h"
#include "core/logging/logging_manager.h"

#include <QSet>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <system_error>

#include <SQLiteCpp/SQLiteCpp.h>

namespace health
{
namespace
{

const QString LOG_MODULE = QStringLiteral("RoutingMatrix");

// A folder met by the walk of media/ (its listing, which the listings keep), and whether it lies in
// a thumbnails folder (-1: not known from the folder alone).
struct FoundFolder
{
    paths::Listing* listing;
    int in_thumbnails;
};

// The kind of a file of a walked folder by its name, as get_file_type gives it for its path.
QString file_kind(const paths::WalkedFolder& folder, std::size_t i)
{
    const QByteArray& bytes = folder.entries[i].name;
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0 && c != '\\'; });
    if (plain) {
        return checks::file_type_of_name(QLatin1String(bytes));
    }
    return RoutingAnalyzer::get_file_type(paths::child(folder.text, paths::entry_name(folder, i)));
}

const QString THUMBNAILS = QStringLiteral("thumbnails");

// The thumbnails test of a file's project-relative text, split at its last separator: the part
// that its folder decides (once per folder, as the walk descends) and the part its name decides.
bool folder_in_thumbnails(const QString& folder_relative)
{
    if (paths::is_ascii(folder_relative)) {
        // The same tests on the text as it stands, the "/" after it taken into account.
        const QStringView text(folder_relative);
        const Qt::CaseSensitivity any_case = Qt::CaseInsensitive;
        return text.contains(u"/thumbnails/", any_case) || text.endsWith(u"/thumbnails", any_case) ||
               text.contains(u"\\thumbnails\\", any_case) || text.startsWith(u"thumbnails/", any_case) ||
               text.compare(u"thumbnails", any_case) == 0 || text.startsWith(u"thumbnails\\", any_case);
    }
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

// The folders of media/ that hold files, and the names of the videos among those files: one walk
// gathers them, since the video names must be complete before any companion image is judged.
struct FileFolders
{
    std::vector<FoundFolder> folders;
    QSet<QString> video_files;
};

// The walk of the orphaned file check; false when it did not end (cancelled).
bool gather_file_folders(const RoutingAnalyzer& analyzer, const core::CancelCheck& cancelled,
                         paths::FolderListings* listings, FileFolders& found)
{
    return paths::walk(
        paths::native(analyzer.media_path()),
        [&](const paths::WalkedFolder& folder) {
            const std::optional<QString> relative = paths::relative_to(analyzer.project_path(), folder.text);
            const int in_thumbnails =
                relative && *relative != QLatin1String(".") ? int(folder_in_thumbnails(*relative)) : -1;
            bool files = false;
            for (std::size_t i = 0; i < folder.entries.size(); ++i) {
                if (core::is_cancelled(cancelled)) {
                    return false;
                }
                if (!paths::is_file(folder.native, folder.entries[i])) {
                    continue;
                }
                files = true;
                if (file_kind(folder, i) == QLatin1String("video")) {
                    found.video_files.insert(paths::entry_name(folder, i));
                }
            }
            if (files) {
                found.folders.push_back({&folder.listing, in_thumbnails});
            }
            return true;
        },
        cancelled, {}, QString(), listings);
}

// The orphaned file entry of entry `i` of a folder the walk found, or no value when it is no file,
// a file a take or an asset names, a file in a thumbnails folder or a companion image beside its video.
std::optional<Record> orphan_entry(const RoutingAnalyzer& analyzer, const paths::WalkedFolder& folder, std::size_t i,
                                   int folder_in_thumbnails_state, const QSet<QString>& video_files,
                                   const QSet<QString>& by_takes, const QSet<QString>& by_assets)
{
    paths::EntryFacts& facts = folder.facts[i];
    // A file a take names, as the shot folder check found, needs nothing more.
    if (facts.named_by_take == 1 || !paths::is_file(folder.native, folder.entries[i])) {
        return std::nullopt;
    }
    const QString name = paths::entry_name(folder, i);
    const bool in_thumbnails = folder_in_thumbnails_state < 0
                                   ? analyzer._is_in_thumbnails_directory(paths::child(folder.text, name))
                                   : folder_in_thumbnails_state == 1 || name_in_thumbnails(name);
    const QString lookup = in_thumbnails ? QString() : paths::entry_canonical(folder, i);
    if (lookup.isEmpty()) {
        return std::nullopt; // in a thumbnails folder, or a link that leads nowhere any more
    }
    if ((facts.named_by_take < 0 && by_takes.contains(lookup)) || by_assets.contains(lookup)) {
        return std::nullopt; // a referenced file
    }
    const QString path = paths::child(folder.text, name);
    const QString kind = file_kind(folder, i);
    QString orphan_status = QStringLiteral("orphaned");
    if (kind == QLatin1String("image") && RoutingAnalyzer::_is_video_png_file(name)) {
        if (video_files.contains(*RoutingAnalyzer::_get_corresponding_video_name(name))) {
            return std::nullopt;
        }
        orphan_status = QStringLiteral("orphaned_video_png_missing_video");
    }
    const core::fs::FileFacts status = paths::facts_of(core::fs::child_path(folder.native, folder.entries[i].name));
    if (!status.exists) {
        return std::nullopt; // vanished since the walk
    }
    QString relative = paths::relative_to(analyzer.project_path(), path).value_or(path);
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Record{
        {QStringLiteral("file_path"), relative},
        {QStringLiteral("full_path"), lookup},
        {QStringLiteral("file_type"), kind},
        {QStringLiteral("size"), status.size},
        {QStringLiteral("created"), paths::local_time_of(status.changed_ms)},
        {QStringLiteral("status"), orphan_status},
    };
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

void RoutingAnalyzer::log_project_warning(const QString& message) const
{
    if (m_log_gate) {
        m_log_gate->warning(m_project_path, LOG_MODULE, message);
    } else {
        core::get_project_logger(m_project_path).warning(LOG_MODULE, message);
    }
}

List RoutingAnalyzer::find_orphaned_files() const
{
    List orphans;
    try {
        if (!paths::exists(m_media_path)) {
            return orphans;
        }
        QSet<QString> local_takes;
        QSet<QString> local_assets;
        const QSet<QString>* by_takes = &local_takes;
        const QSet<QString>* by_assets = &local_assets;
        if (paths::exists(m_db_path)) {
            by_takes = &named_files(false, local_takes);
            by_assets = &named_files(true, local_assets);
        }
        // The folders found are their listings, so those must outlive the walk: the run's, or this
        // check's own.
        paths::FolderListings own_listings;
        FileFolders found;
        if (!gather_file_folders(*this, m_cancelled, m_listings ? m_listings : &own_listings, found)) {
            return orphans;
        }
        for (const FoundFolder& folder_found : found.folders) {
            const paths::WalkedFolder folder(*folder_found.listing);
            for (std::size_t i = 0; i < folder.entries.size(); ++i) {
                if (cancelled()) {
                    return orphans; // nobody waits for the rest
                }
                if (std::optional<Record> orphan = orphan_entry(*this, folder, i, folder_found.in_thumbnails,
                                                                found.video_files, *by_takes, *by_assets)) {
                    orphans.push_back(std::move(*orphan));
                }
            }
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
                if (cancelled()) {
                    return folders;
                }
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
                log_project_warning(QStringLiteral("Orphaned asset folder detected: ") + folder_path);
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
                log_project_warning((is_orphaned ? QStringLiteral("Orphaned empty folder detected: ")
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
