#include "shots/bulk/MultiShotManager.h"

#include "shots/creation/detail_container.h"

#include <QLabel>
#include <QTableWidget>

namespace shots
{

MultiShotManager::MultiShotManager(const QString& project_path, const QString& db_path, QTableWidget* shots_table,
                                   DetailContainerWrapper* detail_container, QLabel* event_info_box,
                                   QLabel* processing_status_label)
    : m_project_path(project_path)
    , m_db_path(db_path)
    , m_shots_table(shots_table)
    , m_detail_container(detail_container)
    , m_event_info_box(event_info_box)
    , m_processing_status_label(processing_status_label)
{
}

void MultiShotManager::update_event_info(const QString&, const QString&) {}
void MultiShotManager::update_processing_status(const QString&, const QString&) {}
void MultiShotManager::show_multi_shot_update_dialog() {}
void MultiShotManager::refresh_table() {}
void MultiShotManager::refresh_section_filter_smart() {}
void MultiShotManager::refresh_section_filter()
{
    refresh_section_filter_smart();
}

DataTable MultiShotManager::load_data_from_db() const
{
    return {};
}

std::optional<int> MultiShotManager::update_multiple_shots_in_db(const std::vector<qint64>&, const QString&,
                                                                 const QString&, const QString&, const QString&,
                                                                 const QString&, const QString&, QString*)
{
    return std::nullopt;
}

std::shared_ptr<MultiShotManager> create_multi_shot_manager(const QString& project_path, const QString& db_path,
                                                            QTableWidget* shots_table,
                                                            DetailContainerWrapper* detail_container,
                                                            QLabel* event_info_box, QLabel* processing_status_label)
{
    return std::make_shared<MultiShotManager>(project_path, db_path, shots_table, detail_container, event_info_box,
                                              processing_status_label);
}

} // namespace shots
