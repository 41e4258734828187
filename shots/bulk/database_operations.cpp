#include "shots/bulk/database_operations.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/shot_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots::database_operations
{

namespace
{

std::unique_ptr<SQLite::Database> open_read(const QString& project_path)
{
    QString error;
    auto db = core::open_database(core::project_db_path(project_path), core::DbOpen::ReadOnly, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

QStringList query_sections(const QString& project_path)
{
    auto db = open_read(project_path);
    return core::distinct_sections(*db);
}

} // namespace

DataTable load_data_from_db(const QString& project_path)
{
    try {
        auto db = open_read(project_path);
        return core::load_shot_list_table(*db);
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error loading data from database: ") + QString::fromUtf8(e.what())));
        return {};
    }
}

QStringList get_all_sections(const QString& project_path)
{
    try {
        return query_sections(project_path);
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting sections: ") + QString::fromUtf8(e.what())));
        return {};
    }
}

QStringList get_sections_from_db(const QString& project_path)
{
    QStringList sections;
    try {
        sections = query_sections(project_path);
    } catch (const std::exception& e) {
        core::console(
            QString(QStringLiteral("Error getting sections from database: ") + QString::fromUtf8(e.what())));
        return {QStringLiteral("Archived"), QStringLiteral("Sequences")};
    }
    for (const QString& permanent : {QStringLiteral("Archived"), QStringLiteral("Sequences")}) {
        if (!sections.contains(permanent)) {
            sections << permanent;
        }
    }
    return sections;
}

} // namespace shots::database_operations
