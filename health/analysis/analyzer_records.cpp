// The take file check and the asset file check: each row's file looked up under the project folder.

#include "health/analysis/RoutingAnalyzer.h"

#include "health/analysis/analysis_paths.h"
#include "health/analysis/check_category.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/health_store.h"

#include "core/base/error_text.h"
#include "core/base/safe_paths.h"

#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <stdexcept>

namespace health
{
namespace
{

// Skips the leading "/" characters and, with `trailing_too`, the trailing ones, then copies what
// lies between. "/media/a/" gives "media/a" with the flag and "media/a/" without it; separators
// inside the path stay, and a path of nothing but "/" gives an empty text.
QString without_slashes(const QString& path, bool trailing_too)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/')) {
        ++begin;
    }
    // The bound is `begin`, not 0: for "//" the first loop has already moved `begin` up to `end`,
    // and going further would make the length below negative.
    while (trailing_too && end > begin && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return path.mid(begin, end - begin);
}

// The names of the folders directly inside the type folders, as the file system spells them.
QSet<QString> asset_folder_names(const QString& media_path, paths::FolderListings* listings)
{
    QSet<QString> names;
    // Listing a missing folder throws, which would end the caller's whole check; an empty set lets
    // it go on with no asset having a folder.
    if (!paths::exists(media_path)) {
        return names;
    }
    const QByteArray media = paths::native(media_path);
    for (const auto& type_folder : paths::list(media, listings)) {
        if (!paths::is_folder(media, type_folder) || !checks::is_type_folder(paths::name_of(type_folder))) {
            continue;
        }
        const QByteArray type_path = core::fs::child_path(media, type_folder.name);
        for (const auto& entry : paths::list(type_path, listings)) {
            if (paths::is_folder(type_path, entry)) {
                names.insert(paths::name_of(entry));
            }
        }
    }
    return names;
}

} // namespace

// Sorts each take into valid or missing by whether its file is there, trying a second spelling of
// the path before giving up. Without a database file the record comes back with nothing counted.
Record RoutingAnalyzer::analyze_takes_routing() const
{
    checks::Category category;
    try {
        if (!paths::exists(m_db_path)) {
            return category.record();
        }
        // Both sources of rows below go through this one function, so a take is judged the same
        // way whichever of them supplies it.
        const auto check = [&](const store::TakeRow& take) {
            // This leaves only the current row: the loop outside still runs through the rest, each
            // returning here uncounted, and the record covers the rows judged before.
            if (cancelled()) {
                return;
            }
            QString normalized = take.file_path;
            normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // The stored path, then (when that differs) the same path without its outer "/".
            const auto found = [this](const QString& path) {
                // The run's listings answer without touching the file system when they hold the
                // file's folder; no value means that folder was not listed, which is not the same
                // as a missing file.
                const std::optional<bool> listed = m_listings ? m_listings->listed_exists(path) : std::nullopt;
                return listed ? *listed : paths::exists(path);
            };
            QString full_path = core::media_file_path(m_project_path, normalized);
            bool exists = found(full_path);
            if (!exists) {
                // A stored "\media\12\a.png" is normalized to "/media/12/a.png" and tried a second
                // time as "media/12/a.png".
                const QString stripped = without_slashes(normalized, true);
                if (stripped != normalized) {
                    const QString second = core::media_file_path(m_project_path, stripped);
                    // `full_path` changes only on a hit, so a take missing under both spellings is
                    // reported with the first one.
                    if (found(second)) {
                        full_path = second;
                        exists = true;
                    }
                }
            }
            ++(exists ? category.valid : category.missing);
            ++category.total;
            category.connections.push_back(Record{
                {QStringLiteral("take_id"), take.take_id},
                {QStringLiteral("file_path"), take.file_path},
                {QStringLiteral("normalized_path"), normalized},
                {QStringLiteral("shot_id"), take.shot_id},
                {QStringLiteral("shot_name"), take.shot_name},
                {QStringLiteral("display_path"), checks::display_path(take.file_path, take.shot_name, take.shot_id)},
                {QStringLiteral("take_type"), take.take_type},
                {QStringLiteral("full_path"), full_path},
                {QStringLiteral("exists"), exists},
                {QStringLiteral("file_type"), get_file_type(take.file_path)},
                {QStringLiteral("path_issues"), !exists && take.file_path != normalized},
                {QStringLiteral("status"), exists ? QStringLiteral("valid") : QStringLiteral("missing")},
            });
        };
        // The rows a run read already with the files of the takes, else a read of their own.
        if (m_named && m_named->takes_with_shots) {
            // The rows are moved out and the optional is reset, as it would otherwise still count
            // as filled while holding a moved-from vector. They serve one call; a later one reads
            // the database.
            const std::vector<store::TakeRow> rows = std::move(*m_named->takes_with_shots);
            m_named->takes_with_shots.reset();
            std::for_each(rows.begin(), rows.end(), check);
        } else {
            const auto db = open_db();
            store::for_each_take_with_shot(*db, check);
        }
    } catch (const std::exception& e) {
        // A failure ends the check but not the caller: the rows counted up to then are still
        // returned.
        logger().error(QStringLiteral("Error analyzing takes routing: ") + core::error_text(e));
    }
    return category.record();
}

// Judges each asset by two facts, whether a folder of its name lies in a type folder and whether
// its stored file exists, and derives one status from the pair.
Record RoutingAnalyzer::analyze_assets_routing() const
{
    checks::Category category;
    category.counts_orphans = true;
    try {
        if (!paths::exists(m_db_path)) {
            return category.record();
        }
        // Gathered once before the rows are read, so each asset costs a set look-up instead of a
        // folder listing. The match is exact, including upper and lower case.
        const QSet<QString> folders = asset_folder_names(m_media_path, m_listings);
        const auto db = open_db();
        for (const store::AssetRow& asset : store::named_assets(*db)) {
            if (cancelled()) {
                break;
            }
            // A value that is neither none nor text stops the whole check here; the handler below
            // logs it, and the assets after it are not judged.
            if (!asset.file_path.is_none() && !asset.file_path.is_text()) {
                throw std::runtime_error("a file_path of the assets table is not text: " +
                                         printed_form(asset.file_path).toStdString());
            }
            const bool folder_exists = asset.asset_name.is_text() && folders.contains(asset.asset_name.text());
            const QString stored = asset.file_path.text();
            const bool named = !stored.isEmpty();
            Value full_path;
            bool file_exists = false;
            if (named) {
                QString normalized = stored;
                normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
                const QString first = core::media_file_path(m_project_path, normalized);
                full_path = first;
                file_exists = paths::exists(first);
                // Only leading "/" are dropped for the second try, unlike for takes: "/media/x/"
                // becomes "media/x/". A path without any "/" has nothing to drop.
                if (!file_exists && normalized.contains(QLatin1Char('/'))) {
                    const QString second = core::media_file_path(m_project_path, without_slashes(normalized, false));
                    if (paths::exists(second)) {
                        full_path = second;
                        file_exists = true;
                    }
                }
            }
            QString status;
            // With its folder there, an asset is valid unless it names a file that is not found.
            // Without the folder, a file that is found still gives "missing", and "orphaned" is
            // left for assets with neither, including those that name no file.
            if (folder_exists) {
                status = !named || file_exists ? QStringLiteral("valid") : QStringLiteral("missing");
            } else {
                status = file_exists ? QStringLiteral("missing") : QStringLiteral("orphaned");
            }
            ++(status == QLatin1String("valid")     ? category.valid
               : status == QLatin1String("missing") ? category.missing
                                                    : category.orphaned);
            ++category.total;
            category.connections.push_back(Record{
                {QStringLiteral("id_key"), asset.id_key},
                {QStringLiteral("file_path"), asset.file_path},
                {QStringLiteral("asset_name"), asset.asset_name},
                {QStringLiteral("asset_type"), asset.asset_type},
                {QStringLiteral("full_path"), full_path},
                {QStringLiteral("file_exists"), file_exists},
                {QStringLiteral("folder_exists"), folder_exists},
                {QStringLiteral("file_type"), named ? get_file_type(stored) : QStringLiteral("other")},
                {QStringLiteral("status"), status},
            });
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error analyzing assets routing: ") + core::error_text(e));
    }
    return category.record();
}

} // namespace health
