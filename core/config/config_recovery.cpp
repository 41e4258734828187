/*
 * Runs the start-up check of the configuration and, when it fails, the recovery dialog. The
 * classification decides first; a moved or corrupt project also triggers a search for likely
 * folders, whose results go to the dialog. The dialog's result code then selects the message shown
 * to the user. Only a configuration that was valid at the start lets start-up continue, because a
 * successful recovery still needs a restart.
 */
#include "core/config/config_recovery.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/RecoveryDialog.h"
#include "core/config/config_state.h"

#include <QApplication>

#include <exception>
#include <optional>

namespace core
{

namespace
{

const char* const RESTART_TEXT = "\n\nPlease restart ZEPRA to load the project.";

// The configured project_path read again from config.json in the working folder, for the search.
// No value when that file is absent; throws when it cannot be read or is not an object.
std::optional<QStringList> suggestions_for_moved_project()
{
    QString error;
    bool missing = false;
    // An absent file sets `missing` and yields an empty object, so `missing` has to be tested
    // before the object is used.
    const std::optional<Json> config = read_app_config_object(&error, &missing, work_config_path());
    if (missing) {
        return std::nullopt;
    }
    if (!config) {
        throw std::runtime_error(error.toStdString());
    }
    QString project_path;
    // Without a project_path member the text stays empty, and the search then returns no
    // suggestions.
    const auto it = config->find(config_key::PROJECT_PATH);
    if (it != config->end()) {
        if (!it->is_string()) {
            throw std::runtime_error("project_path is not text");
        }
        project_path = QString::fromStdString(it->get<std::string>());
    }
    return suggest_moved_projects(project_path);
}

} // namespace

bool check_and_recover_config(const NewProjectWizardService& new_project_wizard)
{
    try {
        const ConfigClassification result = load_config_with_validation();
        if (result.valid()) {
            console(QStringLiteral("✅ Configuration validation passed - proceeding with normal startup"));
            return true;
        }
        const QString message = result.error_message.value_or(QString());
        console(QStringLiteral("⚠️ Configuration issue detected: ") + result.error_type + QStringLiteral(" - ") +
                message);

        // Stays empty for the other error types, where there is no former project location to
        // search from.
        QStringList suggestions;
        if (result.error_type == QLatin1String(CONFIG_PROJECT_MOVED) ||
            result.error_type == QLatin1String(CONFIG_PROJECT_CORRUPT)) {
            try {
                if (const std::optional<QStringList> found = suggestions_for_moved_project()) {
                    suggestions = *found;
                    console(QStringLiteral("Found %1 suggested project locations").arg(suggestions.size()));
                }
            } catch (const std::exception& e) {
                // A failed search costs only the suggestions; the dialog still opens with its
                // other ways out.
                suggestions.clear();
                console(QStringLiteral("Warning: Could not generate project suggestions: ") + error_text(e));
            }
        }

        // The dialog does its work before it returns, so the code only picks the message below.
        const int code = show_recovery_dialog(result.error_type, message, suggestions, new_project_wizard);
        switch (code) {
        case RECOVERY_CONFIG_UPDATED:
            dialogs::information(nullptr, QStringLiteral("Configuration Updated"),
                                 QStringLiteral("Configuration has been updated successfully.") +
                                     QString::fromUtf8(RESTART_TEXT));
            break;
        case RECOVERY_TEMPLATE_APPLIED:
            dialogs::information(nullptr, QStringLiteral("Recovery Complete"),
                                 QStringLiteral("Default configuration has been applied.") +
                                     QString::fromUtf8(RESTART_TEXT));
            break;
        case RECOVERY_PROJECT_CREATED:
            dialogs::information(nullptr, QStringLiteral("New Project Created"),
                                 QStringLiteral("A new project has been created successfully.") +
                                     QString::fromUtf8(RESTART_TEXT));
            break;
        // Covers a cancelled dialog as well as one that could not be shown, since both give
        // RECOVERY_CANCELLED.
        default:
            console(QStringLiteral("Recovery cancelled or failed - application will not start"));
            break;
        }
        // False after a successful recovery too: the caller must not continue with a configuration
        // that was invalid when it was checked.
        return false;
    } catch (const std::exception& e) {
        const QString text = error_text(e);
        console(QStringLiteral("Critical error in config recovery system: ") + text);
        // A message box needs a QApplication. The failure may come before show_recovery_dialog has
        // created one, and then the console line is the only report.
        if (QApplication::instance()) {
            dialogs::critical(nullptr, QStringLiteral("Recovery System Error"),
                              QStringLiteral("Critical error in recovery system: ") + text +
                                  QStringLiteral("\n\nPlease restart the application or contact support."));
        }
        return false;
    }
}

int show_recovery_dialog(const QString& error_type, const QString& error_details, const QStringList& suggested_projects,
                         const NewProjectWizardService& new_project_wizard)
{
    try {
        if (!QApplication::instance()) {
            // Start-up takes this instance over later; it stays for the boxes shown after the dialog.
            static int argc = 1;
            // QApplication keeps references to argc and argv for its whole life, so they are
            // static and outlive this call.
            static char name[] = "zepra";
            static char* argv[] = {name, nullptr};
            // Created with new and not deleted here, because the message boxes in
            // check_and_recover_config run after this function has returned.
            new QApplication(argc, argv);
        }
        RecoveryDialog dialog(error_type, error_details, suggested_projects, new_project_wizard);
        return dialogs::run_dialog(dialog);
    } catch (const std::exception& e) {
        // A failure to build or run the dialog looks like a cancel to the caller, so start-up ends
        // without a success message.
        console(QStringLiteral("Error showing recovery dialog: ") + error_text(e));
        return RECOVERY_CANCELLED;
    }
}

} // namespace core
