/*
 * Loads config.json at start-up, behind an optional recovery check, and keeps the main window's
 * section choice in a project's settings file. The check is a replaceable function held in one
 * static slot, so it must be installed before load_config is called with recovery enabled;
 * otherwise the loader falls back to a direct read. Load failures come back as values the caller
 * can tell apart, section failures are printed, and create_project_structure throws.
 */
#include "core/config/project_config_manager.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/sections.h"
#include "core/config/config_state.h"
#include "core/lock/own_write_check.h"
#include "core/store/project_settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace core::project_config_manager
{

namespace
{

std::function<bool()>& recovery_check()
{
    // The recovery dialogs are widgets, outside this library: start-up installs the check.
    static std::function<bool()> check;
    return check;
}

// Reads and parses the application config.json; throws with the reader's description.
Json read_parsed_app_config()
{
    JsonReadResult read = read_app_config();
    if (!read.ok()) {
        throw std::runtime_error(read.error.toStdString());
    }
    // A member is not moved implicitly on return; without std::move the whole parsed tree would be
    // copied.
    return std::move(read.value);
}

} // namespace

std::function<bool()> set_recovery_check(std::function<bool()> check)
{
    // After the swap the parameter holds the former check, which the caller can put back later.
    std::swap(recovery_check(), check);
    return check;
}

Json load_config(const BootLog& boot_log, bool recovery_system_available)
{
    // Both callbacks must be set before either is called; with one missing, neither is used and a
    // note goes to the console.
    if (boot_log.separator && boot_log.message) {
        boot_log.separator();
        boot_log.message(QStringLiteral("Starting ZEPRA application startup sequence"));
    } else {
        console(QStringLiteral("Logging system not available during config loading"));
    }

    if (recovery_system_available) {
        bool unavailable = false;
        bool passed = false;
        try {
            // Working on a copy keeps the function alive even if the check itself installs another
            // one while it runs.
            const std::function<bool()> check = recovery_check();
            if (!check) {
                throw RecoveryUnavailable("the recovery component is not installed");
            }
            passed = check();
        } catch (const RecoveryUnavailable&) {
            // Only this type leads to fallback mode; any other exception from the check leaves
            // load_config.
            unavailable = true;
        }
        if (unavailable) {
            console(QStringLiteral("Warning: Recovery system not available, using fallback mode"));
        } else if (!passed) {
            const QString text = QStringLiteral("Config recovery failed or was cancelled - shutting down application");
            boot_log.log_error(text);
            console(text);
            return Json(false);
        } else {
            try {
                Json config = read_parsed_app_config();
                boot_log.log_message(QStringLiteral("Configuration loaded successfully after recovery check"));
                console(QStringLiteral("✅ Configuration loaded successfully after recovery check"));
                return config;
            } catch (const std::exception& e) {
                const QString description = error_text(e);
                boot_log.log_error(QStringLiteral("Critical error loading config after recovery: ") + description);
                console(QStringLiteral("❌ Critical error loading config after recovery: ") + description);
                return Json(false);
            }
        }
    }

    // Reached when recovery was not asked for or is unavailable; a failed or passed check has
    // already returned above.
    try {
        Json config = read_parsed_app_config();
        boot_log.log_message(QStringLiteral("Configuration loaded successfully (fallback mode)"));
        console(QStringLiteral("✅ Configuration loaded (fallback mode)"));
        return config;
    } catch (const std::exception& e) {
        const QString description = error_text(e);
        boot_log.log_error(QStringLiteral("Error loading config (fallback mode): ") + description);
        console(QStringLiteral("❌ Error loading config (fallback mode): ") + description);
        // An empty object, not false: the caller gets a configuration without members here,
        // whereas false marks a failed check or a file that could not be read after a passed one.
        return Json::object();
    }
}

void create_project_structure(const QString& project_path)
{
    const QDir project(project_path);
    for (const char* name : {"data", "media", "logs"}) {
        const QString folder = project.filePath(QString::fromLatin1(name));
        if (QFileInfo(folder).isDir()) {
            continue;
        }
        // Either the name is taken by something other than a folder, or the folder cannot be made.
        // Folders made earlier stay: a file named "media" causes a throw after "data" has been
        // made, and "logs" is not tried.
        if (QFileInfo::exists(folder) || !QDir().mkpath(folder)) {
            throw std::runtime_error(
                QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(folder)).toStdString());
        }
    }
    console(QStringLiteral("Project structure created at: ") + project_path);
}

void save_section_selection(const QString& project_path, const QString& section)
{
    try {
        // Tested first so that a wrong path is reported as such and goes on to neither the lock
        // check nor the write.
        if (!QFileInfo(project_path).isDir()) {
            throw std::runtime_error(QStringLiteral("No such project folder: '%1'")
                                         .arg(QDir::toNativeSeparators(project_path))
                                         .toStdString());
        }
        QString error;
        // The choice is a write to the open project: only while this process still holds it.
        if (!check_own_write(project_path, &error)) {
            throw std::runtime_error(error.toStdString());
        }
        if (!write_project_settings_member(project_path, project_key::LAST_SELECTED_SECTION, to_std(section),
                                           SECTION_CHOICE_INDENT, &error)) {
            throw std::runtime_error(error.toStdString());
        }
    } catch (const std::exception& e) {
        console(QStringLiteral("Error saving section selection: ") + error_text(e));
    }
}

QString load_section_selection(const QString& project_path)
{
    QString error;
    bool missing = false;
    const std::optional<Json> settings = read_project_settings(project_path, &error, &missing);
    if (!settings) {
        console(QStringLiteral("Error loading section selection: ") + error);
        return ALL_SECTIONS;
    }
    // find() gives end() for a root that is not an object as well, so such a file also yields the
    // default.
    const auto it = settings->find(project_key::LAST_SELECTED_SECTION);
    // No writer stores anything but text; any other value counts as no choice.
    if (missing || it == settings->end() || !it->is_string()) {
        return ALL_SECTIONS;
    }
    return to_q(it->get<std::string>());
}

} // namespace core::project_config_manager
