/*
 * Keeps the register of deleted shot ids in the project database, with a connection opened afresh
 * by each operation. Construction creates the table first, so the later statements can rely on it.
 * Availability and the next id are not asked of SQL: both are worked out in memory from the set of
 * ids that one query collects. Failures during construction are thrown, while later ones go to the
 * console and come back as plain return values.
 */
#include "core/store/DeletedShotsManager.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/project_db.h"
#include "core/store/shot_store.h"
#include "core/store/store_writer.h"
#include "core/store/transactions.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{

DeletedShotsManager::DeletedShotsManager(const QString& db_path) : m_db_path(db_path)
{
    _ensure_table_exists();
}

std::unique_ptr<DeletedShotsManager> DeletedShotsManager::create(const QString& db_path, QString* error)
{
    try {
        return std::make_unique<DeletedShotsManager>(db_path);
    } catch (const std::exception& e) {
        if (error) {
            *error = error_text(e);
        }
        return nullptr;
    }
}

void DeletedShotsManager::_ensure_table_exists() const
{
    // The register never creates the database file: a missing database is a failure.
    QString error;
    auto db = open_database(m_db_path, DbOpen::ReadWrite, &error);
    if (!db) {
        throw StoreError(error.toStdString());
    }
    try {
        db->exec(deleted_shots_table_statement().toStdString());
    } catch (const std::exception& e) {
        // Rethrown so that a failed open and a failed statement reach the constructor's caller as
        // one type.
        throw StoreError(e.what());
    }
}

bool DeletedShotsManager::record_deleted_shot(qint64 old_shot_id, const QString& shot_name) const
{
    try {
        auto db = store_detail::open_writer(m_db_path);
        ImmediateTransaction transaction(*db);
        // The qualifier is needed: inside this method the bare name finds the member itself, not
        // the free function.
        core::record_deleted_shot(*db, old_shot_id, shot_name, QString());
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error recording deleted shot: %1").arg(error_text(e)));
        return false;
    }
}

std::set<qint64> DeletedShotsManager::get_deleted_shot_ids() const
{
    try {
        auto db = open_reader(m_db_path);
        std::set<qint64> ids;
        SQLite::Statement query(*db, "SELECT old_shot_id FROM deleted_shots");
        while (query.executeStep()) {
            ids.insert(query.getColumn(0).getInt64());
        }
        return ids;
    } catch (const std::exception& e) {
        console(QStringLiteral("Error getting deleted shot_ids: %1").arg(error_text(e)));
        return {};
    }
}

bool DeletedShotsManager::is_shot_id_available(qint64 shot_id) const
{
    return get_deleted_shot_ids().count(shot_id) == 0;
}

qint64 DeletedShotsManager::get_next_available_shot_id() const
{
    const std::set<qint64> ids = get_deleted_shot_ids();
    // With ids {1, 2, 4} the walk stops at 3; an empty register gives 1.
    qint64 candidate = 1;
    while (ids.count(candidate) != 0) {
        ++candidate;
    }
    return candidate;
}

bool DeletedShotsManager::cleanup_mapping_for_deleted_shot(qint64 shot_id, const QString& project_path) const
{
    QString error;
    // An id without an entry also counts as success, because remove_entry() then saves the map as
    // it was.
    if (ShotNameMapping(project_path).remove_entry(shot_id, &error)) {
        return true;
    }
    console(QStringLiteral("Error cleaning up mapping for deleted shot: %1").arg(error));
    return false;
}

} // namespace core
