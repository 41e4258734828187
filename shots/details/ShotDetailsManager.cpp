#include "shots/details/ShotDetailsManager.h"

#include "shots/details/video_preview.h"

namespace shots
{

ShotDetailsManager::ShotDetailsManager(const QString& project_path, QObject* shots_table)
    : m_project_path(project_path), m_shots_table(shots_table)
{
}
bool ShotDetailsManager::validate_timecode_format(const QString&) { return false; }
void ShotDetailsManager::upgrade_database() {}
bool ShotDetailsManager::star_take(const QString&, qint64, QString*) { return false; }
std::optional<Record> ShotDetailsManager::get_starred_base_image(qint64) { return std::nullopt; }
ShotInfoResult ShotDetailsManager::get_shot_info(const QString&) { return {}; }
ShotInfoResult ShotDetailsManager::get_shot_info_by_id(qint64) { return {}; }
bool ShotDetailsManager::is_valid_image_file(const QString& p) { return shots::is_valid_image_file(p); }
std::optional<QString> ShotDetailsManager::_video_sidecar_or_thumbnail(const QString& v) const
{
    return video_sidecar_or_thumbnail(m_project_path, v);
}
QStringList ShotDetailsManager::get_all_shots_in_order() { return {}; }
std::pair<std::optional<QString>, std::optional<QString>> ShotDetailsManager::get_shot_navigation_info(const QString&)
{
    return {};
}

} // namespace shots
