// The shot folder check: database shots against the shot folders directly under media/.

#include "health/analysis/RoutingAnalyzer.h"

#include "health/analysis/analysis_paths.h"
#include "health/analysis/check_category.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/health_store.h"

#include "core/base/error_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

namespace health
{
namespace
{

// A folder name read as a base-10 integer (optional sign, leading zeros accepted), else the name.
Value folder_id(const QString& name)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (integer.match(name).hasMatch()) {
        bool ok = false;
        const qint64 number = name.toLongLong(&ok, 10);
        if (ok) {
            return Value(number);
        }
    }
    return Value(name);
}

// True when a file at any depth below `folder` (whose canonical path is given) is not among the
// referenced paths.
bool holds_unreferenced_file(const QString& folder, const QString& canonical, const QSet<QString>& referenced,
                             const core::CancelCheck& cancelled, paths::FolderListings* listings)
{
    bool found = false;
    paths::walk(
        paths::native(folder),
        [&](const paths::WalkedFolder& walked) {
            for (const auto& entry : walked.entries) {
                if (!paths::is_file(walked.native, entry)) {
                    continue;
                }
                const QString lookup = paths::canonical_of(walked.canonical, walked.native, entry);
                if (!lookup.isEmpty() && !referenced.contains(lookup)) {
                    found = true;
                    return false;
                }
            }
            return true;
        },
        cancelled, {}, canonical, listings);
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
        QHash<QString, paths::ListedEntry> media_entries;
        const bool media_listed = paths::exists(m_media_path);
        if (media_listed) {
            QSet<QString> text_ids;
            const QByteArray media = paths::native(m_media_path);
            for (const auto& entry : paths::list(media, m_listings)) {
                const QString name = paths::name_of(entry);
                media_entries.insert(name, entry);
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
        QSet<QString> referenced;
        {
            const auto db = open_db();
            referenced = referenced_paths(*db, false);
        }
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
            const bool link = media_listed && listed != media_entries.constEnd() && listed->link;
            const bool in_media = !media_listed ? false
                                  : link        ? paths::exists(folder)
                                                : listed != media_entries.constEnd();
            const bool orphaned_files =
                in_media && holds_unreferenced_file(
                                folder, link ? paths::canonical(folder) : paths::child(media_canonical, id_text),
                                referenced, m_cancelled, m_listings);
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
