#pragma once

#include <QString>

#include <memory>
#include <set>
#include <stdexcept>

namespace core
{

// Raised by the DeletedShotsManager constructor when the database cannot be opened or the
// register's table cannot be created.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The register of deleted shot ids (table deleted_shots of data/shots.db). Holds only the
// database path; every operation opens and closes its own connection. Never creates the
// database file: a missing database fails the constructor. Runs on the caller's thread.
class DeletedShotsManager final
{
public:
    // Ensures the deleted_shots table exists; throws StoreError on a database failure.
    explicit DeletedShotsManager(const QString& db_path);

    // The same without an exception: nullptr (with `error`) on failure.
    static std::unique_ptr<DeletedShotsManager> create(const QString& db_path, QString* error = nullptr);

    const QString& db_path() const { return m_db_path; }

    // Stores one row; false with "Error recording deleted shot: <error>" on failure.
    bool record_deleted_shot(qint64 old_shot_id, const QString& shot_name) const;
    // The distinct old_shot_id values; empty (with "Error getting deleted shot_ids: <error>") on failure.
    std::set<qint64> get_deleted_shot_ids() const;
    bool is_shot_id_available(qint64 shot_id) const;
    // The smallest id from 1 upwards that the register does not hold.
    qint64 get_next_available_shot_id() const;
    // Removes the id's entry from the project's mapping file and saves the map back.
    bool cleanup_mapping_for_deleted_shot(qint64 shot_id, const QString& project_path) const;

private:
    void _ensure_table_exists() const;

    QString m_db_path;
};

} // namespace core
