#pragma once

#include "core/base/json_file.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace core
{

// Owner of data/shot_name_mapping.json (shot id -> shot name and media folder). Holds only its
// three paths: every operation reads the file afresh and writes a changed map back whole.
// Constructed per use on the caller's (GUI) thread; the constructor touches no file.
class ShotNameMapping final
{
public:
    explicit ShotNameMapping(const QString& project_path);

    const QString& project_path() const { return m_project_path; }
    // <project_path>/data/shot_name_mapping.json
    const QString& mapping_file() const { return m_mapping_file; }
    // <project_path>/shot_name_mapping.json, the file's older place (read only to move it)
    const QString& old_mapping_file() const { return m_old_mapping_file; }

    // Sets the entry of `shot_id` (shot_name, last_updated, folder_path) and saves the file.
    // False with "Error updating mapping: <error>" on failure.
    bool update_mapping(qint64 shot_id, const QString& shot_name) const;

    // Sets the entries of several shots with one read and one write of the file (a fresh map when
    // the file is missing or unreadable); the other entries and members stay. False, after
    // printing "Error updating mapping: <error>", when the file could not be read as a map with a
    // "mapping" object or could not be saved. Nothing is read or written for an empty list.
    bool add_entries(const std::vector<std::pair<qint64, QString>>& shots, QString* error = nullptr) const;

    // Removes the entry of `shot_id` (printing "Removed mapping entry for deleted shot_id: <id>"
    // when there was one) and saves the file. False with `error` when the file does not hold a
    // JSON object or could not be saved.
    bool remove_entry(qint64 shot_id, QString* error = nullptr) const;

    // The recorded name, or "shot_<shot_id>".
    QString get_shot_name(qint64 shot_id) const;

    // A map built from the all-digit folders under media/ with placeholder names; writes nothing.
    Json rebuild_from_folders() const;

    // Writes data/backup/shot_name_mapping_backup_<time>.json (the mapping plus backup_info) and
    // removes mapping backups older than 30 days. True also when there is no mapping file.
    bool backup_current_mapping() const;

    // Deletes data/backup/shot_name_mapping_backup_*.json entries whose modification time lies
    // more than `retention_days` days back. Never fails to its caller.
    void _cleanup_old_mapping_backups(int retention_days = 30) const;

    // Brings the mapping in line with the shots table (names updated, entries of missing ids
    // removed, sync_info set); writes only when something changed. True also without a database.
    bool sync_mapping_with_database() const;

    // A fresh map: version "1.0", created now, an empty mapping.
    static Json fresh_mapping();

    // A new project's first mapping file: version "1.0", created now to the second
    // ("%Y-%m-%dT%H:%M:%SZ"), an empty mapping; replaces the file. False with `error` on failure.
    bool save_initial_mapping(QString* error = nullptr) const;

private:
    // The file's content as parsed (not checked), or a fresh map (version, created, empty mapping)
    // when the file is missing or unreadable. No value (with `error`) only when moving the file
    // from its older place failed.
    std::optional<Json> _load_mapping(QString* error = nullptr) const;

    // Writes `mapping` to `file_path` (default: mapping_file) in the indent-2 written form,
    // atomically, creating the parent folder. Before an unparseable mapping file is replaced it is
    // byte-copied once into data/backup/. False, after printing
    // "Error saving mapping to <path>: <error>", on failure.
    bool _save_mapping(const Json& mapping, const QString& file_path = QString(), QString* error = nullptr) const;

    // Sets the entries in a loaded map and saves it; the failure's text in `error`.
    bool set_entries(const std::vector<std::pair<qint64, QString>>& shots, QString* error) const;
    void cleanup_mapping_backups(int retention_days, const QString& keep) const;

    QString m_project_path;
    QString m_mapping_file;
    QString m_old_mapping_file;
};

} // namespace core
