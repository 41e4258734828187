/*
 * Maps shot ids to names and folders in one JSON file under the project's data folder. Every
 * change is a full cycle: _load_mapping() reads the whole document, the method edits it in memory,
 * and _save_mapping() writes all of it back, so nothing is cached between calls. Loading first
 * brings over a file from its older place, and gives an empty map when there is nothing readable.
 * Saving is the step that protects an unreadable file by copying it aside. Name lookups fall back
 * to a name made from the id, and a map can also be derived from the media folders alone.
 */
#include "core/store/ShotNameMapping.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/store/backup_files.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace core
{
namespace
{

QString now_text()
{
    return clock::utc_iso_micros(clock::now());
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Makes two spellings of one path compare equal, such as a relative and an absolute one. It works
// on the text, so symbolic links are not resolved.
QString same_file_key(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

ShotNameMapping::ShotNameMapping(const QString& project_path)
    : m_project_path(project_path),
      m_mapping_file(QDir(project_path).filePath(QStringLiteral("data/shot_name_mapping.json"))),
      m_old_mapping_file(QDir(project_path).filePath(QStringLiteral("shot_name_mapping.json")))
{
}

Json ShotNameMapping::fresh_mapping()
{
    Json map = Json::object();
    map["version"] = "1.0";
    map["created"] = to_std(now_text());
    map["mapping"] = Json::object();
    return map;
}

bool ShotNameMapping::save_initial_mapping(QString* error) const
{
    Json map = fresh_mapping();
    // Replaces the stamp that fresh_mapping() has just set with the clock's seconds form.
    map["created"] = to_std(clock::utc_iso_seconds(clock::now()));
    return _save_mapping(map, QString(), error);
}

// No value means only that the move from the older place failed. A parsed document is handed on
// whatever its shape, so callers must check that it is an object before they use its members.
std::optional<Json> ShotNameMapping::_load_mapping(QString* error) const
{
    // The older file counts only while the new one is absent. It is copied and left in place, and
    // later loads ignore it as long as the new file exists.
    if (QFileInfo::exists(m_old_mapping_file) && !QFileInfo::exists(m_mapping_file)) {
        // The copy creates no folder: without data/ the move fails and the caller reports it.
        QString copy_error;
        if (!copy_file_atomic(m_old_mapping_file, m_mapping_file, CopiedMetadata::TimesAndPermissions, &copy_error)) {
            if (error) {
                *error = copy_error;
            }
            return std::nullopt;
        }
        console(QStringLiteral("Migrated shot name mapping to %1").arg(native(m_mapping_file)));
    }
    if (QFileInfo::exists(m_mapping_file)) {
        const JsonReadResult read = read_json_file(m_mapping_file);
        if (read.ok()) {
            return read.value;
        }
        console(QStringLiteral("Warning: Could not read mapping file %1: %2").arg(native(m_mapping_file), read.error));
    }
    // Reached when there is no file and also when it could not be parsed. A caller that then saves
    // replaces the unreadable file with this nearly empty map, which is why _save_mapping() makes
    // its copy first.
    return fresh_mapping();
}

// An empty file_path means the project's mapping file. The failure text doubles as the state: each
// later step runs only while it is empty, so the first problem stops the rest and is the one
// reported.
bool ShotNameMapping::_save_mapping(const Json& mapping, const QString& file_path, QString* error) const
{
    const QString target = file_path.isEmpty() ? m_mapping_file : file_path;
    QString failure;
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent) || !QFileInfo(parent).isDir()) {
        failure = QStringLiteral("Cannot create folder '%1'").arg(native(parent));
    }
    // A mapping file that cannot be parsed is kept as a byte copy in data/backup/ before it is
    // replaced, so that no entry is lost for good. The copy carries its own (current) time, so the
    // 30-day clean-up of mapping backups keeps it.
    if (failure.isEmpty() && same_file_key(target) == same_file_key(m_mapping_file) && QFileInfo(target).isFile()) {
        // Read again here because _load_mapping() hands back a fresh map for an unparsable file
        // without telling its caller.
        const JsonReadResult current = read_json_file(target);
        if (!current.ok()) {
            const QString backup_dir = QDir(m_project_path).filePath(QStringLiteral("data/backup"));
            const QString copy =
                QDir(backup_dir)
                    .filePath(QStringLiteral("shot_name_mapping_backup_%1.json").arg(store_detail::backup_time_text()));
            QString copy_error;
            // If the copy cannot be made, the save fails and the unreadable file stays as it is. A
            // failed mkpath() leaves copy_error empty, so the message then names the backup
            // folder.
            if (!QDir().mkpath(backup_dir) || !copy_file_atomic(target, copy, CopiedMetadata::None, &copy_error)) {
                failure = QStringLiteral("cannot keep a copy of the unreadable mapping file before replacing it: %1")
                              .arg(copy_error.isEmpty() ? native(backup_dir) : copy_error);
            } else {
                console(QStringLiteral("Unreadable mapping file kept as: %1").arg(native(copy)));
            }
        }
    }
    if (failure.isEmpty()) {
        if (write_json_file(target, mapping, 2, &failure)) {
            return true;
        }
        if (failure.isEmpty()) {
            failure = QStringLiteral("cannot write '%1'").arg(native(target));
        }
    }
    console(QStringLiteral("Error saving mapping to %1: %2").arg(native(target), failure));
    if (error) {
        *error = failure;
    }
    return false;
}

// All entries are set in memory and saved once, so a failure before the save leaves the stored map
// without any of them.
bool ShotNameMapping::set_entries(const std::vector<std::pair<qint64, QString>>& shots, QString* error) const
{
    std::optional<Json> map = _load_mapping(error);
    if (!map) {
        return false;
    }
    if (!map->is_object()) {
        *error = QStringLiteral("the mapping file does not hold a JSON object");
        return false;
    }
    if (!map->contains("mapping") || !(*map)["mapping"].is_object()) {
        *error = QStringLiteral("the mapping file has no 'mapping' object");
        return false;
    }
    // Through an index, so that adding the entries of a large import takes linear time. A present
    // key keeps its place.
    JsonMemberIndex members((*map)["mapping"]);
    for (const auto& [shot_id, shot_name] : shots) {
        // The entry is built anew, not merged: a created_date from rebuild_from_folders() is
        // dropped. Shot 12 gets the key "12" and the folder "media/12"; if an id comes twice, the
        // last name stays.
        Json entry = Json::object();
        entry["shot_name"] = to_std(shot_name);
        entry["last_updated"] = to_std(now_text());
        entry["folder_path"] = to_std(QStringLiteral("media/%1").arg(shot_id));
        members[to_std(QString::number(shot_id))] = std::move(entry);
    }
    return _save_mapping(*map, QString(), error);
}

bool ShotNameMapping::update_mapping(qint64 shot_id, const QString& shot_name) const
{
    return add_entries({{shot_id, shot_name}});
}

bool ShotNameMapping::add_entries(const std::vector<std::pair<qint64, QString>>& shots, QString* error) const
{
    // Returns before any load, so an empty list neither moves the older file nor rewrites the map.
    if (shots.empty()) {
        return true;
    }
    // A local takes the text because it is printed here as well, even when the caller passed no
    // error.
    QString failure;
    if (set_entries(shots, &failure)) {
        return true;
    }
    console(QStringLiteral("Error updating mapping: %1").arg(failure));
    if (error) {
        *error = failure;
    }
    return false;
}

bool ShotNameMapping::remove_entry(qint64 shot_id, QString* error) const
{
    QString failure;
    std::optional<Json> map = _load_mapping(&failure);
    if (map && !map->is_object()) {
        failure = QStringLiteral("the mapping file does not hold a JSON object");
        // Dropping the value skips the save below, so a document of the wrong shape is left
        // untouched.
        map.reset();
    }
    if (map) {
        const std::string key = to_std(QString::number(shot_id));
        auto it = map->find("mapping");
        // A missing entry is no error. The map is saved either way, so removing from a project
        // without a mapping file creates one.
        if (it != map->end() && it->is_object() && it->contains(key)) {
            it->erase(key);
            console(QStringLiteral("Removed mapping entry for deleted shot_id: %1").arg(shot_id));
        }
        if (_save_mapping(*map, QString(), &failure)) {
            return true;
        }
    }
    if (error) {
        *error = failure;
    }
    return false;
}

// Having no name is normal and having a broken map is not: shot 7 without an entry gives "shot_7"
// silently, while a wrong structure gives the same name with a console line. The lookup can write
// too, since loading may copy the older file.
QString ShotNameMapping::get_shot_name(qint64 shot_id) const
{
    const QString fallback = QStringLiteral("shot_%1").arg(shot_id);
    QString error;
    const std::optional<Json> map = _load_mapping(&error);
    if (map) {
        if (!map->is_object() || !map->contains("mapping") || !(*map)["mapping"].is_object()) {
            error = QStringLiteral("the mapping file has no 'mapping' object");
        } else {
            const Json& entries = (*map)["mapping"];
            const auto it = entries.find(to_std(QString::number(shot_id)));
            if (it == entries.end()) {
                return fallback;
            }
            if (!it->is_object()) {
                error = QStringLiteral("the entry of shot_id %1 is not a JSON object").arg(shot_id);
            } else {
                const auto name = it->find("shot_name");
                if (name == it->end() || !name->is_string()) {
                    return fallback;
                }
                return to_q(name->get<std::string>());
            }
        }
    }
    console(QStringLiteral("Error getting shot_name: %1").arg(error));
    return fallback;
}

// Only builds and returns the map; storing it is left to the caller.
Json ShotNameMapping::rebuild_from_folders() const
{
    try {
        Json map = fresh_mapping();
        const QString media = QDir(m_project_path).filePath(QStringLiteral("media"));
        if (QFileInfo(media).isDir()) {
            const QDir dir(media);
            const QStringList names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
            for (const QString& name : names) {
                bool digits = !name.isEmpty();
                for (const QChar c : name) {
                    // Compared with '0' to '9' directly, as QChar::isDigit() would also accept the
                    // digits of other scripts.
                    digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
                }
                if (!digits) {
                    continue;
                }
                // The id as a whole number in decimal text: leading zeros dropped, any length.
                qsizetype first = 0;
                // Stops before the last character, so "007" becomes "7" and "000" becomes "0",
                // never an empty id. Folders "7" and "007" therefore share one key, and the one
                // listed later sets the entry.
                while (first < name.size() - 1 && name.at(first) == QLatin1Char('0')) {
                    ++first;
                }
                const QString id = name.mid(first);
                Json entry = Json::object();
                entry["shot_name"] = to_std(QStringLiteral("shot_") + id);
                entry["created_date"] = to_std(now_text());
                entry["folder_path"] = to_std(QStringLiteral("media/") + id);
                map["mapping"][to_std(id)] = std::move(entry);
            }
        }
        return map;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error rebuilding mapping from folders: %1").arg(error_text(e)));
        // Entries gathered before the error are discarded, and this map carries no "created"
        // member, unlike one from fresh_mapping().
        Json map = Json::object();
        map["version"] = "1.0";
        map["mapping"] = Json::object();
        return map;
    }
}

} // namespace core
