/*
 * Answers read-only questions about a project's shots and sections, each through a connection of
 * its own that closes on return. The two section functions share one query helper and differ in
 * their message and in what they return after an error.
 */
#include "shots/bulk/database_operations.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots::database_operations
{

namespace
{

// Lets exceptions through, so that each caller can print its own message and choose its own
// fallback.
QStringList query_sections(const QString& project_path)
{
    auto db = core::open_project_reader(project_path);
    return core::distinct_sections(*db);
}

} // namespace

DataTable load_data_from_db(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        return core::load_shot_list_table(*db);
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error loading data from database: ") + core::error_text(e)));
        return {};
    }
}

QStringList get_all_sections(const QString& project_path)
{
    try {
        return query_sections(project_path);
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting sections: ") + core::error_text(e)));
        return {};
    }
}

QStringList get_sections_from_db(const QString& project_path)
{
    QStringList sections;
    try {
        sections = query_sections(project_path);
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting sections from database: ") + core::error_text(e)));
        return {QStringLiteral("Archived"), QStringLiteral("Sequences")};
    }
    // Missing names go at the end and the queried order stays: Intro, Archived becomes Intro,
    // Archived, Sequences. The comparison is case-sensitive.
    for (const QString& permanent : {QStringLiteral("Archived"), QStringLiteral("Sequences")}) {
        if (!sections.contains(permanent)) {
            sections << permanent;
        }
    }
    return sections;
}

} // namespace shots::database_operations
