#include "shots/creation/add_new_shot.h"

#include "core/base/database.h"

namespace shots
{

bool check_database_has_shots(const QString&)
{
    return false;
}

QtShotDetailsManager::QtShotDetailsManager(const QString& project_path, QTableWidget* shots_table)
    : m_project_path(project_path)
    , m_db_path(core::project_db_path(project_path))
    , m_shots_table(shots_table)
{
}

QStringList QtShotDetailsManager::get_selected_shot_names(const QTableWidget*) const
{
    return {};
}

ReferenceShot resolve_reference_by_id(SQLite::Database&, qint64)
{
    return {};
}

ReferenceShot resolve_reference_by_name(SQLite::Database&, const QString&)
{
    return {};
}

void create_first_shot_form(const QString&, const QString&, const std::function<void()>&) {}
void create_add_shot_form(const QString&, qint64, const QString&, const QString&, const std::function<void()>&) {}
void add_new_shot_handler(const QString&, const QString&, QTableWidget*, DetailContainerWrapper*, QLabel*,
                          const std::function<void()>&)
{
}

} // namespace shots
