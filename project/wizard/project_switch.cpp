/*
 * Points the application's config.json at another project through the lock subsystem's switch
 * writer. The wizard enters by update_config_qt, which first repairs a file that does not parse
 * and then records the switch; write_project_switch alone records without that repair. Failures
 * reported by the core calls leave as std::runtime_error, which for the wizard ends in
 * create_project's handler.
 */
#include "project/wizard/project_switch.h"

#include "core/base/console.h"
#include "core/config/app_config.h"
#include "core/config/config_backups.h"
#include "core/lock/project_lock_manager.h"

#include <stdexcept>

namespace project
{

namespace
{

// Starts a config.json that is not JSON afresh, after a backup copy; nothing is replaced without one.
void restart_unparsable_config()
{
    const core::JsonReadResult read = core::read_app_config(core::work_config_path());
    // Only the not-JSON status leads to a replacement. Every other status returns here, and the
    // switch writer then deals with the file as it finds it.
    if (read.status != core::JsonReadStatus::NotJson) {
        return;
    }
    if (!core::backup_config_file()) {
        throw std::runtime_error("config.json is not valid JSON and could not be backed up before it is replaced");
    }
    QString error;
    // Writes an empty object, which the switch writer can then extend with the project path and
    // the record.
    if (!core::write_app_config(core::Json::object(), &error, core::work_config_path())) {
        throw std::runtime_error(error.toStdString());
    }
}

} // namespace

// The text ends with a blank line, so whatever a caller puts after it starts a new paragraph.
QString restart_explanation()
{
    return QStringLiteral("IMPORTANT: When you press OK, this application will close.\n\n"
                          "You will need to manually restart ZEPRA to fully load the new project.\n\n"
                          "This is required because:\n"
                          "• The application needs to reload the project configuration\n"
                          "• Database connections need to be re-established\n"
                          "• UI components need to be refreshed with the new project data\n\n");
}

void write_project_switch(const QString& project_path, const char* reason, const char* source)
{
    core::ProjectLockManager manager;
    QString error;
    if (!manager.record_project_switch(project_path, QString::fromLatin1(reason), QString::fromLatin1(source),
                                       &error)) {
        throw std::runtime_error(error.toStdString());
    }
}

void update_config_qt(const QString& project_path)
{
    // Has to come before the switch is written, because the writer does not replace a file it
    // cannot read as a JSON object.
    restart_unparsable_config();
    write_project_switch(project_path, SWITCH_REASON_NEW_PROJECT_CREATION, SWITCH_SOURCE_NEW_PROJECT_WIZARD);
    core::console(QStringLiteral("Updated config.json with project path: ") + project_path);
    core::console(QStringLiteral("Project lock set for new project creation"));
}

} // namespace project
