/*
 * Finds a configuration for start-up and then hands over to startup_main, whose return value it
 * passes on. Up to three sources are tried in order, namely the configuration manager, the
 * recovery and a plain read of config.json, and the first result that passes config_is_usable ends
 * the search. A ConfigState keeps how the latest attempt ended, and it decides between going on
 * and returning 1. The outcome is stored in the shared StartupState before startup_main runs. A
 * termination request skips the attempts that are still to come.
 */
#include "app/startup/components.h"
#include "app/startup/startup.h"
#include "app/startup/startup_state.h"
#include "app/startup/termination_signals.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"

#include <QDir>

#include <cstdio>
#include <stdexcept>

namespace app
{

namespace
{

// Start-up's view of one configuration attempt: none, a usable configuration, empty, or failed.
enum class ConfigState {
    // No verdict yet; also set again when the manager's configuration is rejected.
    None,
    Configuration,
    // The plain read failed: start-up still goes on, with an empty object and so without a project
    // folder.
    Empty,
    // Ends start-up with 1, unless a later attempt overwrites it.
    Failed,
};

// Sends one event to both the boot log and the console. The two texts may differ, for example by a
// leading symbol on the console line. It keeps only a reference, so the boot log must outlive it.
class Reporter
{
public:
    explicit Reporter(const core::BootLog& boot_log) : m_boot_log(boot_log) {}
    // Boot message, then the console line.
    void info(const QString& boot, const QString& console_line) const
    {
        m_boot_log.log_message(boot);
        core::console(console_line);
    }
    void error(const QString& boot, const QString& console_line) const
    {
        m_boot_log.log_error(boot);
        core::console(console_line);
    }

private:
    const core::BootLog& m_boot_log;
};

// The boot log start-up passes on: the registry's, when all of its writers are bound; otherwise
// none at all, so that no step writes part of a session.
const core::BootLog& startup_boot_log(const Components& record)
{
    // Static because the function returns a reference, which the reporter and startup_main go on
    // using after this call.
    static const core::BootLog none;
    return record.boot_log.available() ? record.boot_log : none;
}

// `error` is filled only when `ok` is false. A true `ok` means that the file was read, not that
// its content is usable; callers still have to ask config_is_usable.
struct ReadResult
{
    bool ok = false;
    core::Json value;
    QString error;
};

ReadResult read_app_config(const QString& root)
{
    const core::JsonReadResult read =
        core::read_app_config(QDir(root).filePath(QString::fromLatin1(core::APP_CONFIG_FILE)));
    ReadResult result;
    result.ok = read.ok();
    result.value = read.value;
    // A failed read always carries some text, since the callers append it to their message.
    if (!read.ok())
        result.error = read.error.isEmpty() ? QStringLiteral("config.json could not be read") : read.error;
    return result;
}

// The project folder as every later step uses it: a relative project_path ("../films/a") is taken
// against the working folder once, here, so that paths built from it later (media folders, the
// checks of the CSV import) are not taken against another folder.
QString absolute_project_path(const QString& path)
{
    // An empty path stays empty, which keeps "no project" distinct from the working folder. With
    // /home/u/work as the working folder, "../films/a" becomes /home/u/films/a.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(QDir(core::working_dir()).absoluteFilePath(path));
}

} // namespace

// Checks the form only, not whether the folder exists: {"project_path": "films/a"} passes, while
// an array, {} and {"project_path": ""} do not. The type test has to come before
// get<std::string>(), which throws for a value that is not text.
bool config_is_usable(const core::Json& config)
{
    if (!config.is_object())
        return false;
    const auto it = config.find(core::config_key::PROJECT_PATH);
    // A project_path that is not text cannot name a folder: unusable.
    return it != config.end() && it->is_string() && !it->get<std::string>().empty();
}

// Lets no exception out: an error while loading the configuration becomes ConfigState::Failed, and
// anything else that is thrown ends in the outer handlers, which return 1.
int run_startup_sequence()
{
    try {
        StartupState& state = mutable_startup_state();
        Components& record = components();

        // 1. Application folder.
        state.root_app_path = QDir(core::application_dir()).absolutePath();
        core::console(QStringLiteral("This is the root app path: ") + state.root_app_path);

        // 2. Boot log.
        const core::BootLog& boot_log = startup_boot_log(record);
        if (boot_log.available()) {
            boot_log.separator();
            boot_log.message(QStringLiteral("Starting ZEPRA with project loading recovery system..."));
        } else {
            core::console(QStringLiteral("🔄 Starting ZEPRA with project loading recovery system..."));
        }
        const Reporter report(boot_log);

        // 3. Configuration loading.
        ConfigState config_state = ConfigState::None;
        core::Json config;
        bool loaded = false;
        // An exception in one attempt leaves the whole block, so the attempts after it are not
        // made and start-up ends as Failed.
        try {
            // 4. The configuration manager.
            if (record.project_config_manager_available()) {
                const QString line = QStringLiteral("Using project_config_manager for configuration loading");
                report.info(line, line);
                // The manager is told whether a recovery exists, as the next step depends on the
                // same answer.
                config = record.load_config(boot_log, record.recovery_system_available());
                if (config_is_usable(config)) {
                    loaded = true;
                    config_state = ConfigState::Configuration;
                    report.info(QStringLiteral("Configuration loaded successfully using project_config_manager"),
                                QStringLiteral("✅ Configuration loaded successfully using project_config_manager"));
                } else {
                    report.error(
                        QStringLiteral("Configuration loaded but invalid - falling back to recovery system"),
                        QStringLiteral("⚠️ Configuration loaded but invalid - falling back to recovery system"));
                    // Drops the rejected value, so that `config` holds either a usable
                    // configuration or nothing for the next attempts.
                    config = core::Json();
                    config_state = ConfigState::None;
                }
            }
            // 5. The recovery.
            if (!loaded && record.recovery_system_available() && !termination_requested()) {
                const QString line = QStringLiteral("Attempting configuration recovery");
                report.info(line, line);
                if (record.check_and_recover_config()) {
                    // The recovery returns only success or failure, so its result is picked up by
                    // reading config.json again from the application folder.
                    const ReadResult read = read_app_config(state.root_app_path);
                    if (!read.ok) {
                        report.error(QStringLiteral("Critical error loading config after recovery: ") + read.error,
                                     QStringLiteral("❌ Critical error loading config after recovery: ") + read.error);
                        config_state = ConfigState::Failed;
                    } else if (config_is_usable(read.value)) {
                        loaded = true;
                        config = read.value;
                        config_state = ConfigState::Configuration;
                        report.info(QStringLiteral("Configuration loaded successfully after recovery"),
                                    QStringLiteral("✅ Configuration loaded successfully after recovery"));
                    } else {
                        report.error(QStringLiteral("Recovered configuration is invalid"),
                                     QStringLiteral("❌ Recovered configuration is invalid"));
                        config_state = ConfigState::Failed;
                    }
                } else {
                    report.error(QStringLiteral("Config recovery failed or was cancelled"),
                                 QStringLiteral("❌ Config recovery failed or was cancelled"));
                    // Not final: the plain read below still runs and replaces this state. After a
                    // cancelled recovery, a usable config.json gives Configuration and an
                    // unreadable one gives Empty; one that can be read but has no project_path
                    // gives Failed.
                    config_state = ConfigState::Failed;
                }
            }
            // 6. The plain read.
            if (!loaded && !termination_requested()) {
                // Reached when neither earlier source was available or gave a usable
                // configuration. Each branch below sets the state, so None does not survive this
                // step.
                const QString line = QStringLiteral("Falling back to simple configuration loading");
                report.info(line, line);
                const ReadResult read = read_app_config(state.root_app_path);
                if (!read.ok) {
                    report.error(QStringLiteral("Error loading config (fallback mode): ") + read.error,
                                 QStringLiteral("❌ Error loading config (fallback mode): ") + read.error);
                    // A file that cannot be read is not fatal here, unlike one that is read and
                    // found unusable, which gives Failed below.
                    config_state = ConfigState::Empty;
                    config = core::Json::object();
                } else if (config_is_usable(read.value)) {
                    loaded = true;
                    config = read.value;
                    config_state = ConfigState::Configuration;
                    report.info(QStringLiteral("Configuration loaded successfully (fallback mode)"),
                                QStringLiteral("✅ Configuration loaded (fallback mode)"));
                } else {
                    report.error(QStringLiteral("Loaded configuration is invalid"),
                                 QStringLiteral("❌ Loaded configuration is invalid"));
                    config_state = ConfigState::Failed;
                }
            }
        } catch (const std::exception& e) {
            report.error(QStringLiteral("Fatal error during configuration loading: ") + core::error_text(e),
                         QStringLiteral("❌ Fatal error during configuration loading: ") + core::error_text(e));
            config_state = ConfigState::Failed;
        }

        // 7. Decision. A termination signal during a recovery dialog ends start-up here.
        if (termination_requested()) {
            // Tested before the state, because a request that skipped the attempts can leave None
            // behind, which would otherwise be reported as a configuration problem.
            report.error(QStringLiteral("Startup interrupted by a termination signal"),
                         QStringLiteral("Startup interrupted by a termination signal"));
            return 1;
        }
        if (config_state == ConfigState::Failed || config_state == ConfigState::None) {
            report.error(
                QStringLiteral("Application startup cancelled due to configuration issues or config recovery"),
                QStringLiteral("❌ Application startup cancelled due to configuration issues or config recovery"));
            return 1;
        }

        // 8. The project folder.
        state.config = config_state == ConfigState::Configuration ? config : core::Json::object();
        // Only the separate project_path is made absolute; the entry inside state.config keeps the
        // text from the file.
        state.project_path = absolute_project_path(core::json_string(state.config, core::config_key::PROJECT_PATH));

        // 9. The main start-up routine.
        return startup_main(boot_log);
    } catch (const std::exception& e) {
        // Written straight to stderr, as the reporter and the boot log reference are out of scope
        // in this handler.
        std::fprintf(stderr, "Error: %s\n", e.what());
        std::fflush(stderr);
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Error: unknown failure during start-up\n");
        std::fflush(stderr);
        return 1;
    }
}

} // namespace app
