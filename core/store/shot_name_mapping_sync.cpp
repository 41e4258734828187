// ShotNameMapping: the backup written when the main window opens, its clean-up, and the
// synchronisation with the shots table when the main window closes.
#include "core/store/ShotNameMapping.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/backup_files.h"

#include <QDir>
#include <QFileInfo>

#include <set>
#include <stdexcept>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{
namespace
{

// Lets a failure at any depth of the public methods below end in their one handler, which prints
// the message and returns false.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The path relative to the project folder with the platform's separator.
std::string relative_native(const char* relative)
{
    // Only used for paths stored as information in the JSON; files are opened through full paths.
    return to_std(QDir::toNativeSeparators(QString::fromLatin1(relative)));
}

} // namespace

// The backup is not a byte copy: the mapping is parsed, given a backup_info member and written to
// a new file, while the mapping file itself stays as it was. A project without a mapping file
// counts as success, since there is nothing to lose.
bool ShotNameMapping::backup_current_mapping() const
{
    try {
        if (!QFileInfo::exists(m_mapping_file)) {
            console(QStringLiteral("No mapping file exists to backup"));
            return true;
        }
        const QString backup_dir = QDir(m_project_path).filePath(QStringLiteral("data/backup"));
        if (!QDir().mkpath(backup_dir) || !QFileInfo(backup_dir).isDir()) {
            fail(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(backup_dir)));
        }
        const QString backup_file =
            QDir(backup_dir)
                .filePath(QStringLiteral("shot_name_mapping_backup_%1.json").arg(store_detail::backup_time_text()));
        QString error;
        std::optional<Json> map = _load_mapping(&error);
        if (!map) {
            fail(error);
        }
        // The backup_info member can only be added to an object, so a file holding an array or a
        // plain value is refused here.
        if (!map->is_object()) {
            fail(QStringLiteral("the mapping file does not hold a JSON object"));
        }
        Json info = Json::object();
        info["backup_created"] = to_std(clock::utc_iso_micros(clock::now()));
        info["backup_type"] = "application_startup";
        info["original_file"] = relative_native("data/shot_name_mapping.json");
        (*map)["backup_info"] = std::move(info);
        // A copy of a file that stays in place: whole or absent after a kill, and not worth a
        // flush to the disk before the window's first frame.
        if (!write_json_file(backup_file, *map, 2, &error, Flush::None)) {
            fail(error);
        }
        // Reached only once the new backup is written, so a failed attempt leaves the older ones
        // in place. The new file is passed along to be spared.
        cleanup_mapping_backups(30, backup_file);
        console(QStringLiteral("Mapping backup created: %1").arg(QDir::toNativeSeparators(backup_file)));
        return true;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error creating mapping backup: %1").arg(error_text(e)));
        return false;
    }
}

void ShotNameMapping::_cleanup_old_mapping_backups(int retention_days) const
{
    cleanup_mapping_backups(retention_days, QString());
}

void ShotNameMapping::cleanup_mapping_backups(int retention_days, const QString& keep) const
{
    store_detail::BackupCleanupTexts texts;
    // Has to match the start of the names that backup_current_mapping builds, or the clean-up
    // would pass over its files.
    texts.prefix = QStringLiteral("shot_name_mapping_backup_");
    texts.deleted_line = QStringLiteral("Deleted old mapping backup: %1");
    texts.warning_line = QStringLiteral("Warning: Could not delete old mapping backup %1: %2");
    texts.summary_line = QStringLiteral("🧹 Cleaned up %1 old shot_name_mapping.json backup files (> %2 days)");
    texts.failure_line = QStringLiteral("Warning: Could not clean up old mapping backups: %1");
    store_detail::cleanup_old_backups(QDir(m_project_path).filePath(QStringLiteral("data/backup")), retention_days,
                                      texts, keep);
}

// The shots table is the authority and the mapping follows it. With shots 1 "A" and 2 "B" in the
// table and entries 1 "A" and 3 "C" in the file, entry 1 stays untouched, 2 is added and 3 is
// dropped. Nothing is saved until all entries have been worked through, so an exception on the way
// leaves the file unchanged. A missing database returns true without touching the mapping.
bool ShotNameMapping::sync_mapping_with_database() const
{
    try {
        const QString db_path = project_db_path(m_project_path);
        if (!QFileInfo::exists(db_path)) {
            console(QStringLiteral("Database does not exist, cannot sync mapping"));
            return true;
        }
        QString error;
        std::optional<Json> map = _load_mapping(&error);
        if (!map) {
            fail(error);
        }
        if (!map->is_object()) {
            fail(QStringLiteral("the mapping file does not hold a JSON object"));
        }

        // Current shots, ascending by id; a NULL name stays a null value.
        std::vector<std::pair<std::string, Json>> shots;
        {
            // The block ends the statement and releases the reader before the mapping is compared
            // and saved.
            auto db = open_reader(db_path);
            SQLite::Statement query(*db, "SELECT shot_id, shot_name FROM shots ORDER BY shot_id");
            while (query.executeStep()) {
                const SQLite::Column name = query.getColumn(1);
                // The id is read as text because the members of a JSON object are keyed by
                // strings.
                shots.emplace_back(query.getColumn(0).getString(),
                                   name.isNull() ? Json(nullptr) : Json(name.getString()));
            }
        }

        Json entries = Json::object();
        // A file without a "mapping" member starts from an empty object, so every shot gets a new
        // entry. `entries` is a working copy that goes back into the map only when something
        // changed.
        if (map->contains("mapping")) {
            entries = (*map)["mapping"];
            if (!entries.is_object()) {
                fail(QStringLiteral("the 'mapping' member is not a JSON object"));
            }
        }
        bool updated = false;
        std::set<std::string> current_ids;
        // Entries are found through an index: the ordered object's own look-up compares the id
        // with every entry before it, which a project of many shots pays for at every close.
        JsonMemberIndex by_id(entries);
        for (const auto& [id, name] : shots) {
            current_ids.insert(id);
            if (const Json* stored_entry = by_id.find(id)) {
                // One malformed entry stops the whole synchronisation instead of being
                // overwritten.
                if (!stored_entry->is_object()) {
                    fail(QStringLiteral("the entry of shot_id %1 is not a JSON object").arg(to_q(id)));
                }
                const auto stored = stored_entry->find("shot_name");
                // An entry without a name is treated as holding null, so it equals a shot whose
                // name is NULL and is not rewritten.
                const Json stored_name = stored == stored_entry->end() ? Json(nullptr) : *stored;
                if (stored_name == name) {
                    continue;
                }
            }
            // The entry is built anew and replaces the stored one whole, so further members of the
            // old entry are not carried over. last_updated therefore changes only for shots whose
            // name differs or that had no entry.
            Json entry = Json::object();
            entry["shot_name"] = name;
            entry["last_updated"] = to_std(clock::utc_iso_micros(clock::now()));
            entry["folder_path"] = "media/" + id;
            by_id[id] = std::move(entry);
            updated = true;
            console(QStringLiteral("Updated mapping for shot_id %1: %2")
                        .arg(to_q(id), name.is_string() ? to_q(name.get<std::string>()) : QString()));
        }
        // The entries of deleted shots go in one pass (erasing them one by one moves every entry
        // after each).
        Json kept = Json::object();
        // Appending to the underlying member list skips the search for an existing key. That is
        // sound because the keys come from a single object and cannot repeat, and it keeps their
        // order.
        auto& kept_members = kept.get_ref<Json::object_t&>();
        kept_members.reserve(entries.size());
        for (auto& [key, value] : entries.get_ref<Json::object_t&>()) {
            // Entries added above survive this test, as their ids were put into current_ids in the
            // same loop.
            if (current_ids.count(key) == 0) {
                updated = true;
                console(QStringLiteral("Removed mapping entry for deleted shot_id: %1").arg(to_q(key)));
            } else {
                kept_members.emplace_back(key, std::move(value));
            }
        }
        // by_id was built over the former content and must not be used from here on.
        entries = std::move(kept);

        // Without a change the file is not rewritten, so sync_info keeps the time of the last
        // synchronisation that altered something.
        if (!updated) {
            console(QStringLiteral("Mapping already synchronized with database"));
            return true;
        }
        (*map)["mapping"] = std::move(entries);
        Json info = Json::object();
        info["synced_with_database"] = to_std(clock::utc_iso_micros(clock::now()));
        info["sync_type"] = "application_exit";
        info["database_path"] = relative_native("data/shots.db");
        (*map)["sync_info"] = std::move(info);
        // The whole map is saved, so members other than "mapping" and "sync_info" stay as they
        // were read.
        if (!_save_mapping(*map, QString(), &error)) {
            fail(error);
        }
        // The figure is the number of shots in the table, not of entries changed.
        console(QStringLiteral("Mapping synchronized with database: %1 entries").arg(shots.size()));
        return true;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error synchronizing mapping with database: %1").arg(error_text(e)));
        return false;
    }
}

} // namespace core
