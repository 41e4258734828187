#include "core/store/DeletedShotsManager.h"

namespace core
{

DeletedShotsManager::DeletedShotsManager(const QString& db_path) : m_db_path(db_path) {}
std::unique_ptr<DeletedShotsManager> DeletedShotsManager::create(const QString& db_path, QString*)
{
    return std::make_unique<DeletedShotsManager>(db_path);
}
bool DeletedShotsManager::record_deleted_shot(qint64, const QString&) const { return false; }
std::set<qint64> DeletedShotsManager::get_deleted_shot_ids() const { return {}; }
bool DeletedShotsManager::is_shot_id_available(qint64) const { return true; }
qint64 DeletedShotsManager::get_next_available_shot_id() const { return 1; }
bool DeletedShotsManager::cleanup_mapping_for_deleted_shot(qint64, const QString&) const { return false; }
void DeletedShotsManager::_ensure_table_exists() const {}

} // namespace core
