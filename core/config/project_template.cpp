/*
 * Builds a default project from nothing, stopping at the first step that fails. The folders come
 * before the database and the settings file, which are written into them.
 */
#include "core/config/project_template.h"

#include "core/base/safe_paths.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "core/store/project_settings_file.h"

#include <QFileInfo>

namespace core
{

bool write_project_template(const QString& folder, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    // Clearing first keeps files of an earlier build out of the template; the removal gets error
    // to fill itself.
    if (QFileInfo::exists(folder) && !remove_tree_no_follow(folder, error)) {
        return false;
    }
    if (!create_project_structure(folder)) {
        return fail(QStringLiteral("Cannot create the folders of '%1'").arg(folder));
    }
    if (!init_project_db(folder)) {
        return fail(QStringLiteral("Cannot create the database of '%1'").arg(folder));
    }
    Json settings = Json::object();
    settings[project_key::LAST_SELECTED_WORKFLOW] = "";
    return write_project_settings(folder, settings, error);
}

} // namespace core
