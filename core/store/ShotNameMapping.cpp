#include "core/store/ShotNameMapping.h"

namespace core
{

ShotNameMapping::ShotNameMapping(const QString& project_path) : m_project_path(project_path) {}
bool ShotNameMapping::update_mapping(qint64, const QString&) const { return false; }
QString ShotNameMapping::get_shot_name(qint64 shot_id) const { return QStringLiteral("shot_%1").arg(shot_id); }
std::optional<Json> ShotNameMapping::_load_mapping(QString*) const { return fresh_mapping(); }
bool ShotNameMapping::_save_mapping(const Json&, const QString&, QString*) const { return false; }
Json ShotNameMapping::rebuild_from_folders() const { return fresh_mapping(); }
bool ShotNameMapping::backup_current_mapping() const { return false; }
void ShotNameMapping::_cleanup_old_mapping_backups(int) const {}
bool ShotNameMapping::sync_mapping_with_database() const { return false; }
Json ShotNameMapping::fresh_mapping() { return Json::object(); }
void ShotNameMapping::cleanup_mapping_backups(int, const QString&) const {}

} // namespace core
