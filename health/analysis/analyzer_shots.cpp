// The shot folder check: database shots against the shot folders directly under media/.

#include "health/analysis/RoutingAnalyzer.h"

#include "health/analysis/analysis_paths.h"
#include "health/analysis/check_category.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/health_store.h"

#include "core/base/error_text.h"

#include <QHash>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace health
{
namespace
{

// A folder name read as a base-10 integer (optional sign, leading zeros accepted), else the name.
Value folder_id(const QString& name)
{
    const qsizetype sign = name.startsWith(QLatin1Char('+')) || name.startsWith(QLatin1Char('-')) ? 1 : 0;
    const bool digits = name.size() > sign && std::all_of(name.begin() + sign, name.end(), [](QChar c) {
                            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                        });
    if (digits) {
        bool ok = false;
        const qint64 number = name.toLongLong(&ok, 10);
        if (ok) {
            return Value(number);
        }
    }
    return Value(name);
}

// True when a file at any depth below `folder` (whose canonical path is given) is not among the
// files the takes name. What it works out of each file stays in the run's listings for the
// orphaned file check.
bool holds_unreferenced_file(const QString& folder, const QString& canonical, const QSet<QString>& named,
                             const core::CancelCheck& cancelled, paths::FolderListings* listings,
                             paths::Listing* listing)
{
    bool found = false;
    paths::walk(
        paths::native(folder),
        [&](const paths::WalkedFolder& walked) {
            for (std::size_t i = 0; i < walked.entries.size(); ++i) {
                if (core::is_cancelled(cancelled)) {
                    return false;
                }
                if (!paths::is_file(walked.native, walked.entries[i])) {
                    continue;
                }
                paths::EntryFacts& facts = walked.facts[i];
                if (facts.named_by_take < 0) {
                    // A link that leads nowhere any more is no file to name.
                    const QString lookup = paths::entry_canonical(walked, i);
                    facts.named_by_take = lookup.isEmpty() || named.contains(lookup) ? 1 : 0;
                }
                if (facts.named_by_take == 0) {
                    found = true;
                    return false;
                }
            }
            return true;
        },
        cancelled, {}, canonical, listings, listing);
    return found;
}

} // namespace

Record RoutingAnalyzer::analyze_shots_routing() const
{
    checks::Category category;
    try {
        if (!paths::exists(m_db_path)) {
            return category.record();
        }
        std::vector<store::ShotRow> shots;
        {
            const auto db = open_db();
            shots = store::shots(*db);
        }
        QHash<qint64, Value> names;
        std::vector<Value> ids;
        for (const store::ShotRow& shot : shots) {
            if (!names.contains(shot.shot_id)) {
                ids.emplace_back(shot.shot_id);
            }
            names.insert(shot.shot_id, shot.shot_name);
        }
        // Folder ids: an integer read from a folder name and the same database id are one id.
        // The entries of media/ by name answer which shot folders are there, and which are links.
        paths::FolderListings own_listings;
        paths::FolderListings* const listings = m_listings ? m_listings : &own_listings;
        paths::Listing* media_listing = nullptr;
        QHash<QString, std::size_t> media_entries; // index in the listing of media/
        const bool media_listed = paths::exists(m_media_path);
        const QByteArray media = paths::native(m_media_path);
        if (media_listed) {
            media_listing = &paths::listed(media, *listings);
            QSet<QString> text_ids;
            for (std::size_t i = 0; i < media_listing->entries.size(); ++i) {
                const paths::ListedEntry& entry = media_listing->entries[i];
                const QString name = paths::name_of(entry);
                media_entries.insert(name, i);
                if (!paths::is_folder(media, entry) || checks::is_type_folder(name)) {
                    continue;
                }
                const Value id = folder_id(name);
                if (id.is_int() ? names.contains(id.to_int()) : text_ids.contains(id.text())) {
                    continue;
                }
                if (id.is_int()) {
                    names.insert(id.to_int(), Value()); // remembered as seen, not as a database row
                } else {
                    text_ids.insert(id.text());
                }
                ids.push_back(id);
            }
        }
        QSet<qint64> db_ids;
        for (const store::ShotRow& shot : shots) {
            db_ids.insert(shot.shot_id);
        }
        QSet<QString> local;
        const QSet<QString>& named = named_files(false, local);
        // A shot folder that is no link lies at its name in the canonical media folder.
        const QString media_canonical = paths::canonical(m_media_path);
        for (const Value& id : ids) {
            if (cancelled()) {
                break;
            }
            const QString id_text = printed_form(id);
            const QString folder = paths::child(m_media_path, id_text);
            const bool in_db = id.is_int() && db_ids.contains(id.to_int());
            const auto listed = media_entries.constFind(id_text);
            const paths::ListedEntry* entry =
                media_listed && listed != media_entries.constEnd() ? &media_listing->entries[*listed] : nullptr;
            const bool link = entry && entry->link;
            const bool in_media = link ? paths::exists(folder) : entry != nullptr;
            bool orphaned_files = false;
            if (in_media) {
                // A shot folder that is no link is walked from its entry in media/'s listing.
                paths::Listing* known = nullptr;
                if (!link && entry->kind == paths::EntryKind::Folder) {
                    paths::Listing*& kept = media_listing->facts[*listed].listing;
                    if (!kept) {
                        kept = &listings->listing(paths::native(folder));
                    }
                    known = kept;
                }
                orphaned_files = holds_unreferenced_file(
                    folder, link ? paths::canonical(folder) : paths::child(media_canonical, id_text), named,
                    m_cancelled, listings, known);
            }
            QString status;
            if (in_db && in_media) {
                status = orphaned_files ? QStringLiteral("orphaned_files") : QStringLiteral("valid");
            } else if (in_db) {
                status = QStringLiteral("missing");
            } else if (in_media) {
                status = QStringLiteral("orphaned");
            } else {
                continue;
            }
            ++(status == QLatin1String("valid") ? category.valid : category.missing);
            ++category.total;
            const Value shot_name = in_db ? names.value(id.to_int()) : Value(QStringLiteral("Unknown Shot ") + id_text);
            category.connections.push_back(Record{
                {QStringLiteral("shot_id"), id},
                {QStringLiteral("shot_name"), shot_name},
                {QStringLiteral("folder_path"), folder},
                {QStringLiteral("display_path"), checks::display_path(folder, shot_name, id)},
                {QStringLiteral("exists_in_db"), in_db},
                {QStringLiteral("exists_in_media"), in_media},
                {QStringLiteral("status"), status},
                {QStringLiteral("is_orphan_folder"), !in_db && in_media},
                {QStringLiteral("is_missing_folder"), in_db && !in_media},
                {QStringLiteral("has_orphaned_files"), orphaned_files},
            });
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error analyzing shots routing: ") + core::error_text(e));
    }
    return category.record();
}

} // namespace health
